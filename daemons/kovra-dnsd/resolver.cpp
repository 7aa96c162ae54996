/*
 * Finds the interface of a service and gives it the request's servers, through systemd-resolved or
 * a resolv.conf fragment. linkInterface picks the name; applyServers takes it and tries
 * setResolvedLink first when the config allows. When that returns false, *why carries the decision
 * between the two: empty means resolved is absent and the fragment serves, while any text is a
 * failure that ends the attempt.
 */
#include "resolver.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sdbus-c++/sdbus-c++.h>

#include "hostfw/atomic_file.h"

namespace kovra::dnsd {
namespace {

constexpr const char* kResolvedName = "org.freedesktop.resolve1";
constexpr const char* kResolvedPath = "/org/freedesktop/resolve1";
constexpr const char* kResolvedManager = "org.freedesktop.resolve1.Manager";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr auto kCallTimeout = std::chrono::seconds(5);

using ResolvedAddress = sdbus::Struct<int32_t, std::vector<uint8_t>>;

ResolvedAddress binaryAddress(const std::string& text) {
  unsigned char binary[sizeof(struct in6_addr)];
  if (inet_pton(AF_INET, text.c_str(), binary) == 1) return {AF_INET, std::vector<uint8_t>(binary, binary + 4)};
  inet_pton(AF_INET6, text.c_str(), binary);  // the request holds literals only
  return {AF_INET6, std::vector<uint8_t>(binary, binary + 16)};
}

// True when the servers went to resolved; false, with *why empty, when
// resolved does not run (or there is no system bus to ask), so that the
// fragment serves instead.
bool setResolvedLink(const std::string& busAddress, const std::string& interface,
                     const std::vector<std::string>& servers, std::string* why) {
  // Declared outside the first try block because the SetLinkDNS call uses the same connection.
  std::unique_ptr<sdbus::IConnection> connection;
  try {
    connection = busAddress.empty() ? sdbus::createSystemBusConnection()
                                    : sdbus::createSessionBusConnectionWithAddress(busAddress);
    auto bus = sdbus::createProxy(*connection, kBusName, kBusPath);
    bool running = false;
    bus->callMethod("NameHasOwner")
        .onInterface(kBusName)
        .withTimeout(kCallTimeout)
        .withArguments(std::string(kResolvedName))
        .storeResultsTo(running);
    if (!running) return false;
  } catch (const sdbus::Error&) {
    // *why stays empty: a bus that cannot be reached counts as resolved not running.
    return false;
  }
  // Resolved is known to run from here on, so a failure sets *why and no fragment is written in
  // its place.
  const unsigned index = if_nametoindex(interface.c_str());
  if (index == 0) {
    *why = "no interface " + interface;
    return false;
  }
  std::vector<ResolvedAddress> addresses;
  for (const std::string& server : servers) addresses.push_back(binaryAddress(server));
  try {
    auto resolved = sdbus::createProxy(*connection, kResolvedName, kResolvedPath);
    resolved->callMethod("SetLinkDNS")
        .onInterface(kResolvedManager)
        .withTimeout(kCallTimeout)
        .withArguments(static_cast<int32_t>(index), addresses);
    return true;
  } catch (const sdbus::Error& error) {
    *why = "systemd-resolved: " + error.getMessage();
    return false;
  }
}

}  // namespace

std::optional<std::string> linkInterface(const OrderedValue& service, const std::string& dynamicStoreDir,
                                         const std::string& serviceId) {
  // The identifier becomes part of a path, so it is tested here too and not left to the caller.
  if (isSafeIdentifier(serviceId)) {
    // A file that is missing, broken or without a usable name is no error; the configured device
    // is tried next.
    if (const auto text = readFile(dynamicStoreDir + "/" + serviceId + ".json")) {
      const OrderedValue state = OrderedValue::parse(*text, nullptr, false);
      if (state.is_object()) {
        const auto live = state.find("Interface");
        if (live != state.end() && live->is_string() && isInterfaceName(live->get_ref<const std::string&>())) {
          return live->get<std::string>();
        }
      }
    }
  }
  const auto configured = service.find("Interface");
  if (configured != service.end() && configured->is_object()) {
    const auto name = configured->find("DeviceName");
    if (name != configured->end() && name->is_string()) {
      const std::string& device = name->get_ref<const std::string&>();
      // Unlike the live name, this one must exist now: a serial port named "ttyUSB0" passes the
      // name test but has no interface index, so it is passed over.
      if (isInterfaceName(device) && if_nametoindex(device.c_str()) != 0) return device;
    }
  }
  return std::nullopt;
}

std::string fragmentText(const std::string& serviceId, const std::string& interface,
                         const std::vector<std::string>& servers) {
  std::string text = "# DNS servers of network service " + serviceId + " on " + interface + ", from kovra-dnsd\n";
  for (const std::string& server : servers) text += "nameserver " + server + "\n";
  return text;
}

bool applyServers(const ResolverConfig& config, const std::string& interface, const DnsRequest& request,
                  std::string* how, std::string* why) {
  // The name becomes a file name below, so a '/' must not get through.
  if (!isInterfaceName(interface)) {
    *why = "not an interface name";
    return false;
  }
  if (config.tryResolved) {
    // Text left over from the caller would read as a failure of resolved and keep the fragment
    // from being written.
    why->clear();
    if (setResolvedLink(config.resolvedBusAddress, interface, request.servers, why)) {
      *how = "systemd-resolved";
      return true;
    }
    if (!why->empty()) return false;
  }
  const std::string path = config.fragmentDir + "/" + interface + ".conf";
  *how = path;
  if (request.servers.empty()) {
    // A fragment that is already gone counts as removed, so repeating an empty request succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      *why = "cannot remove " + path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::error_code error;
  // A folder that already exists leaves error unset.
  std::filesystem::create_directories(config.fragmentDir, error);
  if (error) {
    *why = "cannot make " + config.fragmentDir + ": " + error.message();
    return false;
  }
  return replaceFile(path, fragmentText(request.serviceId, interface, request.servers), 0644, why);
}

}  // namespace kovra::dnsd
