/*
 * Decides from a peer's credentials whether it may be served, and turns the names or numbers of
 * users and groups into ids. isAllowed stops at the first rule that lets the peer in, and isMember
 * reads the databases only when the plain comparisons have failed.
 */
#include "access.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <vector>

namespace kovra::pppconfd {

namespace {

std::optional<unsigned long> number(const std::string& text) {
  unsigned long value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // "1000" is a number; "12a" stops at the a and is not, so the callers look it up as a name.
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// Supplementary groups are the user's in the group database, not in the
// peer's credentials.
bool isMember(uid_t uid, gid_t primary, gid_t group) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A uid without an account has no supplementary groups to search.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  // A list longer than the vector makes this fail and puts the number needed into count: with 80
  // groups the vector grows from 64 to 80 and the second call fits.
  if (getgrouplist(found->pw_name, primary, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, primary, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

}  // namespace

bool isAllowed(const AccessPolicy& policy, const PeerCredentials& peer) {
  if (peer.uid == 0 || peer.uid == ::geteuid()) return true;
  if (policy.user && peer.uid == *policy.user) return true;
  if (policy.group && (peer.gid == *policy.group || isMember(peer.uid, peer.gid, *policy.group))) return true;
  return false;
}

std::optional<uid_t> lookUpUser(const std::string& nameOrId) {
  // The number is tried before the name, so an id needs no entry in the user database.
  if (const auto id = number(nameOrId)) return static_cast<uid_t>(*id);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(nameOrId.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return found->pw_uid;
}

std::optional<gid_t> lookUpGroup(const std::string& nameOrId) {
  if (const auto id = number(nameOrId)) return static_cast<gid_t>(*id);
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (getgrnam_r(nameOrId.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return found->gr_gid;
}

}  // namespace kovra::pppconfd
