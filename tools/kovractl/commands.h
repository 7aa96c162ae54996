// Each of kovractl's commands, run on an open modem. A command ends by
// returning (it worked) or by throwing a Failure (it did not).
#ifndef KOVRACTL_COMMANDS_H
#define KOVRACTL_COMMANDS_H

#include <string>
#include <vector>

#include "client/modem_client.h"
#include "output.h"

namespace kovractl::commands {

struct Context {
  kovra::client::ModemClient& modem;
  Output& out;
};

void devices(Context& c);
void status(Context& c);

void pinStatus(Context& c);
void pinEnter(Context& c);
void pinChange(Context& c);
void pinUnblock(Context& c);

void operators(Context& c);

void smsList(Context& c);
void smsRead(Context& c, int index);
void smsSend(Context& c, const std::string& number, const std::string& text);
void smsDelete(Context& c, int index);

void phonebookList(Context& c);
void phonebookAdd(Context& c, const std::string& name, const std::string& number);
void phonebookDelete(Context& c, int index);
void phonebookFind(Context& c, const std::string& text);

// The code, then each reply while the network asks for one.
void ussd(Context& c, const std::string& code, const std::vector<std::string>& replies);

// Until Ctrl-C, or for `seconds` when it is above 0.
void watch(Context& c, double seconds);

struct ConnectOptions {
  std::string apn;
  std::string number = "*99#";
  std::string user;
  std::string passwordVariable;  // the environment variable that holds the password; empty for none
  int mtu = 0;
  double holdSeconds = 0;  // above 0: hang up after this long
  bool asService = false;  // as the modem port's network service
};

// A data call; it stays up after the run unless holdSeconds is given (or
// the modem is the simulator, whose call ends with the run).
void connect(Context& c, const ConnectOptions& options);
void disconnect(Context& c);

// Whether the modem took the line (OK, or CONNECT for a dial); the answer is
// shown either way.
bool at(Context& c, const std::string& line);

}  // namespace kovractl::commands

#endif
