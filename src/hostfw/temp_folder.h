// Names made unique by the system, for the folders and files that live only
// as long as a run or a write.
#ifndef KOVRA_HOSTFW_TEMP_FOLDER_H
#define KOVRA_HOSTFW_TEMP_FOLDER_H

#include <string>

namespace kovra {

// The name mkdtemp and mkstemp take: `prefix` followed by the six characters
// they replace.
std::string uniqueNamePattern(const std::string& prefix);

// A new folder, mode 0700, named "<$TMPDIR or /tmp>/<name>-<unique>"; empty,
// with errno set, when it cannot be made.
std::string makeTemporaryFolder(const std::string& name);

}  // namespace kovra

#endif
