/*
 * Tests the order of file entries: the comparator, the sort of a vector of entries and the sort of
 * positions into one. Small tables fix the rules for groups, keys and collation with lists written
 * out by hand. A larger random set then holds both sorts against a standard stable sort with the
 * comparator, telling equal entries apart by an identity number. The last test covers the swap,
 * which has to carry over every field of an entry.
 */
#include "model/entry_order.h"

#include "core/entry_name_order.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tsl {
namespace {

// Builds an entry with just the fields the sort keys use. The extension is not taken from the
// name, so a case that sorts by extension must pass it.
FileEntry file(const char* name, std::uint64_t size = 0, std::int64_t modified = kUnknownTime,
               const char* extension = "") {
  FileEntry e;
  e.name = wxString::FromUTF8(name);
  e.size = size;
  e.modified = modified;
  e.extension = wxString::FromUTF8(extension);
  return e;
}

FileEntry directory(const char* name, std::uint64_t size = 0) {
  FileEntry e = file(name, size);
  e.isDirectory = true;
  return e;
}

// The parent row is a directory with one more flag, and that flag alone lifts it above the others.
FileEntry parentRow() {
  FileEntry e = directory("..");
  e.isParent = true;
  return e;
}

std::vector<wxString> namesOf(const std::vector<FileEntry>& entries) {
  std::vector<wxString> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

std::vector<wxString> list(std::initializer_list<const char*> names) {
  std::vector<wxString> out;
  for (const char* n : names) out.push_back(wxString::FromUTF8(n));
  return out;
}

class EntryOrderTest : public ::testing::Test {};

// Parent row, directories and files are three groups in a fixed order; the direction turns only
// the order inside each. Under collation 0 upper case comes first, so Zdir precedes adir when
// ascending and follows it when descending.
TEST_F(EntryOrderTest, GroupsStayInPlaceInBothDirections) {
  std::vector<FileEntry> entries = {file("b.txt"), directory("Zdir"), file("a.txt"), parentRow(),
                                    directory("adir")};
  sortEntries(entries, kSortByName, true, 0);
  EXPECT_EQ(namesOf(entries), list({"..", "Zdir", "adir", "a.txt", "b.txt"}));
  sortEntries(entries, kSortByName, false, 0);
  EXPECT_EQ(namesOf(entries), list({"..", "adir", "Zdir", "b.txt", "a.txt"}));
}

// Entries that tie on the key are ordered by name. By ascending size, "small" and "tiny" both have
// 10 and go by name, then "big" follows with 900. Extensions are compared without regard to case,
// so "DOC" comes before "txt", and "a.txt" comes before "x.TXT" by name.
TEST_F(EntryOrderTest, KeysFallBackToTheNames) {
  const struct {
    int key;
    bool ascending;
    std::vector<FileEntry> entries;
    std::vector<wxString> expected;
  } cases[] = {
      // Directories carry size 0, so by size they stay in name order.
      {kSortBySize,
       true,
       {directory("b"), directory("a"), file("big", 900), file("small", 10), file("tiny", 10)},
       list({"a", "b", "small", "tiny", "big"})},
      // Equal sizes in descending order come in reverse name order.
      {kSortBySize,
       false,
       {file("a", 5), file("c", 5), file("b", 5), file("z", 1)},
       list({"c", "b", "a", "z"})},
      // A missing time is compared by name with everything, never moved to an end.
      {kSortByModified,
       true,
       {file("c", 0, 3000), file("b"), file("a", 0, 1000)},
       list({"a", "b", "c"})},
      {kSortByModified,
       false,
       {file("a", 0, 1000), file("c", 0, 3000), file("b", 0, 2000)},
       list({"c", "b", "a"})},
      {kSortByExtension,
       true,
       {file("x.TXT", 0, 0, "txt"), file("a.zip", 0, 0, "zip"), file("b.Doc", 0, 0, "DOC"),
        file("a.txt", 0, 0, "txt")},
       list({"b.Doc", "a.txt", "x.TXT", "a.zip"})},
      // An unknown key keeps the listed order inside each group.
      {9,
       true,
       {file("z"), directory("y"), file("a"), directory("b"), parentRow()},
       list({"..", "y", "b", "z", "a"})},
  };
  for (const auto& c : cases) {
    // The table is constant and the sort works in place, so each case sorts a copy.
    std::vector<FileEntry> entries = c.entries;
    sortEntries(entries, c.key, c.ascending, 0);
    EXPECT_EQ(namesOf(entries), c.expected) << "key " << c.key << " ascending " << c.ascending;
  }
}

// Mode 0 puts names with a leading dot first, then upper case, digits and lower case. Mode 2
// ignores case, and mode 3 leaves the names as listed. The mode is an argument, so the
// process-wide setting plays no part.
TEST_F(EntryOrderTest, CollationIsTheOneGiven) {
  // "apple" is listed before "Apple", and mode 2 has to keep them so, because it counts them as
  // equal.
  const std::vector<FileEntry> names = {file("banana"),   file("apple"), file("Zoo"), file("42"),
                                        file(".profile"), file("Apple"), file(".git")};
  const struct {
    int mode;
    std::vector<wxString> expected;
  } cases[] = {
      {0, list({".git", ".profile", "Apple", "Zoo", "42", "apple", "banana"})},
      {2, list({".git", ".profile", "42", "apple", "Apple", "banana", "Zoo"})},
      {3, list({"banana", "apple", "Zoo", "42", ".profile", "Apple", ".git"})},
  };
  for (const auto& c : cases) {
    std::vector<FileEntry> entries = names;
    sortEntries(entries, kSortByName, true, c.mode);
    EXPECT_EQ(namesOf(entries), c.expected) << "mode " << c.mode;
  }

  const EntryOrder insensitive(kSortByName, true, 2);
  // Neither comes before the other, which makes them equal to the sort; a stable sort then keeps
  // their listed order. Mode 0 does tell them apart.
  EXPECT_FALSE(insensitive(file("apple"), file("Apple")));
  EXPECT_FALSE(insensitive(file("Apple"), file("apple")));
  EXPECT_TRUE(EntryOrder(kSortByName, true, 0)(file("Apple"), file("apple")));
}

// sortEntries sorts through precomputed keys; whatever the key, direction and collation, it
// must give exactly the permutation a stable sort with EntryOrder itself gives.
TEST_F(EntryOrderTest, PrecomputedSortMatchesTheComparator) {
  // Chosen to strain a shortened key: names that differ only in case, names that begin another,
  // long names that part only at the sixteenth or seventeenth character, and characters outside
  // ASCII. An empty name is among them.
  const char* const pool[] = {".git",
                              "..Hidden",
                              ".Zeta",
                              ".alpha",
                              "",
                              "Apple",
                              "apple",
                              "APPLE",
                              "Zoo",
                              "42",
                              "_x",
                              "banana",
                              "README",
                              "readme",
                              "\xc3\x89"
                              "clair",
                              "\xc3\xa9"
                              "clair",
                              "\xc3\x9f",
                              "\xce\xa9mega",
                              "\xcf\x89mega",
                              "a b",
                              "a.b",
                              "A.B",
                              ".",
                              "x",
                              "X",
                              "abcd",
                              "abcde",
                              "abc",
                              "ab\xf0\x9f\x98\x80",
                              "ab\xf0\x9f\x98\x80x",
                              "ab\xef\xbf\xbf",
                              "reportA1",
                              "report\xc3\xa9"
                              "1",
                              "abcdefghijklmnop",
                              "abcdefghijklmnopA",
                              "ABCDEFGHIJKLMNOPb",
                              "abcdefghijklmnoP",
                              "abcdefghijklmno\xc3\xa9"};
  // Includes pairs that differ only in case, which the sort by extension has to treat alike.
  const char* const extensions[] = {"", "txt", "TXT", "gz", "Gz", "z"};
  // The fixed seed gives the same entries on each run of a build, so a failure can be repeated.
  std::mt19937 random(12345);
  std::vector<FileEntry> entries;
  // With 400 entries drawn from a small pool of names, four sizes and a few times, ties are
  // plentiful, and ties are where two sorts may disagree.
  for (int i = 0; i < 400; ++i) {
    // The times are -1000, 0, 1000 or 2000, and roughly one entry in five has none.
    FileEntry e = file(
        pool[random() % std::size(pool)], random() % 4,
        random() % 5 == 0 ? kUnknownTime : static_cast<std::int64_t>(random() % 4) * 1000 - 1000,
        extensions[random() % std::size(extensions)]);
    e.isDirectory = random() % 4 == 0;
    e.isParent = random() % 50 == 0;
    // The position at which the entry is added, 0 to 399. It takes no part in the order but shows
    // which of several like-named entries ended up where.
    e.identity = entries.size();
    entries.push_back(e);
  }
  entries.push_back(file("placeholder"));
  // The single byte after "caf" is not valid UTF-8, so the name cannot be built by the helper,
  // which expects UTF-8. It replaces the placeholder afterwards.
  entries.back().name = fromFileName("caf\xe9");
  // The entry is already in the vector, so its position is the size less one, 400.
  entries.back().identity = entries.size() - 1;
  // A sequence other than the listing's, as after an earlier sort.
  std::vector<std::uint32_t> shuffled(entries.size());
  // Starts as 0, 1, 2 and so on, so that after the shuffle each entry is still named exactly once.
  for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = static_cast<std::uint32_t>(i);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  const auto identities = [](const std::vector<FileEntry>& sequence) {
    std::vector<std::uint64_t> out;
    for (const FileEntry& e : sequence) out.push_back(e.identity);
    return out;
  };

  // Five modes, five keys and two directions make 50 rounds, all on the same entries.
  for (int mode : {0, 1, 2, 3, 7}) {
    for (int key : {0, 1, 2, 3, 5})
      for (bool ascending : {true, false}) {
        std::vector<FileEntry> expected = entries;
        // The reference result. It must be a stable sort, since the order of ties is compared as
        // well.
        std::stable_sort(expected.begin(), expected.end(), EntryOrder(key, ascending, mode));
        std::vector<FileEntry> actual = entries;
        sortEntries(actual, key, ascending, mode);
        // Names are compared first because they make a failure readable; the identities after them
        // catch ties that changed places, which the names cannot show.
        ASSERT_EQ(namesOf(actual), namesOf(expected))
            << "mode " << mode << " key " << key << " ascending " << ascending;
        ASSERT_EQ(identities(actual), identities(expected))
            << "mode " << mode << " key " << key << " ascending " << ascending;

        // Sorting positions from another sequence gives what sorting the entries in
        // that sequence gives, ties keeping their places.
        std::vector<FileEntry> sequence;
        // Lays the entries out in the shuffled sequence, so the reference sort meets ties in the
        // same order as the sort of positions.
        for (std::uint32_t i : shuffled) sequence.push_back(entries[i]);
        std::stable_sort(sequence.begin(), sequence.end(), EntryOrder(key, ascending, mode));
        std::vector<std::uint32_t> order = shuffled;
        // Only the positions are rearranged, and they go on pointing into the unsorted entries.
        sortOrder(entries, order, key, ascending, mode);
        std::vector<FileEntry> viaOrder;
        // Follows the sorted positions back to their entries, so that both results can be compared
        // by identity.
        for (std::uint32_t i : order) viaOrder.push_back(entries[i]);
        ASSERT_EQ(identities(viaOrder), identities(sequence))
            << "mode " << mode << " key " << key << " ascending " << ascending;
      }
  }
}

// One entry has its fields set and the other is left at its defaults, so a field that the swap
// forgot would show on both sides.
TEST(SwapEntries, ExchangesEveryField) {
  FileEntry a;
  a.name = "a";
  a.extension = "x";
  a.permissions = "-rw-r--r--";
  a.owner = "ann";
  a.group = "staff";
  a.hasPosixFacts = true;
  // Three different words, so a partial or reordered copy would be noticed.
  a.posixWords = {1, 2, 3};
  a.linkCount = 4;
  a.attributes = 5;
  a.isDirectory = true;
  a.isLink = true;
  a.notViewable = true;
  a.linkTarget = "t";
  a.isBrokenLink = true;
  a.isParent = true;
  a.size = 6;
  a.modified = 7;
  a.identity = 8;
  // Copied before the swap, because afterwards the variable holds the default entry.
  const FileEntry originalA = a;
  FileEntry b;
  swapEntries(a, b);
  EXPECT_EQ(a.name, "");
  // The hash compares many fields at once; the flags, words and identity are checked on their own
  // as well.
  EXPECT_EQ(a.contentHash(), FileEntry().contentHash());
  EXPECT_FALSE(a.hasPosixFacts || a.notViewable || a.isBrokenLink || a.isParent);
  // An array with empty braces is all zeros, the state of an entry whose words were not set.
  EXPECT_EQ(a.posixWords, (std::array<std::uint32_t, 3>{}));
  EXPECT_EQ(a.identity, 0u);
  EXPECT_EQ(b.contentHash(), originalA.contentHash());
  EXPECT_EQ(b.extension, "x");
  EXPECT_TRUE(b.hasPosixFacts && b.notViewable && b.isBrokenLink && b.isParent);
  EXPECT_EQ(b.posixWords, originalA.posixWords);
  // The identity has to move with its entry, as the sort tests above tell entries apart by it.
  EXPECT_EQ(b.identity, 8u);
}

}  // namespace
}  // namespace tsl
