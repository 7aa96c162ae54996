// Who may talk to the controller: root, the daemon's own user, and the one
// user and one group it is configured for. It dials as root, so everyone
// else is turned away at the door.
#ifndef KOVRA_PPPCONFD_ACCESS_H
#define KOVRA_PPPCONFD_ACCESS_H

#include <sys/types.h>

#include <optional>
#include <string>

namespace kovra::pppconfd {

struct AccessPolicy {
  std::optional<uid_t> user;
  std::optional<gid_t> group;  // its members by primary or supplementary group
};

struct PeerCredentials {
  pid_t pid;
  uid_t uid;
  gid_t gid;
};

bool isAllowed(const AccessPolicy& policy, const PeerCredentials& peer);

// A name or a number; nullopt when neither names a user (group).
std::optional<uid_t> lookUpUser(const std::string& nameOrId);
std::optional<gid_t> lookUpGroup(const std::string& nameOrId);

}  // namespace kovra::pppconfd

#endif
