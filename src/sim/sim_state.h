// The simulated SIM's state file, so that one run after another sees the
// same SIM: stored messages, phonebook, PIN and its retry counters, in JSON.
#ifndef KOVRA_SIM_SIM_STATE_H
#define KOVRA_SIM_SIM_STATE_H

#include <iosfwd>
#include <optional>
#include <string>

#include "sim/modem.h"

namespace kovra::sim {

// $XDG_STATE_HOME/kovra/sim.json, else ~/.local/state/kovra/sim.json; empty
// when neither variable is set.
std::string defaultStatePath();

// The state in a file's text, or none (with the reason in `why`) when it is
// not a state this simulator wrote.
std::optional<SimState> parseSimState(const std::string& text, std::string* why);
std::string formatSimState(const SimState& state);

// The file's state. A missing file, or `fresh`, gives a new SIM; a corrupt
// one is reported on `warnings` and replaced by a new SIM's state.
SimState loadSimState(const std::string& path, bool fresh, std::ostream& warnings);
// Written whole to a temporary file and renamed over the old one, so that a
// crash never leaves half a file. False when it could not be written.
bool saveSimState(const std::string& path, const SimState& state);

}  // namespace kovra::sim

#endif
