// Hints to the kernel about large blocks the program is about to fill.
#pragma once

#include <cstddef>

namespace tsl {

// Asks for the whole pages inside [data, data + bytes) to be backed now, with huge pages where
// the system allows, instead of one page fault per 4 KiB as a large listing is written. Blocks
// under a few megabytes are left alone; a kernel that knows neither hint simply ignores it.
void prepareForFilling(void* data, std::size_t bytes);

}  // namespace tsl
