// The inputs the engine and receive benchmarks share: one builder of the
// 1 MB mixed stream, so that both measure the very same bytes.
#ifndef KOVRA_BENCH_MIXED_STREAM_H
#define KOVRA_BENCH_MIXED_STREAM_H

#include <cstddef>
#include <iterator>
#include <string>

namespace kovra::bench {

// A +CMGL listing of n entries and its OK.
inline std::string cmglEntries(int n) {
  const std::string pdu = "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07";
  std::string t = "\r\n";
  for (int i = 0; i < n; ++i) t += "+CMGL: " + std::to_string(i) + ",1,,39\r\n" + pdu + "\r\n";
  return t + "\r\nOK\r\n";
}

// A +COPS=? answer listing n operators.
inline std::string operatorList(int n) {
  std::string t = "\r\n+COPS: ";
  for (int i = 0; i < n; ++i) {
    if (i > 0) t += ",";
    t += "(" + std::to_string(i % 4) + ",\"Operator " + std::to_string(i) + "\",\"Op" + std::to_string(i) + "\",\"" +
         std::to_string(26200 + i) + "\",2)";
  }
  return t + ",,(0,1,2,3,4),(0,1,2)\r\n\r\nOK\r\n";
}

// About 1 MB of realistic traffic: answers with their echoes, listings,
// reports and prompts.
inline const std::string& mixedStream() {
  static const std::string stream = [] {
    const std::string pieces[] = {
        "AT+CSQ\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n",
        "\r\n+CMTI: \"SM\",3\r\n",
        "AT+CMGL=4\r" + cmglEntries(5),
        "\r\nRING\r\n",
        "AT+CREG?\r\r\n+CREG: 2,1,\"8BE3\",\"00002B5D\"\r\n\r\nOK\r\n",
        "AT+CMGS=25\r\r\n> ",
        "\r\n+CMGS: 12\r\n\r\nOK\r\n",
        "\r\n+CME ERROR: 10\r\n",
        "AT+COPS=?\r" + operatorList(6),
    };
    std::string s;
    for (std::size_t i = 0; s.size() < 1024 * 1024; ++i) s += pieces[i % std::size(pieces)];
    return s;
  }();
  return stream;
}

}  // namespace kovra::bench

#endif
