// Where the client finds the files it ships with: the simulated link's pppd
// and the modem chat scripts. An installed program finds them beside it, in
// the install tree (the paths from its binary folder are fixed when it is
// built); a program run from the build tree uses the build and source trees.
#ifndef KOVRA_CLIENT_INSTALL_PATHS_H
#define KOVRA_CLIENT_INSTALL_PATHS_H

#include <string>

namespace kovra::client {

std::string simPppdPath();
std::string chatScriptDir();

}  // namespace kovra::client

#endif
