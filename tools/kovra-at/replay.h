// kovra-at replay: a transcript fed through the receive framing chunk by
// chunk, each complete response cut off as the transport delivers it and
// dispatched with the request last sent as the pending one.
#pragma once

#include <istream>
#include <ostream>

namespace kovra::at {

struct ReplayOptions {
  bool json = false;  // one JSON object a response; notes go to err
};

// Returns an exit status of line.h (kExitUsage for a transcript that cannot be read).
int runReplay(std::istream& transcript, const ReplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kovra::at
