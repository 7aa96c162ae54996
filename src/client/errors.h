// The texts of the modem's error codes, and the Failure an unsuccessful
// request becomes: it names the command and says what the modem said.
#ifndef KOVRA_CLIENT_ERRORS_H
#define KOVRA_CLIENT_ERRORS_H

#include <string>

#include "client/modem_client.h"
#include "kovra/session.h"

namespace kovra::client {

// "incorrect password" for +CME ERROR: 16; empty for a code not in the table.
std::string cmeText(int code);
// "SMSC address unknown" for +CMS ERROR: 330; empty when unknown.
std::string cmsText(int code);

// What the modem answered, as a user reads it: "+CME ERROR: 16 (incorrect
// password)", "ERROR", "timeout".
std::string outcomeText(const Session::Result& result);

// The Failure of a request that did not succeed: "+CMGS failed: +CMS ERROR:
// 330 (SMSC address unknown)", "the modem did not answer +CMGL within 52 s",
// kNoModem when the port went away.
Failure failureOf(const std::string& command, const Session::Result& result, double timeoutSeconds);

}  // namespace kovra::client

#endif
