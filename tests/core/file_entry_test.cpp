/*
 * Fixes the defaults of a list entry, the rule for its extension and the exact value of its
 * hashes. A second, independent hash routine works from a list of numbers, so the expected value
 * does not come from the code under test. Further tests change one field at a time to show which
 * fields the entry hash covers, and then how entry hashes combine into one for a whole listing.
 */
#include "core/file_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tsl {
namespace {

TEST(FileEntry, DefaultIsTheEmptyEntry) {
  const FileEntry e;
  EXPECT_TRUE(e.name.empty() && e.extension.empty() && e.permissions.empty());
  EXPECT_TRUE(e.owner.empty() && e.group.empty() && e.linkTarget.empty());
  EXPECT_FALSE(e.hasPosixFacts || e.isDirectory || e.isLink || e.notViewable);
  EXPECT_FALSE(e.isBrokenLink || e.isParent);
  EXPECT_EQ(0u, e.size);
  EXPECT_EQ(0u, e.linkCount);
  EXPECT_EQ(0u, e.attributes);
  EXPECT_EQ(0u, e.identity);
  // An unset time is a marker of its own, though contentHash treats it like 0.
  EXPECT_EQ(kUnknownTime, e.modified);
  EXPECT_EQ((std::array<std::uint32_t, 3>{}), e.posixWords);
}

TEST(FileEntry, ExtensionIsTheLowerCasedTextAfterTheLastDot) {
  // A dot at the very start does not begin an extension, so ".profile" has none, but ".config.D"
  // gives "d" and "..hidden" gives "hidden" because their last dot comes later.
  const struct {
    const char* name;
    const char* extension;
  } cases[] = {
      {"archive.TAR.GZ", "gz"}, {".profile", ""}, {"photos.2024", "2024"},
      {"README", ""},           {"name.", ""},    {"..hidden", "hidden"},
      {".config.D", "d"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.extension, entryExtension(c.name)) << c.name;
}

// The hash is specified byte for byte (every number as 8 little-endian bytes, every string
// as UTF-16 units of 8 bytes each and a zero unit), so other listers can reproduce it.
std::uint64_t referenceHash(const std::vector<std::uint64_t>& words) {
  std::uint64_t h = kListingHashSeed;
  for (std::uint64_t w : words)
    for (int i = 0; i < 8; ++i) {
      // Takes the lowest byte first, whatever the machine's byte order. The XOR must come before
      // the multiplication, or the hash comes out different.
      h ^= (w >> (8 * i)) & 0xff;
      h *= 0x100000001b3ULL;
    }
  return h;
}

TEST(FileEntry, ContentHashFollowsItsByteLayout) {
  FileEntry e;
  e.name = wxString::FromUTF8("a\xF0\x9F\x98\x80");  // a character outside the BMP
  e.size = 5;
  e.modified = 7000;
  e.linkCount = 2;
  e.attributes = kAttrReadOnly;
  e.isDirectory = true;
  e.isLink = true;
  e.owner = "me";
  const std::uint64_t expected =
      referenceHash({'a', 0xd83d, 0xde00, 0, 5, 7000, 2, 1, 3, 0, 'm', 'e', 0, 0, 0});
  EXPECT_EQ(expected, e.contentHash());

  // An unknown time counts as 0.
  FileEntry unknown;
  FileEntry zero;
  zero.modified = 0;
  EXPECT_EQ(unknown.contentHash(), zero.contentHash());
}

TEST(FileEntry, ContentHashSeesOnlyWhatARelistMustNotice) {
  const FileEntry base = [] {
    FileEntry e;
    e.name = "x.txt";
    e.size = 10;
    return e;
  }();
  const std::function<void(FileEntry&)> ignored[] = {
      [](FileEntry& e) { e.extension = "txt"; },    [](FileEntry& e) { e.hasPosixFacts = true; },
      [](FileEntry& e) { e.posixWords[0] = 0755; }, [](FileEntry& e) { e.notViewable = true; },
      [](FileEntry& e) { e.isBrokenLink = true; },  [](FileEntry& e) { e.isParent = true; },
      [](FileEntry& e) { e.identity = 42; },
  };
  for (const auto& change : ignored) {
    // A fresh copy each time, so a difference can come only from the one field changed.
    FileEntry e = base;
    change(e);
    EXPECT_EQ(base.contentHash(), e.contentHash());
  }
  const std::function<void(FileEntry&)> noticed[] = {
      [](FileEntry& e) { e.name = "y.txt"; },   [](FileEntry& e) { e.size = 11; },
      [](FileEntry& e) { e.modified = 1000; },  [](FileEntry& e) { e.linkCount = 1; },
      [](FileEntry& e) { e.attributes = 2; },   [](FileEntry& e) { e.isDirectory = true; },
      [](FileEntry& e) { e.isLink = true; },    [](FileEntry& e) { e.permissions = "-"; },
      [](FileEntry& e) { e.owner = "o"; },      [](FileEntry& e) { e.group = "g"; },
      [](FileEntry& e) { e.linkTarget = "t"; },
  };
  for (const auto& change : noticed) {
    FileEntry e = base;
    change(e);
    EXPECT_NE(base.contentHash(), e.contentHash());
  }
  // A string boundary is part of the hash: "ab"+"" differs from "a"+"b".
  FileEntry a = base, b = base;
  // The words are 'a', 'b', 0, 0 for the first entry and 'a', 0, 'b', 0 for the second. Without
  // the closing zeros both would be 'a', 'b'.
  a.owner = "ab";
  b.owner = "a";
  b.group = "b";
  EXPECT_NE(a.contentHash(), b.contentHash());
}

TEST(FileEntry, ListingHashIsCountXorSeedPlusTheSum) {
  EXPECT_EQ(kListingHashSeed, listingHash({}));
  FileEntry a, b;
  a.name = "a";
  b.name = "b";
  // The parentheses matter because + binds tighter than ^. The sum wraps at 64 bits, and being a
  // sum it does not depend on the order of the entries.
  EXPECT_EQ((2 ^ kListingHashSeed) + a.contentHash() + b.contentHash(), listingHash({a, b}));
  EXPECT_EQ(listingHash({a, b}), listingHash({b, a}));
}

}  // namespace
}  // namespace tsl
