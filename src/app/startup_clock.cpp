#include "app/startup_clock.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tsl {

std::int64_t millisecondsSinceProcessStart() {
  std::ifstream file("/proc/self/stat");
  std::string stat;
  if (!std::getline(file, stat)) return -1;
  // The command name in parentheses may hold spaces; the fields counted here follow it.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Field 22 of the whole line is the start time; the state (field 3) comes first here.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return -1;
  }
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double started = std::stod(field) / double(ticksPerSecond);
  const double current = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  return static_cast<std::int64_t>((current - started) * 1000.0);
}

}  // namespace tsl
