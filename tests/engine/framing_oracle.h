// A plain reading of the framing rules, one quote-aware search per end mark,
// kept deliberately simple: the faster framing must agree with it exactly.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kovra/engine.h"

namespace kovra::test {

// Both lists are static locals, built on the first call and handed out by reference, so callers
// share them and must copy before adding a mark.
inline const std::vector<std::string>& oracleMarks(bool icera) {
  static const std::vector<std::string> general = {
      "+CCWA: ", "OK\r\n", "ERROR\r\n", "BUSY\r\n", "CONNECT\r\n", "NO ANSWER\r\n", "NO CARRIER\r\n",
      "NO DIALTONE\r\n", "CMS ERROR: ", "CME ERROR: ", "> ", "RING\r\n", "ANSWER\r\n", "CHUPR\r\n",
      "STOPRING\r\n", "HANGUP\r\n", "+YDETR: ", "+YDONR: ", "+YPASR: ", "+YUSIMR: ", "+YOPERTER: ",
      "+YCSM: ", "+YPDPACT: ", "%IGPS_POSITION_IND: ", "+CMTI: ", "+CMT: ", "+CDSI: ", "+CDS: ", "+CLIP: ",
      "+YUnsupport: ", "+YMTime: ", "+YSMSR: ", "+YDIST: ", "+YSTI: ", "+YEND\r\n", "+YPSTM: ", "+YGINP: ",
      "+YGINK: ", "+CUSD: ", "+YCLAS: ", "HANGUP: 1\r\n", "HANGUP: 2\r\n", "not support\r\n", "+CBM: ",
      "*TSTC: ", "*TSTUD:", "*TGURC:", "CALL ESTABLISHED\r\n", "VOICE NO CARRIER : ", "VOICE CONNECT\r\n",
      "VOICE NO CARRIER \r\n", "VOICE NO CARRIER\r\n"};
  // Derived from the general list, which must stay declared above it. Two marks drop out and one
  // is swapped, so with Icera a "+CCWA: 1,1" line ends nothing while "%IPDPACT: 1,1" does.
  static const std::vector<std::string> iceraMarks = [] {
    std::vector<std::string> m;
    for (const auto& s : general) {
      if (s == "+CCWA: " || s == "+CUSD: ") continue;
      m.push_back(s == "+YPDPACT: " ? "%IPDPACT: " : s);
    }
    return m;
  }();
  return icera ? iceraMarks : general;
}

inline const char* oracleEndOfResponse(const char* t, bool icera, bool ussdSwitch) {
  if (t == nullptr) return nullptr;
  std::vector<std::string> marks = oracleMarks(icera);
  if (icera && ussdSwitch) marks.push_back("+CUSD ");
  const char* e = nullptr;
  // The earliest mark in the text wins, whatever its place in the list.
  for (const auto& m : marks) {
    const char* p = Find_Sub_Str(t, m.c_str());
    if (p != nullptr && (e == nullptr || p < e)) e = p;
  }
  if (e == nullptr) return nullptr;
  if (const char* crlf = Find_Sub_Str(e, "\r\n")) {
    // Searched from the mark to the end of the text, not just at the mark, so "OK\r\n\r\n+CMT:
    // ,25\r\n" is taken whole rather than cut behind OK.
    for (const char* r : {"+CBM:", "+CDS:", "+CMT:", "+YCLAS:", "+CCWA:"}) {
      if (Find_Sub_Str(e, r) != nullptr) return t + std::strlen(t);
    }
    return crlf + 2;
  }
  // With no line end behind the mark only a prompt can complete the response: "\r\n> " has it at
  // offset 2 and ends at 4.
  const char* prompt = Find_Sub_Str(e, "> ");
  return prompt != nullptr ? prompt + 2 : nullptr;
}

}  // namespace kovra::test
