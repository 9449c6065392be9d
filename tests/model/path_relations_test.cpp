/*
 * Checks the functions that relate paths to each other: whether one contains another, how a path
 * reads below a base, which directory several share, and which selected items lie inside others.
 * The common rule is that paths are compared component by component, not as plain text, so
 * "/home/ann" does not contain "/home/anna". Most tests are tables of made-up paths; only the
 * relative-path test asks the system for its working directory.
 */
#include "model/path_relations.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace tsl {
namespace {

// The root is the possible container and the path is the one looked for inside it.
struct ContainsCase {
  const char* root;
  const char* path;
  bool contains;
};

// A path contains itself, and extra slashes, "." and ".." are resolved before comparing: "/a/x/.."
// becomes "/a" and so contains "/a/b". Case counts, a backslash is part of a name, and an empty
// path on either side gives false.
TEST(PathContains, ComparesWholeComponentsExactly) {
  const ContainsCase cases[] = {
      {"/a", "/a", true},
      {"/a", "/a/b", true},
      {"/a/", "/a/b", true},
      {"/a", "/a/b/", true},
      {"/home/ann", "/home/anna", false},
      {"/home/ann", "/home/ann/x", true},
      {"/a/b", "/a", false},
      {"/A", "/a/b", false},
      {"/a/x/..", "/a/b", true},
      {"/a/./b", "/a/b/c", true},
      {"//a//b", "/a/b", true},
      {"/", "/", true},
      {"/", "/anything/below", true},
      {"/x", "/", false},
      {"/a\\b", "/a/b", false},
      {"", "/a", false},
      {"/a", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pathContains(c.root, c.path), c.contains) << c.root << " contains " << c.path;
}

TEST(PathContains, MakesRelativePathsAbsoluteAgainstTheWorkingDirectory) {
  char buffer[4096];
  ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
  const wxString cwd = fromFileName(buffer);
  // Either side may be relative, so each is tried in turn against an absolute partner.
  EXPECT_TRUE(pathContains(cwd, "sub/file"));
  EXPECT_TRUE(pathContains("sub", cwd + "/sub/x"));
  EXPECT_FALSE(pathContains("sub", cwd + "/subway"));
}

TEST(PathContains, KeepsNamesThatAreNotUtf8Apart) {
  // The two names differ only in one invalid byte. If conversion replaced such bytes with a common
  // substitute, both would look equal and the last check would fail.
  const wxString invalid = fromFileName("/d/caf\xe9");
  const wxString other = fromFileName("/d/caf\xe8");
  EXPECT_TRUE(pathContains(invalid, invalid + "/x"));
  EXPECT_FALSE(pathContains(invalid, other + "/x"));
}

// When the path is not below the base, the result falls back to its last name: "/ab/c" against
// "/a" gives "c". The base itself also gives its own name, not an empty text.
TEST(RelativePath, WritesComponentsBelowTheBase) {
  const struct {
    const char* base;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/a", "/a/b/c.txt", "b/c.txt"},
      {"/a/", "/a/b/c.txt", "b/c.txt"},
      {"/a", "/x/c.txt", "c.txt"},
      {"", "/x/c.txt", "c.txt"},
      {"/a", "", ""},
      {"/a", "/a", "a"},
      {"/a", "/ab/c", "c"},
      {"/", "/a/b", "a/b"},
      {"/a/b/..", "/a/c/d", "c/d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(relativePath(c.base, c.path), wxString(c.expected)) << c.base << " / " << c.path;
}

// One path alone gives its parent, so "/a/b" yields "/a". With several, the answer may be one of
// the paths: "/a" and "/a/x" share "/a". The root is its own parent, and no paths give an empty
// result.
TEST(CommonParent, FindsTheDeepestSharedDirectory) {
  const struct {
    std::vector<wxString> paths;
    const char* expected;
  } cases[] = {
      {{"/a/x", "/a/y"}, "/a"},
      {{"/a", "/a/x"}, "/a"},
      {{"/a/b"}, "/a"},
      {{"/x", "/y"}, "/"},
      {{"/home/ann", "/home/anna"}, "/home"},
      {{"/a/b/c", "/a/b/d", "/a/e"}, "/a"},
      {{"/a/x/", "/a/y/"}, "/a"},
      {{"/"}, "/"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(commonParent(c.paths), wxString(c.expected));
}

TEST(OutermostItems, DropsWhatLiesInsideAnotherSelectedDirectoryOnly) {
  struct Item {
    const char* path;
    bool directory;
    bool kept;
  };
  const Item items[] = {
      {"/data/a/deep/file", false, false},  // inside a selected directory, before it
      {"/data/a", true, true},
      {"/data/a/sub", true, false},
      {"/data/ab", false, true},  // shares a prefix, not a component
      {"/data/f", false, true},
      {"/data/f/x", false, true},           // "inside" a file: nothing reaches it through that
      {"/data/a", true, true},              // the same path twice: neither is inside the other
      {"/data/./b/../a//y", false, false},  // inside once "." and ".." are resolved
      {"/data/a/", false, true},            // the selected directory itself, spelt with "/"
  };
  // The two lists run in parallel: entry i of one describes entry i of the other, so they must
  // have equal length.
  std::vector<wxString> paths;
  std::vector<bool> directories;
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < std::size(items); ++i) {
    paths.push_back(items[i].path);
    directories.push_back(items[i].directory);
    // The function returns positions in the input, in input order; for this table they are 1, 3,
    // 4, 5, 6 and 8.
    if (items[i].kept) expected.push_back(i);
  }
  EXPECT_EQ(outermostItems(paths, directories), expected);
  EXPECT_TRUE(outermostItems({}, {}).empty());
}

}  // namespace
}  // namespace tsl
