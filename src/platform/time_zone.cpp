#include "platform/time_zone.h"

#include <cstdlib>
#include <ctime>

namespace tsl {

namespace {

// The zone file the C library falls back on; a leading colon names a file, not a rule.
constexpr const char* kSystemZone = ":/etc/localtime";

}  // namespace

void pinLocalTimeZone() {
  if (std::getenv("TZ") != nullptr) return;
  ::setenv("TZ", kSystemZone, 0);
  ::tzset();
}

}  // namespace tsl
