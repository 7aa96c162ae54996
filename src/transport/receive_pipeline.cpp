// The receive pipeline both transports own: every chunk appended to the
// receive buffer, the command echo dropped, a vendor report lifted out of a
// list it interrupted, "+YDONR:"/"+YPASR:" reports delivered line by line,
// then every complete response handed to the router.
//
// The framer follows the buffer, so each step asks it where things stand
// instead of searching the buffer again; a chunk costs what it holds. The
// areas are cleared only as far as they were used: behind every text its area
// is zero.
#include "transport/receive_pipeline.h"

#include <algorithm>
#include <cstring>

#include "kovra/engine.h"

namespace kovra {

namespace {

using transport::AtAutoNotifyFlgTab;
using transport::Framer;

constexpr std::size_t kBufferSize = AT_RECV_BUFFER_SIZE;
constexpr std::size_t kTagTableSize = 5;
// Past this length the buffer is handed over even without a new end flag.
constexpr std::size_t kLongBuffer = 10240;
// Tags 0 and 1 of AtAutoNotifyFlgTab: "+YDONR:" and "+YPASR:".
constexpr std::size_t kYdonr = 0;
constexpr std::size_t kYpasr = 1;

// The first tag of a table that occurs, in table order: where it first stands.
std::size_t firstOfTable(const Framer& framer, std::size_t firstTag) {
  for (std::size_t i = 0; i < kTagTableSize; ++i) {
    if (const std::size_t at = framer.firstTag(firstTag + i); at != Framer::npos) return at;
  }
  return Framer::npos;
}

// Find_Sub_Str(text + from, "+") for a `from` outside quotes.
std::size_t nextPlus(const char* text, std::size_t from, std::size_t length) {
  bool inside = false;
  for (std::size_t p = from; p < length; ++p) {
    if (text[p] == '"') inside = !inside;
    if (!inside && text[p] == '+') return p;
  }
  return Framer::npos;
}

}  // namespace

ReceivePipeline::ReceivePipeline(std::string_view substitute)
    : strResAtBuffer_(new char[kBufferSize]()),
      strResAtBufferTmpSave_(new char[kBufferSize]()),
      strResAtBufferTmpSend_(new char[kBufferSize]()),
      framer_(strResAtBuffer_.get()),
      delivery_(new char[kBufferSize]()) {
  const std::size_t n = std::min(substitute.size(), sizeof kMastResponse_ - 1);
  if (n > 0) std::memcpy(kMastResponse_, substitute.data(), n);
  lengthMastResponse_ = static_cast<int>(n);
}

ReceivePipeline::~ReceivePipeline() = default;

// The one copy a response gets: the router's text is valid only during the call.
void ReceivePipeline::deliver(LogicRouter* router, const char* text, std::size_t length) {
  if (router == nullptr) return;
  length = std::min(length, kBufferSize - 1);
  std::memcpy(delivery_.get(), text, length);
  delivery_[length] = '\0';
  router->Receive(delivery_.get());
}

void ReceivePipeline::removeFront(std::size_t n) {
  char* r = strResAtBuffer_.get();
  const std::size_t length = framer_.length();
  n = std::min(n, length);
  const std::size_t rest = length - n;
  std::memmove(r, r + n, rest);
  std::memset(r + rest, 0, n);
  framer_.droppedFront(n);
}

void ReceivePipeline::On_Recieve_SIO(const uint8_t* bytes, std::size_t length, LogicRouter* router) {
  // The chunk is text: a NUL byte ends it.
  std::size_t n = 0;
  if (bytes != nullptr) {
    const void* nul = std::memchr(bytes, '\0', length);
    n = nul != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - bytes) : length;
  }
  // A chunk longer than the buffer itself is dropped.
  if (n >= kBufferSize) return;
  // One that does not fit behind the held text means that text is a
  // response longer than the buffer: it could never end, and would keep
  // every later chunk out. It goes to the router as it stands, and the chunk
  // starts an empty buffer.
  if (framer_.length() + n + 1 > kBufferSize) handOverHeld(router);
  const std::size_t have = framer_.length();
  char* r = strResAtBuffer_.get();
  if (n > 0) std::memcpy(r + have, bytes, n);
  r[have + n] = '\0';
  framer_.grew(have + n);

  // The modem echoes the command line: once its line has ended, the buffer
  // begins with the CR LF in front of the answer.
  if (r[0] == 'A' && r[1] == 'T') {
    if (const std::size_t end = framer_.firstLineEnd(0); end != Framer::npos) removeFront(end);
  }
  const transport::FramingSettings& settings = settings_.current();
  uint32_t endFlag = framer_.endOfResponse(0, settings) != Framer::npos ? 1 : 0;

  // Both adjustments do nothing without a tag of theirs.
  router_ = router;
  const bool anyReport = framer_.anyTag(0, kTagTableSize);
  if (anyReport || (bSpecialCatFlag_ && framer_.anyTag(Framer::kFirstListTag, kTagTableSize))) firstOperation();
  if (framer_.anyTag(kYdonr, 2)) secondOperation(router, &endFlag);
  router_ = nullptr;
  if (endFlag != 1) return;

  std::size_t cursor = 0;
  for (;;) {
    const std::size_t end = framer_.endOfResponse(cursor, settings);
    if (end == Framer::npos || end <= cursor) break;
    deliver(router, r + cursor, end - cursor);
    cursor = end;
  }
  if (cursor > 0) removeFront(cursor);
}

void ReceivePipeline::handOverHeld(LogicRouter* router) {
  // The saved head of a split list comes before the text that followed it.
  if (bSpecialCatFlag_) deliver(router, strResAtBufferTmpSave_.get(), static_cast<std::size_t>(saveBytes_));
  endSplit();
  deliver(router, strResAtBuffer_.get(), framer_.length());
  removeFront(framer_.length());
}

// ------------------------------------------------------ lifting a report

void ReceivePipeline::endSplit() {
  const auto saved = static_cast<std::size_t>(saveBytes_);
  std::memset(strResAtBufferTmpSave_.get(), 0, std::min(saved + 1, kBufferSize));
  std::memset(strResAtBufferTmpSend_.get(), 0, std::min(sendUsed_ + 1, kBufferSize));
  bSpecialCatFlag_ = false;
  saveBytes_ = 0;
  sendUsed_ = 0;
}

void ReceivePipeline::rejoin() {
  char* r = strResAtBuffer_.get();
  const std::size_t head = static_cast<std::size_t>(saveBytes_);
  const std::size_t length = framer_.length();
  if (head + length + 1 > kBufferSize) {
    // The head and the rest of its list no longer fit one buffer: the head
    // goes to the router on its own, ahead of the text that follows it, and
    // the rest is framed as it stands.
    deliver(router_, strResAtBufferTmpSave_.get(), head);
  } else {
    std::memmove(r + head, r, length + 1);
    std::memcpy(r, strResAtBufferTmpSave_.get(), head);
    framer_.restarted(head + length);
  }
  endSplit();
}

void ReceivePipeline::split(std::size_t report, std::size_t list) {
  char* r = strResAtBuffer_.get();
  char* save = strResAtBufferTmpSave_.get();
  char* send = strResAtBufferTmpSend_.get();
  endSplit();
  bSpecialCatFlag_ = true;
  const std::size_t length = framer_.length();
  // The head ends as far before the report as the list tag stands from the
  // start: just before the report's CR LF in a buffer that begins with CR LF
  // and the list.
  const std::size_t head = report - list;
  std::memcpy(save, r, head);
  save[head] = '\0';
  saveBytes_ = static_cast<int>(head);
  // The lifted text: as long as the text from the report on, from there.
  const std::size_t lifted = length > report ? length - report : 0;
  std::memcpy(send, r + head, lifted);
  send[lifted] = '\0';
  autoNotifyOperation(send);
  sendUsed_ = strnlen(send, kBufferSize - 1);
  std::memcpy(r, send, sendUsed_ + 1);
  if (length > sendUsed_) std::memset(r + sendUsed_, 0, length - sendUsed_);
  framer_.restarted(sendUsed_);
}

void ReceivePipeline::firstOperation() {
  std::size_t report = firstOfTable(framer_, 0);
  std::size_t list = firstOfTable(framer_, Framer::kFirstListTag);
  if (list != Framer::npos && bSpecialCatFlag_) {
    rejoin();
    // The rejoin put the head in front: positions taken before it would cut
    // the joined text in the wrong place and lose bytes of the list.
    report = firstOfTable(framer_, 0);
    list = firstOfTable(framer_, Framer::kFirstListTag);
  }
  // A report in front of the list interrupts nothing: the framing hands it
  // over on its own, ahead of the list, so the buffer is not split.
  if (report != Framer::npos && list != Framer::npos && report > list) split(report, list);
}

void ReceivePipeline::autoNotifyOperation(char* text) {
  if (text == nullptr) return;
  for (const auto& tag : AtAutoNotifyFlgTab) {
    if (Find_Sub_Str(text, tag) == nullptr) continue;
    // The area is one of the buffer's size; a text that fills it gets no line end.
    const std::size_t n = strnlen(text, kBufferSize);
    if (n + 3 <= kBufferSize) {
      text[n] = '\r';
      text[n + 1] = '\n';
      text[n + 2] = '\0';
    }
    return;
  }
}

// --------------------------------------------- "+YDONR:" and "+YPASR:"

void ReceivePipeline::secondOperation(LogicRouter* router, uint32_t* endFlag) {
  char* r = strResAtBuffer_.get();
  const std::size_t first = std::min(framer_.firstTag(kYdonr), framer_.firstTag(kYpasr));
  if (first == Framer::npos) return;

  // Every piece from the report on that begins with "+" goes as a line of
  // its own. A line of any length is delivered whole: it is copied once, into
  // the delivery area, which is as large as the buffer.
  std::size_t consumed = 0;
  for (std::size_t cursor = first; cursor != Framer::npos;) {
    const std::size_t lineEnd = framer_.firstLineEnd(cursor);
    if (lineEnd == Framer::npos) break;
    const std::size_t n = lineEnd + 2 - cursor;
    deliver(router, r + cursor, n);
    consumed += n + 2;  // the line and the CR LF in front of it
    cursor = nextPlus(r, lineEnd + 2, framer_.length());
  }

  const std::size_t length = framer_.length();
  if (consumed > 0) {
    // The two bytes in front of the first report go with it. A report within
    // the first two bytes has fewer in front: only those are counted and cut.
    const std::size_t front = std::min<std::size_t>(first, 2);
    const std::size_t start = first - front;
    const std::size_t counted = consumed - (2 - front);
    if (counted == length) {
      // All the buffer counted, so it held nothing but such reports: it
      // becomes the substitute report, whole.
      std::memset(r, 0, length);
      const auto substitute = static_cast<std::size_t>(lengthMastResponse_);
      std::memcpy(r, kMastResponse_, substitute);
      r[substitute] = '\0';
      framer_.restarted(substitute);
    } else if (counted < length) {
      // The tail moves within the buffer, so no scratch area bounds it; a
      // tail that would begin past the text is empty.
      const std::size_t tailAt = start + counted;
      const std::size_t tail = tailAt < length ? length - tailAt : 0;
      bool inside = false;  // the report is outside quotes; so is `start` unless a quote stands between
      for (std::size_t p = start; p < first; ++p) inside = r[p] == '"' ? !inside : inside;
      std::memmove(r + start, r + tailAt, tail);
      std::memset(r + start + tail, 0, length - start - tail);
      framer_.rewritten(start, inside, start + tail);
    }
    // More counted than the text holds: the buffer stays as it is.
  }
  if (framer_.length() > kLongBuffer) *endFlag = 1;
}

}  // namespace kovra
