/*
 * Checks the masking that keeps PINs and passwords out of the log. One table feeds single command
 * lines to maskedCommandLine, the other feeds chunks of several lines to maskedText, and each test
 * compares the result with its row's expected text, printing the row's description on a mismatch.
 * In both tables one star stands for one hidden character, so the masked text is as long as the
 * input.
 */
#include "transport/secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using kovra::maskedCommandLine;
using kovra::maskedText;

struct Case {
  const char* what;
  std::string_view line;
  std::string_view logged;
};

// One line each, as SendAtCmd logs it.
const Case kLines[] = {
    {"+CPIN with AT", "AT+CPIN=1234\r", "AT+CPIN*****\r"},
    {"+CPIN with PUK and new PIN", "AT+CPIN=\"12345678\",\"4321\"\r", "AT+CPIN******************\r"},
    {"+CPIN without AT", "+CPIN=1234", "+CPIN*****"},
    {"+CPIN lower-case at", "at+CPIN=1234\r", "at+CPIN*****\r"},
    {"+CPIN mixed-case At", "At+CPIN=1234\r", "At+CPIN*****\r"},
    {"command name in lower case", "at+cpin=1234\r", "at+cpin*****\r"},
    {"^CPIN", "AT^CPIN=\"SC\",1234\r", "AT^CPIN**********\r"},
    {"+CPWD", "AT+CPWD=\"SC\",\"1234\",\"5678\"\r", "AT+CPWD*******************\r"},
    {"+CLCK", "AT+CLCK=\"SC\",1,\"1234\"\r", "AT+CLCK**************\r"},
    {"+YPSWD", "AT+YPSWD=\"secret\"\r", "AT+YPSWD*********\r"},
    {"+YNCK", "AT+YNCK=\"12345678\"\r", "AT+YNCK***********\r"},
    {"+YPDPCFG", "AT+YPDPCFG=1,1,1,\"user\",\"pw\"\r", "AT+YPDPCFG******************\r"},
    {"%IPDPCFG", "AT%IPDPCFG=1,0,1,\"user\",\"pw\"\r", "AT%IPDPCFG******************\r"},
    {"line end CR LF kept", "AT+CPIN=1234\r\n", "AT+CPIN*****\r\n"},
    {"nothing after the name", "AT+CPIN\r", "AT+CPIN\r"},
    {"the read form too", "AT+CPIN?\r", "AT+CPIN*\r"},
    {"second command of a compound line", "AT+CSQ;+CPIN=1234\r", "AT+CSQ;+CPIN*****\r"},
    {"text behind an inner line end", "AT+CPIN=1234\rAT+CSQ\r", "AT+CPIN*****\r******\r"},
    {"another command unchanged", "AT+CSQ\r", "AT+CSQ\r"},
    {"a name that only starts alike", "AT+CLCC\r", "AT+CLCC\r"},
    {"a name cut short", "AT+CPI", "AT+CPI"},
    {"empty line", "", ""},
    {"line end only", "\r\n", "\r\n"},
};

// Once a secret name is found, the rest of the input is hidden, even behind an inner line end:
// AT+CPIN=1234, CR, AT+CSQ, CR becomes AT+CPIN with five stars, the kept CR, six stars for AT+CSQ
// and the last CR.
TEST(MaskedCommandLine, MasksEverythingAfterTheSecretCommandAndKeepsLineEnds) {
  for (const Case& c : kLines) {
    EXPECT_EQ(maskedCommandLine(c.line), c.logged) << c.what;
  }
}

// Several lines, as the reader logs a chunk: each line masked on its own.
const Case kTexts[] = {
    {"the echo and OK", "AT+CPIN=1234\r\r\nOK\r\n", "AT+CPIN*****\r\r\nOK\r\n"},
    {"the echo behind an earlier answer", "\r\nOK\r\nat+clck=\"SC\",0,\"0000\"\r",
     "\r\nOK\r\nat+clck**************\r"},
    {"an answer carrying the password", "\r\n+YPDPCFG: 1,1,1,\"user\",\"pw\"\r\n\r\nOK\r\n",
     "\r\n+YPDPCFG*******************\r\n\r\nOK\r\n"},
    {"two secret lines", "AT+CPIN=1\rAT+CPWD=\"SC\",\"1\",\"2\"\r", "AT+CPIN**\rAT+CPWD*************\r"},
    {"a chunk without secrets unchanged", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
    {"a line cut by the chunk's end", "AT+CPIN=12", "AT+CPIN***"},
    {"empty text", "", ""},
};

// Unlike in maskedCommandLine, a line end here also ends the masking, so the OK behind a masked
// echo stays readable.
TEST(MaskedText, MasksEachLineOnItsOwn) {
  for (const Case& c : kTexts) {
    EXPECT_EQ(maskedText(c.line), c.logged) << c.what;
  }
}

TEST(MaskedText, KeepsBytesThatAreNotText) {
  // The length is given because the text holds zero bytes: 4 bytes before the command, 7 for
  // AT+CPIN, 2 for =1 and the closing zero make 14. That last zero is masked like text, hence
  // three stars.
  const std::string chunk("\xff\x00\r\nAT+CPIN=1\x00", 14);
  EXPECT_EQ(maskedText(chunk), std::string("\xff\x00\r\nAT+CPIN***", 14));
}

}  // namespace
