/*
 * Checks opening and seeking of C file streams against real files in a temporary directory. Each
 * stream is held by an owner that closes it at the end of its scope, so contents are read back
 * only after the writer has gone. Where errno is checked, it is cleared just before the call, so
 * the value seen belongs to that call.
 */
#include "core/file_stream.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tsl {
namespace {

// Lets unique_ptr own a FILE*. A refused open becomes an empty Stream, which tests as false.
struct StreamCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

std::string readAll(std::FILE* f) {
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return out;
}

TEST(FileStream, WritesReadsAndSeeks) {
  test::TempDir dir;
  const std::string path = dir / "data.bin";
  {
    // The enclosing block closes this stream, and so flushes it, before the file is opened for
    // reading.
    Stream out(openFileStream(path, "wb"));
    ASSERT_TRUE(out);
    ASSERT_EQ(std::fputs("0123456789", out.get()), 1);
  }
  Stream in(openFileStream(path, "rb"));
  ASSERT_TRUE(in);
  ASSERT_TRUE(seekFileStream(in.get(), 4));
  EXPECT_EQ(readAll(in.get()), "456789");
  // Offsets past 4 GiB reach the stream unchanged.
  const std::int64_t far = std::int64_t{1} << 33;
  // 1 << 33 does not fit in 32 bits, so a narrowed offset would show up in ftello. Seeking past
  // the end of a ten-byte file is allowed.
  ASSERT_TRUE(seekFileStream(in.get(), far));
  EXPECT_EQ(ftello(in.get()), far);
  EXPECT_FALSE(seekFileStream(in.get(), -1));
  EXPECT_FALSE(seekFileStream(nullptr, 0));
  // Nothing the program opens is handed to a started program.
  EXPECT_NE(fcntl(fileno(in.get()), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(FileStream, ModesTruncateAppendAndCreateExclusively) {
  test::TempDir dir;
  const std::string path = dir.writeFile("f.txt", "old contents");
  { Stream(openFileStream(path, "wb")); }
  EXPECT_EQ(test::readFile(path), "");
  // Each piece gets its own open, so "ab" shows that the second one neither truncated the file nor
  // wrote at its start.
  for (const char* piece : {"a", "b"}) {
    Stream out(openFileStream(path, "ab"));
    ASSERT_TRUE(out);
    std::fputs(piece, out.get());
  }
  EXPECT_EQ(test::readFile(path), "ab");
  errno = 0;
  EXPECT_FALSE(Stream(openFileStream(path, "wbx")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(test::readFile(path), "ab");
  EXPECT_TRUE(Stream(openFileStream(dir / "new.txt", "wbx")));
  {
    // Opens for update without truncating: writing "Z" at offset 1 turns "ab" into "aZ".
    Stream both(openFileStream(path, "r+b"));
    ASSERT_TRUE(both);
    ASSERT_TRUE(seekFileStream(both.get(), 1));
    std::fputs("Z", both.get());
  }
  EXPECT_EQ(test::readFile(path), "aZ");
}

TEST(FileStream, RelativePathOpensAgainstCurrentDirectory) {
  test::TempDir dir;
  dir.writeFile("here.txt", "here");
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  Stream in(openFileStream("sub/../here.txt", "rb"));
  // The working directory belongs to the whole process, so it is restored before the assertion on
  // the stream, which could end the test early.
  EXPECT_EQ(chdir(old), 0);
  std::free(old);
  // "sub" does not exist: the path is normalised before the system sees it.
  ASSERT_TRUE(in);
  EXPECT_EQ(readAll(in.get()), "here");
}

TEST(FileStream, RefusesWhatIsNotARegularFileWithoutBlocking) {
  test::TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // With no writer a blocking open would hang here for ever.
  EXPECT_FALSE(Stream(openFileStream(fifo, "rb")));
  // Opening a pipe for writing would likewise wait, here for a reader.
  EXPECT_FALSE(Stream(openFileStream(fifo, "wb")));
  errno = 0;
  EXPECT_FALSE(Stream(openFileStream(dir.makeDir("sub"), "rb")));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(Stream(openFileStream("/dev/null", "wb")));
}

TEST(FileStream, BadInputFailsCleanly) {
  test::TempDir dir;
  // The file exists, so the bad modes below are refused for the mode and not for the path.
  const std::string file = dir.writeFile("a", "x");
  errno = 0;
  EXPECT_FALSE(Stream(openFileStream(dir / "missing", "rb")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(Stream(openFileStream("", "rb")));
  EXPECT_FALSE(Stream(openFileStream(file, "q")));
  EXPECT_FALSE(Stream(openFileStream(file, "")));
  EXPECT_FALSE(Stream(openFileStream(file, nullptr)));
  // The system would stop at the NUL and open "a" instead.
  EXPECT_FALSE(Stream(openFileStream(file + std::string("\0b", 2), "rb")));
  // Built from an existing directory until it exceeds PATH_MAX; the error must say the name is too
  // long, not that it is missing.
  std::string tooLong = dir.path();
  while (tooLong.size() <= PATH_MAX) tooLong += "/long-component-name";
  errno = 0;
  EXPECT_FALSE(Stream(openFileStream(tooLong, "rb")));
  EXPECT_EQ(errno, ENAMETOOLONG);
  // Control characters are ordinary name bytes.
  const std::string odd = dir.writeFile("tab\tnew\nline\x01", "odd");
  Stream in(openFileStream(odd, "rb"));
  ASSERT_TRUE(in);
  EXPECT_EQ(readAll(in.get()), "odd");
}

}  // namespace
}  // namespace tsl
