// The receive side that both transports own, written once: the receive
// buffer and its two scratch areas, the split-list state, the substitute
// report, the two adjustments and the delivery loop. A transport hands it
// every chunk it reads; every complete response or report goes to the
// LogicRouter, on the caller's thread (the transport's reader).
//
// The fields keep the names the transports give them. Only the reader thread
// touches an instance.
#ifndef KOVRA_TRANSPORT_RECEIVE_PIPELINE_H
#define KOVRA_TRANSPORT_RECEIVE_PIPELINE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "kovra/logic_router.h"
#include "transport/framer.h"

namespace kovra {

class ReceivePipeline {
 public:
  // substitute: the report put in place of "+YDONR:"/"+YPASR:" reports that
  // stood alone ("\r\n+YUSIMR: 2\r\n"), empty for none; at most 63 bytes.
  explicit ReceivePipeline(std::string_view substitute);
  ~ReceivePipeline();
  ReceivePipeline(const ReceivePipeline&) = delete;
  ReceivePipeline& operator=(const ReceivePipeline&) = delete;

  // One chunk as read (NUL bytes end it): appended through the receive
  // framing, both adjustments run, every complete response delivered to the
  // router (null: consumed without delivery). A chunk the framing refuses is
  // dropped.
  void On_Recieve_SIO(const uint8_t* bytes, std::size_t length, LogicRouter* router);

  // The steps of a chunk, on the receive buffer.
  void firstOperation();
  void secondOperation(LogicRouter* router, uint32_t* endFlag);
  void autoNotifyOperation(char* text);

  // What tests look at.
  const char* receiveBuffer() const { return strResAtBuffer_.get(); }
  bool listIsSplit() const { return bSpecialCatFlag_; }
  int savedBytes() const { return saveBytes_; }
  const char* savedHead() const { return strResAtBufferTmpSave_.get(); }
  std::string_view substitute() const { return {kMastResponse_, static_cast<std::size_t>(lengthMastResponse_)}; }

 private:
  std::unique_ptr<char[]> strResAtBuffer_;         // 81920 bytes: text not yet delivered
  std::unique_ptr<char[]> strResAtBufferTmpSave_;  // 81920 bytes: the head of a split list
  std::unique_ptr<char[]> strResAtBufferTmpSend_;  // 81920 bytes: a lifted-out report
  bool bSpecialCatFlag_ = false;
  int saveBytes_ = 0;
  char kMastResponse_[64] = {};
  int lengthMastResponse_ = 0;

  // Where the receive buffer's marks, line ends and tags stand; it knows the
  // buffer's length, and every change of the buffer is told to it.
  transport::Framer framer_;
  transport::FramingSettingsCache settings_;
  std::unique_ptr<char[]> delivery_;  // 81920 bytes: the text handed to the router
  std::size_t sendUsed_ = 0;          // bytes of strResAtBufferTmpSend_ in use
  LogicRouter* router_ = nullptr;     // the router of the chunk being processed

  void deliver(LogicRouter* router, const char* text, std::size_t length);
  void removeFront(std::size_t n);
  // Delivers the held text, a split list's head first, and empties the buffer.
  void handOverHeld(LogicRouter* router);
  void rejoin();
  void split(std::size_t report, std::size_t list);
  void endSplit();
};

}  // namespace kovra

#endif
