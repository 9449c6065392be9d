// Which entries Compare Directories marks on each side, over listings held in memory.
#include "panel/compare_marking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tsl {
namespace {

// The time defaults to 1000, so two files made without one tie on it and the comparison moves on
// to their sizes. Cases about time pass a third argument.
FileEntry file(const char* name, std::uint64_t size, std::int64_t modified = 1000) {
  FileEntry e;
  e.name = name;
  e.size = size;
  e.modified = modified;
  return e;
}

// Takes no size, because a folder's size must not count. The one case that proves this sets 4096
// on the entry by hand.
FileEntry folder(const char* name, std::int64_t modified = 1000) {
  FileEntry e;
  e.name = name;
  e.isDirectory = true;
  e.modified = modified;
  return e;
}

// Built on a file of size 0, so a link and an empty file of the same name agree in size and time.
// When such a pair is marked, only its being a link on one side can be the reason.
FileEntry link(const char* name, const char* target) {
  FileEntry e = file(name, 0);
  e.isLink = true;
  e.linkTarget = target;
  return e;
}

// Sets the flag as well as the name "..", so the row looks like the one a listing puts first. It
// must stay unmarked even when the other side has none.
FileEntry parentRow() {
  FileEntry e = folder("..");
  e.isParent = true;
  return e;
}

// The two words after the mode are the same for each entry made here, so only the mode can make
// the numeric facts of two entries differ. Taking the entry by value lets the helpers be nested.
FileEntry withPosix(FileEntry e, std::uint32_t mode) {
  e.hasPosixFacts = true;
  e.posixWords = {mode, 1000, 1000};
  return e;
}

// Leaves hasPosixFacts as it was. Wrapping the result in withPosix therefore gives an entry with
// both texts and numbers, which the cases need to show that the texts decide when only one side
// has numbers.
FileEntry withTexts(FileEntry e, const char* permissions, const char* owner) {
  e.permissions = permissions;
  e.owner = owner;
  e.group = "staff";
  return e;
}

// The pointers lead into the vector passed in, so it must outlive them and must not grow
// meanwhile. Callers pass named vectors, not temporaries. The order is kept, which matters where
// the first of two equal names counts.
std::vector<const FileEntry*> pointers(const std::vector<FileEntry>& entries) {
  std::vector<const FileEntry*> out;
  for (const FileEntry& e : entries) out.push_back(&e);
  return out;
}

// An unordered set has no fixed order. The ordered copy compares directly with the expected names
// and prints the same way in each failure.
std::set<std::string> sorted(const std::unordered_set<wxString>& names) {
  std::set<std::string> out;
  for (const wxString& name : names) out.insert(name.utf8_string());
  return out;
}

struct Case {
  const char* what;
  std::vector<FileEntry> left;
  std::vector<FileEntry> right;
  bool permissions;
  std::set<std::string> markedLeft;
  std::set<std::string> markedRight;
};

// For two entries of one name, a difference of kind marks both sides, and links compare by target
// alone. Otherwise the newer time wins, and a tie or an unknown time passes files on to their
// size. Permissions count only when asked for, and a newer time outranks them. A difference with a
// direction marks one side, the one to copy from; a difference without one marks both. So times
// 2001 and 2000 mark the left file although it holds 10 bytes against 20.
TEST(CompareMarking, MarksWhatEachSideShouldCopyAcross) {
  const std::vector<Case> cases = {
      {"identical listings",
       {parentRow(), file("a", 5), folder("d")},
       {parentRow(), file("a", 5), folder("d")},
       false,
       {},
       {}},
      {"one-sided entries, the parent row never",
       {parentRow(), file("left", 1)},
       {file("right", 1)},
       false,
       {"left"},
       {"right"}},
      {"names differing only in case are different",
       {file("Readme", 1)},
       {file("README", 1)},
       false,
       {"Readme"},
       {"README"}},
      {"a folder on one side, a file on the other",
       {folder("x")},
       {file("x", 3)},
       false,
       {"x"},
       {"x"}},
      {"newer by a millisecond wins over larger",
       {file("f", 10, 2001)},
       {file("f", 20, 2000)},
       false,
       {"f"},
       {}},
      {"equal times: the larger", {file("f", 10)}, {file("f", 20)}, false, {}, {"f"}},
      {"a time missing falls through to the size",
       {file("f", 30, kUnknownTime)},
       {file("f", 20, 5)},
       false,
       {"f"},
       {}},
      {"a time missing, equal sizes",
       {file("f", 20, kUnknownTime)},
       {file("f", 20, 5)},
       false,
       {},
       {}},
      {"folders of different times: the newer",
       {folder("d", 1)},
       {folder("d", 2)},
       false,
       {},
       {"d"}},
      {"folders of equal times, sizes disregarded",
       {[] {
         FileEntry e = folder("d");
         e.size = 4096;
         return e;
       }()},
       {folder("d")},
       false,
       {},
       {}},
      {"a link and a file", {link("l", "t")}, {file("l", 0)}, false, {"l"}, {"l"}},
      {"links to the same target", {link("l", "x/y")}, {link("l", "x/y")}, false, {}, {}},
      // "\" is an ordinary name character here: x\y is another target than x/y.
      {"links whose targets differ in a backslash",
       {link("l", "x/y")},
       {link("l", "x\\y")},
       false,
       {"l"},
       {"l"}},
      {"links ignore times and sizes",
       {[] {
         // The other link keeps time 1000 and size 0. Both values differ here, yet the equal
         // target "t" leaves the pair unmarked.
         FileEntry e = link("l", "t");
         e.modified = 9;
         e.size = 99;
         return e;
       }()},
       {link("l", "t")},
       false,
       {},
       {}},
      {"permissions differ, not asked for",
       {withPosix(file("f", 1), 0644)},
       {withPosix(file("f", 1), 0600)},
       false,
       {},
       {}},
      {"permissions differ, asked for",
       {withPosix(file("f", 1), 0644)},
       {withPosix(file("f", 1), 0600)},
       true,
       {"f"},
       {"f"}},
      {"permissions of folders",
       {withPosix(folder("d"), 0755)},
       {withPosix(folder("d"), 0700)},
       true,
       {"d"},
       {"d"}},
      {"a time missing, permissions asked for and equal",
       {withPosix(file("f", 1, kUnknownTime), 0644)},
       {withPosix(file("f", 1), 0644)},
       true,
       {},
       {}},
      {"permissions lose to the time",
       {withPosix(file("f", 1, 7), 0644)},
       {withPosix(file("f", 1, 8), 0600)},
       true,
       {},
       {"f"}},
      {"without numeric facts on both sides: the texts",
       {withTexts(file("f", 1), "-rw-r--r--", "ann")},
       {withPosix(withTexts(file("f", 1), "-rw-r--r--", "bob"), 0644)},
       true,
       {"f"},
       {"f"}},
      {"without numeric facts, equal texts",
       {withTexts(file("f", 1), "-rw-r--r--", "ann")},
       {withPosix(withTexts(file("f", 1), "-rw-r--r--", "ann"), 0600)},
       true,
       {},
       {}},
      {"of two rows with one name the first counts",
       {file("dup", 10), file("dup", 50)},
       {file("dup", 10)},
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The left listing goes in as the active side, so marks.active is held against markedLeft and
    // marks.other against markedRight.
    const CompareMarks marks = compareEntries(pointers(c.left), pointers(c.right), c.permissions);
    EXPECT_EQ(sorted(marks.active), c.markedLeft);
    EXPECT_EQ(sorted(marks.other), c.markedRight);
  }
}

// Each pair is judged the same way whichever side is active: the marks trade places.
TEST(CompareMarking, SwappingTheSidesSwapsTheMarks) {
  // Read against the right listing, "a" is older (5 against 6), "b" is larger at equal times (9
  // against 2), "c" is equal, and "d" points elsewhere, which marks both sides.
  const std::vector<FileEntry> left = {file("a", 1, 5), file("b", 9), folder("c", 3),
                                       link("d", "x"), file("only-left", 1)};
  const std::vector<FileEntry> right = {file("a", 1, 6), file("b", 2), folder("c", 3),
                                        link("d", "y"), folder("only-right")};
  const CompareMarks forward = compareEntries(pointers(left), pointers(right), false);
  const CompareMarks backward = compareEntries(pointers(right), pointers(left), false);
  EXPECT_EQ(sorted(forward.active), sorted(backward.other));
  EXPECT_EQ(sorted(forward.other), sorted(backward.active));
  // The fixed names are needed as well as the swap: two calls that marked nothing would also
  // mirror each other.
  EXPECT_EQ(sorted(forward.active), (std::set<std::string>{"b", "d", "only-left"}));
  EXPECT_EQ(sorted(forward.other), (std::set<std::string>{"a", "d", "only-right"}));
}

}  // namespace
}  // namespace tsl
