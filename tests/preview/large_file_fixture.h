// Large text files for the file view's tests: sparse, so ten gigabytes take no room on disk.
#pragma once

#include "support/temp_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace tsl::test {

inline constexpr std::int64_t kTenGigabytes = 10LL * 1024 * 1024 * 1024;

// size bytes of which only the first and the last lines are written; the rest is a hole. The
// last lines carry tail, and the very last line reads "the very last line".
inline std::string writeSparseLog(const TempDir& dir, const char* name, std::int64_t size,
                                  const std::string& tail = {}) {
  const std::string path = dir / name;
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  std::string head;
  for (int i = 0; i < 3000; ++i) head += fmt::format("head line {}\n", i);
  std::string end;
  for (int i = 0; i < 3000; ++i) end += fmt::format("tail line {}\n", i);
  end += tail;
  end += "the very last line\n";
  EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  const auto at = static_cast<off_t>(size - static_cast<std::int64_t>(end.size()));
  EXPECT_EQ(::pwrite(fd, end.data(), end.size(), at), static_cast<ssize_t>(end.size()));
  ::close(fd);
  return path;
}

}  // namespace tsl::test
