/*
 * Checks how a set of marked items is built from dropped paths, how its totals are summed and what
 * a fresh set permits. The first test builds a real temporary folder with a file, a subfolder and
 * two links, turns the paths into a set and reads back the items. The totals test fills items by
 * hand, so it needs no disk.
 */
#include "model/marked_set.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tsl {
namespace {

using test::TempDir;

TEST(MarkedSetFromPaths, KeepsExistingPathsInOrder) {
  TempDir dir;
  const wxString file = fromFileName(dir.writeFile("a.txt", "hello"));
  const wxString sub = fromFileName(dir.makeDir("sub"));
  const wxString link = fromFileName(dir / "to-sub");
  // The target is relative, so it resolves inside the temporary folder next to the link itself.
  ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
  const wxString dangling = fromFileName(dir / "dangling");
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);

  // Six paths go in and five items come out: "gone" was never created and is dropped, while the
  // dangling link stays because the link itself exists.
  const MarkedSet set =
      markedSetFromPaths({file, fromFileName(dir / "gone"), sub, link, dangling, "/"});
  EXPECT_EQ(set.kind, MarkedSet::kDroppedPaths);
  EXPECT_TRUE(set.capabilities.copyOut);
  EXPECT_TRUE(set.capabilities.remove);
  EXPECT_FALSE(set.capabilities.modify || set.capabilities.create || set.capabilities.acceptNew);
  EXPECT_TRUE(set.directory.empty());
  ASSERT_EQ(set.items.size(), 5u);

  const MarkedItem& f = set.items[0];
  EXPECT_EQ(f.name, "a.txt");
  EXPECT_EQ(f.displayName, "a.txt");
  EXPECT_EQ(f.path, file);
  EXPECT_FALSE(f.isDirectory);
  EXPECT_EQ(f.size, 5u);
  EXPECT_TRUE(f.sizeKnown);
  EXPECT_NE(f.modified, kUnknownTime);

  const MarkedItem& d = set.items[1];
  EXPECT_TRUE(d.isDirectory);
  EXPECT_FALSE(d.sizeKnown);

  const MarkedItem& l = set.items[2];
  EXPECT_EQ(l.name, "to-sub");
  EXPECT_TRUE(l.isLink);
  // A link to a folder counts as both link and directory, yet it carries no size of its own.
  EXPECT_TRUE(l.isDirectory);
  EXPECT_EQ(l.size, 0u);
  EXPECT_FALSE(l.sizeKnown);

  EXPECT_TRUE(set.items[3].isLink);
  // With no target to look at, a dangling link is not taken for a directory.
  EXPECT_FALSE(set.items[3].isDirectory);

  EXPECT_EQ(set.items[4].name, "/");
  EXPECT_TRUE(set.items[4].isDirectory);

  EXPECT_TRUE(set.hasDirectory());
  EXPECT_EQ(set.paths(), (std::vector<wxString>{file, sub, link, dangling, "/"}));
}

TEST(MarkedSetTotals, CountsMeasuredDirectoriesWithTheirContents) {
  MarkedItem file;
  file.size = 100;
  file.sizeKnown = true;
  MarkedItem measured;
  measured.isDirectory = true;
  measured.measuredFiles = 3;
  measured.measuredDirectories = 1;
  measured.measuredBytes = 5000;
  MarkedItem unmeasured;
  unmeasured.isDirectory = true;

  MarkedSet set;
  set.items = {file, measured};
  auto t = set.totals();
  // One plain file plus the 3 measured ones gives 4.
  EXPECT_EQ(t.files, 4u);
  // The measured directory counts itself plus the 1 inside it.
  EXPECT_EQ(t.directories, 2u);
  EXPECT_EQ(t.bytes, 5100u);

  set.items = {unmeasured};
  t = set.totals();
  // An unmeasured directory adds only itself; its contents are not guessed at.
  EXPECT_EQ(t.files, 0u);
  EXPECT_EQ(t.directories, 1u);
  EXPECT_EQ(t.bytes, 0u);

  set.items = {file};
  EXPECT_FALSE(set.hasDirectory());
  // The item was given no path, and the result is an empty list, not a list holding an empty
  // string.
  EXPECT_TRUE(set.paths().empty());
}

TEST(MarkedSet, FreshSetMayOnlyBeCopiedFrom) {
  const MarkedSet set;
  EXPECT_EQ(set.kind, MarkedSet::kListing);
  EXPECT_TRUE(set.capabilities.copyOut);
  EXPECT_FALSE(set.capabilities.remove);
  EXPECT_FALSE(set.fromCursor);
  EXPECT_TRUE(set.items.empty());
}

}  // namespace
}  // namespace tsl
