#include "core/entry_name_order.h"

#include "support/private_locale.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/uilocale.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

FileEntry named(const char* name) {
  FileEntry entry;
  entry.name = wxString::FromUTF8(name);
  return entry;
}

using test::LocaleRestorer;

std::vector<std::string> sortedNames(std::vector<const char*> names, int mode) {
  std::vector<FileEntry> entries;
  for (const char* n : names) entries.push_back(named(n));
  std::stable_sort(entries.begin(), entries.end(), [mode](const auto& a, const auto& b) {
    return compareEntryNames(a, b, mode) < 0;
  });
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name.utf8_string());
  return out;
}

int compare(const char* a, const char* b, int mode) {
  return compareEntryNames(named(a), named(b), mode);
}

TEST(EntryNameOrderTest, UpperFirstGroupsDotNamesThenUpperInitialsThenTheRest) {
  using V = std::vector<std::string>;
  EXPECT_EQ(sortedNames({"banana", "42", "Zoo", ".profile", "apple", "Apple", ".git"}, 0),
            (V{".git", ".profile", "Apple", "Zoo", "42", "apple", "banana"}));
  // Between dot names the initial after the dots decides first; "..Hidden" is a dot name.
  EXPECT_EQ(sortedNames({".alpha", ".Zeta", "Readme", "..Hidden"}, 0),
            (V{"..Hidden", ".Zeta", ".alpha", "Readme"}));
  // The empty name has no initial: after dot names and upper initials, before the rest.
  EXPECT_EQ(sortedNames({"apple", "", "Zoo", ".x", "_x"}, 0), (V{".x", "Zoo", "", "_x", "apple"}));
  // Non-ASCII capitals count as upper-case initials.
  EXPECT_EQ(sortedNames({"zebra", "\xC3\x89t\xC3\xA9"}, 0), (V{"\xC3\x89t\xC3\xA9", "zebra"}));
  EXPECT_EQ(compare("README", "readme", 2), 0);
  EXPECT_LT(compare("a", "B", 2), 0);
}

TEST(EntryNameOrderTest, UnsortedAndUnknownModesCallEverythingEqual) {
  for (int mode : {3, 7, -1}) {
    EXPECT_EQ(compare("a", "b", mode), 0);
    EXPECT_EQ(compare(".x", "Y", mode), 0);
  }
}

TEST(EntryNameOrderTest, LocaleModeIsCaseSensitive) {
  LocaleRestorer restore;
  wxUILocale::UseDefault();
  EXPECT_NE(compare("README", "readme", 1), 0);
  EXPECT_EQ(compare("same", "same", 1), 0);
  EXPECT_EQ(compare("a", "b", 1), -compare("b", "a", 1));
}

TEST(EntryNameOrderTest, LocaleModeFollowsTheUsersCollation) {
  // Build a real language locale privately: C.UTF-8 orders by code point, which cannot tell
  // collation from a plain comparison.
  LocaleRestorer restore;
  test::TempDir dir;
  if (!test::buildPrivateLocale(dir, "en_US")) GTEST_SKIP() << "localedef cannot build en_US";
  ASSERT_TRUE(test::switchToPrivateLocale(dir, "en_US"));

  using V = std::vector<std::string>;
  EXPECT_EQ(sortedNames({"cherry", "Banana", "apple"}, 1), (V{"apple", "Banana", "cherry"}));
  // The code-point order the other modes would never give.
  EXPECT_LT(compare("apple", "Banana", 1), 0);
}

}  // namespace
}  // namespace tsl
