/*
 * Checks the path rules for archive copies against fixed inputs and expected answers. One test
 * covers splitting a path into parts, one whether a path lies under a root, and one whether a
 * link's text stays inside, judged from where the member sits. The cases use both "/" and "\" as
 * separators.
 */
#include "jobs/archive_copy_paths.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(ArchiveCopyPaths, SplitDropsEmptyAndDotPartsAtEitherSeparator) {
  // Unescaped, the input is /a//b\.\c/./ so the empty and "." pieces go and a, b and c stay.
  const std::vector<wxString> parts = splitPathParts("/a//b\\.\\c/./");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "a");
  EXPECT_EQ(parts[1], "b");
  EXPECT_EQ(parts[2], "c");
  EXPECT_TRUE(splitPathParts("").empty());
}

TEST(ArchiveCopyPaths, InsideTest) {
  struct Case {
    const char* root;
    const char* path;
    bool inside;
  };
  const Case cases[] = {
      {"/out", "/out/a/b.txt", true},
      {"/out/", "/out//a", true},
      {"/out", "/out", true},
      {"/out", "/outside/a", false},  // a shared prefix is not a shared directory
      {"/out", "/", false},
      {"/out", "/out/../etc/passwd", false},
      {"/out", "/out/a/../../x", false},
      {"/out", "/out/a\\..\\..\\x", false},  // climbs where "\" separates
      {"/out", "/Out/a", false},             // exact comparison
      {"/out/x", "/out/y/z", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isInsideDir(c.root, c.path), c.inside) << c.root << " " << c.path;
  }
}

TEST(ArchiveCopyPaths, LinkTest) {
  struct Case {
    const char* member;
    const char* text;
    bool inside;
  };
  // Depth counts the directories above the link, not its own name: a/b/link starts at 2, and
  // ../../c/../d moves through 1, 0, 1, 0, 1, never below 0.
  const Case cases[] = {
      {"a/link", "target", true},
      {"a/link", "../target", true},      // one level up from one level deep
      {"a/link", "../../target", false},  // two levels up from one level deep
      {"link", "../x", false},
      {"a/b/link", "../../c/../d", true},
      {"a/link", "/etc/passwd", false},
      {"a/link", "\\server\\share", false},
      {"a/link", "C:/Windows", false},
      {"a/link", "", false},
      {"../a/link", "x", false},  // the member itself climbs
      {"a/link", ".", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linkStaysInside(c.member, c.text), c.inside) << c.member << " -> " << c.text;
  }
}

}  // namespace
}  // namespace tsl
