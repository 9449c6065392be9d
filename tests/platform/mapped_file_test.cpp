/*
 * Reads temporary files through a memory mapping and checks the edges: requests outside the file,
 * empty files, paths that are not regular files, and files cut short while still mapped. The
 * shrink tests follow one sequence: write several patterned pages, map them, truncate the file
 * from a child process, then touch pages that no longer have a file behind them. Such a touch
 * raises SIGBUS, which the guard functions report as false and readAt reports as 0, after which
 * lost() holds. The last test checks that the same fault outside a guard still ends the process.
 */
#include "platform/mapped_file.h"
#include "platform/sigbus_guard.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// Byte i is 'a' + i % 26, so a test can compute the value expected at an offset without keeping
// the string: offset 27 holds 'b'.
std::string mappedPattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// Truncates the file from a separate process, the way another program would.
void truncateFromAnotherProcess(const std::string& path, off_t length) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child only truncates and leaves through _exit, which skips the exit handlers and stdio
  // buffers it inherited from the test process. One caller forks while a reader thread is running,
  // so the child must not take locks that thread may have held.
  if (child == 0) _exit(::truncate(path.c_str(), length) == 0 ? 0 : 1);
  int status = 0;
  // Waiting here means the file is already short when the caller goes on, and the child is reaped.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Asked at run time because files and offsets are counted in pages: a fault only comes from a page
// that lies wholly past the new end of the file.
const long kPage = ::sysconf(_SC_PAGESIZE);

TEST(MappedByteSource, ReadsWithinBoundsOnly) {
  TempDir dir;
  const std::string contents = mappedPattern(1000);
  auto source = MappedByteSource::openPath(dir.writeFile("f.bin", contents));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->size(), 1000);
  EXPECT_TRUE(source->sizeKnown());
  EXPECT_TRUE(source->randomAccess());
  EXPECT_TRUE(source->name().empty());
  ASSERT_NE(source->data(), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(source->data()), 1000), contents);

  struct Case {
    std::int64_t offset, length, copied;
  };
  for (const Case& c : std::vector<Case>{{0, 1000, 1000},
                                         {10, 5, 5},
                                         {999, 10, 1},
                                         {1000, 10, 0},
                                         {-1, 10, 0},
                                         {0, 0, 0},
                                         {0, -5, 0},
                                         {900, 1 << 20, 100}}) {
    // '#' does not occur in the pattern, so finding it at index c.copied shows that the copy
    // stopped there. For offset 900 and a length of 1 << 20, indexes 0 to 99 are filled and index
    // 100 must be untouched.
    std::vector<char> buffer(1 << 20, '#');
    EXPECT_EQ(source->readAt(c.offset, buffer.data(), c.length), c.copied)
        << "offset " << c.offset << " length " << c.length;
    if (c.copied > 0) {
      EXPECT_EQ(std::string(buffer.data(), c.copied), contents.substr(c.offset, c.copied));
    }
    EXPECT_EQ(buffer[c.copied], '#') << "wrote past the count it returned";
  }
  EXPECT_EQ(source->readAt(0, nullptr, 10), 0);
  EXPECT_FALSE(source->backingFileShrank());
  EXPECT_FALSE(source->lost());
}

TEST(MappedByteSource, EmptyFileOpensWithoutView) {
  TempDir dir;
  MappedFile file;
  ASSERT_TRUE(file.openPath(dir.writeFile("empty")));
  EXPECT_TRUE(file.isOpen());
  // mmap refuses a length of zero, so an empty file is open with a null view. isOpen() tells
  // success from failure here; data() cannot.
  EXPECT_EQ(file.data(), nullptr);
  EXPECT_EQ(file.size(), 0);

  auto source = MappedByteSource::openPath(dir / "empty");
  ASSERT_TRUE(source);
  char byte = 0;
  EXPECT_EQ(source->readAt(0, &byte, 1), 0);
  EXPECT_EQ(source->data(), nullptr);
  EXPECT_FALSE(source->backingFileShrank());
}

TEST(MappedByteSource, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open for ever; this must return at once.
  for (const std::string& path :
       {fifo, dir.path(), std::string("/dev/null"), dir / "missing", std::string()}) {
    EXPECT_EQ(MappedByteSource::openPath(path), nullptr) << path;
    MappedFile file;
    EXPECT_FALSE(file.openPath(path)) << path;
    EXPECT_FALSE(file.isOpen());
  }
}

TEST(MappedByteSource, UnreadableFileGivesNull) {
  TempDir dir;
  dir.openToEveryone();
  const std::string path = dir.writeFile("secret", "hidden");
  // Mode 0200 leaves no read permission for anybody. Root ignores permission bits, which is why
  // the open goes through runAsUnprivileged, with 0 standing for a null source.
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  EXPECT_EQ(test::runAsUnprivileged([&] { return MappedByteSource::openPath(path) ? 1 : 0; }), 0);
}

TEST(MappedByteSource, OpensNamesThatAreNotUtf8) {
  TempDir dir;
  // The byte E9 followed by a dot is not valid UTF-8. The name has to come through fromFileName
  // and open() with that byte intact, or the file would not be found.
  const std::string path = dir.writeFile("caf\xe9.txt", "bytes");
  auto source = MappedByteSource::open(fromFileName(path));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->size(), 5);
}

TEST(MappedFile, CloseAndReopenResetState) {
  TempDir dir;
  MappedFile file;
  ASSERT_TRUE(file.openPath(dir.writeFile("a", "12345")));
  EXPECT_EQ(file.currentSize(), 5);
  // Opening over an open file replaces it: the size goes from 5 to 3 with no close in between.
  ASSERT_TRUE(file.openPath(dir.writeFile("b", "123")));
  EXPECT_EQ(file.size(), 3);
  // A failed open does not fall back to the file that was open before; the object ends up closed,
  // with a null view and zero sizes.
  EXPECT_FALSE(file.openPath(dir / "missing"));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.data(), nullptr);
  EXPECT_EQ(file.size(), 0);
  EXPECT_EQ(file.currentSize(), 0);

  MappedFile moved;
  ASSERT_TRUE(file.openPath(dir / "a"));
  moved = std::move(file);
  EXPECT_FALSE(file.isOpen());
  EXPECT_TRUE(moved.isOpen());
  // Reading the fifth byte of "12345" through the new owner shows that the view outlived the move.
  EXPECT_EQ(moved.data()[4], '5');
}

TEST(MappedByteSource, FileTruncatedByAnotherProcessIsLostNotFatal) {
  TempDir dir;
  const std::size_t size = 8 * kPage;
  const std::string path = dir.writeFile("shrinks.bin", mappedPattern(size));
  auto source = MappedByteSource::openPath(path);
  ASSERT_TRUE(source);
  std::vector<char> buffer(size);
  ASSERT_EQ(source->readAt(0, buffer.data(), size), static_cast<std::int64_t>(size));

  truncateFromAnotherProcess(path, 10);

  // The shrink is visible before any read has failed, while lost() is checked only after a read
  // has hit a missing page.
  EXPECT_TRUE(source->backingFileShrank());
  // The first page still exists on disk; every page past it is gone.
  EXPECT_EQ(source->readAt(4 * kPage, buffer.data(), 16), 0);
  EXPECT_TRUE(source->lost());
  // Lost for good: even the bytes that still exist are not read again.
  EXPECT_EQ(source->readAt(0, buffer.data(), 4), 0);
  EXPECT_EQ(source->data(), nullptr);
}

TEST(MappedByteSource, TruncationWhileAnotherThreadReadsStopsTheReader) {
  TempDir dir;
  const std::size_t size = 64 * kPage;
  const std::string path = dir.writeFile("busy.bin", mappedPattern(size));
  auto source = MappedByteSource::openPath(path);
  ASSERT_TRUE(source);

  std::atomic<bool> started{false};
  std::atomic<bool> sawFailure{false};
  std::thread reader([&] {
    std::vector<char> buffer(kPage);
    // Bounds the reader, so that join() returns and the checks below fail if the truncation never
    // shows up as a failed read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (std::size_t offset = 0; offset < size; offset += kPage) {
        if (source->readAt(static_cast<std::int64_t>(offset), buffer.data(), kPage) == 0) {
          sawFailure = true;
          return;
        }
        // Set after a page was read in full, so the truncation hits a reader already at work. The
        // waiting loop also watches sawFailure, or a failure on the very first page would leave it
        // spinning.
        started = true;
      }
    }
  });
  while (!started && !sawFailure) std::this_thread::yield();
  truncateFromAnotherProcess(path, 0);
  reader.join();
  EXPECT_TRUE(sawFailure);
  EXPECT_TRUE(source->lost());
  EXPECT_TRUE(source->backingFileShrank());
}

TEST(MappedReadGuard, ReportsFaultsAndPassesEverythingElseThrough) {
  TempDir dir;
  const std::string path = dir.writeFile("g.bin", mappedPattern(4 * kPage));
  MappedFile file;
  ASSERT_TRUE(file.openPath(path));
  // volatile forces a real load at each access; without it the compiler could drop or move the
  // read out of the guarded call.
  const volatile std::uint8_t* bytes = file.data();

  std::uint8_t seen = 0;
  EXPECT_TRUE(runGuardingMappedRead([&] { seen = bytes[3 * kPage]; }));
  // With 4096-byte pages the offset is 12288, and 12288 % 26 is 16, which gives 'q'.
  EXPECT_EQ(seen, 'a' + (3 * kPage) % 26);

  truncateFromAnotherProcess(path, 0);
  EXPECT_FALSE(runGuardingMappedRead([&] { seen = bytes[3 * kPage]; }));

  // An inner fault ends only the inner guard; the outer one runs on to its end.
  bool innerResult = true;
  bool outerReachedEnd = false;
  EXPECT_TRUE(runGuardingMappedRead([&] {
    innerResult = runGuardingMappedRead([&] { seen = bytes[kPage]; });
    outerReachedEnd = true;
  }));
  EXPECT_FALSE(innerResult);
  EXPECT_TRUE(outerReachedEnd);

  std::vector<char> out(16);
  EXPECT_FALSE(guardedCopy(out.data(), file.data() + kPage, out.size()));

  EXPECT_THROW(runGuardingMappedRead(std::function<void()>()), std::bad_function_call);
  // Exceptions from the guarded function reach the caller unchanged; false is kept for memory
  // faults.
  EXPECT_THROW(runGuardingMappedRead([] { throw std::runtime_error("boom"); }), std::runtime_error);
  // A throw must not leave a stale guard behind that would swallow the next fault.
  EXPECT_FALSE(runGuardingMappedRead([&] { seen = bytes[2 * kPage]; }));
}

TEST(MappedReadGuardDeathTest, FaultOutsideAnyGuardStillEndsTheProcess) {
  // In this style the child process runs the test again from its start, so it makes its own file,
  // mapping and handler before it reaches the fatal read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string path = dir.writeFile("d.bin", mappedPattern(2 * kPage));
  MappedFile file;
  ASSERT_TRUE(file.openPath(path));
  // Installs the handler, so the death below goes through its hand-over path.
  ASSERT_TRUE(runGuardingMappedRead([] {}));
  truncateFromAnotherProcess(path, 0);
  const volatile std::uint8_t* bytes = file.data();
  EXPECT_DEATH({ [[maybe_unused]] std::uint8_t b = bytes[kPage]; }, "");
}

}  // namespace
}  // namespace tsl
