// The user's home folder, and paths that begin with "~".
#ifndef KOVRA_HOSTFW_HOME_FOLDER_H
#define KOVRA_HOSTFW_HOME_FOLDER_H

#include <string>

namespace kovra {

// The home folder of the named user, or of the current one when name is
// empty ($HOME, else the password entry); "" when it cannot be found.
std::string homeFolder(const std::string& name);

// "~" and "~/..." as the user's home folder, "~name/..." as that user's; a
// path whose home cannot be found, like any other path, stays as it is.
std::string expandTilde(const std::string& path);

}  // namespace kovra

#endif
