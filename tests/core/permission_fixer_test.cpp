/*
 * Covers the cases in which PermissionFixer has to refuse without asking: no prompt, a symbolic
 * link, nothing missing, no usable parent, or a directory owned by another user. No question
 * should arise, so the calls run directly on the test thread with a null owner and no event loop.
 */
#include "core/permission_fixer.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tsl {
namespace {

using test::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(PermissionFixerTest, WithoutAPromptNothingIsAskedOrChanged) {
  TempDir dir;
  const std::string locked = dir.makeDir("locked");
  ::chmod(locked.c_str(), 0);
  // An empty prompt leaves nobody to agree to a change, so both calls must return false at once
  // without raising the pause flag.
  PermissionFixer fixer(nullptr, {});
  JobControl control;
  EXPECT_FALSE(fixer.offerFix(locked, control));
  EXPECT_FALSE(fixer.tryFixParent(locked + "/x", &control));
  EXPECT_EQ(modeOf(locked), 0u);
  EXPECT_FALSE(control.paused.load());
  ::chmod(locked.c_str(), 0700);
}

TEST(PermissionFixerTest, AsksNothingWhereNoFixOfOursCouldHelp) {
  TempDir dir;
  int asked = 0;
  PermissionFixer fixer(nullptr, [&](FixKind, const std::string&) {
    ++asked;
    // The most permissive answer on purpose: a question that slipped through would raise the count
    // and could also change a mode.
    return FixAnswer::YesToAll;
  });
  JobControl control;

  // A link to a locked directory is never followed.
  const std::string target = dir.makeDir("target");
  ::chmod(target.c_str(), 0);
  const std::string link = dir / "link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_FALSE(fixer.offerFix(link, control));
  EXPECT_FALSE(fixer.tryFixParent(link + "/entry", &control));
  EXPECT_EQ(modeOf(target), 0u);

  // Nothing is missing, or there is no directory to fix.
  EXPECT_FALSE(fixer.offerFix(dir.makeDir("open"), control));
  EXPECT_FALSE(fixer.tryFixParent("relative-name", &control));
  EXPECT_FALSE(fixer.tryFixParent("", &control));
  EXPECT_EQ(asked, 0);
  ::chmod(target.c_str(), 0700);
}

TEST(PermissionFixerTest, SomeoneElsesDirectoryIsNotOffered) {
  // Only root can create the directory as one user and then try the fix as another.
  if (!test::runningAsRoot()) GTEST_SKIP() << "needs a second user to own the directory";
  TempDir dir;
  dir.openToEveryone();
  const std::string theirs = dir.makeDir("theirs");
  ::chmod(theirs.c_str(), 0555);
  const int status = test::runAsUnprivileged([&] {
    int asked = 0;
    PermissionFixer fixer(nullptr, [&](FixKind, const std::string&) {
      ++asked;
      return FixAnswer::Yes;
    });
    JobControl control;
    const bool fixed = fixer.tryFixParent(theirs + "/file", &control);
    // The outcome travels back as the status: 0 when the fix was refused without a question, 1
    // otherwise. The directory lacks the write bit, so ownership is what must rule the offer out.
    return (fixed || asked != 0) ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(modeOf(theirs), 0555u);
}

}  // namespace
}  // namespace tsl
