// The simulated modem's four serial ports: pseudo-terminal pairs whose slave
// sides the library opens through links named as the vendor's driver names
// its ports, so that the port-name patterns find them.
#ifndef KOVRA_SIM_PTY_PORTS_H
#define KOVRA_SIM_PTY_PORTS_H

#include <array>
#include <string>

namespace kovra::sim {

enum class PortRole { kAt, kModem, kDiag, kVoice };
constexpr int kPortRoles = 4;

// The link's name without its number, and the vendor port name the registry
// gives the port.
const char* linkPrefix(PortRole role);
const char* vendorPortName(PortRole role);

class PtyPorts {
 public:
  // Opens the four pairs and makes the links <runDir>/dev/<prefix><number>;
  // ok() is false, and error() says why, when any step failed.
  PtyPorts(const std::string& runDir, int number);
  ~PtyPorts();  // closes the masters and removes the links
  PtyPorts(const PtyPorts&) = delete;
  PtyPorts& operator=(const PtyPorts&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  int master(PortRole role) const { return ports_[index(role)].master; }
  const std::string& linkPath(PortRole role) const { return ports_[index(role)].link; }
  const std::string& slavePath(PortRole role) const { return ports_[index(role)].slave; }

  // Closes the master sides at once, as a pulled cable does: the library's
  // reads then fail. The links go too.
  void close();

 private:
  struct Port {
    int master = -1;
    int slaveFd = -1;  // kept open so that the master never reads a hang-up before the library opens
    std::string slave;
    std::string link;
  };
  static size_t index(PortRole role) { return static_cast<size_t>(role); }
  bool open(Port& port, const std::string& link);

  std::array<Port, kPortRoles> ports_;
  std::string error_;
};

}  // namespace kovra::sim

#endif
