// The receive pipeline read plainly: every step on the engine's stateless
// functions, the whole buffer searched again for every chunk and whole areas
// cleared, as the steps are written. The pipeline must agree with it byte for
// byte (the differential tests and the fuzz target), and the benchmark
// measures against it.
//
// Where the steps leave a case open it makes the pipeline's choices:
// - a report before the list tag splits nothing;
// - a rejoin that would not fit the buffer hands the saved head to the router
//   on its own and ends the split, leaving the buffer as it is;
// - "+YDONR:"/"+YPASR:" lines and tails of any length go whole (the scratch
//   areas are as large as they need to be), a tail that would begin past the
//   text is empty, and a report within the first two bytes counts and cuts
//   only the bytes in front of it;
// - the substitute report replaces the whole buffer;
// - a lifted text that fills its area gets no CR LF behind it;
// - a chunk longer than the buffer is dropped.
// And it mends two faults of the steps as written: after a rejoin the report
// and list positions are taken again in the joined text; and a chunk that
// does not fit behind the held text no longer jams the port for good (the
// held text could never end): the held text goes to the router, a split
// list's head first, and the chunk starts an empty buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kovra/engine.h"
#include "kovra/logic_router.h"

namespace kovra::test {

class PlainPipeline {
 public:
  static constexpr std::size_t kSize = AT_RECV_BUFFER_SIZE;

  explicit PlainPipeline(std::string_view substitute) : substitute_(substitute.substr(0, 63)) {}

  void chunk(const uint8_t* bytes, std::size_t length, LogicRouter* router) {
    std::memset(chunk_.get(), 0, kSize);
    std::size_t n = 0;
    while (bytes != nullptr && n < length && bytes[n] != 0) ++n;
    if (n >= kSize) return;
    std::memcpy(chunk_.get(), bytes, n);
    uint32_t endFlag = 0;
    if (Bk_PreProcess_SIO_Rdata(r_.get(), &endFlag, chunk_.get()) != 0) {
      if (router != nullptr && split_) router->Receive(save_.get());
      split_ = false;
      saveBytes_ = 0;
      std::memset(save_.get(), 0, kSize);
      std::memset(send_.get(), 0, kSize);
      if (router != nullptr) router->Receive(r_.get());
      std::memset(r_.get(), 0, kSize);
      if (Bk_PreProcess_SIO_Rdata(r_.get(), &endFlag, chunk_.get()) != 0) return;
    }
    firstOperation(router);
    secondOperation(router, &endFlag);
    if (endFlag != 1) return;
    const char* cursor = r_.get();
    while (const char* end = Find_At_Res_End_Flg(cursor)) {
      const auto n2 = static_cast<std::size_t>(end - cursor);
      std::unique_ptr<char[]> copy(new char[n2 + 1]);
      std::memcpy(copy.get(), cursor, n2);
      copy[n2] = '\0';
      if (router != nullptr) router->Receive(copy.get());
      cursor = end;
    }
    const std::string rest(cursor);
    std::memset(r_.get(), 0, kSize);
    std::memcpy(r_.get(), rest.c_str(), rest.size() + 1);
  }

  const char* receiveBuffer() const { return r_.get(); }
  bool listIsSplit() const { return split_; }
  int savedBytes() const { return saveBytes_; }
  const char* savedHead() const { return save_.get(); }

 private:
  static constexpr const char* kNotify[5] = {"+YDONR:", "+YPASR:", "+YUSIMR:", "+YOPERTER:", "+YPSTM:"};
  static constexpr const char* kList[5] = {"+CMGL:", "+CPBR:", "+CNUM:", "*TSTGC:", "+CLCC:"};

  static long firstOf(const char* text, const char* const (&tags)[5]) {
    for (const char* tag : tags) {
      if (const char* p = Find_Sub_Str(text, tag)) return p - text;
    }
    return -1;
  }

  void firstOperation(LogicRouter* router) {
    char* r = r_.get();
    long u = firstOf(r, kNotify);
    long l = firstOf(r, kList);
    if (l >= 0 && split_) {
      const std::size_t length = std::strlen(r);
      if (static_cast<std::size_t>(saveBytes_) + length + 1 <= kSize) {
        std::memcpy(save_.get() + saveBytes_, r, length + 1);
        std::memcpy(r, save_.get(), std::strlen(save_.get()) + 1);
      } else if (router != nullptr) {
        router->Receive(save_.get());
      }
      split_ = false;
      saveBytes_ = 0;
      std::memset(save_.get(), 0, kSize);
      std::memset(send_.get(), 0, kSize);
      u = firstOf(r, kNotify);  // the positions in the joined text
      l = firstOf(r, kList);
    }
    if (u >= 0 && l >= 0 && u > l) {
      split_ = true;
      std::memset(save_.get(), 0, kSize);
      std::memset(send_.get(), 0, kSize);
      saveBytes_ = static_cast<int>(u - l);
      std::memcpy(save_.get(), r, static_cast<std::size_t>(u - l));
      save_[static_cast<std::size_t>(u - l)] = '\0';
      std::memcpy(send_.get(), r + (u - l), std::strlen(r + u));
      autoNotifyOperation(send_.get());
      std::memset(r, 0, kSize);
      std::memcpy(r, send_.get(), std::strlen(send_.get()) + 1);
    }
  }

  static void autoNotifyOperation(char* text) {
    for (const char* tag : kNotify) {
      if (Find_Sub_Str(text, tag) == nullptr) continue;
      const std::size_t n = strnlen(text, kSize);
      if (n + 3 <= kSize) std::memcpy(text + n, "\r\n", 3);
      return;
    }
  }

  void secondOperation(LogicRouter* router, uint32_t* endFlag) {
    char* r = r_.get();
    const char* a = Find_Sub_Str(r, "+YDONR:");
    const char* b = Find_Sub_Str(r, "+YPASR:");
    if (a == nullptr && b == nullptr) return;
    const char* f = a == nullptr ? b : b == nullptr ? a : std::min(a, b);
    const char* cursor = std::strchr(f, '+');
    std::size_t consumed = 0;
    while (cursor != nullptr) {
      const char* crlf = Find_Sub_Str(cursor, "\r\n");
      if (crlf == nullptr) break;
      const std::string line(cursor, static_cast<std::size_t>(crlf + 2 - cursor));
      if (router != nullptr) router->Receive(line.c_str());
      consumed += line.size() + 2;
      cursor = Find_Sub_Str(crlf + 2, "+");
    }
    const std::size_t length = std::strlen(r);
    const auto at = static_cast<std::size_t>(f - r);
    if (consumed > 0) {
      const std::size_t front = std::min<std::size_t>(at, 2);
      const std::size_t start = at - front;
      const std::size_t counted = consumed - (2 - front);
      if (counted == length) {
        std::memset(r, 0, kSize);
        std::memcpy(r, substitute_.data(), substitute_.size());
      } else if (counted < length) {
        const std::string tail = start + counted < length ? std::string(r + start + counted) : std::string();
        std::memset(r + start, 0, kSize - start);
        std::memcpy(r + start, tail.c_str(), tail.size());
      }
    }
    if (std::strlen(r) > 10240) *endFlag = 1;
  }

  std::string substitute_;
  std::unique_ptr<char[]> r_{new char[kSize]()};
  std::unique_ptr<char[]> save_{new char[kSize]()};
  std::unique_ptr<char[]> send_{new char[kSize]()};
  std::unique_ptr<char[]> chunk_{new char[kSize]()};
  bool split_ = false;
  int saveBytes_ = 0;
};

}  // namespace kovra::test
