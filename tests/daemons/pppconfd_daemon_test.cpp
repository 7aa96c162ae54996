// kovra-pppconfd end to end: the server on a socket in a temporary folder,
// served by a thread, running the stand-in pppd, which dials through the
// real chat and the shipped chat scripts a pseudo-terminal that answers
// like a modem.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kovra/hostfw.h"
#include "server.h"

namespace kovra::pppconfd {
namespace {

using namespace std::chrono_literals;
// Tests search pppd's recorded arguments and environment, and the log, for this text, so it must
// not occur there by chance.
constexpr const char* kPassword = "pw-7Hq2zX";
// Also names the state file that serviceState() reads, state/svc-1234.json.
constexpr const char* kService = "svc-1234";

// A modem on the master side of a pseudo-terminal: OK to every AT line, the
// given answer to a dial.
class Modem {
 public:
  // The constructor's order matters: the thread starts last, when the terminal is open and in raw
  // mode.
  explicit Modem(std::string dialAnswer) : dialAnswer_(std::move(dialAnswer)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::grantpt(master_);
    ::unlockpt(master_);
    char name[128] = {};
    ::ptsname_r(master_, name, sizeof name);
    slavePath_ = name;
    // Held open so that the master never reads a hang-up between calls.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode turns off echo and newline translation. With echo on, the modem's own replies would
    // come back to it as input.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    thread_ = std::thread([this] { answer(); });
  }
  ~Modem() {
    // The thread wakes from poll at least every 20 ms and then sees the flag. It is joined before
    // the descriptors are closed, so it cannot read from a closed or reused one.
    stop_.store(true);
    thread_.join();
    ::close(slave_);
    ::close(master_);
  }
  const std::string& slavePath() const { return slavePath_; }
  // Returns a copy taken under the lock, because the modem thread may append while a test looks
  // through the lines.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void answer() {
    // Holds the tail of a line until a later read completes it, since a read may end in the middle
    // of a command.
    std::string pending;
    while (!stop_.load()) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 20) <= 0 || !(fd.revents & POLLIN)) continue;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      pending.append(buffer, static_cast<size_t>(n));
      // Either CR or LF ends a line. "AT\r\n" therefore yields "AT" and then an empty line, which
      // the AT check below drops.
      for (size_t end; (end = pending.find_first_of("\r\n")) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.rfind("AT", 0) != 0) continue;
        {
          std::lock_guard lock(mutex_);
          // The line is recorded before the answer is written, so once chat has acted on an
          // answer, the line that caused it is already visible in lines().
          lines_.push_back(line);
        }
        // "ATD*99#" gets the dial answer, "AT" and other commands get OK.
        const std::string reply = "\r\n" + (line.rfind("ATD", 0) == 0 ? dialAnswer_ : std::string("OK")) + "\r\n";
        [[maybe_unused]] const ssize_t w = ::write(master_, reply.data(), reply.size());
      }
    }
  }

  std::string dialAnswer_;
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

struct Reply {
  // Starts as a value other than 0, so a reply that never came cannot pass for success.
  uint32_t result = 0xFFFFFFFF;
  std::string data;
  bool closed = false;  // the controller ended the connection instead
};

// A blocking client with one request under way at a time: each call sends and then reads the whole
// reply, which keeps the stream aligned for the next one.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and the last byte is left out of the copy, so the path stays
    // terminated even if it is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Kept as a flag rather than asserted, because RefusesOtherUsers connects in a forked child
    // that reports through its exit code.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  // Sends header, service name and data in that order. A null service sends no name, leaves the
  // flag clear and puts 0xFFFFFFFF in m_link in place of a length.
  Reply exchange(uint16_t code, const std::string& data = "", const char* service = kService) {
    ppp_msg_hdr h{};
    h.m_flags = service != nullptr ? 0x8000 : 0;
    h.m_type = code;
    h.m_link = service != nullptr ? static_cast<uint32_t>(std::strlen(service)) : 0xFFFFFFFF;
    h.m_len = static_cast<uint32_t>(data.size());
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    if (service != nullptr) bytes += service;
    return raw(bytes + data, service != nullptr);
  }
  Reply setOption(uint32_t option, const std::string& value) { return exchange(PPP_SETOPTION, u32(option) + value); }
  Reply getOption(uint32_t option) { return exchange(PPP_GETOPTION, u32(option)); }
  ppp_status status() {
    const Reply reply = exchange(PPP_STATUS);
    ppp_status s{};
    EXPECT_EQ(reply.result, 0u);
    EXPECT_EQ(reply.data.size(), sizeof s);
    if (reply.data.size() == sizeof s) std::memcpy(&s, reply.data.data(), sizeof s);
    return s;
  }

  // Sends the bytes as they stand, so a test can pass a header that exchange() would not build.
  // withService says whether the reply's m_link is the length of a name to skip.
  Reply raw(const std::string& bytes, bool withService) {
    // MSG_NOSIGNAL turns a connection closed by the daemon into a failed send instead of a SIGPIPE
    // that would end the test program.
    EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    Reply reply;
    ppp_msg_hdr h{};
    if (!readAll(&h, sizeof h)) {
      reply.closed = true;
      return reply;
    }
    reply.result = h.m_result;
    std::string skip(withService ? h.m_link : 0, '\0');
    reply.data.resize(h.m_len);
    EXPECT_TRUE(readAll(skip.data(), skip.size()));
    EXPECT_TRUE(readAll(reply.data.data(), reply.data.size()));
    return reply;
  }
  // Blocks until a byte arrives or the peer closes; only an orderly close counts as the end, not
  // an error.
  bool atEnd() {
    char c;
    return ::recv(fd_, &c, 1, 0) == 0;
  }
  static std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

 private:
  // A stream may deliver a reply in pieces, so this reads on until n bytes are in. It returns
  // false on close or error, and true at once for n = 0, which covers replies without data.
  bool readAll(void* buffer, size_t n) {
    auto* at = static_cast<char*>(buffer);
    while (n > 0) {
      const ssize_t got = ::recv(fd_, at, n, 0);
      if (got <= 0) return false;
      at += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
};

// Children of this process, zombies included.
std::vector<pid_t> ourChildren() {
  std::vector<pid_t> out;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    // Entries of /proc that are not processes have no readable stat line and are passed over, as
    // are processes that vanish during the walk.
    if (!std::getline(stat, text)) continue;
    // The second field is the program name in parentheses and may itself hold blanks or
    // parentheses, so parsing starts after the last one. From "123 (pppd) S 77 ..." the rest is "S
    // 77 ...": state, then parent.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self) out.push_back(std::stoi(entry.path().filename().string()));
  }
  return out;
}

// Runs the server on a thread of the test process, so pppd processes it starts are children of the
// test itself and ourChildren() can count them. State shared with that thread is limited to the
// log, which has its own lock.
class PppconfdDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/kovra-pppconfd-" + std::string(6, 'X');  // mkdtemp's template
    // mkdtemp writes the chosen name into the pattern itself, so the pattern is the folder's path
    // from here on.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    socketPath_ = dir_ + "/pppconfd";
    device_ = dir_ + "/cu.KVRUSBModem_0";
  }
  // The daemon goes first, as its pppd may still be using the modem. The folder goes last, since
  // it holds the socket, the device link and the state files.
  void TearDown() override {
    stopDaemon();
    modem_.reset();
    std::filesystem::remove_all(dir_);
  }

  void startDaemon(const std::string& dialAnswer) {
    modem_ = std::make_unique<Modem>(dialAnswer);
    // Gives the pseudo-terminal, whose own name changes from run to run, a fixed modem-like name
    // in the test's folder. The invocation record lies beside this link.
    ASSERT_EQ(::symlink(modem_->slavePath().c_str(), device_.c_str()), 0);
    ServerConfig config;
    config.socketPath = socketPath_;
    config.controller.pppdPath = KOVRA_TEST_PPPD;
    config.controller.chatDir = KOVRA_SOURCE_DIR "/data/ppp";
    // Points the daemon at the counter files that writeCounters() makes, instead of the kernel's
    // own.
    config.controller.sysClassNet = dir_ + "/net";
    config.controller.stateDir = dir_ + "/state";
    // Log lines arrive from the server's thread while tests read them, so both sides take
    // logMutex_.
    config.log = [this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    };
    server_ = std::make_unique<Server>(config);
    std::string error;
    // Opened here and not on the thread, so that a client can connect as soon as this function
    // returns and an error shows up in the test.
    ASSERT_TRUE(server_->open(&error)) << error;
    thread_ = std::thread([this] { server_->run(); });
  }
  // Asks run() to return, waits for the thread, and only then destroys the server it was using. A
  // second call does nothing, which lets a test stop the daemon before TearDown does.
  void stopDaemon() {
    if (!server_) return;
    server_->requestStop();
    thread_.join();
    server_.reset();
  }
  kovra::Value serviceState() const {
    std::ifstream in(dir_ + "/state/" + kService + ".json");
    return kovra::Value::parse(in, nullptr, false);
  }
  std::vector<std::string> logLines() {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  bool logHas(const std::string& text) {
    for (const std::string& line : logLines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Beyond what dialling needs, protocol 1 and MTU 1400 are set so that their arguments can be
  // found in pppd's record.
  void setDialOptions(Client& client, const std::string& number = "*99#") {
    ASSERT_EQ(client.setOption(PPP_OPT_DEV_NAME, device_).result, 0u);
    ASSERT_EQ(client.setOption(PPP_OPT_REMOTEADDR, number).result, 0u);
    ASSERT_EQ(client.setOption(PPP_OPT_AUTH_NAME, "web").result, 0u);
    ASSERT_EQ(client.setOption(PPP_OPT_AUTH_PASSWD, kPassword).result, 0u);
    ASSERT_EQ(client.setOption(PPP_OPT_AUTH_PROTO, Client::u32(1)).result, 0u);
    ASSERT_EQ(client.setOption(PPP_OPT_ALERTENABLE, Client::u32(0)).result, 0u);
    ASSERT_EQ(client.setOption(PPP_OPT_LCP_MTU, Client::u32(1400)).result, 0u);
    ASSERT_EQ(client.setOption(PPP_OPT_CONN_SCRIPT, "/Library/Modem Scripts/KVR USB MODEM").result, 0u);
  }

  // PPP_CONNECT answers before the link is up or has failed, so the outcome has to be polled for.
  // After 15 seconds a failure is recorded, and the last status is still returned to the caller.
  ppp_status waitForPhase(Client& client, uint32_t phase) {
    ppp_status s{};
    for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
      s = client.status();
      if (s.phase == phase) return s;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "phase " << s.phase << ", not " << phase;
    return s;
  }

  // The counters of the stand-in's "ppp0", where the kernel keeps them.
  void writeCounters(uint32_t inBytes) {
    const std::string statistics = dir_ + "/net/ppp0/statistics/";
    std::filesystem::create_directories(statistics);
    const std::pair<const char*, uint32_t> counters[] = {{"rx_bytes", inBytes}, {"tx_bytes", 2000}, {"rx_packets", 10},
                                                        {"tx_packets", 20},     {"rx_errors", 1},   {"tx_errors", 2}};
    // Each stream is a temporary, closed at the end of the statement, so its content is written
    // out before the next file is begun.
    for (const auto& [file, value] : counters) std::ofstream(statistics + file) << value << "\n";
  }

  std::string invocation() {
    std::ifstream in(device_ + ".invocation");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_, socketPath_, device_;
  std::unique_ptr<Modem> modem_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(PppconfdDaemon, DialsHangsUpAndLeavesNoChild) {
  startDaemon("CONNECT 7200000");
  Client client(socketPath_);
  ASSERT_TRUE(client.connected());
  setDialOptions(client);

  ppp_status s = client.status();
  EXPECT_EQ(s.phase, static_cast<uint32_t>(PPP_PHASE_IDLE));
  EXPECT_EQ(client.getOption(PPP_OPT_IPCP_LOCALADDR).result, static_cast<uint32_t>(ENOENT));

  // Written before the dial, so the counters are there when the interface is reported and the
  // first running status can show them.
  writeCounters(1000);
  // Taken before the request, so the start time must fall between this second and the one in which
  // it is checked.
  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_EQ(client.exchange(PPP_CONNECT).result, 0u);
  s = waitForPhase(client, PPP_PHASE_RUNNING);
  EXPECT_GE(s.connectTime, before);
  EXPECT_LE(s.connectTime, static_cast<uint32_t>(std::time(nullptr)));
  EXPECT_EQ(s.inBytes, 1000u);
  EXPECT_EQ(s.outBytes, 2000u);
  EXPECT_EQ(s.inPackets, 10u);
  EXPECT_EQ(s.outPackets, 20u);
  EXPECT_EQ(s.inErrors, 1u);
  EXPECT_EQ(s.outErrors, 2u);
  // Raised while the link is up. No status is asked for until after the hang-up, so the 5000 seen
  // there must have been read at the end of the link.
  writeCounters(5000);
  const Reply address = client.getOption(PPP_OPT_IPCP_LOCALADDR);
  EXPECT_EQ(address.result, 0u);
  EXPECT_EQ(address.data, Client::u32(PPP_OPT_IPCP_LOCALADDR) + "10.64.64.64");
  // A second connect during a running link is refused and leaves that link as it is.
  EXPECT_EQ(client.exchange(PPP_CONNECT).result, static_cast<uint32_t>(EALREADY));
  // The service's live state, as the dynamic store shows it.
  const kovra::Value up = serviceState();
  EXPECT_EQ(up["IPv4"]["Addresses"], kovra::Value::array({"10.64.64.64"})) << up.dump();
  EXPECT_EQ(up["Interface"], "ppp0");

  // The real chat ran the shipped script against the "modem".
  const std::vector<std::string> lines = modem_->lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "AT");
  EXPECT_EQ(lines.back(), "ATD*99#");

  // What pppd was given: the options as pppd takes them, the password apart.
  const std::string record = invocation();
  // The record has one argument per line, so matching neighbouring lines also proves their order.
  EXPECT_NE(record.find("arg plugin\narg passwordfd.so\narg passwordfd\n"), std::string::npos) << record;
  EXPECT_NE(record.find("arg user\narg web\n"), std::string::npos);
  EXPECT_NE(record.find("arg mtu\narg 1400\narg mru\narg 1400\n"), std::string::npos);
  EXPECT_NE(record.find("arg refuse-chap\n"), std::string::npos);
  EXPECT_NE(record.find("password-bytes " + std::to_string(std::strlen(kPassword)) + "\n"), std::string::npos);
  EXPECT_NE(record.find("env PATH="), std::string::npos);
  EXPECT_EQ(record.find(kPassword), std::string::npos) << "in pppd's argv or environment";

  // Answered once pppd has ended; the counters stay as they were at the hang-up.
  EXPECT_EQ(client.exchange(PPP_DISCONNECT).result, 0u);
  // With the counter files gone, the figures in the next status can only come from values the
  // controller kept.
  std::filesystem::remove_all(dir_ + "/net");
  s = client.status();
  EXPECT_EQ(s.inBytes, 5000u);
  EXPECT_EQ(s.phase, static_cast<uint32_t>(PPP_PHASE_IDLE));
  EXPECT_EQ(s.lastCause, static_cast<uint32_t>(PPP_CAUSE_HANGUP));
  EXPECT_EQ(s.connectTime, 0u);
  EXPECT_EQ(client.getOption(PPP_OPT_IPCP_LOCALADDR).result, static_cast<uint32_t>(ENOENT));
  EXPECT_EQ(client.exchange(PPP_DISCONNECT).result, static_cast<uint32_t>(ENOTCONN));
  // A pppd that has exited but was not waited for would still be listed as a zombie, so this also
  // proves that the daemon collected it.
  EXPECT_TRUE(ourChildren().empty());
  EXPECT_EQ(serviceState(), kovra::Value::object()) << "no link, no state";

  EXPECT_TRUE(logHas("Connection terminated."));
  for (const std::string& line : logLines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(PppconfdDaemon, FailedDialEndsTheLink) {
  startDaemon("NO CARRIER");
  Client client(socketPath_);
  setDialOptions(client);
  // Result 0 means only that pppd was started; the failed dial shows up later as a return to idle
  // with a cause.
  ASSERT_EQ(client.exchange(PPP_CONNECT).result, 0u);
  const ppp_status s = waitForPhase(client, PPP_PHASE_IDLE);
  EXPECT_EQ(s.lastCause, static_cast<uint32_t>(PPP_CAUSE_CONNECT_FAILED));
  EXPECT_EQ(modem_->lines().back(), "ATD*99#");
  EXPECT_TRUE(logHas("Connect script failed"));
  EXPECT_TRUE(ourChildren().empty());
  // The same options dial again.
  EXPECT_EQ(client.exchange(PPP_CONNECT).result, 0u);
  EXPECT_EQ(waitForPhase(client, PPP_PHASE_IDLE).lastCause, static_cast<uint32_t>(PPP_CAUSE_CONNECT_FAILED));
}

TEST_F(PppconfdDaemon, NeverStartsPppdForAClientsScriptOrCommand) {
  startDaemon("CONNECT");
  Client client(socketPath_);
  setDialOptions(client);
  EXPECT_EQ(client.setOption(PPP_OPT_CONN_SCRIPT, dir_ + "/evil.sh").result, static_cast<uint32_t>(EINVAL));
  // Put between single quotes unchanged, this number would close the quoting and run touch. The
  // file it would create is looked for below.
  EXPECT_EQ(client.setOption(PPP_OPT_REMOTEADDR, "*99#';touch " + dir_ + "/owned;'").result,
            static_cast<uint32_t>(EINVAL));
  // Another service, never given a script.
  ASSERT_EQ(client.exchange(PPP_SETOPTION, Client::u32(PPP_OPT_DEV_NAME) + device_, "other").result, 0u);
  // "other" has only a device. The number and script stored for the first service must not fill
  // the gap.
  EXPECT_EQ(client.exchange(PPP_CONNECT, "", "other").result, static_cast<uint32_t>(EINVAL));
  EXPECT_FALSE(std::filesystem::exists(device_ + ".invocation")) << "pppd was started";
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/owned"));
  EXPECT_TRUE(modem_->lines().empty());
}

TEST_F(PppconfdDaemon, SocketAndMalformedRequests) {
  startDaemon("CONNECT");
  struct stat st {};
  ASSERT_EQ(::stat(socketPath_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Only the owner and the group may connect, as connecting to a socket file needs write
  // permission on it.
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  // Several clients at once, each answered in order.
  Client a(socketPath_), b(socketPath_);
  ASSERT_EQ(a.setOption(42, "from a").result, 0u);
  EXPECT_EQ(b.getOption(42).data, Client::u32(42) + "from a") << "options belong to the service";
  EXPECT_EQ(b.exchange(4).result, static_cast<uint32_t>(EINVAL)) << "unknown request, connection kept";
  EXPECT_EQ(b.getOption(42).result, 0u);

  ppp_msg_hdr huge{};
  huge.m_type = PPP_SETOPTION;
  huge.m_link = 0xFFFFFFFF;
  // Only the header is sent, though it announces 2147483647 bytes of data. The refusal must come
  // from the length alone; a daemon that waited for the data would leave this client hanging.
  huge.m_len = 0x7FFFFFFF;
  const Reply refused = b.raw(std::string(reinterpret_cast<const char*>(&huge), sizeof huge), false);
  EXPECT_EQ(refused.result, static_cast<uint32_t>(EINVAL));
  EXPECT_TRUE(refused.data.empty());
  // Once a length is refused, there is no telling where the next request would begin, so the
  // connection cannot be kept as it is after the unknown request above.
  EXPECT_TRUE(b.atEnd()) << "closed after a length beyond bounds";
  EXPECT_EQ(a.getOption(42).result, 0u) << "the other client is served on";

  // A controller answers on the socket: a second one does not take it over.
  ServerConfig config;
  config.socketPath = socketPath_;
  Server second(config);
  std::string error;
  EXPECT_FALSE(second.open(&error));
  EXPECT_NE(error.find("another controller"), std::string::npos) << error;
}

TEST_F(PppconfdDaemon, ReplacesAStaleSocketAndRemovesItsOwn) {
  // A socket file nobody listens on, as a crashed controller leaves it.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
  // Binding creates the file, and closing the socket leaves it behind. As listen is never called,
  // a connection to it is refused, which sets it apart from the socket of a running controller.
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);

  startDaemon("CONNECT");
  Client client(socketPath_);
  ASSERT_TRUE(client.connected());
  setDialOptions(client);
  ASSERT_EQ(client.exchange(PPP_CONNECT).result, 0u);
  // The link must be up before the daemon is stopped, so that the shutdown has a running pppd to
  // end.
  waitForPhase(client, PPP_PHASE_RUNNING);

  // Shutdown ends pppd and removes the socket file.
  stopDaemon();
  EXPECT_FALSE(std::filesystem::exists(socketPath_));
  EXPECT_TRUE(ourChildren().empty());
  EXPECT_TRUE(logHas("Connection terminated."));
}

TEST_F(PppconfdDaemon, RefusesOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the test client becomes \"nobody\"";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\"";
  // Looked up before the fork, since the parent needs both ids as well, for the log line it
  // expects.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  startDaemon("CONNECT");
  // Past the file mode, so that the refusal tried is the daemon's own.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  // mkdtemp makes the folder for its owner alone and the socket has mode 0660. Either would stop
  // "nobody" before the daemon saw the connection.
  ASSERT_EQ(::chmod(socketPath_.c_str(), 0666), 0);

  // The child reports by exit code and leaves through _exit, so it neither runs the fixture's
  // teardown nor goes on with the remaining tests.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first: once the user id is no longer root's, the process may not change
    // its group.
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    Client client(socketPath_);
    if (!client.connected()) ::_exit(4);
    ppp_msg_hdr h{};
    h.m_type = PPP_STATUS;
    h.m_link = 0xFFFFFFFF;
    // The send may fail if the daemon has already closed the connection, so its result is ignored
    // and the read below decides.
    [[maybe_unused]] const ssize_t sent = ::send(client.fd(), &h, sizeof h, MSG_NOSIGNAL);
    char c;
    ::_exit(::recv(client.fd(), &c, 1, 0) <= 0 ? 0 : 1);  // closed, never answered
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no setuid, 4: no connect, 1: answered";
  // The daemon has to log the child's ids and process number. The request carries none of them, so
  // they must come from the connection itself.
  const std::string expected = "client refused: uid " + std::to_string(uid) + " gid " + std::to_string(gid) +
                               " pid " + std::to_string(child);
  EXPECT_TRUE(logHas(expected)) << expected;

  // Shows that the refusal cost only that one connection and the daemon goes on answering.
  Client root(socketPath_);
  EXPECT_EQ(root.exchange(PPP_ENABLE_EVENT).result, 0u) << "root is served";
}

}  // namespace
}  // namespace kovra::pppconfd
