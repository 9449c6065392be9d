#include "core/elevation.h"
#include "core/paths.h"
#include "core/text.h"

#include "support/temp_dir.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace tsl {
namespace {

wxString u(const std::string& utf8) { return fromUtf8(utf8); }
std::string s(const wxString& text) { return toUtf8(text); }

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs the test's body in another current directory and returns to the old one.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char* old = getcwd(nullptr, 0);
    old_ = old ? old : "/";
    std::free(old);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedCwd() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

const std::string& home() { return test::testHome(); }

TEST(Paths, TrimTrailingSeparatorsKeepsRootAndBackslash) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"/", "/"},
      {"///", "/"},
      {"/a/", "/a"},
      {"/a//", "/a"},
      {"a", "a"},
      // A backslash is an ordinary name character here, not a separator.
      {"dir\\", "dir\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(s(trimTrailingSeparators(u(c.in))), c.out) << c.in;
}

TEST(Paths, IsWithinDirectory) {
  const struct {
    const char* path;
    const char* base;
    bool within;
    const char* remainder;
  } cases[] = {
      {"/home/me/x/y", "/home/me", true, "/x/y"},
      {"/home/me", "/home/me", true, ""},
      {"/home/me/x", "/home/me/", true, "/x"},
      {"/home/meX", "/home/me", false, ""},
      {"/Home/me/x", "/home/me", false, ""},  // exact, case-sensitive
      {"/home", "/home/me", false, ""},
      {"/x/y", "/", true, "/x/y"},  // the root cannot lose its separator
      {"/", "/", true, ""},
      {"x", "/", false, ""},
      {"/a", "", false, ""},
      {"", "/a", false, ""},
  };
  for (const auto& c : cases) {
    wxString remainder = "stale";
    EXPECT_EQ(isWithinDirectory(u(c.path), u(c.base), remainder), c.within)
        << c.path << " in " << c.base;
    EXPECT_EQ(s(remainder), c.remainder) << c.path << " in " << c.base;
  }
}

TEST(Paths, TildePathAbbreviatesOnlyTheHomeItself) {
  const wxString h = u(home());
  EXPECT_EQ(s(tildePath(h)), "~");
  EXPECT_EQ(s(tildePath(h + "/")), "~");
  EXPECT_EQ(s(tildePath(h + "/Docs")), "~/Docs");
  EXPECT_EQ(s(tildePath(h + "/Docs/")), "~/Docs");
  // A sibling that merely starts with the same letters, and a different case, stay.
  EXPECT_EQ(s(tildePath(h + "X/Docs")), home() + "X/Docs");
  EXPECT_EQ(s(tildePath(h.Upper() + "/Docs")), s(h.Upper()) + "/Docs");
  // Paths that are not abbreviated come back untrimmed.
  EXPECT_EQ(s(tildePath("/usr/share/")), "/usr/share/");
  EXPECT_EQ(s(tildePath("")), "");
  EXPECT_TRUE(startsWithTilde("~x"));
  EXPECT_FALSE(startsWithTilde("x~"));
  EXPECT_FALSE(startsWithTilde(""));
}

TEST(Paths, TildePathWithRootAsHomeAbbreviatesNothing) {
  ScopedEnv rootHome("HOME", "/");
  EXPECT_EQ(s(tildePath("/usr/share")), "/usr/share");
  EXPECT_EQ(s(tildePath("/")), "/");
  EXPECT_EQ(s(expandTilde("~/x")), "/x");
  EXPECT_EQ(s(expandTilde("~")), "/");
}

TEST(Paths, ExpandTilde) {
  EXPECT_EQ(s(expandTilde("~")), home());
  EXPECT_EQ(s(expandTilde("~/x")), home() + "/x");
  EXPECT_EQ(s(expandTilde("~//x")), home() + "//x");  // the typed separators are kept
  EXPECT_EQ(s(expandTilde("/a/~")), "/a/~");
  EXPECT_EQ(s(expandTilde("~root/x")), "/root/x");
  EXPECT_EQ(s(expandTilde("~root")), "/root");
  // Unknown accounts and names that only end at a backslash stay as typed.
  EXPECT_EQ(s(expandTilde("~no_such_account_tsl/x")), "~no_such_account_tsl/x");
  EXPECT_EQ(s(expandTilde("~root\\x")), "~root\\x");
  // A NUL would cut the account name short and find "root".
  const wxString withNul = wxString("~root") + wxUniChar(0) + "x/y";
  EXPECT_EQ(expandTilde(withNul), withNul);
  EXPECT_TRUE(userHomeDirectory("").empty());
}

TEST(Paths, HomeFallsBackToAccountDatabase) {
  ScopedEnv noHome("HOME", nullptr);
  const passwd* own = getpwuid(getuid());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(s(expandTilde("~/x")), std::string(own->pw_dir) + "/x");
}

TEST(Paths, UsersRootIsParentOfHome) {
  const std::string parent = home().substr(0, home().rfind('/'));
  EXPECT_EQ(s(usersRootDirectory()), parent.empty() ? "/" : parent);
  // A directory beside the home that is no account's home stays as it is.
  EXPECT_EQ(s(tildePath(u(parent + "/someone_else/x"))), parent + "/someone_else/x");
}

// The process fixes its users root at the first use, from the home it had then: these give
// the root of the home they set, so they hold whatever ran before them.
TEST(Paths, AnotherAccountsHomeReadsAsTildeName) {
  ScopedEnv home("HOME", "/var/tsl-test-home");
  const wxString root = usersRootOf("/var/tsl-test-home");
  ASSERT_EQ(s(root), "/var");
  if (userHomeDirectory("mail") != "/var/mail") GTEST_SKIP() << "no mail account at /var/mail";
  EXPECT_EQ(s(tildePath("/var/mail/box", root)), "~mail/box");
  EXPECT_EQ(s(tildePath("/var/mail/", root)), "~mail");
  EXPECT_EQ(s(expandTilde("~mail/box")), "/var/mail/box");
  EXPECT_EQ(s(tildePath("/var/mailX/box", root)), "/var/mailX/box");
  EXPECT_EQ(s(tildePath("/var/./mail", root)), "/var/./mail");
  EXPECT_EQ(s(tildePath("/var", root)), "/var");
  // The own home still wins over the users root.
  EXPECT_EQ(s(tildePath("/var/tsl-test-home/x", root)), "~/x");
}

TEST(Paths, HomeDirectlyUnderRootAbbreviatesNoOtherAccount) {
  ScopedEnv home("HOME", "/tsl-test-home");
  const wxString root = usersRootOf("/tsl-test-home");
  ASSERT_EQ(s(root), "/");
  // The bin account lives at /bin: its programs must not read as ~bin/….
  EXPECT_EQ(s(tildePath("/bin/ls", root)), "/bin/ls");
  EXPECT_EQ(s(tildePath("/tsl-test-home/x", root)), "~/x");
}

TEST(Paths, UsersRootOfHome) {
  for (const auto& [home, root] :
       std::initializer_list<std::pair<const char*, const char*>>{{"/home/me", "/home"},
                                                                  {"/home/me/", "/home"},
                                                                  {"/srv/users/me", "/srv/users"},
                                                                  {"/me", "/"},
                                                                  {"/", ""},
                                                                  {"", ""},
                                                                  {"me", ""}}) {
    EXPECT_EQ(s(usersRootOf(home)), root) << home;
  }
}

TEST(Paths, DisplayPath) {
  const std::string h = home();
  const struct {
    std::string path;
    int mode;
    bool keepHome;
    std::string out;
  } cases[] = {
      {h + "/Docs/a.txt", kDisplayLastComponent, false, "a.txt"},
      {h + "/Docs/a.txt", kDisplayWholePath, false, "~/Docs/a.txt"},
      {h + "/Docs/a.txt", kDisplayWholePath, true, h + "/Docs/a.txt"},
      {h + "/Docs/a.txt", kDisplayParentDirectory, false, "~/Docs"},
      {h + "/Docs/a.txt", kDisplayParentDirectory, true, h + "/Docs"},
      {h + "/x", kDisplayParentDirectory, false, "~"},
      {"/a/b/", kDisplayLastComponent, false, "b"},
      {"/a//b", kDisplayParentDirectory, false, "/a"},
      {"/x", kDisplayParentDirectory, false, "/"},
      {"/", kDisplayLastComponent, false, "/"},
      {"/", kDisplayParentDirectory, false, "/"},
      {"/", kDisplayWholePath, false, "/"},
      {"name", kDisplayLastComponent, false, "name"},
      {"name", kDisplayParentDirectory, false, "name"},
      {"a\\b", kDisplayLastComponent, false, "a\\b"},
      {"", kDisplayParentDirectory, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s(displayPath(u(c.path), c.mode, c.keepHome)), c.out) << c.path << " mode " << c.mode;
  }
}

TEST(Paths, ExpandEnvironment) {
  ScopedEnv a("TSL_A", "1");
  ScopedEnv b("TSL_B", "two");
  ScopedEnv ref("TSL_REF", "%TSL_A%");
  ScopedEnv empty("TSL_EMPTY", "");
  ScopedEnv undefined("TSL_UNDEFINED", nullptr);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%TSL_A%%TSL_B%", "1two"},
      {"/x/%TSL_B%/y", "/x/two/y"},
      {"%", "%"},
      {"a%b", "a%b"},
      {"%%", "%%"},
      {"%TSL_UNDEFINED%", "%TSL_UNDEFINED%"},
      // After an unknown reference the scan resumes behind its closing sign.
      {"%TSL_UNDEFINED%TSL_A%", "%TSL_UNDEFINED%TSL_A%"},
      {"%TSL_UNDEFINED%%TSL_A%", "%TSL_UNDEFINED%1"},
      {"%TSL_A", "%TSL_A"},
      {"%TSL_REF%", "%TSL_A%"},  // values are not expanded again
      {"[%TSL_EMPTY%]", "[]"},
      {"%=%", "%=%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(s(expandEnvironment(u(c.in))), c.out) << c.in;
}

TEST(Paths, ResolveLongPath) {
  const struct {
    std::string path;
    std::string base;
    std::string out;
  } cases[] = {
      {"/a/./b/../c", "", "/a/c"},
      {"/", "", "/"},
      {"/..", "", "/"},
      {"/../x", "", "/x"},
      {"//srv/share/x", "", "/srv/share/x"},
      {"/a/b/", "/w", "/a/b"},
      {"rel/x", "/w", "/w/rel/x"},
      {"rel/x", "/w/", "/w/rel/x"},
      {"../../../x", "/w/v", "/x"},
      {".", "/w", "/w"},
      {"rel", "", "rel"},              // no base: stays relative
      {"rel/./x", "base", "rel/./x"},  // relative base: unchanged
      {"", "/w", ""},
      // Backslashes, trailing dots and spaces and "..." are parts of names.
      {"a\\b", "/w", "/w/a\\b"},
      {"\\x", "/w", "/w/\\x"},
      {"name. /x.", "/w", "/w/name. /x."},
      {"...", "/w", "/w/..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resolveLongPath(c.path, c.base), c.out) << c.path << " on " << c.base;
}

TEST(Paths, PathPiecesSplitAndJoin) {
  std::string root = "x", rest = "y";
  EXPECT_FALSE(splitPathRoot("rel/a", root, rest));
  EXPECT_FALSE(splitPathRoot("", root, rest));
  ASSERT_TRUE(splitPathRoot("/a/b", root, rest));
  EXPECT_EQ(root, "/");
  EXPECT_EQ(rest, "/a/b");
  EXPECT_EQ(normalisedComponents("a//./b/../../../c/"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(joinLongPath("/", {}), "/");
  EXPECT_EQ(joinLongPath("/", {"a", "b"}), "/a/b");
}

TEST(Paths, LongAndOddPathsSurviveUnchanged) {
  // Longer than the system's limit: still resolved as text, nothing cut.
  std::string longPath;
  while (longPath.size() <= 3 * PATH_MAX) longPath += "/component-of-a-long-path";
  EXPECT_EQ(resolveLongPath(longPath, ""), longPath);
  EXPECT_EQ(resolveLongPath(longPath.substr(1), "/base").size(), longPath.size() + 5);

  const std::string control = "/dir/\x01tab\there\nnewline";
  EXPECT_EQ(resolveLongPath(control, ""), control);

  // Bytes that are not UTF-8 go through the toolkit string and back exactly.
  const std::string invalid = "/tmp/\xff\xfe/caf\xe9";
  EXPECT_EQ(toFileName(longPathString(fromFileName(invalid))), invalid);
  EXPECT_EQ(wideLongPath(fromFileName(invalid)), invalid);
  EXPECT_TRUE(longPathString("").empty());
  EXPECT_TRUE(absoluteLongPath("").empty());
  EXPECT_TRUE(pathHasNul(std::string("a\0b", 3)));
  EXPECT_FALSE(pathHasNul("ab"));
}

TEST(Paths, AbsoluteLongPathUsesCurrentDirectoryAtTheCall) {
  test::TempDir dir;
  const std::string first = dir.makeDir("first");
  const std::string second = dir.makeDir("second");
  {
    ScopedCwd cwd(first);
    EXPECT_EQ(absoluteLongPath("x/../y"), first + "/y");
    EXPECT_EQ(s(longPathString("z")), first + "/z");
  }
  {
    ScopedCwd cwd(second);
    EXPECT_EQ(absoluteLongPath("x/../y"), second + "/y");
    EXPECT_EQ(absoluteLongPath("/abs/./p"), "/abs/p");
  }
}

TEST(Paths, RelativePathStaysRelativeWhenCurrentDirectoryIsGone) {
  test::TempDir dir;
  const std::string doomed = dir.makeDir("doomed");
  ScopedCwd cwd(doomed);
  ASSERT_EQ(rmdir(doomed.c_str()), 0);
  EXPECT_EQ(absoluteLongPath("rel"), "rel");
  EXPECT_EQ(absoluteLongPath("/abs"), "/abs");
}

TEST(Paths, IdentityHashOfExactBytes) {
  const struct {
    std::string bytes;
    std::uint64_t hash;
  } cases[] = {
      {"", 0x4a80808f01a84441ULL},
      {"/", 0x96dbd2bd2a3414b7ULL},
      {"/home/me/Docs", 0x48aa45155cfe3577ULL},    // one block and a tail
      {"/home/me/docs12", 0xead27147733a06bfULL},  // a tail of seven bytes
      {"/tmp/\xff\xfe", 0xd9a2fd7d29ac79d2ULL},    // bytes that are not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(pathIdentityHash(fromFileName(c.bytes)), c.hash) << c.bytes;
  EXPECT_NE(pathIdentityHash("/home/me/Docs"), pathIdentityHash("/home/me/docs"));
}

TEST(Paths, ElevationFollowsEffectiveUser) {
  EXPECT_EQ(isProcessElevated(), geteuid() == 0);
  EXPECT_EQ(elevatedAccountName(), "root");
}

}  // namespace
}  // namespace tsl
