// Building archive fixtures for tests with the system's own tools, in a test's temporary
// folder, and reading what the archive library makes of them.
#pragma once

#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tsl::test {

// Runs a command line in dir; the test fails when it does not exit with 0.
inline void runIn(const std::string& dir, const std::string& command) {
  const std::string line = "cd '" + dir + "' && " + command + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// Runs a Python program (given as source text) in dir.
inline void runPython(const std::string& dir, const std::string& program) {
  const std::string script = dir + "/fixture.py";
  std::ofstream(script) << program;
  runIn(dir, "python3 fixture.py");
  std::remove(script.c_str());
}

// Replaces a file's bytes without changing its size or modification time, so anything that
// validates by size and time cannot notice.
inline void scrambleKeepingStamp(const std::string& path) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  writeBytes(path, std::string(static_cast<size_t>(before.st_size), 'X'));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Moves a file's modification time by whole seconds.
inline void shiftMtime(const std::string& path, long seconds) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += seconds;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Bytes that differ from offset to offset, so a misplaced or repeated block shows.
inline std::string patterned(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace tsl::test
