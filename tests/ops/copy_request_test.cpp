/*
 * Checks the plain functions between the copy dialog and the copy job, with no window and no real
 * files. Marked items and a fake probe go into copyTargets, whose targets say what to walk and
 * from which root; other tests build such targets or job results by hand and compare the derived
 * paths and summary texts. The summary functions also report through an output flag whether the
 * log must be shown. The last tests cover the same ground for archives, where items are known by
 * member name instead of by path.
 */
#include "ops/copy_request.h"

#include "core/format_size.h"
#include "views/mark_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// Answers from the given list alone: a path is a directory only if it matches an entry exactly,
// nothing exists, and every identity is 0. The list is captured by value, so the probe stays
// usable after the argument is gone.
CopyCheckProbe probeWithDirectories(std::vector<wxString> directories) {
  CopyCheckProbe probe;
  probe.identity = [](const wxString&) { return std::uint64_t{0}; };
  probe.exists = [](const wxString&) { return false; };
  probe.isDirectory = [directories](const wxString& path) {
    for (const wxString& d : directories)
      if (d == path) return true;
    return false;
  };
  return probe;
}

// Sets the flags and the attribute bits together so that they agree. With measured and not
// complete, the item still carries a records object, so code under test has to look at complete
// and not just for a null pointer.
MarkedItem item(const wxString& path, bool directory, bool link, bool measured = false,
                bool complete = true) {
  MarkedItem i;
  i.path = path;
  i.name = path.AfterLast('/');
  i.isDirectory = directory;
  i.isLink = link;
  i.attributes = (directory ? 0x10 : 0) | (link ? 0x400 : 0);
  if (measured) {
    auto measurement = std::make_shared<DirectoryMeasurement>();
    measurement->complete = complete;
    measurement->records = std::make_shared<WalkRecords>();
    i.measurement = measurement;
  }
  return i;
}

TEST(CopyRequest, TargetsWalkRealFoldersAndFollowedLinksOnly) {
  MarkedSet set;
  // Five items make four targets, in the same order with the one without a path left out, so the
  // indexes below stay fixed: folder, partly walked folder, link to a folder, file.
  set.items = {item("/s/dir", true, false, true), item("/s/partial", true, false, true, false),
               item("/s/link", true, true, true), item("/s/file", false, false),
               item("", false, false)};
  // The link is listed as a directory too, so only the follow setting can decide whether it is
  // walked.
  const CopyCheckProbe probe = probeWithDirectories({"/s/dir", "/s/partial", "/s/link"});

  for (const bool follow : {false, true}) {
    const std::vector<CopyJob::Target> targets =
        copyTargets(set, CopyChoice{"/t", false, follow, false, "/s"}, probe);
    ASSERT_EQ(targets.size(), 4u) << "an item without a path makes no target";
    EXPECT_TRUE(targets[0].isDirectory);
    EXPECT_TRUE(targets[0].plan) << "a finished walk travels with its folder";
    EXPECT_FALSE(targets[1].plan) << "a partial walk would leave the rest behind";
    EXPECT_EQ(targets[2].isDirectory, follow) << "a link is walked only when followed";
    EXPECT_EQ(bool(targets[2].plan), follow);
    EXPECT_FALSE(targets[3].isDirectory);
    // With the set's default kind and no new name, the targets carry no source root.
    for (const CopyJob::Target& t : targets) EXPECT_TRUE(t.sourceRoot.empty());
  }

  // Search results take the base /s as their root, unlike the targets in the loop above.
  set.kind = MarkedSet::kSearchResults;
  EXPECT_EQ(copyTargets(set, CopyChoice{"/t", false, false, false, "/s"}, probe)[0].sourceRoot,
            "/s");
  set.kind = MarkedSet::kListing;
  // Here the root is /s/dir, the item's own path, although the base is still /s.
  EXPECT_EQ(copyTargets(set, CopyChoice{"/t/new", true, false, false, "/s"}, probe)[0].sourceRoot,
            "/s/dir")
      << "a new name makes the item its own base";
}

TEST(CopyRequest, MovedFoldersPairWithTheirNewPlace) {
  // The fields are the path, whether it is a directory, the finished walk and the source root. The
  // trailing slash on /s/b/ is there to be handled: it must not cost the folder its name.
  std::vector<CopyJob::Target> targets(3);
  targets[0] = {"/s/a", true, nullptr, ""};
  targets[1] = {"/s/f", false, nullptr, ""};
  targets[2] = {"/s/b/", true, nullptr, ""};
  const auto pairs = movedDirectoryPairs(targets, "/t", false);
  // Three targets give two pairs, since the file is left out.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].second, "/t/a");
  EXPECT_EQ(pairs[1].second, "/t/b");
  // With a new name the destination is already the folder's full new path, so no name is added to
  // it.
  EXPECT_EQ(movedDirectoryPairs({targets[0]}, "/t/renamed", true)[0].second, "/t/renamed");
  // The destination comes first, then each source as it was given, files and trailing slash
  // included.
  EXPECT_EQ(copyAffectedPaths(targets, "/t"),
            (std::vector<wxString>{"/t", "/s/a", "/s/f", "/s/b/"}));
}

TEST(CopyRequest, SummaryClausesAndWhenTheLogMustShow) {
  // expected is a bare pointer, so any text built at run time has to outlive the list of cases.
  struct Case {
    const char* name;
    CopyJob::Result result;
    bool move;
    const char* expected;
    bool incomplete;
  };
  const auto result = [](std::int64_t done, std::int64_t total) {
    CopyJob::Result r;
    r.done = done;
    r.total = total;
    return r;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"one item in all is one item", result(1, 1), false, "Copied 1 of 1 item.", false});
  cases.push_back({"a cancelled single item",
                   [] {
                     CopyJob::Result r;
                     r.total = 1;
                     r.cancelled = true;
                     return r;
                   }(),
                   true, "Moved 0 of 1 item. Cancelled before finishing.", true});
  // Declared outside the block below because the case keeps a pointer into this string until the
  // loop at the end. Using formatByteSize keeps the expected figure in step with the shared
  // formatter.
  const std::string kiloText = "Moved 2 of 2 items, " + formatByteSize(20480).utf8_string() + ".";
  {
    CopyJob::Result r = result(2, 2);
    r.bytesDone = 20480;
    cases.push_back({"bytes and a move", r, true, kiloText.c_str(), false});
  }
  // Nothing to copy still counts as incomplete here; the archive summary answers the opposite.
  cases.push_back({"nothing to do", result(0, 0), false, "Copied 0 of 0 items.", true});
  {
    // Each counter is set so that every clause appears once, and the text fixes their order. Hard
    // links copied is 2 and the rest mostly 1, so both word forms occur. bytesDone stays 0, which
    // leaves out the size.
    CopyJob::Result r = result(5, 7);
    r.hardLinksKept = 1;
    r.hardLinksCopied = 2;
    r.symlinksNotCreated = 1;
    r.skipped = 2;
    r.sourcesNotRemoved = 1;
    r.unreadableDirs = 1;
    cases.push_back({"every clause in order", r, true,
                     "Moved 5 of 7 items; 1 hard link preserved; 2 hard links could not be made, "
                     "so the bytes were copied; 1 symbolic link could not be created; 2 skipped; "
                     "1 source could not be removed; 1 directory could not be read, so their "
                     "contents were skipped.",
                     true});
  }
  {
    CopyJob::Result r = result(1, 3);
    r.unreadableDirs = 2;
    r.sourcesNotRemoved = 2;
    cases.push_back({"plurals", r, true,
                     "Moved 1 of 3 items; 2 sources could not be removed; 2 directories could not "
                     "be read, so their contents were skipped.",
                     true});
  }
  {
    // 1 done and 2 skipped account for all 3 items, and the flag stays false.
    CopyJob::Result r = result(1, 3);
    r.skipped = 2;
    cases.push_back(
        {"skips alone do not force the log", r, false, "Copied 1 of 3 items; 2 skipped.", false});
  }
  {
    // Both flags are set; the stop reason wins and the sentence about cancelling is not added.
    CopyJob::Result r = result(1, 3);
    r.stopped = true;
    r.cancelled = true;
    r.stopReason = "No space left on device";
    cases.push_back({"a stop is reported, not the cancel", r, false,
                     "Copied 1 of 3 items. Stopped: No space left on device", true});
  }
  {
    CopyJob::Result r = result(1, 3);
    r.cancelled = true;
    cases.push_back(
        {"a cancel", r, false, "Copied 1 of 3 items. Cancelled before finishing.", true});
  }
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the check passes only if copySummary sets
    // the flag itself.
    bool incomplete = !c.incomplete;
    EXPECT_EQ(copySummary(c.result, c.move, incomplete).utf8_string(), c.expected) << c.name;
    EXPECT_EQ(incomplete, c.incomplete) << c.name;
  }
}

TEST(CopyRequest, ArchiveSummaryDoesNotForceTheLogForNothingDone) {
  ArchiveCopyJob::Result r;
  // Starts true so that the first call has to clear it. The same result object is then filled
  // further from step to step.
  bool incomplete = true;
  EXPECT_EQ(archiveCopySummary(r, incomplete), "Copied 0 of 0 items.");
  EXPECT_FALSE(incomplete);
  r.total = 1;
  // The noun follows the total and not the number done: 0 of 1 is "item", 0 of 0 is "items".
  EXPECT_EQ(archiveCopySummary(r, incomplete), "Copied 0 of 1 item.");
  r.done = 3;
  r.total = 4;
  r.bytesDone = 20480;
  r.hardLinksKept = 2;
  r.skipped = 1;
  const wxString done =
      "Copied 3 of 4 items, " + formatByteSize(20480) + "; 2 hard links preserved; 1 skipped.";
  EXPECT_EQ(archiveCopySummary(r, incomplete), done);
  EXPECT_FALSE(incomplete);
  // Cancelling only adds a sentence to the text from before, but it turns the flag on.
  r.cancelled = true;
  EXPECT_EQ(archiveCopySummary(r, incomplete), done + " Cancelled before finishing.");
  EXPECT_TRUE(incomplete);
}

TEST(CopyRequest, ArchiveMembersAndTheirHardLinks) {
  MarkedSet set;
  set.kind = MarkedSet::kArchive;
  // The items have no path, so the member path can only come from the set's directory and the
  // item's name. An empty directory adds no leading slash.
  set.items = {item("", false, false), item("", true, false)};
  set.items[0].name = "a.txt";
  set.items[1].name = "h";
  EXPECT_EQ(archiveMemberPaths(set), (std::vector<wxString>{"a.txt", "h"}));
  set.directory = "docs/sub";
  EXPECT_EQ(archiveMemberPaths(set), (std::vector<wxString>{"docs/sub/a.txt", "docs/sub/h"}));

  // Each key is a further name and its value the member that holds the data. "hx" begins with "h"
  // without lying inside it, so a plain prefix comparison would be wrong.
  const ArchiveCopyJob::PathMap links = {{"h/second", "h/data"}, {"hx", "h/data"}};
  EXPECT_TRUE(membersHoldHardLinks(links, {"h"})) << "a further name inside a marked folder";
  EXPECT_TRUE(membersHoldHardLinks(links, {"hx"})) << "a marked further name";
  EXPECT_FALSE(membersHoldHardLinks(links, {"h/data"})) << "the holder alone";
  // "h/second" starts with "h/sec", but a folder matches only where a slash follows its name.
  EXPECT_FALSE(membersHoldHardLinks(links, {"h/sec"})) << "a prefix that is no folder";
  EXPECT_FALSE(membersHoldHardLinks({}, {"h"}));
}

}  // namespace
}  // namespace tsl
