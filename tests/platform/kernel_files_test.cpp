#include "platform/kernel_files.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tsl {
namespace {

// The process's own status: it reports size 0 and holds a few hundred bytes.
constexpr const char* kStatus = "/proc/self/status";

TEST(KernelFiles, AreReadAsFarAsTheyGoWithinTheLimit) {
  struct stat st {};
  ASSERT_EQ(::stat(kStatus, &st), 0);
  EXPECT_EQ(st.st_size, 0);
  std::string bytes;
  ASSERT_EQ(readKernelFile(kStatus, 1 << 20, bytes), KernelFileRead::Read);
  EXPECT_EQ(bytes.rfind("Name:\t", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\nPid:\t" + std::to_string(::getpid()) + "\n"), std::string::npos);
  EXPECT_EQ(bytes.back(), '\n');

  // Exactly at the limit it is whole; a byte less and it is too long, with nothing kept.
  const std::size_t length = bytes.size();
  std::string again;
  EXPECT_EQ(readKernelFile(kStatus, 16, again), KernelFileRead::TooLong);
  EXPECT_TRUE(again.empty());
  ASSERT_EQ(readKernelFile("/proc/self/limits", 1 << 20, again), KernelFileRead::Read);
  const std::size_t limits = again.size();
  EXPECT_EQ(readKernelFile("/proc/self/limits", limits, again), KernelFileRead::Read);
  EXPECT_EQ(again.size(), limits);
  EXPECT_EQ(readKernelFile("/proc/self/limits", limits - 1, again), KernelFileRead::TooLong);
  EXPECT_GT(length, 16u);

  EXPECT_EQ(readKernelFile(kStatus, 1 << 20, again, [] { return true; }), KernelFileRead::Failed);
  EXPECT_TRUE(again.empty());

  const int fd = ::open(kStatus, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(onKernelFileSystem(fd));
  ::close(fd);
}

TEST(KernelFiles, OtherFilesAreLeftToTheUsualRead) {
  test::TempDir dir;
  const std::string file = dir.writeFile("plain.txt", "stored text");
  std::string bytes = "stale";
  EXPECT_EQ(readKernelFile(file, 1 << 20, bytes), KernelFileRead::NotKernelFile);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(readKernelFile(dir / "missing", 1 << 20, bytes), KernelFileRead::NotKernelFile);
  EXPECT_EQ(readKernelFile(dir.path(), 1 << 20, bytes), KernelFileRead::NotKernelFile);
  EXPECT_EQ(readKernelFile("", 1 << 20, bytes), KernelFileRead::NotKernelFile);
  // A folder of the process file system is no file to read.
  EXPECT_EQ(readKernelFile("/proc/self", 1 << 20, bytes), KernelFileRead::NotKernelFile);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(onKernelFileSystem(fd));
  ::close(fd);
}

}  // namespace
}  // namespace tsl
