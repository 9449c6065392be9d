#include "platform/umask.h"

#include <cstdio>

namespace tsl {

// Scans the process's status report for its octal Umask field, so "Umask: 0022" yields 022, and
// stops at the first match.
mode_t currentUmask() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

}  // namespace tsl
