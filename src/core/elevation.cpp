/*
 * Asks the system whether the effective user id is 0 and what the account database calls that
 * user.
 */
#include "core/elevation.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tsl {

bool isProcessElevated() {
  static const bool elevated = geteuid() == 0;
  return elevated;
}

std::string elevatedAccountName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 16384;
  while (size <= (size_t{1} << 20)) {
    std::unique_ptr<char[]> buffer(new char[size]);
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwuid_r(0, &entry, buffer.get(), size, &found);
    // The buffer was too small: double it and ask again, up to 1 MiB. Any other failure ends in
    // the fallback name.
    if (rc == ERANGE) {
      size *= 2;
      continue;
    }
    if (rc == 0 && found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0') {
      return found->pw_name;
    }
    break;
  }
  return "root";
}

}  // namespace tsl
