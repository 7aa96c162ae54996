// kovra-at line: the command line the engine builds for a command, a type
// and the fields of its parameter block.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kovra::at {

// Exit statuses of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // the engine refuses the input
inline constexpr int kExitUsage = 2;    // unknown command, type or field, or unreadable input

struct LineRequest {
  std::string command;              // table name or id
  std::string type;                 // action, set, read or test
  std::vector<std::string> fields;  // name=value
};

// Prints the line (CR as \r) and, for a two-stage command, its second stage.
int runLine(const LineRequest& request, std::ostream& out, std::ostream& err);

}  // namespace kovra::at
