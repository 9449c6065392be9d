// Filters over entries read from real files: permission, hard-link and symbolic-link
// conditions hold on local files, which carry POSIX facts.
#include "model/filter_compiler.h"
#include "model/filter_evaluation.h"
#include "model/local_dir_reader.h"

#include "core/file_entry.h"
#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace tsl {
namespace {

// The names of the entries the filter shows, in listing order, without the ".." row.
std::vector<std::string> shownNames(const std::string& directory,
                                    const FilterCondition& condition) {
  ListingFilter filter;
  FilterRule show;
  show.name = "only these";
  // Entries show by default, so one rule would not be enough to single any out. Matches stop at
  // this first rule, and everything else falls through to the second, which has no conditions and
  // hides it.
  show.conditions = {condition};
  FilterRule hide;
  hide.name = "hide the rest";
  hide.action = FilterRule::Ignore;
  filter.rules = {show, hide};
  bool ok = false;
  wxString message;
  const auto compiled = compileFilter(filter, ok, message);
  EXPECT_TRUE(ok) << message;
  std::vector<FileEntry> entries;
  EXPECT_TRUE(listDirectory(fromFileName(directory), &entries, {}));
  std::vector<std::string> names;
  for (const FileEntry& entry : entries) {
    // evaluateEntry shows directories and the parent row regardless of the rules, so they would
    // turn up in every result.
    if (entry.isParent || entry.isDirectory) continue;
    if (evaluateEntry(compiled.get(), nullptr, entry).visible)
      names.push_back(toFileName(entry.name));
  }
  // Sorting makes the result independent of the order in which the directory is read, so expected
  // names must be written in ascending order.
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

TEST(LocalFilterTest, PermissionConditionsReadTheFilesModes) {
  // The modes are set with chmod because, unlike the mode given when a file is created, they are
  // not reduced by the umask.
  test::TempDir dir;
  ::chmod(dir.writeFile("run.sh", "#!/bin/sh\n").c_str(), 0755);
  ::chmod(dir.writeFile("notes.txt", "x").c_str(), 0644);
  ::chmod(dir.writeFile("shared.txt", "x").c_str(), 0666);
  ::chmod(dir.writeFile("setuid", "x").c_str(), 04755);

  FilterCondition executable;
  executable.kind = FilterCondition::Permissions;
  executable.permHas = 0100;
  EXPECT_EQ(shownNames(dir.path(), executable), (Names{"run.sh", "setuid"}));

  FilterCondition worldWritable = executable;
  // Replaces the copied bit. Only 0666 has 2 in its last digit; the 5 and 4 of the others are read
  // and execute, or read alone.
  worldWritable.permHas = 0002;
  EXPECT_EQ(shownNames(dir.path(), worldWritable), (Names{"shared.txt"}));

  FilterCondition plainExecutable = executable;
  // permHas is still 0100 from the copy, so both executables qualify until the setuid bit in 04755
  // rules one out.
  plainExecutable.permLacks = 04000;
  EXPECT_EQ(shownNames(dir.path(), plainExecutable), (Names{"run.sh"}));
}

TEST(LocalFilterTest, HardLinkConditionsCountTheNamesOfAFile) {
  test::TempDir dir;
  dir.writeFile("once", "1");
  const std::string twice = dir.writeFile("twice", "2");
  // A hard link is a second name for the same file, so both names report a count of 2.
  ASSERT_EQ(::link(twice.c_str(), (dir / "twice-too").c_str()), 0);

  FilterCondition shared;
  shared.kind = FilterCondition::HardLinks;
  shared.linkMode = FilterCondition::Over;
  shared.linkMin = 2;
  EXPECT_EQ(shownNames(dir.path(), shared), (Names{"twice", "twice-too"}));

  // linkMin is still 2 here; were it applied under this mode, "once" with its count of 1 would not
  // show.
  shared.linkMode = FilterCondition::Under;
  shared.linkMax = 1;
  EXPECT_EQ(shownNames(dir.path(), shared), (Names{"once"}));
}

TEST(LocalFilterTest, SymbolicLinkConditionsTellBrokenFromValidAndAbsoluteFromRelative) {
  test::TempDir dir;
  // An ordinary file, so it appears in none of the lists below although it exists.
  dir.writeFile("target", "t");
  // A relative target is resolved from the directory that holds the link, not from the working
  // directory, so this one is valid wherever the test runs.
  ASSERT_EQ(::symlink("target", (dir / "relative-ok").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "absolute-ok").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "relative-broken").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/missing", (dir / "absolute-broken").c_str()), 0);

  FilterCondition links;
  links.kind = FilterCondition::Symlink;
  links.linkState = 0;
  EXPECT_EQ(shownNames(dir.path(), links), (Names{"absolute-ok", "relative-ok"}));
  links.linkState = 1;
  EXPECT_EQ(shownNames(dir.path(), links), (Names{"absolute-broken", "relative-broken"}));
  links.absolute = true;
  EXPECT_EQ(shownNames(dir.path(), links), (Names{"absolute-broken"}));
  // Must be cleared before relative is set, since with both flags on the form is not tested and
  // both broken links would show.
  links.absolute = false;
  links.relative = true;
  EXPECT_EQ(shownNames(dir.path(), links), (Names{"relative-broken"}));
}

}  // namespace
}  // namespace tsl
