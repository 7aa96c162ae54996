// Whole-file replacement that a reader never sees half done: the new text
// goes to a temporary file in the same folder, reaches the disk, and is
// renamed over the old one.
#ifndef KOVRA_HOSTFW_ATOMIC_FILE_H
#define KOVRA_HOSTFW_ATOMIC_FILE_H

#include <sys/types.h>

#include <optional>
#include <string>

namespace kovra {

// Replaces path with text. The old file's mode (and owner, when we may set
// it) are kept; a new file gets newMode. False, with the reason, when any
// step fails; the old file then stays as it was.
bool replaceFile(const std::string& path, const std::string& text, mode_t newMode, std::string* why);

// The file's whole text; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

}  // namespace kovra

#endif
