/*
 * Moves real items to the user's Trash and looks there for the contents and the record, then
 * checks the refusals. Each refusal has to come with its reason and leave the item in place. The
 * case without a usable trash folder runs on a private tmpfs in a child process, as an ordinary
 * user, and reports through exit codes.
 */
#include "platform/trash.h"

#include "core/text.h"
#include "platform/private_mount.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tsl {
namespace {

using test::TempDir;

using test::exists;

// XDG_DATA_HOME must be set, since a string can't be made from a null pointer.
std::string trashDir() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

TEST(Trash, MovesItemsToTheUsersTrashWithTheirRecord) {
  TempDir dir;
  const std::string file = dir.writeFile("notes.txt", "hello");
  dir.writeFile("folder/inner.txt", "inner");
  // The byte 0xff is never valid UTF-8, so this name arrives intact only if it is carried as raw
  // bytes.
  const std::string oddName = dir.writeFile(std::string("odd-\xff-name"), "odd");
  const std::string kept = dir.writeFile("kept/stays.txt", "stays");
  const std::string link = dir / "link-to-kept";
  ASSERT_EQ(::symlink((dir / "kept").c_str(), link.c_str()), 0);

  for (const std::string& path : {file, dir / "folder", oddName, link}) {
    SCOPED_TRACE(path);
    const FsResult r = moveToRecycleBin(fromFileName(path));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(exists(path));
  }
  EXPECT_EQ(test::readFile(trashDir() + "/files/notes.txt"), "hello");
  EXPECT_EQ(test::readFile(trashDir() + "/files/folder/inner.txt"), "inner");
  EXPECT_EQ(test::readFile(trashDir() + "/files/odd-\xff-name"), "odd");
  // A link goes to the Trash as a link; what it points to stays where it is.
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and hide whether a link or a copy
  // arrived.
  ASSERT_EQ(::lstat((trashDir() + "/files/link-to-kept").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(test::readFile(kept), "stays");
  const std::string info = test::readFile(trashDir() + "/info/notes.txt.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
  EXPECT_NE(info.find("Path=" + dir.path() + "/notes.txt"), std::string::npos) << info;
  EXPECT_NE(info.find("DeletionDate="), std::string::npos);
}

TEST(Trash, RefusesWhatCannotOrMustNotGo) {
  TempDir dir;
  EXPECT_EQ(moveToRecycleBin(fromFileName(dir / "missing")).error, "it is no longer there");
  EXPECT_EQ(moveToRecycleBin(wxString()).error, "no path");
  const FsResult home = moveToRecycleBin(fromFileName(test::testHome()));
  EXPECT_FALSE(home.ok);
  EXPECT_EQ(home.error, "is your home directory, so it is never deleted");
  // A folder still inside shows that the refusal came before anything was removed.
  EXPECT_TRUE(exists(test::testHome() + "/.config"));
  EXPECT_FALSE(moveToRecycleBin("/").ok);
}

// On a file system where no trash folder can be had, the item fails and stays: it is never
// deleted permanently instead.
TEST(Trash, NoTrashOnTheFileSystemLeavesTheItem) {
  TempDir dir;
  dir.openToEveryone();
  const std::string mountPoint = dir.makeDir("mnt");
  // The mount's top belongs to root with mode 0755, so the ordinary user can't make a trash folder
  // there, and a rename can't cross to the home's file system. The user can write only in the
  // folder it is given.
  const int rc = test::runWithPrivateMount(mountPoint, test::tmpfsMount("size=1m,mode=0755"), [&] {
    const std::string owned = mountPoint + "/owned";
    if (::mkdir(owned.c_str(), 0755) != 0 || ::chown(owned.c_str(), 65534, 65534) != 0) return 10;
    const std::string file = owned + "/file.txt";
    const int made = test::runAsUnprivileged([&] {
      // A failed creat gives -1, which close refuses, so one check covers both calls.
      if (::close(::creat(file.c_str(), 0644)) != 0) return 1;
      const FsResult r = moveToRecycleBin(fromFileName(file));
      if (r.ok) return 2;
      if (r.error != kNoTrashReason) return 3;
      return exists(file) ? 0 : 4;
    });
    // Adding 20 keeps the inner steps apart from the setup's 10: a result of 23 means the move
    // failed with another reason than expected.
    return made == 0 ? 0 : 20 + made;
  });
  if (rc == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace tsl
