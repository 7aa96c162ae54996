// A simulated USB 3G modem: four pseudo-terminal ports, the device's entries
// in the in-memory registry, and a thread that serves the AT port with the
// modem's command interpreter. Plugging publishes the device, unplugging
// closes its ports and takes the entries away, as a pulled modem does.
// The modem port is served too, plainly: no faults, no delays. The diagnostic
// and voice ports are read and what comes is dropped, so that a host's writes
// there never block; nothing is answered on them.
#ifndef KOVRA_SIM_SIMULATOR_H
#define KOVRA_SIM_SIMULATOR_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/registry_memory.h"
#include "sim/modem.h"
#include "sim/pty_ports.h"
#include "sim/sim_state.h"

namespace kovra::sim {

struct SimulatorOptions {
  std::string runDir;  // the links go under <runDir>/dev
  int number = 0;      // the <n> of the link names
  uint32_t locationId = 0x14200000;
  bool ethernet = false;  // a network interface too, "ecm"
  std::string bsdName = "kvr0";
  ModemOptions modem;
  // The SIM's state file (defaultStatePath() is the usual one); empty keeps
  // the SIM in memory only. fresh starts a new SIM whatever the file holds.
  std::string statePath;
  bool freshState = false;
  // The pause between the pieces of a trickled or chunked answer.
  std::chrono::milliseconds tricklePause{1};
  uint32_t seed = 1;  // of the random chunk sizes
  // How long the half answer of kUnplugMidAnswer has to reach the reader:
  // a pseudo-terminal drops what is unread when its master closes.
  std::chrono::milliseconds unplugGrace{50};
};

// Faults of the AT port, on demand. Each lasts until another is set, but
// kUnplugMidAnswer, which happens once.
enum class Fault {
  kNone,
  kSilence,          // nothing is answered
  kGarbage,          // noise bytes before every answer
  kNonUtf8,          // bytes that are not UTF-8 inside every answer
  kSplitUtf8,        // a multi-byte character of an answer split across two writes
  kOneByte,          // answers trickled one byte at a time
  kRandomChunks,     // answers in random chunk sizes
  kReportInListing,  // a +CMTI report inside a message listing
  kLargeListing,     // a message listing of more than 80 KB
  kUnplugMidAnswer,  // half of the next answer, then the cable is pulled
};

class Simulator {
 public:
  Simulator(std::shared_ptr<MemoryRegistry> registry, SimulatorOptions options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // False, with error() saying why, when the ports could not be made.
  bool plug();
  void unplug();
  bool plugged() const { return plugged_.load(); }
  const std::string& error() const { return error_; }

  // The link paths the registry names; empty while unplugged.
  std::string portPath(PortRole role) const;
  std::string usbKey() const;

  // The control interface; any thread.
  void injectMessage(const std::string& from, const std::string& text);
  void injectCall(const std::string& from);
  void endCall();  // the caller hangs up
  void injectUssd(const std::string& text);
  void setSignal(int rssi, int ber = 99);
  void setRegistration(int stat);
  void sendVendorReport(const std::string& name);
  void setFault(Fault fault);
  SimState simState() const;
  void setSimState(SimState state);

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    Clock::time_point due;
    std::string text;
  };

  void schedule(const Outputs& outputs);  // mutex_ held; also saves a changed SIM
  void serve();
  void emit(std::string text);
  void writeAll(const std::string& bytes) { writeTo(atMaster_, bytes); }
  void writeTo(const std::atomic<int>& master, const std::string& bytes);
  void pullCable();  // ports and entries gone; mutex_ held
  void wake();
  void stopServing();

  std::shared_ptr<MemoryRegistry> registry_;
  SimulatorOptions options_;
  std::string error_;

  mutable std::mutex mutex_;  // everything below
  Modem modem_;
  // The modem port takes AT commands too, for ATD*99#; it shares nothing
  // with the AT port but the device.
  Modem dataModem_;
  std::unique_ptr<PtyPorts> ports_;
  std::string usbKey_;
  std::deque<Pending> pending_;
  Fault fault_ = Fault::kNone;
  SimState saved_;
  std::mt19937 random_;

  std::atomic<bool> plugged_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> atMaster_{-1};
  std::atomic<int> modemMaster_{-1};
  std::atomic<int> diagMaster_{-1};
  std::atomic<int> voiceMaster_{-1};
  int wakeFd_ = -1;
  std::thread server_;
};

}  // namespace kovra::sim

#endif
