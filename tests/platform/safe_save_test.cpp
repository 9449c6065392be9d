/*
 * Exercises saves that go through a temporary file beside the target, using real files in a
 * temporary folder. Cases read back the contents, the mode and the folder's listing, where a
 * temporary left behind would show as an extra name. Saves that need fewer rights or a size limit
 * run through helpers that hand back a number, zero for success and another for the step that went
 * wrong. For a target with further hard links, the callback in SaveOptions chooses between calling
 * off, writing in place and replacing.
 */
#include "platform/safe_save.h"

#include "core/text.h"
#include "platform/private_mount.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  // A folder that can't be opened gives a null d, which ends the loop at once and yields an empty
  // list.
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  if (d) ::closedir(d);
  // The order of readdir is unspecified, so the names are sorted to compare with fixed lists.
  std::sort(out.begin(), out.end());
  return out;
}

mode_t modeOf(const std::string& path) {
  // Zeroed first, so a path that can't be examined reports mode 0 and not leftover memory.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Large contents are written and handed to the disk in pieces, and the replaced file's blocks
// are let go after the save: every byte of each save arrives, whatever the sizes, and the
// folder holds only the file.
TEST(SaveFileAtomically, LargeContentsArriveWholeOverLargeAndSmallFiles) {
  TempDir dir;
  const std::string path = dir.writeFile("large.bin", std::string(2u << 20, 'o'));
  std::string bytes;
  // Counting lines make each stretch of the data different, so a piece that is lost, repeated or
  // out of place changes the result. The loop stops just past 9 MiB, which is no round multiple of
  // a likely piece size.
  for (std::size_t i = 0; bytes.size() < (9u << 20) + 1; ++i) bytes += fmt::format("{}\n", i);
  // Each round saves over the result of the one before: over 9 MiB onto 2 MiB, 4 MiB onto that,
  // then five bytes onto 4 MiB. Growing and shrinking are both covered.
  for (const std::string& contents : {bytes, bytes.substr(0, 4u << 20), std::string("small")}) {
    SCOPED_TRACE(contents.size());
    ASSERT_TRUE(saveFileAtomically(fromFileName(path), contents));
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print megabytes on a mismatch.
    EXPECT_TRUE(test::readFile(path) == contents);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"large.bin"});
  }
}

TEST(SaveFileAtomically, CreatesAndReplacesKeepingTheTargetsMode) {
  TempDir dir;
  const std::string fresh = dir / "fresh.txt";
  wxString error = "untouched";
  ASSERT_TRUE(saveFileAtomically(fromFileName(fresh), "new file", &error));
  // A successful save leaves the caller's error text as it was, so only the result tells success
  // from failure.
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(test::readFile(fresh), "new file");
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the new
  // file must have mode 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(modeOf(fresh), 0666u & ~mask);

  const std::string secret = dir.writeFile("secret.txt", "old");
  ::chmod(secret.c_str(), 0600);
  // The length is given because a plain literal would end at the zero byte: 3 + 1 + 5 = 9 bytes
  // must arrive.
  ASSERT_TRUE(saveFileAtomically(fromFileName(secret), std::string("new\0bytes", 9)));
  EXPECT_EQ(test::readFile(secret), std::string("new\0bytes", 9));
  EXPECT_EQ(modeOf(secret), 0600u);

  ASSERT_TRUE(saveFileAtomically(fromFileName(secret), ""));
  EXPECT_EQ(test::readFile(secret), "");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"fresh.txt", "secret.txt"}));

  // An empty name fails without setting a reason, so a caller can't count on error being filled
  // after every false.
  EXPECT_FALSE(saveFileAtomically(wxString(), "x", &error));
  EXPECT_EQ(error, "untouched");
}

TEST(SaveFileAtomically, KeepsTheOwner) {
  if (!test::runningAsRoot()) GTEST_SKIP() << "needs to own files for others";
  TempDir dir;
  const std::string path = dir.writeFile("theirs.txt", "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(saveFileAtomically(fromFileName(path), "new"));
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SaveFileAtomically, ReplacesTheFileALinkPointsTo) {
  TempDir dir;
  const std::string real = dir.writeFile("real/settings.json", "old");
  ASSERT_EQ(::symlink("real/settings.json", (dir / "link.json").c_str()), 0);
  ASSERT_EQ(::symlink("link.json", (dir / "chain.json").c_str()), 0);
  // The save has to follow two links, chain.json to link.json to real/settings.json. Replacing
  // either link would leave the real file with the old text.
  ASSERT_TRUE(saveFileAtomically(fromFileName(dir / "chain.json"), "new"));
  EXPECT_EQ(test::readFile(real), "new");
  struct stat st {};
  ::lstat((dir / "link.json").c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The listing is taken in the real file's folder, where no temporary may remain either.
  EXPECT_EQ(names(dir / "real"), (std::vector<std::string>{"settings.json"}));

  // A link to a file not yet there makes that file.
  ASSERT_EQ(::symlink("real/later.txt", (dir / "dangling").c_str()), 0);
  ASSERT_TRUE(saveFileAtomically(fromFileName(dir / "dangling"), "made"));
  EXPECT_EQ(test::readFile(dir / "real/later.txt"), "made");
  ::lstat((dir / "dangling").c_str(), &st);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SaveFileAtomically, FailsWithTheFirstReasonWhenNoTemporaryNameIsFree) {
  TempDir dir;
  const std::string path = dir.writeFile("notes.txt", "old");
  // Takes the names numbered 0 to 63 in advance. They carry this process's id, so the save has to
  // run in this same process to collide with them.
  for (int n = 0; n < 64; ++n)
    dir.writeFile(fmt::format("notes.txt.tsln-save-{}-{}", ::getpid(), n), "stale");
  wxString error;
  EXPECT_FALSE(saveFileAtomically(fromFileName(path), "new", &error));
  EXPECT_EQ(error, kSaveNoTemporary);
  EXPECT_EQ(test::readFile(path), "old");

  // With one of them gone, that one is used and no other is touched.
  ::unlink((dir / fmt::format("notes.txt.tsln-save-{}-63", ::getpid())).c_str());
  EXPECT_TRUE(saveFileAtomically(fromFileName(path), "new", error));
  EXPECT_EQ(test::readFile(path), "new");
  EXPECT_EQ(names(dir.path()).size(), 64u);
}

TEST(SaveFileAtomically, RefusesWhatItMayNotWrite) {
  TempDir dir;
  dir.openToEveryone();
  const std::string lockedDir = dir.makeDir("locked");
  const std::string inLocked = dir.writeFile("locked/file.txt", "old");
  ::chmod(inLocked.c_str(), 0666);
  ::chmod(lockedDir.c_str(), 0555);
  const std::string openDir = dir.makeDir("open");
  ::chmod(openDir.c_str(), 0777);
  const std::string readOnly = dir.writeFile("open/readonly.txt", "old");
  ::chmod(readOnly.c_str(), 0444);
  ASSERT_TRUE(test::giveToUnprivileged(readOnly));

  // Root passes over permission bits, so both refusals show only under an ordinary user. The first
  // file is writable but its folder takes no new entry; the second sits in an open folder but
  // lacks the write bit, and must be refused although a rename over it would be possible.
  const int rc = test::runAsUnprivileged([&] {
    wxString e1, e2;
    const bool s1 = saveFileAtomically(fromFileName(inLocked), "new", &e1);
    const bool s2 = saveFileAtomically(fromFileName(readOnly), "new", &e2);
    if (s1 || e1 != kSaveNoTemporary) return 1;
    if (s2 || e2 != kSaveNotWritable) return 2;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(test::readFile(inLocked), "old");
  EXPECT_EQ(test::readFile(readOnly), "old");
  EXPECT_EQ(names(openDir), (std::vector<std::string>{"readonly.txt"}));

  wxString error;
  // Here the target is itself a folder, which a file can't be put in place of.
  EXPECT_FALSE(saveFileAtomically(fromFileName(openDir), "x", &error));
  EXPECT_EQ(error, kSavePlaceFailed);
}

TEST(SaveFileAtomically, WriteFailureLeavesTheOldContents) {
  TempDir dir;
  const std::string path = dir.writeFile("big.txt", "old contents");
  // The limit is process-wide, and an ordinary process can't raise its hard limit again, so it is
  // set in a child.
  const int rc = test::runInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // At 4096 bytes the 100000-byte save must fail partway. With SIGXFSZ ignored the write returns
    // an error, where the signal's default action would kill the child.
    const struct rlimit limit = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    wxString error;
    if (saveFileAtomically(fromFileName(path), std::string(100000, 'x'), &error)) return 11;
    return error == kSaveWriteFailed ? 0 : 12;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(test::readFile(path), "old contents");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"big.txt"}));
}

TEST(SaveFileAtomically, OtherHardLinksAreWrittenInPlaceOrLeftAlone) {
  TempDir dir;
  const std::string path = dir.writeFile("shared.txt", "old");
  const std::string other = dir / "other-name.txt";
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  EXPECT_EQ(saveTargetLinkCount(fromFileName(path)), 2u);

  std::uint64_t askedLinks = 0;
  SaveOptions refuse{[&](const std::string&, std::uint64_t links) {
    askedLinks = links;
    return LinkedSave::CallOff;
  }};
  wxString error;
  EXPECT_FALSE(saveFileAtomically(fromFileName(path), "new", &error, refuse));
  EXPECT_EQ(askedLinks, 2u);
  EXPECT_EQ(error, kSaveKeptHardLinks);
  EXPECT_EQ(test::readFile(path), "old");

  // Without a callback the linked file is written in place, so the other name shows the new
  // contents too.
  ASSERT_TRUE(saveFileAtomically(fromFileName(path), "new and longer", &error));
  EXPECT_EQ(test::readFile(other), "new and longer");
  const SaveOptions inPlace{
      [](const std::string&, std::uint64_t) { return LinkedSave::WriteInPlace; }};
  // Writing in place has to cut the file as well: five bytes over "new and longer" would otherwise
  // leave "shortnd longer".
  ASSERT_TRUE(saveFileAtomically(fromFileName(other), "short", &error, inPlace));
  EXPECT_EQ(test::readFile(path), "short");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_nlink, 2u);
}

// The replacement keeps the name's file whole whatever stops the save; the other names keep
// the old contents, and the new file the old one's permissions.
TEST(SaveFileAtomically, ReplacingAFileWithOtherHardLinksLeavesThemTheOldContents) {
  TempDir dir;
  const std::string path = dir.writeFile("shared.txt", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string other = dir / "other-name.txt";
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  const std::string viaSymlink = dir / "pointer";
  ASSERT_EQ(::symlink(path.c_str(), viaSymlink.c_str()), 0);
  EXPECT_EQ(saveTargetLinkCount(fromFileName(viaSymlink)), 2u);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  std::string askedPath;
  const SaveOptions replace{[&](const std::string& asked, std::uint64_t) {
    askedPath = asked;
    return LinkedSave::Replace;
  }};
  wxString error;
  ASSERT_TRUE(saveFileAtomically(fromFileName(viaSymlink), "new", &error, replace)) << error;
  // The callback gets the path of the real file, not the symbolic link the caller named.
  EXPECT_EQ(askedPath, path);
  EXPECT_EQ(test::readFile(path), "new");
  EXPECT_EQ(test::readFile(other), "old");
  EXPECT_TRUE(std::filesystem::is_symlink(viaSymlink));
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The other name still holds the old inode, so its number can't have been reused and a different
  // one proves a new file.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  ::stat(other.c_str(), &after);
  EXPECT_EQ(after.st_nlink, 1u);
  // Now alone, the file is replaced without a question.
  const SaveOptions neverAsked{[](const std::string&, std::uint64_t) {
    ADD_FAILURE() << "asked about a file with one name";
    return LinkedSave::CallOff;
  }};
  ASSERT_TRUE(saveFileAtomically(fromFileName(path), "newer", &error, neverAsked));
  EXPECT_EQ(test::readFile(path), "newer");
  // A count of 0 covers what is no regular file to save over, here a missing path and a folder.
  EXPECT_EQ(saveTargetLinkCount(fromFileName(dir / "missing")), 0u);
  EXPECT_EQ(saveTargetLinkCount(fromFileName(dir.path())), 0u);
}

}  // namespace
}  // namespace tsl
