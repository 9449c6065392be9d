/*
 * Checks that deleting removes exactly the named entry and refuses what must stay. deletePath
 * takes one name, deleteDirectory one directory and deleteTree a whole tree, while
 * protectedDeleteReason gives a non-empty text for a path that must not be deleted. Each test
 * builds its entries in a fresh TempDir, deletes, then looks at both the FsResult and what is left
 * on disk. Checks that depend on permissions or mounts run in a lambda under a helper and come
 * back as a number, 0 meaning that all held.
 */
#include "platform/delete.h"

#include "platform/private_mount.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

using test::exists;

TEST(DeletePath, RemovesOneNameOfEachKind) {
  TempDir dir;
  const std::string file = dir.writeFile("file.txt", "x");
  // Unlinking needs write permission on the directory, not on the file, so mode 0444 must not get
  // in the way.
  const std::string readOnly = dir.writeFile("readonly.txt", "x");
  ::chmod(readOnly.c_str(), 0444);
  const std::string emptyDir = dir.makeDir("empty");
  const std::string target = dir.writeFile("kept/inside.txt", "keep me");
  const std::string link = dir / "link";
  // The link points to a directory with contents, so following it would show up as an error or as
  // a lost inside.txt.
  ASSERT_EQ(::symlink((dir / "kept").c_str(), link.c_str()), 0);
  // These bytes are not valid UTF-8. The path has to reach the system byte for byte, or another
  // name would be looked up.
  const std::string oddName = dir.writeFile(std::string("odd-\xff\xfe-name"), "x");

  for (const std::string& path : {file, readOnly, emptyDir, link, oddName}) {
    SCOPED_TRACE(path);
    const FsResult r = deletePath(path);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.alreadyGone);
    EXPECT_FALSE(exists(path));
  }
  // The link went, never what it pointed to.
  EXPECT_EQ(test::readFile(target), "keep me");
}

TEST(DeletePath, ReportsFailuresAndVanishedPaths) {
  TempDir dir;
  // A path that is already missing counts as success, since the wanted state holds; alreadyGone is
  // what tells it from a real deletion.
  const FsResult gone = deletePath(dir / "never-there");
  EXPECT_TRUE(gone.ok);
  EXPECT_TRUE(gone.alreadyGone);
  EXPECT_TRUE(gone.error.empty());

  const std::string full = dir.writeFile("full/child.txt", "x");
  const FsResult notEmpty = deletePath(dir / "full");
  EXPECT_FALSE(notEmpty.ok);
  EXPECT_EQ(notEmpty.error, "Directory not empty");
  EXPECT_TRUE(exists(full));

  EXPECT_EQ(deletePath("").error, "no path");
  // The length 7 keeps the zero byte: four for /tmp, one for the zero, two for /x. Passed on as a
  // C string, the path would end early and name /tmp itself.
  EXPECT_EQ(deletePath(std::string("/tmp\0/x", 7)).error, "no path");

  const std::string file = dir.writeFile("plain.txt", "x");
  // deleteDirectory does not fall back to removing a file.
  const FsResult asDirectory = deleteDirectory(file);
  EXPECT_FALSE(asDirectory.ok);
  EXPECT_EQ(asDirectory.error, "Not a directory");
  EXPECT_TRUE(exists(file));
}

// A name lost on its way (an empty last component) or a dot component must never make the
// directory that holds it, or that directory's parent, the thing deleted.
TEST(DeletePath, PathsThatNameNoEntryOfTheirOwnAreRefused) {
  TempDir dir;
  const std::string outer = dir.makeDir("outer");
  dir.makeDir("outer/empty");
  dir.writeFile("outer/file.txt", "x");
  // The first path ends in an empty component, the second really names outer, and the third and
  // fourth name empty by a roundabout way. The last two depend on the working directory.
  for (const std::string& path : {outer + "/", outer + "/empty/..", outer + "/empty/.",
                                  outer + "/empty/", std::string("."), std::string("..")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(protectedDeleteReason(path).empty());
    EXPECT_FALSE(deletePath(path).ok);
    EXPECT_FALSE(deleteDirectory(path).ok);
    EXPECT_FALSE(deleteTree(path).ok);
  }
  EXPECT_TRUE(exists(outer + "/empty"));
  EXPECT_TRUE(exists(outer + "/file.txt"));
}

TEST(DeletePath, WithoutPermissionTheEntryStays) {
  TempDir dir;
  // Lets the unprivileged user get as far as locked, so that the refusal comes from that
  // directory's own mode.
  dir.openToEveryone();
  const std::string locked = dir.makeDir("locked");
  // Has to be written before the directory becomes read-only on the next line.
  const std::string file = dir.writeFile("locked/file.txt", "x");
  ::chmod(locked.c_str(), 0555);
  // Root passes over permission bits, so the refusal can only be seen as another user.
  const int rc = test::runAsUnprivileged([&] {
    const FsResult r = deletePath(file);
    return !r.ok && r.error == "Permission denied" ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(exists(file));
}

TEST(ProtectedTargets, RootHomeAndMountPointsAreNeverDeleted) {
  const std::string& home = test::testHome();
  // The parent of the root is the root, so /.. is a second spelling of it; the last two spell the
  // home directory differently.
  for (const std::string& path :
       {std::string("/"), std::string("/.."), home, home + "/.", home + "/"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(protectedDeleteReason(path).empty());
    const FsResult r = deletePath(path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(deleteTree(path).ok);
  }
  EXPECT_TRUE(exists(home + "/.config"));

  // A link to the home directory is only a link.
  TempDir dir;
  const std::string link = dir / "home-link";
  // What counts is the entry named, not where it leads: this one may go, even through deleteTree.
  ASSERT_EQ(::symlink(home.c_str(), link.c_str()), 0);
  EXPECT_TRUE(protectedDeleteReason(link).empty());
  EXPECT_TRUE(deleteTree(link).ok);
  EXPECT_TRUE(exists(home + "/.config"));
}

TEST(ProtectedTargets, MountPointRefusedAndTreeDeleteStaysOnItsFileSystem) {
  TempDir dir;
  const std::string tree = dir.makeDir("tree");
  const std::string mountPoint = dir.makeDir("tree/sub/mnt");
  dir.writeFile("tree/sub/a.txt", "a");
  // The mount exists only for the lambda. Each check has its own number from 10 to 16, so a
  // failing rc tells which one broke.
  const int rc = test::runWithPrivateMount(mountPoint, test::tmpfsMount("size=1m"), [&] {
    const std::string inside = mountPoint + "/precious.txt";
    // A failed creat returns -1, and closing -1 fails too, so this one test covers both calls.
    if (::close(::creat(inside.c_str(), 0644)) != 0) return 10;
    if (protectedDeleteReason(mountPoint).empty()) return 11;
    if (deletePath(mountPoint).ok || deleteTree(mountPoint).ok) return 12;
    std::vector<std::string> problems;
    // The empty second argument passes a token that nobody cancels; the callback collects each
    // path that could not be deleted.
    const FsResult r = deleteTree(
        tree, {}, [&](const std::string& path, const std::string&) { problems.push_back(path); });
    if (r.ok) return 13;  // the mount point keeps its parents
    // Only the mount point itself is reported. Its parents sub and tree stay as well, but as a
    // consequence they are not listed.
    if (problems != std::vector<std::string>{mountPoint}) return 14;
    if (!exists(inside)) return 15;
    // A refused mount point does not end the walk: its sibling a.txt is deleted all the same.
    if (exists(dir / "tree/sub/a.txt")) return 16;
    return 0;
  });
  if (rc == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(rc, 0);
}

TEST(DeleteTree, RemovesReadOnlyContentsWithoutFollowingLinks) {
  TempDir dir;
  const std::string outside = dir.writeFile("outside/keep.txt", "keep");
  const std::string tree = dir.makeDir("tree");
  dir.writeFile("tree/a/b/deep.txt", "x");
  const std::string readOnlyFile = dir.writeFile("tree/a/readonly.txt", "x");
  ::chmod(readOnlyFile.c_str(), 0444);
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "tree/a/to-outside").c_str()), 0);
  ASSERT_EQ(::symlink("../../outside/keep.txt", (dir / "tree/a/b/to-file").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "tree/a/pipe").c_str(), 0600), 0);
  ::chmod((dir / "tree/a/b").c_str(), 0555);
  ::chmod((dir / "tree/a").c_str(), 0500);
  dir.openToEveryone();
  ::chmod(tree.c_str(), 0755);
  ::chown(tree.c_str(), 65534, 65534);
  // Ownership matters for the owner-only opening up, so the unprivileged owner runs it.
  for (const char* p :
       {"tree/a", "tree/a/b", "tree/a/b/deep.txt", "tree/a/readonly.txt", "tree/a/pipe"}) {
    ::lchown((dir / p).c_str(), 65534, 65534);
  }
  ::lchown((dir / "tree/a/to-outside").c_str(), 65534, 65534);
  ::lchown((dir / "tree/a/b/to-file").c_str(), 65534, 65534);
  // Removing tree itself is a change to its parent, so the unprivileged user needs write
  // permission there too.
  const std::string parentOfTree = dir.path();
  ::chmod(parentOfTree.c_str(), 0777);

  // Directory a has mode 0500 and b has 0555, so nothing in them can be unlinked until deleteTree,
  // running as their owner, adds write permission. Root would succeed without that step and prove
  // nothing.
  const int rc = test::runAsUnprivileged([&] {
    std::vector<std::string> problems;
    const FsResult r = deleteTree(
        tree, {}, [&](const std::string& p, const std::string&) { problems.push_back(p); });
    return r.ok && problems.empty() ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ(test::readFile(outside), "keep");
}

TEST(DeleteTree, StopsOnACancelAndLeavesTheRest) {
  TempDir dir;
  const std::string tree = dir.makeDir("tree");
  for (int i = 0; i < 5; ++i) dir.writeFile("tree/f" + std::to_string(i), "x");
  CancelSource cancelled;
  // Cancelled before the call, so the outcome does not depend on timing: all five files must
  // remain.
  cancelled.cancel();
  const FsResult r = deleteTree(tree, cancelled.token());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.cancelled);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(exists(dir / ("tree/f" + std::to_string(i))));

  // A tree may be a single file, and both the token and the callback can be left out.
  const FsResult single = deleteTree(dir.writeFile("lone.txt", "x"));
  EXPECT_TRUE(single.ok);
  EXPECT_TRUE(deleteTree(dir / "missing").alreadyGone);
}

}  // namespace
}  // namespace tsl
