// C streams opened through the absolute form of a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tsl {

// Opens path with a C mode string ("rb", "wb", "ab", "r+b", …; 'x' for exclusive creation).
// The descriptor is close-on-exec, and only regular files are opened: a FIFO, socket or
// device is refused without blocking. Null on failure, with errno telling why.
std::FILE* openFileStream(const std::string& path, const char* mode);

// Sets the stream's position to an absolute byte offset; true on success.
bool seekFileStream(std::FILE* file, std::int64_t offset);

}  // namespace tsl
