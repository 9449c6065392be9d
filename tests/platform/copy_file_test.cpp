/*
 * Runs the copy functions on real files in temporary folders and checks what stands on disk
 * afterwards. The usual path is to make a source, copy it with a CopySink that may count progress
 * or cancel, read the FsResult, then compare the contents and let leftovers look for temporaries.
 * Cases that need a file-size limit or a small file system run through helpers that hand back a
 * number, 0 for success. The directory and link functions come last.
 */
#include "platform/copy_file.h"

#include "platform/private_mount.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

using test::exists;

// Names in a directory that are not the given ones: the copy's temporaries, if any remain.
std::vector<std::string> leftovers(const std::string& dir,
                                   const std::vector<std::string>& expected) {
  std::vector<std::string> extra;
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be opened ends the loop at once and gives an empty list.
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool known = false;
    for (const auto& x : expected) known = known || x == name;
    if (!known) extra.push_back(name);
  }
  if (d) ::closedir(d);
  return extra;
}

// Without the i / 4096 term the bytes would repeat every 256 and all 4096-byte blocks would be
// alike, so a block copied to the wrong place would go unnoticed. With it, byte 0 is 0 and byte
// 4096 is 1; the whole pattern repeats only after 1 MiB.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
  return bytes;
}

TEST(CopyFileContents, CopiesBytesModeAndTimesWithProgress) {
  TempDir dir;
  // The 17 bytes past 3 MiB make the copy end on a piece that is not a whole block.
  const std::string data = pattern(3 * 1024 * 1024 + 17);
  const std::string source = dir.writeFile("source.bin", data);
  ::chmod(source.c_str(), 0640);
  // The first entry is the access time, the second the modification time. The second has a
  // nanosecond part, so a copy that kept whole seconds only would fail below.
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

  std::int64_t reported = 0;
  CopySink sink{[&](std::int64_t delta) {
                  // Each notification carries the bytes since the one before, not a running total,
                  // so the deltas must add up to bytesCopied.
                  EXPECT_GT(delta, 0);
                  reported += delta;
                },
                {}};
  const FsResult r = copyFileContents(source, dir / "copy.bin", sink);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytesCopied, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(reported, r.bytesCopied);
  EXPECT_EQ(test::readFile(dir / "copy.bin"), data);
  struct stat st {};
  ::stat((dir / "copy.bin").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_TRUE(leftovers(dir.path(), {"source.bin", "copy.bin"}).empty());

  // Empty sources and sink-less copies.
  CopySink none;
  const std::string empty = dir.writeFile("empty", "");
  const FsResult e = copyFileContents(empty, dir / "empty-copy", none);
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(e.bytesCopied, 0);
  // With no bytes to write and nothing to report, the destination must still come into being.
  EXPECT_TRUE(exists(dir / "empty-copy"));
}

TEST(CopyFileContents, ReplacesAReadOnlyDestinationOnlyWhenComplete) {
  TempDir dir;
  const std::string data = pattern(20 * 1024 * 1024);
  const std::string source = dir.writeFile("source.bin", data);
  const std::string dest = dir.writeFile("dest.bin", "old contents");
  ::chmod(dest.c_str(), 0444);
  bool checked = false;
  CopySink sink{[&](std::int64_t) {
                  // The copy may report more than once; the state is examined at the first report
                  // only, while the old file must still be in place.
                  if (checked) return;
                  checked = true;
                  // Halfway: the destination is untouched and the bytes go to a private temporary.
                  EXPECT_EQ(test::readFile(dest), "old contents");
                  const auto extra = leftovers(dir.path(), {"source.bin", "dest.bin"});
                  // A failed ASSERT here leaves only the lambda: extra[0] is not read when there
                  // is no temporary, and the copy itself goes on.
                  ASSERT_EQ(extra.size(), 1u);
                  struct stat st {};
                  ::stat((dir / extra[0]).c_str(), &st);
                  // Until the copy is complete the temporary is closed to other users, whatever
                  // mode the finished file gets.
                  EXPECT_EQ(st.st_mode & 07777, 0600u);
                },
                {}};
  const FsResult r = copyFileContents(source, dest, sink);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(checked);
  EXPECT_EQ(test::readFile(dest), data);
  struct stat st {};
  ::stat(dest.c_str(), &st);
  // The 0444 of the replaced file is not carried over. Replacing a file by name needs write
  // permission on the folder, not on the file, which is why a read-only destination is no
  // obstacle.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_TRUE(leftovers(dir.path(), {"source.bin", "dest.bin"}).empty());
}

TEST(CopyFileContents, CancelLeavesNoPartialDestination) {
  TempDir dir;
  // The source must be large enough to bring at least two notifications, or the cancel below would
  // never be issued and the copy would succeed.
  const std::string source = dir.writeFile("source.bin", pattern(40 * 1024 * 1024));
  const std::string kept = dir.writeFile("kept.bin", "previous");
  // One name is free and one is taken: after a cancel the first must stay free and the second must
  // keep its old bytes.
  for (const std::string& dest : {dir / "fresh.bin", kept}) {
    SCOPED_TRACE(dest);
    // Cancelled at the second progress notification: the copy stops right after it.
    CancelSource stop;
    int notified = 0;
    CopySink sink{[&](std::int64_t) {
                    if (++notified == 2) stop.cancel();
                  },
                  stop.token()};
    const FsResult r = copyFileContents(source, dest, sink);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    // A cancel is told apart from a failure by its own flag, and leaves no error text to show.
    EXPECT_TRUE(r.error.empty());
    // A third notification would mean that the copy went on after the token was cancelled.
    EXPECT_EQ(notified, 2);
  }
  EXPECT_FALSE(exists(dir / "fresh.bin"));
  EXPECT_EQ(test::readFile(kept), "previous");
  EXPECT_TRUE(leftovers(dir.path(), {"source.bin", "kept.bin"}).empty());
}

TEST(CopyFileContents, FailureHalfwayKeepsTheOldDestination) {
  TempDir dir;
  const std::string source = dir.writeFile("source.bin", pattern(4 * 1024 * 1024));
  const std::string dest = dir.writeFile("dest.bin", "previous");
  // A file-size limit makes the write fail after the first megabyte.
  const int rc = test::runInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // A write past this limit raises SIGXFSZ, which by default ends the process; with the signal
    // ignored the write fails with EFBIG, "File too large", instead. The limit holds for the whole
    // process and an ordinary user cannot raise a lowered hard limit again, so it is set in a
    // child.
    const struct rlimit limit = {1024 * 1024, 1024 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    CopySink sink;
    const FsResult r = copyFileContents(source, dest, sink);
    // The return values carry the outcome to the parent: 10 means the limit could not be set, 11
    // that the copy did not fail in the expected way.
    if (r.ok || r.cancelled || r.error != "File too large") return 11;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(test::readFile(dest), "previous");
  EXPECT_TRUE(leftovers(dir.path(), {"source.bin", "dest.bin"}).empty());
}

TEST(CopyFileContents, AFullFileSystemIsADeviceFailure) {
  TempDir dir;
  const std::string source = dir.writeFile("source.bin", pattern(3 * 1024 * 1024));
  const std::string mountPoint = dir.makeDir("small");
  // The mounted file system holds 1 MiB and the source has 3 MiB, so the space runs out while the
  // copy is under way.
  const int rc = test::runWithPrivateMount(mountPoint, test::tmpfsMount("size=1m"), [&] {
    // Over an existing file, and under a new name: either way nothing partial stays.
    const std::string dest = mountPoint + "/dest.bin";
    // If creat fails it gives -1 and close fails on that too, so one check covers both calls.
    if (::close(::creat(dest.c_str(), 0644)) != 0) return 10;
    for (const std::string& target : {dest, mountPoint + "/new.bin"}) {
      CopySink sink;
      const FsResult r = copyFileContents(source, target, sink);
      // deviceFailure marks trouble with the file system as a whole, such as a full one, as
      // opposed to a refusal of this one source.
      if (r.ok || !r.deviceFailure || r.error != "No space left on device") return 11;
    }
    struct stat st {};
    // The existing file was created empty, so any size but 0 means that the failed copy wrote into
    // it.
    if (::stat(dest.c_str(), &st) != 0 || st.st_size != 0) return 12;
    return leftovers(mountPoint, {"dest.bin"}).empty() ? 0 : 13;
  });
  // Where the private mount cannot be made, the case is skipped rather than counted as a failure.
  if (rc == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(rc, 0);
}

TEST(CopyFileContents, ATakenNameIsKeptOrReplacedButNeverWrittenThrough) {
  // A link at the destination, even one that leads nowhere, is a taken name: the copy must not
  // create or fill what it leads to.
  TempDir dir;
  const std::string source = dir.writeFile("source.bin", "new bytes");
  dir.writeFile("old.bin", "old bytes");
  ASSERT_EQ(::symlink("nowhere.bin", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("old.bin", (dir / "link").c_str()), 0);
  for (const char* name : {"old.bin", "dangling", "link"}) {
    SCOPED_TRACE(name);
    CopySink sink;
    // A name that is kept is reported through alreadyExists with no error text. For "dangling"
    // this needs a look at the link itself: a check that follows it would find nothing there and
    // take the name as free.
    const FsResult kept = copyFileContents(source, dir / name, sink, ExistingDestination::keep);
    EXPECT_FALSE(kept.ok);
    EXPECT_TRUE(kept.alreadyExists);
    EXPECT_TRUE(kept.error.empty());
    EXPECT_EQ(test::readFile(dir / "old.bin"), "old bytes");
  }
  for (const char* name : {"dangling", "link"}) {
    SCOPED_TRACE(name);
    CopySink sink;
    // Without the fourth argument the taken name is replaced.
    ASSERT_TRUE(copyFileContents(source, dir / name, sink).ok);
    struct stat st {};
    // lstat looks at the name itself, where stat would follow a link and report a regular file
    // even if the link were still there.
    ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(test::readFile(dir / name), "new bytes");
  }
  EXPECT_FALSE(exists(dir / "nowhere.bin"));
  EXPECT_EQ(test::readFile(dir / "old.bin"), "old bytes");
  EXPECT_TRUE(leftovers(dir.path(), {"source.bin", "old.bin", "dangling", "link"}).empty());
}

TEST(CopyFileContents, NeverCopiesAFileOntoItself) {
  TempDir dir;
  const std::string data = pattern(64 * 1024);
  const std::string source = dir.writeFile("sub/source.bin", data);
  ASSERT_EQ(::link(source.c_str(), (dir / "hard.bin").c_str()), 0);
  ASSERT_EQ(::symlink(source.c_str(), (dir / "soft.bin").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir / "sublink").c_str()), 0);
  // The six destinations are one file under different names: the same text, detours through "."
  // and "..", a hard link, a symbolic link and a linked folder. Comparing path text finds only the
  // first; the files themselves have to be compared.
  for (const std::string& dest : {source, dir / "sub/./source.bin", dir / "sub/../sub/source.bin",
                                  dir / "hard.bin", dir / "soft.bin", dir / "sublink/source.bin"}) {
    SCOPED_TRACE(dest);
    CopySink sink;
    const FsResult r = copyFileContents(source, dest, sink);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kSameFileReason);
    // Opening the destination for truncation before noticing that it is the source would have
    // emptied it.
    EXPECT_EQ(test::readFile(source), data);
  }
}

TEST(CopyFileContents, RefusesWhatIsNotARegularFileWithoutReadingIt) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a copy that
  // opened it that way before checking its type would hang. Likewise /dev/zero never reaches an
  // end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = dir / "sock";
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the last byte is left alone, so the path stays terminated.
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  // Binding is what creates the socket's file in the folder.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "is a named pipe, not a regular file, so its contents were not copied"},
      {socketPath, "is a socket, not a regular file, so its contents were not copied"},
      {"/dev/zero", "is a character device, not a regular file, so its contents were not copied"},
      {dir.path(), "is a directory, not a regular file, so its contents were not copied"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    CopySink sink;
    const FsResult r = copyFileContents(path, dir / "out", sink);
    EXPECT_FALSE(r.ok);
    // The refusal concerns this source alone, so it must not look like a failing device.
    EXPECT_FALSE(r.deviceFailure);
    EXPECT_EQ(r.error, reason);
    EXPECT_FALSE(exists(dir / "out"));
  }
  ::close(s);

  CopySink sink;
  const FsResult missing = copyFileContents(dir / "missing", dir / "out", sink);
  EXPECT_EQ(missing.error, "No such file or directory");
  EXPECT_EQ(copyFileContents("", dir / "out", sink).error, "no path");
}

TEST(CopyFileContents, HolesStayHoles) {
  TempDir dir;
  const std::string source = dir / "sparse.img";
  const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string middle = pattern(8192);
  // Growing the file without writing makes it one hole of 256 MiB. The two writes after this put 8
  // KiB at 100 MiB and three bytes at the very end, so there are holes before and between the
  // data.
  ASSERT_EQ(::ftruncate(fd, 256 << 20), 0);
  ASSERT_EQ(::pwrite(fd, middle.data(), middle.size(), 100 << 20),
            static_cast<ssize_t>(middle.size()));
  ASSERT_EQ(::pwrite(fd, "end", 3, (256 << 20) - 3), 3);
  ::close(fd);
  struct stat st {};
  ::stat(source.c_str(), &st);
  // st_blocks counts units of 512 bytes. If the source already takes up its full size, the
  // comparison of occupied space at the end would prove nothing.
  if (st.st_blocks * 512 >= st.st_size) GTEST_SKIP() << "this file system keeps no holes";

  std::int64_t reported = 0;
  CopySink sink{[&](std::int64_t delta) { reported += delta; }, {}};
  const FsResult r = copyFileContents(source, dir / "copy.img", sink);
  ASSERT_TRUE(r.ok) << r.error;
  // Skipped holes count as progress too, or the total would stop far short of the file's size.
  EXPECT_EQ(reported, 256 << 20);
  const int copy = ::open((dir / "copy.img").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(copy, 0);
  // Reads one byte more on either side of the 8 KiB, starting at 100 MiB - 1, so data shifted by a
  // byte or a hole filled with something else shows up.
  std::string got(middle.size() + 2, 'x');
  ASSERT_EQ(::pread(copy, got.data(), got.size(), (100 << 20) - 1),
            static_cast<ssize_t>(got.size()));
  EXPECT_EQ(got, std::string(1, '\0') + middle + std::string(1, '\0'));
  char end[3] = {};
  ASSERT_EQ(::pread(copy, end, 3, (256 << 20) - 3), 3);
  EXPECT_EQ(std::string(end, 3), "end");
  ::close(copy);
  struct stat copied {};
  ::stat((dir / "copy.img").c_str(), &copied);
  EXPECT_EQ(copied.st_size, st.st_size);
  // About 8 KiB is data; the rest of the 4 MiB is room for whatever block size the file system
  // uses.
  EXPECT_LT(copied.st_blocks * 512, 4 << 20);
}

TEST(CopyFileContents, CopiesFilesThatReportNoSize) {
  TempDir dir;
  CopySink sink;
  // Files of /proc report a size of 0 yet give bytes when read, so a copy that trusted the size
  // would come out empty.
  const FsResult r = copyFileContents("/proc/self/status", dir / "status", sink);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(test::readFile(dir / "status").find("Pid:"), std::string::npos);
}

TEST(CopyFileContents, APseudoFileIsCopiedAsItReadsNotAsLargeAsItClaims) {
  // Files of /sys report a page (and no blocks, like a file of holes) but hold a line.
  TempDir dir;
  int copied = 0;
  for (const char* source : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                             "/sys/devices/system/cpu/online", "/proc/sys/kernel/ostype"}) {
    // Which of these files exist depends on the kernel and the machine; absent ones are passed
    // over, and the test is skipped if none can be read.
    if (::access(source, R_OK) != 0) continue;
    const std::string plain = test::readFile(source);
    CopySink sink;
    const std::string copy = dir / std::to_string(copied++);
    const FsResult r = copyFileContents(source, copy, sink);
    ASSERT_TRUE(r.ok) << source << ": " << r.error;
    EXPECT_EQ(test::readFile(copy), plain) << source;
  }
  if (copied == 0) GTEST_SKIP() << "no pseudo files to read here";
}

TEST(DirectoryCopy, MadeWritableThenGivenTheSourcesBitsAndTimes) {
  TempDir dir;
  const std::string source = dir.makeDir("src");
  ::chmod(source.c_str(), 0555);
  const struct timespec times[2] = {{1000000000, 0}, {1300000000, 5}};
  ::utimensat(AT_FDCWD, source.c_str(), times, 0);
  const std::string dest = dir / "dst";
  const FsResult made = createDirectoryLike(source, dest);
  ASSERT_TRUE(made.ok) << made.error;
  struct stat st {};
  ::stat(dest.c_str(), &st);
  // The source is 0555; the owner's write bit is added so that the contents can be copied in
  // before the final mode is set.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_TRUE(createDirectoryLike(source, dest).ok);  // merging into an existing directory
  dir.writeFile("dst/inside.txt", "x");
  // This step has to come after the contents: creating inside.txt changes the directory's own
  // modification time, and the 0555 applied here takes away the write permission needed to create
  // it.
  EXPECT_TRUE(applyDirectoryTimes(source, dest).ok);
  ::stat(dest.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);

  const std::string file = dir.writeFile("file", "x");
  const FsResult onFile = createDirectoryLike(source, file);
  EXPECT_FALSE(onFile.ok);
  EXPECT_EQ(onFile.error, "File exists");
  EXPECT_FALSE(onFile.deviceFailure);
  // A source that cannot be found is not an error here, unlike in copyFileContents.
  EXPECT_TRUE(applyDirectoryTimes(dir / "missing", dest).ok);
}

TEST(LinkCopy, RecreatesTheStoredTargetAndReplacesWhatWasThere) {
  TempDir dir;
  dir.writeFile("a/target.txt", "t");
  dir.writeFile("b/target.txt", "other");
  ASSERT_EQ(::symlink("target.txt", (dir / "a/link").c_str()), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
  ::utimensat(AT_FDCWD, (dir / "a/link").c_str(), times, AT_SYMLINK_NOFOLLOW);
  const std::string dest = dir.writeFile("b/link", "a file in the way");
  const FsResult r = recreateReparsePoint(dir / "a/link", dest);
  ASSERT_TRUE(r.ok) << r.error;
  char text[PATH_MAX] = {};
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  ASSERT_GT(::readlink(dest.c_str(), text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "target.txt");
  EXPECT_EQ(test::readFile(dest), "other");  // relative, so it resolves beside the copy
  struct stat st {};
  ::lstat(dest.c_str(), &st);
  // The time belongs to the link, not to its target, hence lstat here and AT_SYMLINK_NOFOLLOW
  // above.
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);

  dir.makeDir("b/emptydir");
  // An empty directory in the way gives way to the link; one with contents makes the call fail and
  // stays whole.
  EXPECT_TRUE(recreateReparsePoint(dir / "a/link", dir / "b/emptydir").ok);
  dir.writeFile("b/full/x", "x");
  EXPECT_FALSE(recreateReparsePoint(dir / "a/link", dir / "b/full").ok);
  EXPECT_TRUE(exists(dir / "b/full/x"));
  // The source here is a plain file, which has no stored target to recreate.
  EXPECT_FALSE(recreateReparsePoint(dir / "a/target.txt", dir / "b/c").ok);
  EXPECT_TRUE(leftovers(dir / "b", {"target.txt", "link", "emptydir", "full"}).empty());

  ASSERT_TRUE(recreateHardLink(dir / "a/target.txt", dir / "b/hard").ok);
  struct stat s1 {
  }, s2{};
  ::stat((dir / "a/target.txt").c_str(), &s1);
  ::stat((dir / "b/hard").c_str(), &s2);
  // Equal inode numbers show a second name for the same file and not a copy of it.
  EXPECT_EQ(s1.st_ino, s2.st_ino);
  // Unlike a recreated symbolic link, a hard link does not replace a name that is taken.
  EXPECT_EQ(recreateHardLink(dir / "a/target.txt", dir / "b/hard").error, "File exists");
}

}  // namespace
}  // namespace tsl
