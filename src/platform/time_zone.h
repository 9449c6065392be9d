// The process's local time zone, fixed once at start.
#pragma once

namespace tsl {

// When TZ is unset, sets it to ":/etc/localtime" (the zone the C library uses anyway) and
// loads it. Without TZ, the C library looks the zone file up again on every local-time
// conversion in case it changed, which costs a path lookup per call: tens of thousands of
// them while the member times of a large ZIP are converted. A TZ the user set is left as it
// is. Call before any other thread starts: the environment is not safe to change later.
void pinLocalTimeZone();

}  // namespace tsl
