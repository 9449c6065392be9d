/*
 * Checks the way from typed text to a directory listing: splitting the text at its last separator,
 * resolving the directory part to an absolute path, and reading that directory. Splitting and
 * resolving are tested with tables of cases, listing with real files in a temporary directory.
 * Success is reported through an ok flag next to the returned value, so both are checked together.
 */
#include "ui/locator_source.h"

#include "core/paths.h"
#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tsl {
namespace {

using test::TempDir;

// The prefix keeps the separator and the directory drops it, so prefix plus name always gives back
// the typed text. The flag decides whether "\" separates: "C:\Win" splits into "C:" and "Win" with
// it and stays a single name without it.
TEST(SplitTypedPathTest, SplitsAtTheLastSeparator) {
  struct Case {
    const char* text;
    bool backslash;
    const char* directory;
    const char* name;
    const char* prefix;
    // Tells "/x" from "x", since both have an empty directory part.
    bool rooted;
    bool hasSeparator;
  };
  const Case cases[] = {
      {"docs/rep", false, "docs", "rep", "docs/", false, true},
      {"docs/rep", true, "docs", "rep", "docs/", false, true},
      {"/x", false, "", "x", "/", true, true},
      {"/", false, "", "", "/", true, true},
      {"abc", true, "", "abc", "", false, false},
      {"", false, "", "", "", false, false},
      {"a/b/", false, "a/b", "", "a/b/", false, true},
      {"C:\\Win", true, "C:", "Win", "C:\\", false, true},
      {"C:\\Win", false, "", "C:\\Win", "", false, false},
      {"\\x", true, "", "x", "\\", true, true},
      {"\\x", false, "", "\\x", "", false, false},
      {"a\\b/c\\d", true, "a\\b/c", "d", "a\\b/c\\", false, true},
      {"a\\b/c\\d", false, "a\\b", "c\\d", "a\\b/", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PathParts parts = splitTypedPath(c.text, c.backslash);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.prefix, c.prefix);
    EXPECT_EQ(parts.rooted, c.rooted);
    EXPECT_EQ(parts.hasSeparator, c.hasSeparator);
  }
}

TEST(LocalLocatorSourceTest, ResolvesTypedDirectoriesAgainstTheBase) {
  LocalLocatorSource source("/home/me/src");
  // Taken from expandTilde so that the expected paths hold for whichever account runs the test.
  const wxString home = expandTilde("~");
  struct Case {
    wxString directory;
    bool rooted;
    wxString expected;
  };
  // An empty directory means the base, or "/" when rooted. Each ".." removes one component and
  // stops at the root: five of them against the three of /home/me/src give "/".
  const Case cases[] = {
      {"", false, "/home/me/src"},
      {"", true, "/"},
      {"/usr", true, "/usr"},
      {"//server/share/docs", true, "/server/share/docs"},
      {"/a/./b//c/", true, "/a/b/c"},
      {"../lib", false, "/home/me/lib"},
      {"sub", false, "/home/me/src/sub"},
      {"sub/", false, "/home/me/src/sub"},
      {"/..", true, "/"},
      {"../../../../..", false, "/"},
      // No drive letters here: such a text is a relative name like any other.
      {"D:", false, "/home/me/src/D:"},
      // "\" is a name character, not a separator.
      {"a\\b", false, "/home/me/src/a\\b"},
      {"~", false, home},
      {"~/Music", false, home + "/Music"},
      {"~nosuchuser-tsl/x", false, "/home/me/src/~nosuchuser-tsl/x"},
      // Environment references are the expanding source's business.
      {"%HOME%", false, "/home/me/src/%HOME%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory.utf8_string());
    // Starts as false so that a call which never sets the flag is noticed.
    bool ok = false;
    EXPECT_EQ(source.resolveDirectory(c.directory, c.rooted, ok), c.expected);
    EXPECT_TRUE(ok);
  }
}

TEST(LocalLocatorSourceTest, RelativeTextWithoutABaseFails) {
  // A relative base is no better than none: relative text fails with an empty path, while rooted
  // text still resolves because it needs no base.
  for (const wxString& base : {wxString(), wxString("relative/base")}) {
    LocalLocatorSource source(base);
    bool ok = true;
    EXPECT_EQ(source.resolveDirectory("sub", false, ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(source.resolveDirectory("", false, ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(source.resolveDirectory("/etc/../usr", true, ok), "/usr");
    EXPECT_TRUE(ok);
    EXPECT_EQ(source.resolveDirectory("", true, ok), "/");
    EXPECT_TRUE(ok);
  }
}

TEST(LocalLocatorSourceTest, ExpandingSourceExpandsEnvironmentReferencesFirst) {
  ASSERT_EQ(::setenv("TSL_TEST_DATA", "/srv/data", 1), 0);
  // The value is itself a "~", which shows the order of the steps: "%TSL_TEST_TILDE%/x" first
  // becomes "~/x" and only then the home directory plus "/x". An unset reference stays in the text
  // as an ordinary name.
  ASSERT_EQ(::setenv("TSL_TEST_TILDE", "~", 1), 0);
  ::unsetenv("TSL_TEST_UNSET");
  auto source = makeEnvExpandingSource("/base");
  const wxString home = expandTilde("~");
  struct Case {
    wxString directory;
    wxString expected;
  };
  const Case cases[] = {
      {"%TSL_TEST_DATA%/Themes", "/srv/data/Themes"},
      {"%TSL_TEST_UNSET%/x", "/base/%TSL_TEST_UNSET%/x"},
      {"50%", "/base/50%"},
      {"%TSL_TEST_TILDE%/x", home + "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory.utf8_string());
    bool ok = false;
    EXPECT_EQ(source->resolveDirectory(c.directory, false, ok), c.expected);
    EXPECT_TRUE(ok);
  }
}

TEST(LocalLocatorSourceTest, ListsDirectoriesFirstAndFiltersFiles) {
  TempDir dir;
  dir.writeFile("b.txt");
  dir.makeDir("zdir");
  dir.writeFile("a.txt");
  dir.makeDir("adir");
  // The link targets are relative to the directory that holds the links. A link counts as what it
  // points to, so to-dir belongs to the directories.
  ASSERT_EQ(::symlink("zdir", (dir / "to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", (dir / "to-file").c_str()), 0);
  LocalLocatorSource source(fromFileName(dir.path()));

  bool ok = false;
  const LocatorEntries all = source.listDirectory(fromFileName(dir.path()), false, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(all->size(), 6u);
  // The first three of the six must be adir, zdir and to-dir in some order; the order within each
  // group is not checked.
  for (size_t i = 0; i < all->size(); ++i) EXPECT_EQ((*all)[i].isDirectory, i < 3) << i;

  const LocatorEntries dirs = source.listDirectory(fromFileName(dir.path()), true, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(dirs->size(), 3u);
  bool sawLink = false;
  for (const LocatorEntry& e : *dirs) {
    EXPECT_TRUE(e.isDirectory);
    sawLink |= e.name == "to-dir";
  }
  EXPECT_TRUE(sawLink);
}

TEST(LocalLocatorSourceTest, UnreadableOrMissingDirectoriesGiveAnEmptyListAndNotOk) {
  TempDir dir;
  dir.makeDir("empty");
  dir.writeFile("file");
  LocalLocatorSource source("/");
  bool ok = false;
  // An empty directory and a failed listing both give an empty list, so only the flag tells them
  // apart.
  LocatorEntries entries = source.listDirectory(fromFileName(dir / "empty"), false, ok);
  EXPECT_TRUE(ok);
  ASSERT_NE(entries, nullptr);
  EXPECT_TRUE(entries->empty());

  for (const std::string& path : {dir / "missing", dir / "file", std::string()}) {
    SCOPED_TRACE(path);
    // Set again in each round, because the failed call before has left it false.
    ok = true;
    entries = source.listDirectory(fromFileName(path), false, ok);
    EXPECT_FALSE(ok);
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->empty());
  }

  dir.makeDir("closed/inner");
  dir.openToEveryone();
  ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
  const wxString closed = fromFileName(dir / "closed");
  // Permission bits do not stop root, so the listing goes through runAsUnprivileged. Only an
  // integer comes back, so the lambda folds its conditions into 0 for success and 1 for failure.
  const int status = test::runAsUnprivileged([&] {
    LocalLocatorSource unprivileged("/");
    bool listed = true;
    const LocatorEntries none = unprivileged.listDirectory(closed, false, listed);
    return !listed && none && none->empty() ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tsl
