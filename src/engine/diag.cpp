// The diagnostic port carries binary frames (from 0x4B to 0x7E). Each one is
// handed on as text: the head marker, the frame's bytes as upper-case hex,
// and the end marker, appended to the diagnostic receive buffer.
#include <atomic>
#include <cstring>
#include <string>

#include "kovra/engine.h"

namespace {

constexpr uint8_t kFrameStart = 0x4B;
constexpr uint8_t kFrameEnd = 0x7E;
constexpr const char* kHeadMarker = "@Diag_Head@";
constexpr const char* kEndMarker = "@Diag_End@";

// Whether a frame is open; it survives between chunks, because a frame may
// span several of them. Only the legacy transport's diagnostic intake calls
// in, one call at a time, but the flag is atomic all the same.
std::atomic<int> haveHead{0};

void appendHex(std::string& out, const uint8_t* bytes, std::size_t count) {
  const std::size_t at = out.size();
  out.resize(at + 2 * count);
  Hex2char(bytes, out.data() + at, static_cast<int>(count));
}

}  // namespace

extern "C" void Hex2char(const uint8_t* in, char* out, int count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (in == nullptr || out == nullptr) return;
  for (int i = 0; i < count; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0x0F];
  }
}

extern "C" char* Find_Diag_Res_End_Flg(const char* text) {
  return text == nullptr ? nullptr : const_cast<char*>(std::strstr(text, kEndMarker));
}

// The text of a chunk is built aside and appended only when it fits, so a
// buffer that the host does not empty, or a chunk too large for it, is
// refused with -1 and nothing changes, the open-frame flag included.
extern "C" int Bk_PreProess_SIO_Rdata_Diag(char* buffer, const uint8_t* chunk, uint32_t length) {
  if (buffer == nullptr || chunk == nullptr) return -1;
  int open = haveHead.load();
  std::string text;
  std::size_t first = 0;     // the first byte still to encode
  bool frameEnded = false;   // a frame ended in this chunk and none opened since
  for (std::size_t i = 0; i < length; ++i) {
    if (chunk[i] == kFrameStart && open == 0) {
      open = 1;
      text += kHeadMarker;
      first = i;
      frameEnded = false;
    } else if (chunk[i] == kFrameEnd) {
      // A second end with no start between belongs to no frame: the bytes
      // before it were encoded already and are not sent twice.
      if (!frameEnded) {
        appendHex(text, chunk + first, i - first + 1);
        text += kEndMarker;
      }
      open = 0;
      frameEnded = true;
      first = i + 1;
    }
  }
  // An open frame continues in the next chunk; bytes behind a frame's end
  // that open no new frame are dropped.
  if (!frameEnded && first < length) appendHex(text, chunk + first, length - first);

  const std::size_t have = strnlen(buffer, AT_RECV_BUFFER_SIZE);
  if (have + text.size() + 1 > AT_RECV_BUFFER_SIZE) return -1;
  std::memcpy(buffer + have, text.data(), text.size());
  buffer[have + text.size()] = '\0';
  haveHead.store(open);
  return 0;
}
