/*
 * Checks how paths become file facts: existence, kind, size, time, attributes, identity, link
 * targets, owners and permission text, plus the attribute changes that are written back. The
 * fixture builds a fresh directory holding a file, a folder, links and a FIFO, and the tests ask
 * the platform functions about them, sometimes comparing with a direct system call. Changes to
 * modes, times and link counts stay inside one test's own directory. Many paths pass through W on
 * the way in, so that names which are not UTF-8 remain distinct.
 */
#include "platform/file_status.h"

#include "core/text.h"
#include "platform/user_names.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// Names take the file-name conversion because some tests use bytes such as 0xff, which must come
// back unchanged through toFileName.
wxString W(const std::string& bytes) { return fromFileName(bytes); }

// Stamps access and modification time alike, and a link itself where path names one. ASSERT_EQ
// needs a void function, and when it fails it leaves this helper, not the calling test.
void stampMtime(const std::string& path, time_t sec, long nsec) {
  const timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// The link targets are relative, so the system resolves them from the directory that holds the
// links. Nothing called "missing" is created, which keeps the dangling link broken. GoogleTest
// builds a new fixture object for each test, so mode and time changes do not carry over.
class FileStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = t.writeFile("file", "hello");
    dir = t.makeDir("dir");
    ASSERT_EQ(0, symlink("dir", (t / "dirlink").c_str()));
    ASSERT_EQ(0, symlink("file", (t / "filelink").c_str()));
    ASSERT_EQ(0, symlink("missing", (t / "dangling").c_str()));
    // The system takes the umask out of 0644. One such as 022 leaves it whole, and the
    // "prw-r--r--" expected further down relies on that.
    ASSERT_EQ(0, mkfifo((t / "fifo").c_str(), 0644));
  }
  TempDir t;
  std::string file, dir;
};

// Without following, a link keeps its link flag and still takes the kind of its target, so dirlink
// is both link and directory. A dangling link then counts as a file, and its size of 7 is the
// length of its text, "missing". Followed, the same link does not exist and all its flags drop. A
// FIFO is file and special at once.
TEST_F(FileStatusTest, StatPathFollowsLinksOnlyWhenAsked) {
  const struct {
    std::string name;
    int follow;
    bool exists, isDirectory, isFile, isLink, isSpecial;
    std::uint64_t size;
    std::uint32_t attributes;
  } cases[] = {
      {"file", 0, true, false, true, false, false, 5, 0},
      {"dir", 0, true, true, false, false, false, 0, kAttrDirectory},
      {"dirlink", 0, true, true, false, true, false, 0, kAttrDirectory | kAttrReparsePoint},
      {"dirlink", 1, true, true, false, false, false, 0, kAttrDirectory},
      {"filelink", 1, true, false, true, false, false, 5, 0},
      {"dangling", 0, true, false, true, true, false, 7, kAttrReparsePoint},
      {"dangling", 1, false, false, false, false, false, 0, 0},
      {"fifo", 1, true, false, true, false, true, 0, 0},
      {"missing", 0, false, false, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " follow=" + std::to_string(c.follow));
    const FileStatus s = statPath(W(t / c.name), c.follow);
    EXPECT_EQ(c.exists, s.exists);
    EXPECT_EQ(c.isDirectory, s.isDirectory);
    EXPECT_EQ(c.isFile, s.isFile);
    EXPECT_EQ(c.isLink, s.isLink);
    EXPECT_EQ(c.isSpecial, s.isSpecial);
    EXPECT_EQ(c.size, s.size);
    EXPECT_EQ(c.attributes, s.attributes);
    // Identity 0 means no file, so it has to agree with exists in both directions.
    EXPECT_EQ(c.exists, s.identity != 0);
    if (!c.exists) {
      EXPECT_EQ(kUnknownTime, s.mtime);
    }
  }
  EXPECT_TRUE(isDirectory(W(t / "dirlink"), 1));
  EXPECT_FALSE(isFile(W(t / "dangling"), 1));
  EXPECT_TRUE(pathExists(W(t / "dangling"), 0));
}

TEST_F(FileStatusTest, BadPathsAreNotFoundAndNeverTheWorkingDirectory) {
  // The explicit length 3 keeps the NUL: built from the literal alone, the added part would be
  // empty and withNul would equal file, which exists.
  const std::string withNul = file + std::string("\0/x", 3);
  // These fail for different reasons: an empty path, an embedded NUL, 5001 bytes where Linux
  // allows 4096, and a path that goes through a regular file as if it were a folder.
  for (const std::string& p :
       {std::string(), withNul, "/" + std::string(5000, 'a'), t / "file/below"}) {
    EXPECT_FALSE(statPath(p, 0).exists) << p.size();
    EXPECT_FALSE(readFileFacts(p).valid);
  }
  // The NUL cuts the path short for the system: it must not reach the file before it.
  EXPECT_FALSE(statPath(W(withNul), 0).exists);
  EXPECT_EQ(-1, openForAttributes(wxString(), true));
  EXPECT_TRUE(statPath("/", 0).isDirectory);
  EXPECT_FALSE(readFileFacts("").valid);
}

TEST_F(FileStatusTest, TimesAreWholeSecondsAndTheSecondBefore1970IsUnknown) {
  // Results are milliseconds with the fraction of the second dropped: 1234 s and 567 ms give
  // 1234000, not 1234567. Second -1 reads as unknown, while an earlier time such as -86400 s is
  // still a real one and gives -86400000.
  const struct {
    time_t sec;
    long nsec;
    std::int64_t expected;
  } cases[] = {
      {-1, 0, kUnknownTime},
      {0, 900000000, 0},
      {1234, 567000000, 1234000},
      {-86400, 0, -86400000},
  };
  for (const auto& c : cases) {
    stampMtime(file, c.sec, c.nsec);
    EXPECT_EQ(c.expected, statPath(W(file), 0).mtime) << c.sec;
    EXPECT_EQ(c.expected, readFileFacts(W(file)).mtime) << c.sec;
  }
}

TEST_F(FileStatusTest, HiddenAndReadOnlyAttributes) {
  const std::string hidden = t.writeFile(".profile");
  EXPECT_EQ(kAttrHidden, fileAttributes(W(hidden)));
  // The leading dot is looked for in the last name, and a trailing slash must not hide that name
  // from the check.
  EXPECT_EQ(kAttrHidden | kAttrDirectory, fileAttributes(W(t.makeDir(".cfg") + "/")));
  EXPECT_EQ(kAttrDirectory, fileAttributes(W(dir + "/.")));  // "." names the directory itself
  chmod(file.c_str(), 0444);
  EXPECT_EQ(kAttrReadOnly, fileAttributes(W(file)));
  // A missing path gives 0, just as a plain writable file does, so 0 does not show that a file
  // exists.
  EXPECT_EQ(0u, fileAttributes(W(t / "missing")));
}

TEST_F(FileStatusTest, SameFileByDeviceAndInode) {
  ASSERT_EQ(0, link(file.c_str(), (t / "hard").c_str()));
  const std::string other = t.writeFile("other", "hello");
  EXPECT_TRUE(isSameFile(W(file), W(t / "hard")));
  EXPECT_TRUE(isSameFile(W(file), W(t.path() + "/./dir/../file")));
  EXPECT_FALSE(isSameFile(W(file), W(other)));
  // A link itself is not its target.
  EXPECT_FALSE(isSameFile(W(file), W(t / "filelink")));
  // With nothing on disk to compare, the paths themselves decide: a trailing slash makes no
  // difference, but letter case does.
  EXPECT_TRUE(isSameFile(W(t / "gone/"), W(t / "gone")));
  EXPECT_FALSE(isSameFile(W(t / "gone"), W(t / "Gone")));

  EXPECT_EQ(fileIdentity(W(file)), fileIdentity(W(t / "hard")));
  // Unlike isSameFile, fileIdentity follows a link to its target, so these two agree.
  EXPECT_EQ(fileIdentity(W(file)), fileIdentity(W(t / "filelink")));
  EXPECT_NE(fileIdentity(W(file)), fileIdentity(W(other)));
  EXPECT_EQ(0u, fileIdentity(W(t / "missing")));
  std::uint64_t links = 0;
  EXPECT_NE(0u, fileIdentityWithLinkCount(W(file), &links));
  // The count covers both names of the inode, "file" and "hard".
  EXPECT_EQ(2u, links);
  // The variant with a link count describes the link itself, so its result differs from the
  // identity of the target.
  EXPECT_NE(fileIdentity(W(file)), fileIdentityWithLinkCount(W(t / "filelink")));
  // Only a pair of zeros may mix to 0, or an existing file could pass for a missing one.
  EXPECT_EQ(0u, mixIdentity(0, 0));
  EXPECT_NE(0u, mixIdentity(0, 1));
}

TEST_F(FileStatusTest, OpenStateAndFinalPath) {
  // This link names itself, so resolving it fails with something other than "not found". openState
  // tells the two apart: 1 for the dangling link, 2 for the loop.
  ASSERT_EQ(0, symlink("loop", (t / "loop").c_str()));
  EXPECT_EQ(0, openState(W(file)));
  EXPECT_EQ(0, openState(W(t / "fifo")));  // must not block
  EXPECT_EQ(1, openState(W(t / "dangling")));
  EXPECT_EQ(2, openState(W(t / "loop")));

  char real[PATH_MAX];
  // The expected path comes from realpath, so links above the temporary directory do not upset
  // this comparison. The one for file below does need a directory path that is already free of
  // links.
  ASSERT_NE(nullptr, realpath(dir.c_str(), real));
  EXPECT_EQ(W(real), finalPath(W(t / "dirlink")));
  EXPECT_EQ(W(file), finalPath(W(file)));
  EXPECT_EQ(wxString(), finalPath(W(t / "dangling")));
}

TEST_F(FileStatusTest, FileFactsOfLinksAndPosixFacts) {
  FileFacts f = readFileFacts(W(t / "dangling"));
  // The facts are those of the link, so they are valid although its target is gone; brokenLink
  // carries that news.
  EXPECT_TRUE(f.valid && f.isLink && f.brokenLink);
  EXPECT_EQ("missing", f.linkTarget);

  f = readFileFacts(W(t / "dirlink"));
  EXPECT_TRUE(f.isLink && f.isDirectory);
  EXPECT_FALSE(f.brokenLink);
  EXPECT_EQ(0u, f.size);

  // A link whose target is a name that is not UTF-8 keeps its exact bytes.
  const std::string odd = "odd\xff";
  t.writeFile(odd);
  ASSERT_EQ(0, symlink(odd.c_str(), (t / "oddlink").c_str()));
  f = readFileFacts(W(t / "oddlink"));
  EXPECT_FALSE(f.brokenLink);
  EXPECT_EQ(odd, toFileName(f.linkTarget));
  // Names that differ only in bytes that are not UTF-8 stay different files.
  t.writeFile("odd\xfe", "four");
  // The two names differ in one byte, 0xff against 0xfe. Had both become the same replacement
  // character, one size would be reported for both; 0 and 4 show that each name reached its own
  // file.
  EXPECT_EQ(0u, statPath(W(t / odd), 0).size);
  EXPECT_EQ(4u, statPath(W(t / "odd\xfe"), 0).size);
  EXPECT_FALSE(isSameFile(W(t / odd), W(t / "odd\xfe")));

  // In 04751 the set-user-ID bit meets an owner who may execute, which turns the owner's x into a
  // lower-case s: "-rwsr-x--x".
  chmod(file.c_str(), 04751);
  ASSERT_EQ(0, link(file.c_str(), (t / "hard").c_str()));
  f = readFileFacts(W(file));
  EXPECT_EQ(2u, f.linkCount);
  EXPECT_EQ(W(userName(getuid())), f.owner);
  EXPECT_EQ(W(groupName(getgid())), f.group);
  FileEntry e;
  fillPosixFacts(f, e);
  EXPECT_TRUE(e.hasPosixFacts);
  EXPECT_EQ("-rwsr-x--x", e.permissions);
  // The first word holds the full mode, type bits included, and the second the owner's user id.
  EXPECT_EQ(f.mode, e.posixWords[0]);
  EXPECT_EQ(getuid(), e.posixWords[1]);
  EXPECT_EQ(2u, e.linkCount);
  EXPECT_FALSE(e.notViewable);

  FileEntry fifo;
  fillPosixFacts(readFileFacts(W(t / "fifo")), fifo);
  EXPECT_TRUE(fifo.notViewable);
  EXPECT_EQ("prw-r--r--", fifo.permissions);

  // Facts that are not valid leave the entry as it was, so hasPosixFacts stays down.
  FileEntry untouched;
  fillPosixFacts(readFileFacts(W(t / "missing")), untouched);
  EXPECT_FALSE(untouched.hasPosixFacts);

  const ExtraFileFacts x = readExtraFileFacts(W(t / "dirlink"));
  EXPECT_TRUE(x.present && x.isLink && x.isDirectory);
  EXPECT_EQ("dir", x.linkTarget);
  EXPECT_FALSE(readExtraFileFacts(W(t / "missing")).present);
}

// A special bit takes the place of an x, in lower case when execute is also set and in upper case
// when it is not. So 01777 ends in "t" and 01776 in "T", and 06644 becomes "rwS", "r-S" and "r--".
TEST(PermissionText, ShowsTypeAndSpecialBits) {
  const struct {
    std::uint32_t mode;
    const char* text;
  } cases[] = {
      {S_IFDIR | 0755, "drwxr-xr-x"},  {S_IFREG | 0644, "-rw-r--r--"},
      {S_IFDIR | 01777, "drwxrwxrwt"}, {S_IFDIR | 01776, "drwxrwxrwT"},
      {S_IFREG | 06755, "-rwsr-sr-x"}, {S_IFREG | 06644, "-rwSr-Sr--"},
      {S_IFLNK | 0777, "lrwxrwxrwx"},  {S_IFSOCK | 0, "s---------"},
      {S_IFCHR | 0620, "crw--w----"},  {S_IFBLK | 0660, "brw-rw----"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, permissionText(c.mode)) << std::oct << c.mode;
}

// Each letter has a fixed place, with a dash where its bit is clear. 0x21 has two bits set and
// shows two letters, 0x3027 has six and shows all six. The directory bit has no letter.
TEST(AttributeText, SixLettersOrNothing) {
  EXPECT_EQ("", attributeText(0));
  EXPECT_EQ("AR----", attributeText(0x21));
  EXPECT_EQ("--H---", attributeText(kAttrHidden | kAttrDirectory));
  EXPECT_EQ("ARHSOI", attributeText(0x3027));
}

TEST_F(FileStatusTest, ReadOnlyIsTheOnlyAttributeThatCanBeChanged) {
  EXPECT_TRUE(changeAttributes(W(file), kAttrReadOnly, 0));
  struct stat st;
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 07777);
  // Clearing gives write permission back to the owner alone: 0444 becomes 0644, not 0666.
  EXPECT_TRUE(changeAttributes(W(file), 0, kAttrReadOnly));
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);

  // Only bits that cannot be written: nothing is written, and that is success.
  EXPECT_TRUE(changeAttributes(W(file), kAttrDirectory | kAttrArchive, 0));
  EXPECT_FALSE(changeAttributes(W(t / "missing"), kAttrReadOnly, 0));
  // A link is never changed, and neither is its target.
  EXPECT_FALSE(setFileAttributes(t / "filelink", kAttrReadOnly));
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

// Permissions belong to the inode, so a change made through one name shows under the others. With
// two names the call therefore does nothing and returns 0. Once the second is unlinked it clears
// the bit and returns what it cleared, which setFileAttributes can put back.
TEST_F(FileStatusTest, ClearReadOnlyOnlyForASingleLinkFile) {
  chmod(file.c_str(), 0444);
  ASSERT_EQ(0, link(file.c_str(), (t / "hard").c_str()));
  EXPECT_EQ(0u, clearReadOnlyAttribute(file));
  struct stat st;
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 07777);

  ASSERT_EQ(0, unlink((t / "hard").c_str()));
  EXPECT_EQ(kAttrReadOnly, clearReadOnlyAttribute(file));
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  EXPECT_EQ(0u, clearReadOnlyAttribute(file));  // nothing left to clear
  EXPECT_TRUE(setFileAttributes(file, kAttrReadOnly));
  EXPECT_EQ(kAttrReadOnly, fileAttributes(W(file)));
}

TEST(UserNames, KnownAndUnknownIdsFromAnyThread) {
  EXPECT_EQ("root", userName(0));
  EXPECT_EQ("root", groupName(0));
  // An id without an account is shown as its decimal digits. This value exceeds the largest signed
  // 32-bit number, so it would turn negative if it were handled as an int.
  EXPECT_EQ("3999999999", userName(3999999999u));
  EXPECT_EQ("3999999998", groupName(3999999998u));
  std::vector<std::thread> threads;
  // Sized before the threads start, so no element moves while they run. Each thread writes its own
  // element, and the results are read after the joins.
  std::vector<std::string> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&seen, i] { seen[i] = userName(0) + groupName(3999999998u); });
  for (auto& th : threads) th.join();
  for (const auto& s : seen) EXPECT_EQ("root3999999998", s);
}

TEST(DefaultOwnership, OneEmptyRecordForTheProcess) {
  EXPECT_EQ(&defaultOwnership(), &defaultOwnership());
  EXPECT_TRUE(defaultOwnership().owner.empty());
  EXPECT_TRUE(defaultOwnership().group.empty());
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// The facts found through an open directory are those found through the whole path.
TEST_F(FileStatusTest, FactsInsideAnOpenDirectoryAreThoseOfThePath) {
  const int dirFd = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  for (const char* name : {"file", "dir", "dirlink", "filelink", "dangling", "fifo"}) {
    SCOPED_TRACE(name);
    const FileFacts byPath = readFileFacts(W(t / name));
    // The name is looked up inside the open directory, and the third argument gives the whole path
    // of the same entry.
    const FileFacts inside = readFileFactsAt(dirFd, name, t / name);
    EXPECT_TRUE(inside.valid);
    EXPECT_EQ(inside.attributes, byPath.attributes);
    EXPECT_EQ(inside.size, byPath.size);
    EXPECT_EQ(inside.mtime, byPath.mtime);
    EXPECT_EQ(inside.linkTarget, byPath.linkTarget);
    EXPECT_EQ(inside.brokenLink, byPath.brokenLink);
    EXPECT_EQ(inside.identity, byPath.identity);
  }
  EXPECT_FALSE(readFileFactsAt(dirFd, "missing", t / "missing").valid);
  // This would lead to an existing file, but a name containing slashes could step out of the open
  // directory, so it is refused.
  EXPECT_FALSE(readFileFactsAt(dirFd, "dir/../file", t / "file").valid);  // one name only
  ::close(dirFd);
}

}  // namespace
}  // namespace tsl
