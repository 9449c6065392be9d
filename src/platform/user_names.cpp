/*
 * Turns numeric user and group ids into names through two process-wide caches, one for each kind.
 * A request goes to NameCache::get, which calls the matching system lookup only on a miss and
 * stores the outcome. A lookup that finds no name or fails returns an empty string, which get
 * replaces with the decimal id and caches too.
 */
#include "platform/user_names.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tsl {

namespace {

// One cache per kind of id; lookups hold the lock only to read or store, never across the
// system call, so a slow name service does not serialise every thread behind it.
class NameCache {
 public:
  template <typename Lookup>
  std::string get(std::uint32_t id, Lookup lookup) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = names_.find(id); it != names_.end()) return it->second;
    }
    std::string name = lookup(id);
    if (name.empty()) name = std::to_string(id);
    std::lock_guard lock(mutex_);
    // Another thread may have stored the same id during the lookup; emplace then keeps that entry
    // and returns it.
    return names_.emplace(id, std::move(name)).first->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::string> names_;
};

// sysconf gives -1 when there is no fixed limit; 1024 is then only a starting size.
long initialBufferSize(int which) {
  const long n = sysconf(which);
  return n > 0 ? n : 1024;
}

std::string lookUpUser(std::uint32_t uid) {
  std::vector<char> buffer(static_cast<size_t>(initialBufferSize(_SC_GETPW_R_SIZE_MAX)));
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the record did not fit, so the buffer doubles and the call repeats, 1024 to
    // 2048 and on, until it reaches 1 MiB.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return rc == 0 && found && found->pw_name ? std::string(found->pw_name) : std::string();
  }
}

std::string lookUpGroup(std::uint32_t gid) {
  std::vector<char> buffer(static_cast<size_t>(initialBufferSize(_SC_GETGR_R_SIZE_MAX)));
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int rc = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return rc == 0 && found && found->gr_name ? std::string(found->gr_name) : std::string();
  }
}

NameCache& users() {
  static NameCache cache;
  return cache;
}

NameCache& groups() {
  static NameCache cache;
  return cache;
}

}  // namespace

std::string userName(std::uint32_t uid) { return users().get(uid, lookUpUser); }

std::string groupName(std::uint32_t gid) { return groups().get(gid, lookUpGroup); }

}  // namespace tsl
