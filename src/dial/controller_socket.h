// Where the PPP controller listens: "/var/run/pppconfd", unless settings
// module "PPP", key "ControllerSocket" names another socket (tests and
// unprivileged users run a controller of their own).
#ifndef KOVRA_DIAL_CONTROLLER_SOCKET_H
#define KOVRA_DIAL_CONTROLLER_SOCKET_H

#include <string>

namespace kovra::dial {

constexpr const char* kPppSettingsModule = "PPP";
constexpr const char* kControllerSocketKey = "ControllerSocket";

std::string controllerSocketPath();

}  // namespace kovra::dial

#endif
