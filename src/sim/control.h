// The simulator's control lines, as kovra-sim reads them from its standard
// input and kovractl schedules them: "sms FROM TEXT", "call FROM", "hangup",
// "ussd TEXT", "signal RSSI [BER]", "register STAT", "report NAME",
// "fault NAME", "unplug", "plug", "help".
#ifndef KOVRA_SIM_CONTROL_H
#define KOVRA_SIM_CONTROL_H

#include <span>
#include <string>
#include <string_view>

#include "sim/simulator.h"

namespace kovra::sim {

// Does what the line says. False when it is not understood, with the help
// text in *reply; true otherwise, with anything to show (help, the port paths
// after a plug, an error) in *reply, which may be left empty.
bool applyControl(Simulator& sim, std::string_view line, std::string* reply);

// The text that "help" shows: the lines and the fault names.
extern const char* const kControlHelp;

// The names "fault NAME" knows.
struct FaultName {
  const char* name;
  Fault fault;
};
std::span<const FaultName> faultNames();

// The port paths, one a line, as kovra-sim prints them.
std::string portList(const Simulator& sim);

}  // namespace kovra::sim

#endif
