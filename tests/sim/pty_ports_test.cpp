/*
 * Checks the pseudo-terminal ports of the simulator: a symbolic link for each role is made under
 * dev/ in the given folder and names the slave side, while the test reads and writes the master
 * side directly. Each test works in a temporary folder of its own, which is removed afterwards.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/pty_ports.h"

namespace {

using kovra::sim::PortRole;
using kovra::sim::PtyPorts;
namespace fs = std::filesystem;

class PtyPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kovra-pty-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

// Gathers bytes until the descriptor has been quiet for 50 ms, or has failed. An empty result
// therefore means that nothing came in time; without the poll, a read on an idle port could block
// the test.
std::string readSome(int fd) {
  std::string got;
  char buffer[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 50) > 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST_F(PtyPortsTest, LinksNameTheSlavesAndGoWithThePorts) {
  std::string links[4];
  {
    // The inner scope destroys the ports before the links are looked for again; their paths are
    // kept outside it for that purpose.
    PtyPorts ports(dir_, 7);
    ASSERT_TRUE(ports.ok()) << ports.error();
    const struct {
      PortRole role;
      const char* name;
    } expected[] = {{PortRole::kAt, "cu.KVRUSBATPort_7"},
                    {PortRole::kModem, "cu.KVRUSBModem_7"},
                    {PortRole::kDiag, "cu.KVRUSBDiagPort_7"},
                    {PortRole::kVoice, "cu.KVRUSBVoUSB_7"}};
    int i = 0;
    for (const auto& e : expected) {
      links[i] = ports.linkPath(e.role);
      EXPECT_EQ(links[i], dir_ + "/dev/" + e.name);
      EXPECT_EQ(fs::read_symlink(links[i]).string(), ports.slavePath(e.role));
      ++i;
    }
  }
  for (const std::string& link : links) EXPECT_FALSE(fs::is_symlink(link)) << link;
}

TEST_F(PtyPortsTest, BytesPassUnchangedBothWays) {
  PtyPorts ports(dir_, 1);
  ASSERT_TRUE(ports.ok());
  const int slave = ::open(ports.linkPath(PortRole::kAt).c_str(), O_RDWR | O_NOCTTY);
  ASSERT_NE(slave, -1);
  // Line ends, Ctrl-C, Ctrl-Z, ESC and bytes above 0x7F: a line discipline
  // would change or swallow each of them.
  const std::string bytes("AT\r\n\x03\x1A\x1B\x7F\xFF\x00z", 11);
  // The text holds a zero byte before its last letter, so it was built with an explicit length of
  // 11; taken as a plain C string it would end after ten bytes and lose the z.
  ASSERT_EQ(::write(slave, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(readSome(ports.master(PortRole::kAt)), bytes);
  ASSERT_EQ(::write(ports.master(PortRole::kAt), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(readSome(slave), bytes);
  ::close(slave);
}

TEST_F(PtyPortsTest, StaleLinkIsReplacedAndBadFolderReported) {
  fs::create_directories(dir_ + "/dev");
  // A link may point at a path that does not exist, as one left behind by an ended run would.
  fs::create_symlink("/nowhere", dir_ + "/dev/cu.KVRUSBATPort_2");
  PtyPorts ports(dir_, 2);
  ASSERT_TRUE(ports.ok()) << ports.error();
  EXPECT_EQ(fs::read_symlink(ports.linkPath(PortRole::kAt)).string(), ports.slavePath(PortRole::kAt));

  const std::string file = dir_ + "/plain";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  // No folder can be made beneath a regular file, so construction fails; the object stays usable
  // for asking the reason, and its masters read -1.
  PtyPorts bad(file, 2);  // a file where the folder should be
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().empty());
  EXPECT_EQ(bad.master(PortRole::kAt), -1);
}

}  // namespace
