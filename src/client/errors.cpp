// The modem's error codes in words.
#include "client/errors.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace kovra::client {

namespace {

// Turns the outcome of a modem request into words for the user, and into the Failure that a caller
// throws. Two constant tables pair codes with wording; a lookup scans one of them, and the number
// and wording are then joined behind the modem's own prefix. The status of the result selects the
// form, and the Failure adds the command's name and a kind. Nothing here keeps state between
// calls.
struct CodeText {
  int code;
  const char* text;
};

// Row order is free because the scan is linear, but with a repeated code only the first row would
// ever be found.
constexpr CodeText kCmeTexts[] = {
    {0, "phone failure"},
    {1, "no connection to phone"},
    {3, "operation not allowed"},
    {4, "operation not supported"},
    {5, "PH-SIM PIN required"},
    {10, "SIM not inserted"},
    {11, "SIM PIN required"},
    {12, "SIM PUK required"},
    {13, "SIM failure"},
    {14, "SIM busy"},
    {15, "SIM wrong"},
    {16, "incorrect password"},
    {17, "SIM PIN2 required"},
    {18, "SIM PUK2 required"},
    {20, "memory full"},
    {21, "invalid index"},
    {22, "not found"},
    {23, "memory failure"},
    {24, "text string too long"},
    {25, "invalid characters in text string"},
    {26, "dial string too long"},
    {27, "invalid characters in dial string"},
    {30, "no network service"},
    {31, "network timeout"},
    {32, "network not allowed - emergency calls only"},
    {100, "unknown"},
    {103, "illegal MS"},
    {106, "illegal ME"},
    {107, "GPRS services not allowed"},
    {111, "PLMN not allowed"},
    {112, "location area not allowed"},
    {113, "roaming not allowed in this location area"},
    {148, "unspecified GPRS error"},
};

// Kept apart from the table above because the numbering differs: "SIM PIN required" is 11 there
// and 311 here.
constexpr CodeText kCmsTexts[] = {
    {300, "ME failure"},
    {301, "SMS service of ME reserved"},
    {302, "operation not allowed"},
    {303, "operation not supported"},
    {304, "invalid PDU mode parameter"},
    {305, "invalid text mode parameter"},
    {310, "SIM not inserted"},
    {311, "SIM PIN required"},
    {312, "PH-SIM PIN required"},
    {313, "SIM failure"},
    {314, "SIM busy"},
    {315, "SIM wrong"},
    {316, "SIM PUK required"},
    {317, "SIM PIN2 required"},
    {318, "SIM PUK2 required"},
    {320, "memory failure"},
    {321, "invalid memory index"},
    {322, "memory full"},
    {330, "SMSC address unknown"},
    {331, "no network service"},
    {332, "network timeout"},
    {340, "no +CNMA acknowledgement expected"},
    {500, "unknown error"},
};

// N is deduced from the array, so a row can be added without a count to update.
template <std::size_t N>
std::string lookup(const CodeText (&table)[N], int code) {
  for (const CodeText& row : table) {
    if (row.code == code) return row.text;
  }
  // Empty means no row matched; withText then leaves out the parentheses, so CME code 99 reads
  // "+CME ERROR: 99".
  return {};
}

std::string withText(const char* prefix, int code, const std::string& text) {
  // A negative code is shown as "?", so -1 gives "+CME ERROR: ?".
  std::string out = std::string(prefix) + (code >= 0 ? std::to_string(code) : std::string("?"));
  if (!text.empty()) out += " (" + text + ")";
  return out;
}

}  // namespace

std::string cmeText(int code) { return lookup(kCmeTexts, code); }
std::string cmsText(int code) { return lookup(kCmsTexts, code); }

std::string outcomeText(const Session::Result& result) {
  switch (result.status) {
    case Session::Status::kOk: return "OK";
    case Session::Status::kError: return "ERROR";
    case Session::Status::kCmeError: return withText("+CME ERROR: ", result.code, cmeText(result.code));
    case Session::Status::kCmsError: return withText("+CMS ERROR: ", result.code, cmsText(result.code));
    case Session::Status::kRejected: return "rejected";
    case Session::Status::kTimeout: return "timeout";
    case Session::Status::kRefused: return "refused";
    case Session::Status::kPortGone: return "port gone";
  }
  // Reached only by a status value outside the cases above.
  return "unknown";
}

Failure failureOf(const std::string& command, const Session::Result& result, double timeoutSeconds) {
  switch (result.status) {
    case Session::Status::kPortGone: return Failure(FailureKind::kNoModem, "the modem went away");
    case Session::Status::kTimeout: {
      char seconds[32];
      // Rounded to tenths, and %g drops trailing zeros: 52.04 prints as "52", 7.25 as "7.3".
      std::snprintf(seconds, sizeof seconds, "%g", std::round(timeoutSeconds * 10) / 10);
      return Failure(FailureKind::kModem, "the modem did not answer " + command + " within " + seconds + " s");
    }
    case Session::Status::kRefused:
      return Failure(FailureKind::kUsage, command + " failed: the request cannot be sent");
    // kOk would land here too and read "failed: OK", so callers check for success first.
    default: return Failure(FailureKind::kModem, command + " failed: " + outcomeText(result));
  }
}

}  // namespace kovra::client
