/*
 * Checks three steps around a permissions change without touching a disk: the starting mode and
 * differing bits worked out from marked entries, the choice of entries to change, and the closing
 * summary text. Entries are built in memory and missing modes come from a table, so a case fixes
 * its whole input. The tests share no state; each builds its own set or result and compares what
 * comes back with literal values.
 */
#include "ops/attributes_request.h"

#include "views/mark_state.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

// An entry with the mode the listing read (mode 0: the listing carried none).
MarkedItem attributesItem(const wxString& path, std::uint32_t mode, bool directory = false,
                          bool link = false) {
  MarkedItem i;
  i.path = path;
  i.name = path.AfterLast('/');
  i.isDirectory = directory;
  i.isLink = link;
  // Mode 0 leaves hasPosixFacts at its default, which is how a case makes attributesStart turn to
  // the reader. A link gets a file or directory type bit like the rest, so only isLink tells it
  // apart.
  if (mode != 0) {
    i.hasPosixFacts = true;
    i.posixWords = {(directory ? 040000u : 0100000u) | mode, 0, 0};
  }
  return i;
}

// Reads modes from a table instead of the disk; a path missing there cannot be read.
PermissionReader attributesDisk(std::map<wxString, std::uint32_t> modes) {
  // The table is captured by copy, so the reader stays usable after the parameter is gone.
  return [modes](const wxString& path) -> std::optional<std::uint32_t> {
    const auto found = modes.find(path);
    if (found == modes.end()) return std::nullopt;
    return found->second;
  };
}

TEST(AttributesStartTest, ReferenceAndMixedBits) {
  struct Case {
    const char* what;
    std::vector<MarkedItem> items;
    std::map<wxString, std::uint32_t> disk;
    // The mode of the first entry that is no link and whose mode is known, or 0 if there is none.
    // mixed holds the bits that differ among such entries: 0600 and 0640 give 0040, 01777 and
    // 02755 give 03022.
    std::uint32_t reference;
    std::uint32_t mixed;
  };
  const Case cases[] = {
      {"three files alike but for the write bit only the first has",
       {attributesItem("/d/a", 0644), attributesItem("/d/b", 0444), attributesItem("/d/c", 0444)},
       {},
       0644,
       0200},
      {"one file carrying no mode is read from its path",
       {attributesItem("/d/a", 0)},
       {{"/d/a", 04751}},
       04751,
       0},
      {"one file whose mode cannot be read at all", {attributesItem("/d/a", 0)}, {}, 0, 0},
      {"an unreadable first entry leaves the reference to the next one",
       {attributesItem("/d/gone", 0), attributesItem("/d/b", 0600), attributesItem("/d/c", 0640)},
       {},
       0600,
       0040},
      {"a link (whose 0777 is no permission) takes no part",
       {attributesItem("/d/link", 0777, false, true), attributesItem("/d/b", 0600),
        attributesItem("/d/c", 0600)},
       {},
       0600,
       0},
      {"special bits differ like any other",
       {attributesItem("/d/x", 01777, true), attributesItem("/d/y", 02755, true)},
       {},
       01777,
       03022},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MarkedSet set;
    set.items = c.items;
    const AttributesStart start = attributesStart(set, attributesDisk(c.disk));
    EXPECT_EQ(start.reference, c.reference);
    EXPECT_EQ(start.mixed, c.mixed);
  }
}

TEST(AttributesTargetsTest, OnlyAskedEntriesAndOnlyRealDirectoriesAreWalked) {
  MarkedSet set;
  set.items = {attributesItem("/d/folder", 0755, true),
               attributesItem("/d/link-to-folder", 0777, true, true),
               attributesItem("/d/new", 0644), attributesItem("/d/file", 0644),
               attributesItem("", 0644)};
  auto measured = std::make_shared<DirectoryMeasurement>();
  measured->complete = true;
  measured->records = std::make_shared<WalkRecords>();
  set.items[0].measurement = measured;
  // The link carries a complete measurement too, so its null plan below can only come from its
  // being a link.
  set.items[1].measurement = measured;

  // The request names the file first and includes a path the set lacks. The targets still come
  // back in set order, with "/d/gone" dropped and "/d/new" left out because nobody asked for it.
  const auto targets =
      permissionsTargets(set, {"/d/file", "/d/folder", "/d/link-to-folder", "/d/gone"});
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].path, "/d/folder");
  EXPECT_TRUE(targets[0].isDirectory);
  EXPECT_EQ(targets[0].plan, measured->records);
  // A link to a folder is changed as itself (which the job refuses), never walked through.
  EXPECT_EQ(targets[1].path, "/d/link-to-folder");
  EXPECT_FALSE(targets[1].isDirectory);
  EXPECT_EQ(targets[1].plan, nullptr);
  EXPECT_EQ(targets[2].path, "/d/file");

  // A walk broken off would leave part of the folder unchanged without a word.
  measured->complete = false;
  EXPECT_EQ(permissionsTargets(set, {"/d/folder"}).front().plan, nullptr);
}

TEST(AttributesSummaryTest, ClausesInOrder) {
  struct Case {
    // total leaves out the entries that were already right, so the text adds them: total 4 and
    // already 6 read as "4 of 10".
    std::int64_t changed, total, already, unreadable;
    bool cancelled;
    const char* text;
    bool incomplete;
  };
  // Unreadable directories add a sentence but do not make the result incomplete; cancelling does,
  // and so does a run with no entries at all.
  const Case cases[] = {
      {4, 4, 6, 0, false, "Changed 4 of 10 entries; 6 already had it.", false},
      {3, 3, 0, 0, false, "Changed 3 of 3 entries.", false},
      {1, 1, 0, 0, false, "Changed 1 of 1 entry.", false},
      {1, 3, 0, 0, true, "Changed 1 of 3 entries. Cancelled before finishing.", true},
      {0, 0, 0, 0, false, "Changed 0 of 0 entries.", true},
      {5, 5, 0, 2, false,
       "Changed 5 of 5 entries. 2 directories could not be read, so their contents were "
       "skipped.",
       false},
      {0, 0, 2, 1, true,
       "Changed 0 of 2 entries; 2 already had it. Cancelled before finishing. 1 directory could "
       "not be read, so their contents were skipped.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PermissionsJob::Result result;
    result.changed = c.changed;
    result.total = c.total;
    result.alreadyRight = c.already;
    result.unreadable = c.unreadable;
    result.cancelled = c.cancelled;
    // Starts as the opposite of the expected value, so the check fails unless attributesSummary
    // really writes the flag.
    bool incomplete = !c.incomplete;
    EXPECT_EQ(attributesSummary(result, incomplete), c.text);
    EXPECT_EQ(incomplete, c.incomplete);
  }
}

}  // namespace
}  // namespace tsl
