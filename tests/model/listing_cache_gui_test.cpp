/*
 * Checks that a directory is listed with the right names and kinds, and that the cache in front of
 * such listings hands out one shared listing until the directory changes. A cache hit is told from
 * a new read by comparing the addresses behind the returned pointers. Where a change on disk has
 * to be noticed first, the tests poll with waitFor. liveUpdate is shared by the whole process, so
 * the fixture sets it back after each of its tests.
 */
#include "model/listing_cache.h"

#include "core/preferences.h"
#include "core/text.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>

namespace tsl {
namespace {

using test::TempDir;

// Name and kind must both match, so the default also checks that the entry is not a directory.
bool contains(const Listing& listing, const wxString& name, bool directory = false) {
  return std::any_of(listing->begin(), listing->end(), [&](const ListedEntry& e) {
    return e.name == name && e.isDirectory == directory;
  });
}

class ListingCacheTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test body early, so a test that turns liveUpdate off
  // cannot affect the next one.
  void TearDown() override { liveUpdate = true; }
  TempDir dir;
};

TEST_F(ListingCacheTest, ListsNamesAndWhetherEachLeadsToADirectory) {
  dir.writeFile("file");
  dir.makeDir("sub");
  ASSERT_EQ(::symlink("sub", (dir / "to-sub").c_str()), 0);
  ASSERT_EQ(::symlink("file", (dir / "to-file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  // A lone 0xE9 byte is not valid UTF-8; such a name must still be listed.
  const std::string odd = "\xe9t\xe9";
  dir.writeFile(odd);

  bool opened = false;
  const Listing listing = listDirectoryNames(fromFileName(dir.path()), &opened);
  EXPECT_TRUE(opened);
  // One file, one directory, three links and the odd name make six, so "." and ".." are not
  // listed.
  ASSERT_EQ(listing->size(), 6u);
  EXPECT_TRUE(contains(listing, "file"));
  EXPECT_TRUE(contains(listing, "sub", true));
  EXPECT_TRUE(contains(listing, "to-sub", true));
  EXPECT_TRUE(contains(listing, "to-file"));
  EXPECT_TRUE(contains(listing, "dangling"));
  EXPECT_TRUE(contains(listing, fromFileName(odd)));

  // opened is still true from the first call, so false shows that a failure writes it too. The
  // result is an empty listing, not null.
  const Listing missing = listDirectoryNames(fromFileName(dir / "missing"), &opened);
  EXPECT_FALSE(opened);
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->empty());
}

TEST_F(ListingCacheTest, RepeatedRequestsShareOneListingUntilTheDirectoryChanges) {
  ListingCache cache;
  const wxString path = fromFileName(dir.path());
  dir.writeFile("first");
  bool opened = false;
  const Listing a = cache.get(path, &opened);
  EXPECT_TRUE(opened);
  const Listing b = cache.get(path + "/", &opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(cache.cachedDirectories(), std::vector<wxString>{path});

  dir.writeFile("second");
  Listing fresh;
  ASSERT_TRUE(test::waitFor([&] {
    fresh = cache.get(path, &opened);
    return contains(fresh, "second");
  }));
  // a still holds the old listing, so its address cannot have been reused.
  EXPECT_NE(fresh.get(), a.get());
  EXPECT_TRUE(contains(fresh, "first"));
  EXPECT_EQ(cache.get(path, &opened).get(), fresh.get());
}

TEST_F(ListingCacheTest, KeepsTheSixteenMostRecentDirectories) {
  ListingCache cache;
  std::vector<wxString> dirs;
  for (int i = 0; i < 17; ++i) dirs.push_back(fromFileName(dir.makeDir(fmt::format("d{}", i))));
  bool opened = false;
  for (int i = 0; i < 16; ++i) cache.get(dirs[i], &opened);
  cache.get(dirs[0], &opened);  // d0 becomes the most recent; d1 is now the oldest
  cache.get(dirs[16], &opened);
  const std::vector<wxString> held = cache.cachedDirectories();
  ASSERT_EQ(held.size(), 16u);
  EXPECT_EQ(std::count(held.begin(), held.end(), dirs[1]), 0);
  // Held directories run from oldest to newest: d1 to d15, then d0 once it is asked for again.
  // Adding d16 drops d1, leaving d2 first, d0 at 14 and d16 at 15.
  EXPECT_EQ(held[0], dirs[2]);
  EXPECT_EQ(held[14], dirs[0]);
  EXPECT_EQ(held[15], dirs[16]);

  // Adding a directory rebuilt the watches, so the older listings are read again, correctly.
  dir.writeFile("d0/late");
  const Listing again = cache.get(dirs[0], &opened);
  EXPECT_TRUE(contains(again, "late"));
}

TEST_F(ListingCacheTest, MissingDirectoriesAreNeverCached) {
  ListingCache cache;
  bool opened = true;
  const Listing none = cache.get(fromFileName(dir / "missing"), &opened);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(cache.cachedDirectories().empty());

  const wxString gone = fromFileName(dir.makeDir("gone"));
  const wxString kept = fromFileName(dir.makeDir("kept"));
  cache.get(gone, &opened);
  cache.get(kept, &opened);
  ASSERT_EQ(::rmdir(toFileName(gone).c_str()), 0);
  // The directory was empty from the start, so only opened turning false shows that its removal
  // was noticed.
  ASSERT_TRUE(test::waitFor([&] {
    const Listing l = cache.get(gone, &opened);
    return !opened && l->empty();
  }));
  EXPECT_EQ(cache.cachedDirectories(), std::vector<wxString>{kept});
}

TEST_F(ListingCacheTest, WithoutLiveUpdatesNothingIsKept) {
  ListingCache cache;
  const wxString path = fromFileName(dir.path());
  bool opened = false;
  // Fills the cache first, so the last check shows that turning live updates off also drops what
  // was held.
  cache.get(path, &opened);
  liveUpdate = false;
  const Listing a = cache.get(path, &opened);
  const Listing b = cache.get(path, &opened);
  EXPECT_TRUE(opened);
  EXPECT_NE(a.get(), b.get());
  EXPECT_TRUE(cache.cachedDirectories().empty());
}

TEST(ListingCacheInstance, FirstCacheIsTheProcessWideOne) {
  EXPECT_EQ(ListingCache::instance(), nullptr);
  {
    ListingCache first;
    {
      ListingCache second;
      EXPECT_EQ(ListingCache::instance(), &first);
    }
    // The end of the second cache must not clear the pointer to the first.
    EXPECT_EQ(ListingCache::instance(), &first);
  }
  EXPECT_EQ(ListingCache::instance(), nullptr);
}

}  // namespace
}  // namespace tsl
