// The controller client against a scripted controller on a real local socket,
// and against socket pairs: the bytes of every request, what each reply gives
// the caller, replies that end early or ask too much, and interrupted calls.
#include "kovra/ppp_client.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kovra/hostfw.h"

namespace {

using Bytes = std::string;
using kovra::ConfigManager;
using kovra::Value;

// The settings are shared by the whole process, so whoever changes them here puts an empty object
// back afterwards.
ConfigManager* config() { return ConfigManager::sharedConfigManager(); }

// Copies the number's own bytes, so the fields are in this machine's byte order, which is also how
// readRequest takes them straight into a ppp_msg_hdr.
Bytes u16(uint16_t v) { return Bytes(reinterpret_cast<const char*>(&v), sizeof v); }
Bytes u32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), sizeof v); }

// A header field by field, in the order the fields cross the socket.
Bytes header(uint16_t flags, uint16_t type, uint32_t result, uint32_t cookie, uint32_t link, uint32_t len) {
  // Adds up to 2 + 2 + 4 + 4 + 4 + 4 = 20 bytes, the size that the tests on cut replies count
  // from.
  return u16(flags) + u16(type) + u32(result) + u32(cookie) + u32(link) + u32(len);
}

// The bytes expected from the client. A null id leaves the flag clear and puts 0xFFFFFFFF in the
// link field; any other id, even an empty one, sets 0x8000 and gives its length there. The last
// length counts the data alone: type 5 with "internet" and no data gives link 8, length 0, then
// the eight letters.
Bytes request(uint16_t type, const char* id, const Bytes& data) {
  if (id == nullptr) return header(0, type, 0, 0, 0xFFFFFFFF, static_cast<uint32_t>(data.size())) + data;
  return header(0x8000, type, 0, 0, static_cast<uint32_t>(std::strlen(id)), static_cast<uint32_t>(data.size())) +
         id + data;
}

// Fields the client does not read carry noise. The link of a reply to a
// request without an identifier is 0xFFFFFFFF: a client that took it for a
// length would refuse the reply as too large.
Bytes reply(uint32_t result, const Bytes& data, const char* id = nullptr) {
  const auto len = static_cast<uint32_t>(data.size());
  // The last length covers the data alone, here as in the branch with an identifier, whose size
  // travels in the link field.
  if (id == nullptr) return header(0xFFFF, 0xFFFF, result, 0xDEADBEEF, 0xFFFFFFFF, len) + data;
  return header(0xFFFF, 0xFFFF, result, 0xDEADBEEF, static_cast<uint32_t>(std::strlen(id)), len) + id + data;
}

// Bytes 1, 8, 15, 22 and so on, wrapping at 256. Neighbours differ, so a shifted, lost or repeated
// byte shows up in a comparison, and pattern(4) is the beginning of pattern(36).
Bytes pattern(size_t n) {
  Bytes bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  return bytes;
}

// The test's own socket I/O, independent of readn and writen.
bool readAll(int fd, void* buffer, size_t n) {
  // True once n bytes have arrived, and at once for n = 0. End of stream, an error and an expired
  // receive timeout all give false, and the bytes read until then stay in the buffer.
  auto* at = static_cast<char*>(buffer);
  while (n > 0) {
    const ssize_t got = ::read(fd, at, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

void writeAll(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test program. The function then stops silently, and the caller notices through what the
    // client reports.
    const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

// One request as the controller reads it: header, identifier when flagged, data.
bool readRequest(int fd, Bytes* out) {
  ppp_msg_hdr head;
  if (!readAll(fd, &head, sizeof head)) return false;
  // The link counts as a length only under the flag; without it the field holds 0xFFFFFFFF. Adding
  // in size_t keeps two large 32-bit lengths from wrapping round to a small sum.
  const size_t rest = ((head.m_flags & 0x8000) != 0 ? head.m_link : 0) + size_t{head.m_len};
  // Bounds the allocation when a broken header announces a huge size. The largest request in these
  // tests, 256 KB of value, stays far below 4 MB.
  if (rest > (4u << 20)) return false;
  Bytes body(rest, '\0');
  if (!readAll(fd, body.data(), rest)) return false;
  *out = Bytes(reinterpret_cast<const char*>(&head), sizeof head) + body;
  return true;
}

// What call writes to standard error.
std::string stderrOf(const std::function<void()>& call) {
  // Swaps descriptor 2 itself, so output is caught whether it goes through the stream or straight
  // to the descriptor. The swap holds for the whole process: what other threads write during the
  // call lands in the text too.
  std::fflush(stderr);
  FILE* sink = std::tmpfile();
  if (sink == nullptr) return "(no temporary file)";
  const int saved = ::dup(2);
  ::dup2(::fileno(sink), 2);
  call();
  // Must come before descriptor 2 is put back, or text still buffered would go to the real
  // standard error and be missing from the result.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // The duplicated descriptor shares its file position with sink, which therefore stands at the
  // end of what was written.
  std::rewind(sink);
  std::string text;
  char chunk[256];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, sink)) > 0) text.append(chunk, n);
  std::fclose(sink);
  return text;
}

// The line expected after a failed request. The status is printed signed, so a refusal of
// 0xFFFFFFFE reads "status = -2".
std::string failureLine(const char* request, int status) {
  return std::string("PPPExec(") + request + ") failed: status = " + std::to_string(status) + "\n";
}

// The lowest free descriptor: the same before and after a call that left none open.
int nextFreeDescriptor() {
  // open() gives the lowest free number, so a leaked descriptor makes the next probe return a
  // higher one. This holds while no other thread opens or closes files between the two probes.
  const int fd = ::open("/dev/null", O_RDONLY);
  ::close(fd);
  return fd;
}

std::string makeTempDir() {
  char dir[] = "/tmp/pppc-XXXXXX";
  // An empty string means that the folder could not be made.
  return ::mkdtemp(dir) != nullptr ? dir : "";
}

// What the controller sends for one request. The reply is raw bytes, so it can be cut at any
// point; hangUp then lets the client meet the end of the stream instead of waiting for the rest.
struct Step {
  Bytes reply;
  bool hangUp = false;  // close the connection after the reply
};

// A controller on a real listening socket in a temporary folder, named to the
// client by the settings. It takes one connection, reads each request whole,
// records its bytes and answers with the next step.
class ScriptedController {
 public:
  // The order matters: the socket listens before the settings name it, so PPPInit can connect even
  // before the thread reaches accept(), and the thread starts last because serve() uses listen_
  // and script_.
  explicit ScriptedController(std::vector<Step> script) : script_(std::move(script)) {
    dir_ = makeTempDir();
    path_ = dir_ + "/pppconfd";
    listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf keeps the terminating NUL whatever the length; the path here is short, 16
    // characters of folder and 9 of "/pppconfd".
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    EXPECT_EQ(::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listen_, 1), 0);
    config()->setSettings(Value{{"PPP", {{"ControllerSocket", path_}}}});
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedController() {
    // The thread must have ended before its listening socket is closed and its members go away.
    finish();
    ::close(listen_);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
    config()->setSettings(Value::object());
  }
  ScriptedController(const ScriptedController&) = delete;
  ScriptedController& operator=(const ScriptedController&) = delete;

  // Once the controller has ended: after a hang-up, or when the client closed.
  const std::vector<Bytes>& requests() {
    // The thread appends to requests_ without a lock, so joining it is what makes the list
    // readable. Dispose of the client's connection first, or the join waits until the 5 s read
    // timeout runs out.
    finish();
    return requests_;
  }

 private:
  void finish() {
    // Both requests() and the destructor come here, and a second join() would throw; after the
    // first one the thread is no longer joinable.
    if (thread_.joinable()) thread_.join();
  }
  void serve() {
    // Bounded waits, so that a client that never comes cannot hang the suite.
    pollfd waiting{listen_, POLLIN, 0};
    // Zero is the 5 s timeout and -1 an error. Either way the thread ends with no request
    // recorded.
    if (::poll(&waiting, 1, 5000) != 1) return;
    const int connection = ::accept(listen_, nullptr, nullptr);
    if (connection < 0) return;
    timeval timeout{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool open = true;
    for (const Step& step : script_) {
      Bytes received;
      // False when the client closed, fell silent for 5 s or announced too much; the remaining
      // steps are then dropped, and the test sees fewer requests than it scripted.
      if (!readRequest(connection, &received)) break;
      requests_.push_back(received);
      writeAll(connection, step.reply);
      if (step.hangUp) {
        open = false;
        break;
      }
    }
    char c;
    // Without a hang-up the connection stays open until the client closes it or 5 s pass in
    // silence. A client that wants more bytes than the reply holds therefore waits, and does not
    // get an end of stream that would hide the mistake.
    while (open && ::read(connection, &c, 1) > 0) {
    }
    ::close(connection);
  }

  std::vector<Step> script_;
  std::string dir_, path_;
  int listen_ = -1;
  std::thread thread_;
  std::vector<Bytes> requests_;
};

// The result starts at -100, which no case expects, so a call that never ran cannot pass for one
// that did.
struct Outcome {
  int result = -100;
  std::string err;  // standard error during the call
  Bytes request;    // what the controller read
};

// One call against a controller that answers it with step.
Outcome exchange(const Step& step, const std::function<int(uint32_t)>& call) {
  ScriptedController controller({step});
  Outcome out;
  uint32_t ref = 0;
  const int init = PPPInit(&ref);
  EXPECT_EQ(init, 0);
  // The result stays -100. The controller's destructor may then take up to 5 s, since its thread
  // is still waiting for a connection.
  if (init != 0) return out;
  // Captures the call alone, so anything printed while connecting or disposing does not mix with
  // the lines under test.
  out.err = stderrOf([&] { out.result = call(ref); });
  // A failed exchange leaves the socket open.
  EXPECT_EQ(PPPDispose(ref), 0);
  // Comes after PPPDispose on purpose: the controller's thread is waiting for the connection to
  // close, and requests() joins it.
  const auto& requests = controller.requests();
  if (!requests.empty()) out.request = requests[0];
  return out;
}

TEST(PppClient, RequestsCarryTheirFieldsAndStayInStepWithTheReplies) {
  // Four bytes of value behind the four of the option code, which is why the MTU case expects a
  // data length of 8.
  const uint32_t mtu = 1400;
  // The expected requests spell out type and option codes as numbers, so a changed constant in the
  // header fails here instead of changing both sides alike.
  const struct Case {
    const char* what;
    std::function<int(uint32_t)> call;
    Bytes request;
    Bytes reply;
    int result;
  } cases[] = {
      {"connect without an identifier", [](uint32_t ref) { return PPPConnect(ref, nullptr); },
       request(3, nullptr, ""), reply(0, ""), 0},
      // The controller echoes the identifier; the next case's reply is read in step only if it was skipped.
      {"connect with an identifier", [](uint32_t ref) { return PPPConnect(ref, "internet"); },
       header(0x8000, 3, 0, 0, 8, 0) + "internet", reply(0, "", "internet"), 0},
      {"an empty identifier is still one", [](uint32_t ref) { return PPPConnect(ref, ""); },
       header(0x8000, 3, 0, 0, 0, 0), reply(0, "", ""), 0},
      {"disconnect", [](uint32_t ref) { return PPPDisconnect(ref, "internet"); }, request(5, "internet", ""),
       reply(0, "", "internet"), 0},
      {"set the MTU", [&](uint32_t ref) { return PPPSetOption(ref, nullptr, PPP_OPT_LCP_MTU, &mtu, sizeof mtu); },
       header(0, 7, 0, 0, 0xFFFFFFFF, 8) + u32(11) + u32(1400), reply(0, ""), 0},
      {"set a text option", [](uint32_t ref) { return PPPSetOption(ref, "internet", PPP_OPT_REMOTEADDR, "*99#", 4); },
       request(7, "internet", u32(5) + "*99#"), reply(0, "", "internet"), 0},
      {"a length without data sends none",
       [](uint32_t ref) { return PPPExec(ref, nullptr, PPP_CONNECT, nullptr, 5, nullptr, nullptr); },
       request(3, nullptr, ""), reply(0, ""), 0},
      {"set an empty value", [](uint32_t ref) { return PPPSetOption(ref, nullptr, PPP_OPT_CONN_SCRIPT, nullptr, 0); },
       request(7, nullptr, u32(3)), reply(0, ""), 0},
      {"get an option",
       [](uint32_t ref) {
         // Starts as null, so the free() below does nothing if no value was handed over. The value
         // itself is checked in the next test; here the bytes of the request matter.
         void* value = nullptr;
         uint32_t length = 0;
         const int result = PPPGetOption(ref, "internet", PPP_OPT_IPCP_LOCALADDR, &value, &length);
         std::free(value);
         return result;
       },
       request(6, "internet", u32(15)), reply(0, u32(15) + "10.64.0.1", "internet"), 0},
      {"status",
       [](uint32_t ref) {
         ppp_status* status = nullptr;
         const int result = PPPStatus(ref, nullptr, &status);
         std::free(status);
         return result;
       },
       request(2, nullptr, ""), reply(0, pattern(36)), 0},
      {"events on", [](uint32_t ref) { return PPPEnableEvents(ref, nullptr, 1); }, request(8, nullptr, ""),
       reply(0, ""), 0},
      {"any nonzero switches them on", [](uint32_t ref) { return PPPEnableEvents(ref, nullptr, 0x80); },
       request(8, nullptr, ""), reply(0, ""), 0},
      {"events off", [](uint32_t ref) { return PPPEnableEvents(ref, nullptr, 0); }, request(9, nullptr, ""),
       reply(0, ""), 0},
  };
  // All the cases share one connection. If the client leaves bytes of one reply unread, such as an
  // echoed identifier, the next case takes them for its header and fails.
  std::vector<Step> script;
  for (const Case& c : cases) script.push_back({c.reply});
  ScriptedController controller(script);
  uint32_t ref = 0;
  ASSERT_EQ(PPPInit(&ref), 0);
  for (const Case& c : cases) EXPECT_EQ(c.call(ref), c.result) << c.what;
  EXPECT_EQ(PPPDispose(ref), 0);
  const auto& requests = controller.requests();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i], cases[i].request) << cases[i].what;
}

TEST(PppClient, GetOptionHandsOverTheValueAfterTheOptionCode) {
  // What the caller's two variables hold afterwards: a new value, what they held before, or null
  // and zero. A success can leave them untouched when the reply carries no value, so a caller has
  // to set them before the call.
  enum Outputs { kValue, kPreset, kCleared };
  // The value is what follows the four bytes of option code. Eight bytes of data for the MTU give
  // a length of 4, and the text gives 12 with no terminating NUL counted.
  const struct Case {
    const char* what;
    Bytes reply;
    int result;
    Outputs outputs;
    Bytes value;
    const char* line;
  } cases[] = {
      {"a number", reply(0, u32(11) + u32(1400)), 0, kValue, u32(1400), ""},
      {"a text", reply(0, u32(1) + "/dev/ttyUSB0"), 0, kValue, "/dev/ttyUSB0", ""},
      {"only the option code", reply(0, u32(11)), 0, kPreset, "", ""},
      {"less than the option code", reply(0, "ab"), 0, kPreset, "", ""},
      {"no data", reply(0, ""), 0, kPreset, "", ""},
      {"refused", reply(22, ""), 22, kCleared, "", "PPPExec(PPP_GETOPTION) failed: status = 22\n"},
      {"refused, with data", reply(22, u32(11) + u32(5)), 22, kCleared, "",
       "PPPExec(PPP_GETOPTION) failed: status = 22\n"},
  };
  for (const Case& c : cases) {
    // The address of a local and the length 99 are marks that the client could not produce by
    // itself, which tells "left alone" from "set to null and zero".
    int preset = 0;
    void* value = &preset;
    uint32_t length = 99;
    const Outcome out =
        exchange({c.reply}, [&](uint32_t ref) { return PPPGetOption(ref, nullptr, 11, &value, &length); });
    EXPECT_EQ(out.result, c.result) << c.what;
    EXPECT_EQ(out.err, c.line) << c.what;
    switch (c.outputs) {
      case kValue:
        // Stops the test here, because free() below would otherwise be given the address of a
        // local variable. The caller owns the value and frees it.
        ASSERT_NE(value, &preset) << c.what;
        ASSERT_EQ(length, c.value.size()) << c.what;
        EXPECT_EQ(Bytes(static_cast<const char*>(value), length), c.value) << c.what;
        std::free(value);
        break;
      case kPreset:
        EXPECT_EQ(value, &preset) << c.what;
        EXPECT_EQ(length, 99u) << c.what;
        break;
      case kCleared:
        EXPECT_EQ(value, nullptr) << c.what;
        EXPECT_EQ(length, 0u) << c.what;
        break;
    }
  }
}

TEST(PppClient, StatusHandsOverExactlyTheRecord) {
  // Any size other than 36 gives -1 and a null record, with nothing on standard error. A refusal
  // instead leaves the caller's pointer as it was, unlike PPPGetOption, which clears its outputs.
  const struct Case {
    const char* what;
    Bytes reply;
    int result;
    bool preset;  // the output left as it was, else the record or null
    const char* line;
  } cases[] = {
      {"the record", reply(0, pattern(36)), 0, false, ""},
      {"32 bytes", reply(0, pattern(32)), -1, false, ""},
      {"40 bytes", reply(0, pattern(40)), -1, false, ""},
      {"no data", reply(0, ""), -1, false, ""},
      {"refused", reply(5, ""), 5, true, "PPPExec(PPP_STATUS) failed: status = 5\n"},
      {"refused, with a record", reply(5, pattern(36)), 5, true, "PPPExec(PPP_STATUS) failed: status = 5\n"},
  };
  for (const Case& c : cases) {
    ppp_status preset{};
    ppp_status* status = &preset;
    const Outcome out = exchange({c.reply}, [&](uint32_t ref) { return PPPStatus(ref, nullptr, &status); });
    EXPECT_EQ(out.result, c.result) << c.what;
    EXPECT_EQ(out.err, c.line) << c.what;
    if (c.preset) {
      EXPECT_EQ(status, &preset) << c.what;
    } else if (c.result == 0) {
      ASSERT_NE(status, nullptr) << c.what;
      ASSERT_NE(status, &preset) << c.what;
      // Also ties the size of ppp_status to 36 bytes: a field added to the struct makes the two
      // strings differ in length.
      EXPECT_EQ(Bytes(reinterpret_cast<const char*>(status), sizeof *status), pattern(36)) << c.what;
      // The phase is the first field of the record, so it must equal the bytes 1, 8, 15 and 22
      // read as one number in this machine's order.
      uint32_t phase;
      std::memcpy(&phase, pattern(4).data(), 4);
      EXPECT_EQ(status->phase, phase) << c.what;
      std::free(status);
    } else {
      EXPECT_EQ(status, nullptr) << c.what;
    }
  }
}

TEST(PppClient, RefusalsAreReturnedWithTheRequestsLine) {
  // The controller's result comes back unchanged as the return value, and the line names the
  // request. PPPEnableEvents sends two different requests, so its line depends on the switch.
  const struct Case {
    std::function<int(uint32_t)> call;
    uint32_t refusal;
    const char* name;
  } cases[] = {
      {[](uint32_t ref) { return PPPConnect(ref, nullptr); }, 19, "PPP_CONNECT"},
      {[](uint32_t ref) { return PPPDisconnect(ref, nullptr); }, 7, "PPP_DISCONNECT"},
      {[](uint32_t ref) { return PPPSetOption(ref, nullptr, 8, "secret", 6); }, 3, "PPP_SETOPTION"},
      {[](uint32_t ref) { return PPPEnableEvents(ref, nullptr, 1); }, 1, "PPP_ENABLE_EVENT"},
      {[](uint32_t ref) { return PPPEnableEvents(ref, nullptr, 0); }, 1, "PPP_DISABLE_EVENT"},
      {[](uint32_t ref) { return PPPConnect(ref, nullptr); }, 0xFFFFFFFE, "PPP_CONNECT"},
  };
  for (const Case& c : cases) {
    const Outcome out = exchange({reply(c.refusal, "")}, c.call);
    // The refusal crosses the socket unsigned and is returned as int: 0xFFFFFFFE becomes -2.
    const int status = static_cast<int>(c.refusal);
    EXPECT_EQ(out.result, status) << c.name;
    EXPECT_EQ(out.err, failureLine(c.name, status)) << c.name;
  }
}

TEST(PppClient, RepliesThatEndEarlyGiveMinusOne) {
  const std::string shortLine = "PPPExec read() failed: insufficent data, read=";
  // A header cut after any number of its bytes.
  for (size_t n = 0; n < 20; ++n) {
    // The cut header followed by a hang-up. With n = 0 the client reads nothing at all and still
    // reports a short read, not a clean end.
    const Outcome out =
        exchange({reply(0, "").substr(0, n), true}, [](uint32_t ref) { return PPPConnect(ref, nullptr); });
    EXPECT_EQ(out.result, -1) << n;
    EXPECT_EQ(out.err, shortLine + std::to_string(n) + "\n" + failureLine("PPP_CONNECT", -1)) << n;
  }

  // The count in the message starts again for each part of the reply. After the 20 bytes of
  // header, a cut at 23 leaves 3 bytes of identifier, one at 25 leaves 5 of the 8 bytes of data,
  // and one at 30 leaves 10 of the 36.
  const struct Case {
    const char* what;
    std::function<int(uint32_t)> call;
    Bytes reply;
    int read;
    const char* name;
  } cases[] = {
      {"identifier cut", [](uint32_t ref) { return PPPConnect(ref, "internet"); },
       reply(0, "", "internet").substr(0, 23), 3, "PPP_CONNECT"},
      {"option value cut",
       [](uint32_t ref) {
         // The outputs are checked inside the call because they are local to it: after a cut reply
         // PPPGetOption leaves null and zero.
         int preset = 0;
         void* value = &preset;
         uint32_t length = 99;
         const int result = PPPGetOption(ref, nullptr, 11, &value, &length);
         EXPECT_EQ(value, nullptr);
         EXPECT_EQ(length, 0u);
         return result;
       },
       reply(0, u32(11) + u32(1400)).substr(0, 25), 5, "PPP_GETOPTION"},
      {"status record cut",
       [](uint32_t ref) {
         // PPPStatus, by contrast, does not touch the caller's pointer when the exchange fails.
         ppp_status preset{};
         ppp_status* status = &preset;
         const int result = PPPStatus(ref, nullptr, &status);
         EXPECT_EQ(status, &preset);
         return result;
       },
       reply(0, pattern(36)).substr(0, 30), 10, "PPP_STATUS"},
  };
  for (const Case& c : cases) {
    const Outcome out = exchange({c.reply, true}, c.call);
    EXPECT_EQ(out.result, -1) << c.what;
    EXPECT_EQ(out.err, shortLine + std::to_string(c.read) + "\n" + failureLine(c.name, -1)) << c.what;
  }
}

// A connection without PPPInit or settings. The client end is passed where the reference goes,
// since the client's calls use that number directly as the descriptor. If the pair cannot be made,
// both ends stay -1.
struct SocketPair {
  int client = -1, controller = -1;
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      client = fds[0];
      controller = fds[1];
      // The test's side waits boundedly, so that a client that gives up early fails the test instead of hanging it.
      timeval timeout{5, 0};
      ::setsockopt(controller, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      ::setsockopt(controller, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
  }
  ~SocketPair() {
    if (client >= 0) ::close(client);
    if (controller >= 0) ::close(controller);
  }
  void closeController() {
    ::close(controller);
    // Keeps the destructor from closing the number a second time, when it may already belong to
    // another open file.
    controller = -1;
  }
};

std::atomic<int> signalsCaught[NSIG];
// A signal handler may touch an atomic only if it takes no lock; otherwise it could wait for the
// very thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);
extern "C" void countSignal(int number) { signalsCaught[number].fetch_add(1); }

// Counts a signal instead of its default action. Without SA_RESTART, so that
// it breaks into a blocked call with EINTR.
class SignalCounter {
 public:
  // The counters belong to the process and keep growing from test to test. The value at the start
  // is remembered, and caught() gives the difference, so signals counted for an earlier test do
  // not show.
  explicit SignalCounter(int number) : number_(number) {
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(number_, &action, &previous_);
    start_ = signalsCaught[number_].load();
  }
  // Puts back the earlier handling, so two counters for one signal must end in the reverse order
  // of their creation.
  ~SignalCounter() { ::sigaction(number_, &previous_, nullptr); }
  SignalCounter(const SignalCounter&) = delete;
  SignalCounter& operator=(const SignalCounter&) = delete;
  int caught() const { return signalsCaught[number_].load() - start_; }

 private:
  int number_;
  int start_ = 0;
  struct sigaction previous_ {};
};

TEST(PppClient, SocketErrorsReturnTheErrorNumber) {
  {
    // A controller that went away gives EPIPE, and no SIGPIPE.
    const SignalCounter sigpipe(SIGPIPE);
    SocketPair pair;
    pair.closeController();
    int result = 0;
    const std::string err = stderrOf([&] { result = PPPConnect(pair.client, nullptr); });
    // A failed system call comes back as the positive error number, whereas a reply cut short
    // gives -1.
    EXPECT_EQ(result, EPIPE);
    EXPECT_EQ(sigpipe.caught(), 0);
    EXPECT_EQ(err, std::string("PPPExec write() failed: ") + std::strerror(EPIPE) + "\n" +
                       failureLine("PPP_CONNECT", EPIPE));
  }
  {
    SocketPair pair;
    // 20 ms. Nobody answers on the other end, so the client's read runs into this timeout and
    // fails with EAGAIN.
    timeval timeout{0, 20000};
    ::setsockopt(pair.client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int result = 0;
    const std::string err = stderrOf([&] { result = PPPDisconnect(pair.client, nullptr); });
    EXPECT_EQ(result, EAGAIN);
    EXPECT_EQ(err, std::string("PPPExec read() failed: error=") + std::strerror(EAGAIN) + "\n" +
                       failureLine("PPP_DISCONNECT", EAGAIN));
  }
}

TEST(PppClient, RepliesOfMoreThanAMegabyteAreRefusedUnread) {
  // The limit is inclusive: 1048576 bytes are taken and 1048577 refused. It holds for the
  // identifier's length as well as for the data's. In the last case the reply's flags are zero and
  // its link still counts, because the request carried an identifier.
  constexpr uint32_t kMB = 1u << 20;
  const struct Case {
    const char* what;
    const char* id;
    Bytes reply;  // followed by the bytes that stand for the rest
    bool taken;
    uint32_t announced;
  } cases[] = {
      {"1 MB of data", nullptr, header(0, 0, 0, 0, 0xFFFFFFFF, kMB) + pattern(kMB), true, kMB},
      {"1 MB and a byte of data", nullptr, header(0, 0, 0, 0, 0xFFFFFFFF, kMB + 1) + "tail", false, kMB + 1},
      {"2 MB of data", nullptr, header(0, 0, 0, 0, 0xFFFFFFFF, 2 * kMB) + "tail", false, 2 * kMB},
      {"2 MB of identifier", "internet", header(0, 0, 0, 0, 2 * kMB, 0) + "tail", false, 2 * kMB},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    // The socket holds far less than a megabyte: the controller writes as the client reads.
    std::thread controller([&] { writeAll(pair.controller, c.reply); });
    int preset = 0;
    void* data = &preset;
    uint32_t length = 99;
    int result = 0;
    const std::string err =
        stderrOf([&] { result = PPPExec(pair.client, c.id, PPP_STATUS, nullptr, 0, &data, &length); });
    // Joined before the checks, since a failed ASSERT leaves the test at once and destroying a
    // running thread would end the program.
    controller.join();
    if (c.taken) {
      EXPECT_EQ(result, 0) << c.what;
      EXPECT_EQ(err, "") << c.what;
      ASSERT_EQ(length, c.announced) << c.what;
      ASSERT_NE(data, &preset) << c.what;
      EXPECT_EQ(Bytes(static_cast<const char*>(data), length), pattern(kMB)) << c.what;
      std::free(data);
      continue;
    }
    EXPECT_EQ(result, -1) << c.what;
    // One line only, because PPPExec is called directly; the line with the request's name shows up
    // in the tests that go through PPPConnect and its like.
    EXPECT_EQ(err, "PPPExec read() failed: reply too large, len=" + std::to_string(c.announced) + "\n") << c.what;
    EXPECT_EQ(data, &preset) << c.what;
    EXPECT_EQ(length, 99u) << c.what;
    // The four bytes after the header must still be in the socket, which shows that the client
    // refused on the announced length alone.
    char rest[4];
    EXPECT_TRUE(readAll(pair.client, rest, sizeof rest)) << c.what;
    EXPECT_EQ(Bytes(rest, sizeof rest), "tail") << c.what;
  }
}

TEST(PppClient, ExecHandsOverTheReplyOnlyWhenBothOutputsAreGiven) {
  const struct Case {
    const char* what;
    Bytes data;
    bool wantData, wantLength;
  } cases[] = {
      {"both given", "abcdef", true, true},
      {"both given, no data", "", true, true},
      {"no length", "abcdef", true, false},
      {"no data pointer", "abcdef", false, true},
      {"neither", "abcdef", false, false},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    // Written before the request is sent: the socket holds so small a reply until the client reads
    // it. The nonzero result 33 also shows that PPPExec hands over data whatever the controller's
    // result is.
    writeAll(pair.controller, reply(33, c.data));
    int preset = 0;
    void* data = &preset;
    uint32_t length = 99;
    EXPECT_EQ(PPPExec(pair.client, nullptr, PPP_STATUS, nullptr, 0, c.wantData ? &data : nullptr,
                      c.wantLength ? &length : nullptr),
              33)
        << c.what;
    if (c.wantData && c.wantLength) {
      ASSERT_EQ(length, c.data.size()) << c.what;
      // An empty reply overwrites both marks, with null and zero. That differs from PPPGetOption,
      // which leaves them alone when a successful reply has no value.
      if (c.data.empty()) {
        EXPECT_EQ(data, nullptr) << c.what;
      } else {
        EXPECT_EQ(Bytes(static_cast<const char*>(data), length), c.data) << c.what;
      }
      std::free(data);
    } else {
      // Released, which the leak checker of the sanitizer build holds it to.
      EXPECT_EQ(data, &preset) << c.what;
      EXPECT_EQ(length, 99u) << c.what;
    }
  }
}

TEST(PppClient, ReadnAndWritenMoveExactlyNBytes) {
  {
    SocketPair pair;
    writeAll(pair.controller, "abc");
    pair.closeController();
    char buffer[8];
    EXPECT_EQ(readn(pair.client, buffer, sizeof buffer), 3);  // fewer only at the end of the stream
    EXPECT_EQ(Bytes(buffer, 3), "abc");
    EXPECT_EQ(readn(pair.client, buffer, sizeof buffer), 0);
    EXPECT_EQ(readn(pair.client, buffer, 0), 0);
  }
  {
    char buffer[4];
    // Cleared first, so that EBADF can only come from the calls that follow.
    errno = 0;
    EXPECT_EQ(readn(-1, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(writen(-1, "abcd", 4), -1);
    EXPECT_EQ(errno, EBADF);
  }
  {
    const SignalCounter sigpipe(SIGPIPE);
    SocketPair pair;
    pair.closeController();
    errno = 0;
    EXPECT_EQ(writen(pair.client, "abcd", 4), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(sigpipe.caught(), 0);
  }
  {
    // Not a socket: written all the same.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Eight bytes fit into the pipe, so no reader is needed yet. send() on a pipe fails with
    // ENOTSOCK, so writen has to manage without it here. A short write must stop the test, or the
    // readn below would block.
    ASSERT_EQ(writen(pipeFds[1], "abcdefgh", 8), 8);
    char buffer[8];
    EXPECT_EQ(readn(pipeFds[0], buffer, sizeof buffer), 8);
    EXPECT_EQ(Bytes(buffer, sizeof buffer), "abcdefgh");
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  }
}

// Gives thread time to block, then signals it and waits until the handler ran.
void interrupt(std::thread& thread, const SignalCounter& counter) {
  // The 50 ms are a guess at when the thread blocks, not a guarantee; a signal that comes earlier
  // is still counted but interrupts nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int before = counter.caught();
  ::pthread_kill(thread.native_handle(), SIGUSR1);
  // Waits up to 200 times 10 ms, so 2 s, for the handler to run.
  for (int i = 0; i < 200 && counter.caught() == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(counter.caught(), before);
}

TEST(PppClient, InterruptedReadsAndWritesAreResumed) {
  const SignalCounter signal(SIGUSR1);
  {
    // The signal does break into a blocked read here, so the cases below go
    // through the retries.
    SocketPair pair;
    std::atomic<ssize_t> got{0};
    std::atomic<int> error{0};
    std::thread reader([&] {
      char c;
      got = ::read(pair.client, &c, 1);
      // errno belongs to the thread, so it has to be saved in the reader and not looked up after
      // the join.
      error = errno;
    });
    interrupt(reader, signal);
    reader.join();
    ASSERT_EQ(got.load(), -1);
    ASSERT_EQ(error.load(), EINTR);
  }
  {
    // Interrupted before the reply and again within its header.
    SocketPair pair;
    std::atomic<int> result{-100};
    std::thread client([&] { result = PPPExec(pair.client, nullptr, PPP_CONNECT, nullptr, 0, nullptr, nullptr); });
    Bytes received;
    // Once the whole request is here, the client has nothing left to write, and the next signal
    // finds it waiting for the reply.
    ASSERT_TRUE(readRequest(pair.controller, &received));
    interrupt(client, signal);
    const Bytes answer = reply(42, "");
    // Seven of the 20 header bytes, then a signal, then the other 13. The client has to keep the
    // seven and go on behind them; starting the header again would misplace the result 42.
    writeAll(pair.controller, answer.substr(0, 7));
    interrupt(client, signal);
    writeAll(pair.controller, answer.substr(7));
    client.join();
    EXPECT_EQ(result.load(), 42);
  }
  {
    // A value larger than the socket holds: the client blocks in its write
    // until the controller reads.
    SocketPair pair;
    // Small buffers on both ends make 256 KB of value far too much to be taken at once, so the
    // write is under way when the signals come.
    const int small = 4096;
    ::setsockopt(pair.client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(pair.controller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const Bytes value = pattern(256 * 1024);
    std::atomic<int> result{-100};
    std::thread client([&] {
      result = PPPSetOption(pair.client, nullptr, PPP_OPT_CONN_SCRIPT, value.data(),
                            static_cast<uint32_t>(value.size()));
    });
    interrupt(client, signal);
    interrupt(client, signal);
    Bytes received;
    EXPECT_TRUE(readRequest(pair.controller, &received));
    // Comparing the whole request shows that the resumed write neither skipped nor repeated bytes.
    // Its data is 4 + 262144 bytes long.
    EXPECT_EQ(received, request(7, nullptr, u32(3) + value));
    writeAll(pair.controller, reply(0, ""));
    client.join();
    EXPECT_EQ(result.load(), 0);
  }
}

TEST(PppClient, InitStoresNothingWhenItCannotConnect) {
  const std::string dir = makeTempDir();
  // With an empty folder name the paths below would lie in the root directory.
  ASSERT_FALSE(dir.empty());
  // A socket file with nobody listening on it.
  const std::string bound = dir + "/bound";
  const int boundFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bound.c_str());
  ASSERT_EQ(::bind(boundFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // Pads with x to n characters in total: the folder has 16 and the slash one, so 103 takes 86 of
  // them.
  const auto ofLength = [&](size_t n) { return dir + "/" + std::string(n - dir.size() - 1, 'x'); };
  const struct Case {
    const char* what;
    // A std::string, because the last case has a NUL inside, where a plain C string would end. The
    // client must refuse such a path instead of connecting to the part before the NUL.
    std::string path;
    int error;
  } cases[] = {
      {"nothing at the path", dir + "/missing", ENOENT},
      {"nobody listening", bound, ECONNREFUSED},
      {"103 characters fit the path field", ofLength(103), ENOENT},
      {"104 characters do not", ofLength(104), ENAMETOOLONG},
      {"a NUL inside", dir + std::string("/\0x", 3), EINVAL},
  };
  for (const Case& c : cases) {
    config()->setSettings(Value{{"PPP", {{"ControllerSocket", c.path}}}});
    const int freeBefore = nextFreeDescriptor();
    // A mark that must survive the failure, so a caller cannot take a leftover descriptor number
    // for a connection.
    uint32_t ref = 0xABCD;
    EXPECT_EQ(PPPInit(&ref), c.error) << c.what;
    EXPECT_EQ(ref, 0xABCDu) << c.what;
    EXPECT_EQ(nextFreeDescriptor(), freeBefore) << c.what << ": a descriptor was left open";
  }
  // Later tests in the same process would otherwise inherit the last of these unusable paths.
  config()->setSettings(Value::object());
  ::close(boundFd);
  ::unlink(bound.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
