// Files the kernel makes up as they are read: /proc, /sys and their kin. Their sizes say
// nothing of their lengths (most report 0 whatever they hold, sysfs a page for a short line),
// some never end and some wait for events, so they are read only with a bounded read that does
// not wait, never mapped or read to a reported size. Safe on any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tsl {

// The descriptor's file lies on such a file system.
bool onKernelFileSystem(int fd);

enum class KernelFileRead {
  NotKernelFile,  // a file stored as usual, or nothing there: read it as any other
  Read,           // bytes holds all of it
  TooLong,        // it runs past the limit
  Failed,         // it cannot be opened or read, or the stop came first
};

// Reads the regular file at path when it lies on such a file system: up to limit bytes, ended
// by an empty read or by one that would have to wait. stop, when given, is asked between pieces.
KernelFileRead readKernelFile(const std::string& path, std::size_t limit, std::string& bytes,
                              const std::function<bool()>& stop = {});

}  // namespace tsl
