// The engine keeps no shared state: threads that build lines, frame and
// dispatch at the same time, while the host replaces the settings, must each
// get exactly what they would get alone.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kovra/at_blocks.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"

namespace {

// Makes four checks a round and counts each wrong outcome. The seed goes into the input and the
// expected values, so a thread with seed 2 that picked up data of seed 3 would read 3 from +CSQ or
// build AT+CMGF=3, and count it. The result and buffer belong to this call; failures is shared by
// the workers and must outlive them.
void work(int seed, std::atomic<int>* failures) {
  auto result = std::make_unique<AtResult>();
  std::unique_ptr<char[]> buffer(new char[AT_RECV_BUFFER_SIZE]());
  const std::string csq = "\r\n+CSQ: " + std::to_string(seed) + ",99\r\n\r\nOK\r\n";
  std::string listing = "\r\n";
  for (int i = 0; i < 20; ++i) listing += "+CMGL: " + std::to_string(i) + ",1,,25\r\n0791AB" + std::to_string(seed) + "\r\n";
  listing += "\r\nOK\r\n";
  for (int round = 0; round < 300; ++round) {
    AtRequest req{};
    req.cmdId = 0x0701;
    req.cmdType = AT_CMD_ACTION;
    result->cmdType = AT_CMD_ACTION;
    uint32_t matched = 0;
    if (Bk_Parse_At_Res_Message(result.get(), &matched, csq.c_str(), &req) != 0 ||
        reinterpret_cast<const AtTwoIntBlock*>(result->data)->first != seed) {
      ++*failures;
    }
    req.cmdId = 0x0106;
    req.cmdType = AT_CMD_SET;
    result->cmdType = AT_CMD_SET;
    if (Bk_Parse_At_Res_Message(result.get(), &matched, listing.c_str(), &req) != 0 ||
        reinterpret_cast<const AtCmglResult*>(result->data)->count != 20) {
      ++*failures;
    }
    char line[AT_LINE_SIZE];
    const AtIntBlock mode{seed};
    req.cmdId = 0x0104;
    req.paramLen = sizeof mode;
    std::memcpy(req.params, &mode, sizeof mode);
    if (Bk_Generate_At_Cmd_Line(line, &req) != 0 || std::string(line) != "AT+CMGF=" + std::to_string(seed) + "\r") {
      ++*failures;
    }
    // Each round must frame from an empty string, or the new text would follow the last round's.
    // The end is expected at csq.size() although seven characters of echo came first, so the echo
    // must not be in the buffer.
    buffer[0] = '\0';
    uint32_t complete = 0;
    if (Bk_PreProcess_SIO_Rdata(buffer.get(), &complete, ("AT+CSQ\r" + csq).c_str()) != 0 || complete != 1 ||
        Find_At_Res_End_Flg(buffer.get()) != buffer.get() + csq.size()) {
      ++*failures;
    }
  }
}

TEST(Concurrency, ThreadsDoNotSeeEachOther) {
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  // Flips DeviceType between two values without pause, so that settings change while the workers
  // are inside engine calls.
  std::thread host([&] {
    for (int i = 0; !stop.load(); ++i) {
      kovra::ConfigManager::sharedConfigManager()->setSettings(
          kovra::Value{{"Main", {{"DeviceType", i % 2 ? "Icera" : "Other"}}}});
    }
  });
  std::vector<std::thread> threads;
  for (int t = 1; t <= 4; ++t) threads.emplace_back(work, t, &failures);
  for (auto& t : threads) t.join();
  // Set after the workers have joined, so replacement goes on for their whole run. Without it
  // host.join() would wait forever.
  stop = true;
  host.join();
  // Leaves empty settings behind for tests that run later in the same process.
  kovra::ConfigManager::sharedConfigManager()->setSettings(kovra::Value::object());
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
