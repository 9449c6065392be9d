/*
 * Checks the operations that create, move and compare directory entries: symbolic and hard links,
 * folders with their parents, new files and renames. Each test works in its own temporary
 * directory and looks at the result through direct system calls as well as through the returned
 * flags and texts. Where two file systems are needed, /dev/shm serves as the second, and the test
 * skips its remaining part if that is not available. Several failures are reported by a flag with
 * an empty text, and the tests hold the functions to that.
 */
#include "platform/links.h"

#include "core/text.h"
#include "platform/reparse.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace tsl {
namespace {

using test::TempDir;

using test::exists;

// readlink does not end its result with a NUL, so the returned count sets the length. An empty
// string means the path could not be read as a link.
std::string linkText(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// A second file system for the cross-device cases; empty when there is none to be had.
std::string otherFileSystemDir(const std::string& here) {
  struct stat a {
  }, b{};
  // Device numbers decide, so a temporary directory that itself lies on the file system of
  // /dev/shm also gives an empty result.
  if (::stat("/dev/shm", &b) != 0 || ::stat(here.c_str(), &a) != 0 || a.st_dev == b.st_dev)
    return {};
  return "/dev/shm";
}

// A symbolic link beside its target stores the bare name: "a/near" holds "target.txt". From
// another folder that name would lead nowhere, so "b/far" holds the whole path.
TEST(MakeLink, SymbolicTargetIsBareWithinOneDirectoryAndWholeOtherwise) {
  TempDir dir;
  const std::string target = dir.writeFile("a/target.txt", "t");
  dir.makeDir("b");
  const FsResult near = makeLink(target, dir / "a/near", true, false);
  ASSERT_TRUE(near.ok) << near.error;
  EXPECT_EQ(linkText(dir / "a/near"), "target.txt");
  const FsResult far = makeLink(target, dir / "b/far", true, false);
  ASSERT_TRUE(far.ok) << far.error;
  EXPECT_EQ(linkText(dir / "b/far"), target);
  EXPECT_EQ(test::readFile(dir / "b/far"), "t");

  const FsResult hard = makeLink(target, dir / "b/hard", false, false);
  ASSERT_TRUE(hard.ok) << hard.error;
  // The target is read with stat and the new entry with lstat. Had a symbolic link been made by
  // mistake, lstat would give the link's own inode and the comparison would fail.
  struct stat s1 {
  }, s2{};
  ::stat(target.c_str(), &s1);
  ::lstat((dir / "b/hard").c_str(), &s2);
  EXPECT_EQ(s1.st_ino, s2.st_ino);

  EXPECT_EQ(makeLink("", dir / "x", true, false).error, "no path");
  EXPECT_EQ(makeLink(target, "", false, false).error, "no path");
  const FsResult taken = makeLink(target, dir / "b/hard", false, false);
  EXPECT_FALSE(taken.ok);
  EXPECT_EQ(taken.error, "File exists");
  EXPECT_FALSE(taken.needsPrivilege);
  // Beyond the refusal, the check that follows makes sure nothing is left at the name.
  EXPECT_EQ(writeJunction(dir / "j", target).error, kJunctionsUnsupported);
  EXPECT_FALSE(exists(dir / "j"));
}

// The link's path is not created here, so the check works from the target and the place where the
// link would go. The case across file systems comes last because GTEST_SKIP leaves the test.
TEST(ValidateLinkTarget, NamesWhyAHardLinkCannotBeMade) {
  TempDir dir;
  const std::string file = dir.writeFile("f.txt", "x");
  EXPECT_EQ(validateLinkTarget("", dir / "l").problem, "nothing to link to");
  const LinkCheck toDir = validateLinkTarget(dir.path(), dir / "l");
  EXPECT_FALSE(toDir.ok);
  EXPECT_TRUE(toDir.targetIsDirectory);
  EXPECT_EQ(toDir.problem, "a hard link cannot point at a directory");
  const LinkCheck fine = validateLinkTarget(file, dir / "l");
  EXPECT_TRUE(fine.ok);
  EXPECT_TRUE(fine.problem.empty());
  EXPECT_FALSE(fine.targetIsDirectory);
  const std::string other = otherFileSystemDir(dir.path());
  if (other.empty()) GTEST_SKIP() << "no second file system";
  EXPECT_EQ(validateLinkTarget(file, other + "/l").problem,
            "a hard link cannot cross to another file system");
}

TEST(CreateDirectory, MakesMissingParentsOnlyWhenAsked) {
  TempDir dir;
  const wxString deep = fromFileName(dir / "one/two/three");
  const DirectoryPlan plan = planDirectoryPath(deep);
  EXPECT_TRUE(plan.valid);
  EXPECT_FALSE(plan.exists);
  // The last folder is not counted as a parent: with "one/two/three" absent, the missing parents
  // are "one" and "two".
  EXPECT_EQ(plan.missingParents, 2);

  const MakeDirResult refused = createDirectory(deep, false);
  EXPECT_FALSE(refused.ok);
  // An empty text with ok false marks an expected refusal, here the missing parents and below a
  // folder that is already there. System errors do bring a text.
  EXPECT_TRUE(refused.error.empty());
  EXPECT_EQ(refused.failedPath, deep);
  EXPECT_FALSE(exists(dir / "one"));

  const MakeDirResult made = createDirectory(deep, true, 0750);
  ASSERT_TRUE(made.ok) << made.error;
  // Folders are listed from the top down, so the first is "one" and the last is the folder asked
  // for.
  EXPECT_EQ(made.firstCreated, fromFileName(dir / "one"));
  ASSERT_EQ(made.created.size(), 3u);
  EXPECT_EQ(made.created.back(), deep);
  EXPECT_TRUE(made.permissionsSet);
  struct stat st {};
  ::stat((dir / "one/two/three").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  const MakeDirResult again = createDirectory(deep, true);
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.error.empty());
  EXPECT_TRUE(planDirectoryPath(deep).exists);

  dir.writeFile("file", "x");
  // A file in the middle of the path cannot be given children, so blockedByFile is set and the
  // levels below it are not counted as missing parents.
  const DirectoryPlan blocked = planDirectoryPath(fromFileName(dir / "file/a/b"));
  EXPECT_TRUE(blocked.blockedByFile);
  EXPECT_EQ(blocked.missingParents, 0);
  EXPECT_FALSE(createDirectory(fromFileName(dir / "file/a/b"), true).ok);
  EXPECT_FALSE(planDirectoryPath(wxString()).valid);
}

TEST(CreateDirectory, ReportsTheLevelTheSystemRefused) {
  TempDir dir;
  // The unprivileged user has to get through the temporary directory to reach the locked folder;
  // otherwise the failure would come too early.
  dir.openToEveryone();
  const std::string locked = dir.makeDir("locked");
  ::chmod(locked.c_str(), 0555);
  // Root may write into a folder of mode 0555, so the call runs without privileges. The lambda
  // returns 0 when all is as expected. The refused level is "a", the first one to be made, and not
  // the full path ending in "b".
  const int rc = test::runAsUnprivileged([&] {
    const MakeDirResult r = createDirectory(fromFileName(locked + "/a/b"), true);
    return !r.ok && r.failedPath == fromFileName(locked + "/a") && r.error == "Permission denied" &&
                   r.created.empty()
               ? 0
               : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST(CreateNewFile, TakenNamesAreReportedWithoutText) {
  TempDir dir;
  const std::string fresh = dir / "new.txt";
  EXPECT_TRUE(createNewFile(fromFileName(fresh)).ok);
  EXPECT_TRUE(exists(fresh));
  // Nothing exists at the target, but the link itself occupies the name, so the name counts as
  // taken.
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  for (const std::string& taken : {fresh, dir / "dangling"}) {
    const FsResult r = createNewFile(fromFileName(taken));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.alreadyExists);
    EXPECT_TRUE(r.error.empty());
  }
  // The dangling link was not followed into making its target.
  EXPECT_FALSE(exists(dir / "nowhere"));
  // A missing parent is not a taken name, so the system's text is given.
  EXPECT_EQ(createNewFile(fromFileName(dir / "no/such/dir/x")).error, "No such file or directory");
}

TEST(MovePath, RenamesReplacesAndTellsACrossDeviceMove) {
  TempDir dir;
  const std::string a = dir.writeFile("a.txt", "A");
  // Replacing an entry needs write permission on its folder, not on the file, so mode 0444 must
  // not stop the move.
  const std::string b = dir.writeFile("b.txt", "B");
  ::chmod(b.c_str(), 0444);
  const FsResult r = movePath(a, b);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(exists(a));
  EXPECT_EQ(test::readFile(b), "A");
  EXPECT_EQ(movePath("", b).error, "no path");

  const std::string other = otherFileSystemDir(dir.path());
  if (other.empty()) GTEST_SKIP() << "no second file system";
  // The process id keeps the name apart from those of other test runs, as /dev/shm is shared by
  // the whole system.
  const FsResult cross = movePath(b, other + "/tsl-links-test-" + std::to_string(::getpid()));
  EXPECT_FALSE(cross.ok);
  // The flag separates this from other failures, and the device itself is not at fault. The source
  // must still be there, since nothing was copied.
  EXPECT_TRUE(cross.crossDevice);
  EXPECT_FALSE(cross.deviceFailure);
  EXPECT_FALSE(cross.error.empty());
  EXPECT_TRUE(exists(b));
}

// A rename that may not replace: every kind of entry already at the name (a file, a dangling
// link, a folder) stops it with both entries untouched; a free name is taken.
TEST(RenameWithoutReplacing, NeverReplacesWhatIsThere) {
  TempDir dir;
  const std::string mine = dir.writeFile("mine.txt", "mine");
  dir.writeFile("file.txt", "theirs");
  ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
  dir.makeDir("folder");
  // All three rounds use the same source, so each refusal must leave it in place for the next.
  for (const char* taken : {"file.txt", "dangling", "folder"}) {
    SCOPED_TRACE(taken);
    const FsResult r = renameWithoutReplacing(mine, dir / taken);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.alreadyExists);
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(test::readFile(mine), "mine");
  }
  EXPECT_EQ(test::readFile(dir / "file.txt"), "theirs");
  EXPECT_EQ(linkText(dir / "dangling"), "missing");

  // The new name differs from the old in the case of one letter, and the two are separate names on
  // a case-sensitive file system.
  const FsResult renamed = renameWithoutReplacing(mine, dir / "Mine.txt");
  ASSERT_TRUE(renamed.ok) << renamed.error;
  EXPECT_FALSE(exists(mine));
  EXPECT_EQ(test::readFile(dir / "Mine.txt"), "mine");
  EXPECT_EQ(renameWithoutReplacing("", dir / "x").error, "no path");
  // The source was renamed just before, so it is missing now. That is a system error with a text,
  // not a taken name.
  const FsResult gone = renameWithoutReplacing(mine, dir / "again.txt");
  EXPECT_FALSE(gone.ok);
  EXPECT_FALSE(gone.alreadyExists);
  EXPECT_FALSE(gone.error.empty());

  const std::string other = otherFileSystemDir(dir.path());
  if (other.empty()) GTEST_SKIP() << "no second file system";
  const FsResult cross = renameWithoutReplacing(
      dir / "Mine.txt", other + "/tsl-links-test-" + std::to_string(::getpid()));
  EXPECT_FALSE(cross.ok);
  EXPECT_TRUE(cross.crossDevice);
  EXPECT_TRUE(exists(dir / "Mine.txt"));
}

// One entry under two paths only when it is the entry itself: a hard link is, a symbolic link
// to it is not.
TEST(SameDirectoryEntry, ComparesTheEntriesNotWhatTheyPointAt) {
  TempDir dir;
  const std::string file = dir.writeFile("file.txt", "f");
  ASSERT_EQ(::link(file.c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(::symlink("file.txt", (dir / "soft.txt").c_str()), 0);
  dir.writeFile("other.txt", "o");
  EXPECT_TRUE(sameDirectoryEntry(file, file));
  EXPECT_TRUE(sameDirectoryEntry(file, dir / "hard.txt"));
  EXPECT_TRUE(sameDirectoryEntry(dir / "./file.txt", file));
  EXPECT_FALSE(sameDirectoryEntry(file, dir / "soft.txt"));
  EXPECT_FALSE(sameDirectoryEntry(file, dir / "other.txt"));
  // A path with no entry matches nothing, so a missing file gives false and not an error.
  EXPECT_FALSE(sameDirectoryEntry(file, dir / "missing.txt"));
}

// A backslash is an ordinary character in a name: "a\b" has no parent, and "/a\b/c" gives "/a\b".
// The parent of "/a" keeps its slash, because an empty result stands for a path without any slash.
TEST(ParentPath, SplitsAtTheLastSlashOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b", "/a"}, {"/a", "/"}, {"a", ""}, {"a\\b", ""}, {"/a\\b/c", "/a\\b"}, {"", ""}};
  for (const auto& [path, parent] : cases) EXPECT_EQ(parentPathUtf8(path), parent) << path;
}

}  // namespace
}  // namespace tsl
