/*
 * Checks the functions that turn a set of marked entries into a delete request and word its
 * outcome. The request path runs from a MarkedSet through deleteTargets to the confirmation's
 * targets, then through deleteJobTargets to what the job receives. deleteRefusal works on plain
 * paths, while deleteShowsProgress, deleteDetail and deleteSummary cover the decision and texts
 * around the job. Most cases are tables of input and expected output, so a new rule usually needs
 * only a new row.
 */
#include "ops/delete_request.h"

#include "core/text.h"
#include "support/temp_dir.h"
#include "support/test_env.h"
#include "views/mark_state.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace tsl {
namespace {

// Builds a result from positional values so that a table row fits on a line or two. The three
// counts share one type, so swapped arguments would still compile: the order is done, total,
// bytes, then the cancelled flag and unreadable.
DeleteJob::Result deleteResult(std::int64_t done, std::int64_t total, std::int64_t bytes,
                               bool cancelled, std::int64_t unreadable) {
  DeleteJob::Result r;
  r.done = done;
  r.total = total;
  r.bytes = bytes;
  r.cancelled = cancelled;
  r.unreadable = unreadable;
  return r;
}

TEST(DeleteRequest, SummaryClausesAndWhenTheLogMustShow) {
  struct Case {
    const char* what;
    DeleteJob::Result result;
    bool toTrash;
    // Trash wording gives done and total, and its noun follows total ("1 of 3 items", "1 of 1
    // item"). Permanent wording gives done alone, and its noun follows done ("1 entry").
    const char* summary;
    // True here for the cancelled job and for 0 of 0. A Trash run that moved 1 of 3 and a run with
    // unreadable directories both expect false, so a shortfall alone does not set it.
    bool incomplete;
  };
  const Case cases[] = {
      {"three to the Trash", deleteResult(3, 3, 0, false, 0), true,
       "Moved 3 of 3 items to the Trash.", false},
      {"a Trash that failed some", deleteResult(1, 3, 0, false, 0), true,
       "Moved 1 of 3 items to the Trash.", false},
      {"one to the Trash", deleteResult(1, 1, 0, false, 0), true, "Moved 1 of 1 item to the Trash.",
       false},
      {"permanent, bytes freed", deleteResult(4, 4, 3, false, 0), false,
       "Deleted 4 entries (3 bytes).", false},
      {"permanent, no bytes: no clause", deleteResult(2, 2, 0, false, 0), false,
       "Deleted 2 entries.", false},
      {"cancelled with one unreadable directory", deleteResult(5, 9, 0, true, 1), false,
       "Deleted 5 entries. Cancelled before finishing. 1 directory could not be read, so their "
       "contents were not deleted.",
       true},
      {"two unreadable directories", deleteResult(1, 1, 0, false, 2), false,
       "Deleted 1 entry. 2 directories could not be read, so their contents were not deleted.",
       false},
      {"nothing to handle", deleteResult(0, 0, 0, false, 0), true,
       "Moved 0 of 0 items to the Trash.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as the opposite of the expected value, so the check passes only if deleteSummary
    // really writes its output argument, for false as well as for true.
    bool incomplete = !c.incomplete;
    EXPECT_EQ(deleteSummary(c.result, c.toTrash, incomplete), wxString::FromUTF8(c.summary));
    EXPECT_EQ(incomplete, c.incomplete);
  }
}

TEST(DeleteRequest, DetailAndProgressRule) {
  EXPECT_EQ(deleteDetail(1, "/data/place"), "1 item in /data/place");
  EXPECT_EQ(deleteDetail(2, "/data/place"), "2 items in /data/place");

  DeleteJob::Target file{"/a/file", false, 10, nullptr};
  DeleteJob::Target folder{"/a/folder", true, 0, nullptr};
  struct Case {
    std::vector<DeleteJob::Target> targets;
    bool toTrash;
    bool progress;
  };
  // A single file never asks for progress, and a single folder does so only when deleted
  // permanently. Two files are enough to ask for it either way.
  const Case cases[] = {
      {{file}, true, false},   {{folder}, true, false},    {{file}, false, false},
      {{folder}, false, true}, {{file, file}, true, true}, {{file, file}, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(deleteShowsProgress(c.targets, c.toTrash), c.progress)
        << c.targets.size() << (c.targets.front().isDirectory ? " folder" : " file")
        << (c.toTrash ? " to the Trash" : " permanently");
  }
}

// Only real directories count as directories (a link to one goes alone), entries without a
// path are left out, and only a complete earlier count travels with its walk.
TEST(DeleteRequest, TargetsFromTheMarkedSet) {
  // Five items go in and four targets come out, because the ".." row has no path. The indexes
  // below therefore run folder, link, half-counted folder, file.
  MarkedSet set;
  MarkedItem parentRow;
  parentRow.name = "..";
  set.items.push_back(parentRow);
  MarkedItem folder;
  folder.path = "/p/folder";
  folder.isDirectory = true;
  folder.measuredFiles = 3;
  folder.measuredDirectories = 1;
  folder.measuredBytes = 99;
  auto measured = std::make_shared<DirectoryMeasurement>();
  measured->complete = true;
  measured->records = std::make_shared<WalkRecords>();
  folder.measurement = measured;
  set.items.push_back(folder);
  MarkedItem link;
  link.path = "/p/link";
  link.isDirectory = true;
  link.isLink = true;
  set.items.push_back(link);
  // Copies the folder with its counts, so path and measurement completeness are the only
  // differences between the two, and completeness alone must decide whether the count is used.
  MarkedItem halfCounted = folder;
  halfCounted.path = "/p/half";
  // The measurement needs its own copy: clearing the flag through the shared pointer would mark
  // the first folder's count incomplete too. The copy still points to the same records, so the
  // null walk expected below comes from the flag and not from missing records.
  auto partial = std::make_shared<DirectoryMeasurement>(*measured);
  partial->complete = false;
  halfCounted.measurement = partial;
  set.items.push_back(halfCounted);
  MarkedItem file;
  file.path = "/p/file";
  file.size = 42;
  set.items.push_back(file);

  const std::vector<DeleteConfirmDialog::Target> targets = deleteTargets(set);
  // Stops the test on a wrong count, since the checks below index up to 3.
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0].path, "/p/folder");
  EXPECT_TRUE(targets[0].isDirectory);
  EXPECT_TRUE(targets[0].measured);
  EXPECT_EQ(targets[0].measuredFiles, 3);
  EXPECT_EQ(targets[0].measuredBytes, 99);
  // Compares shared pointers, so the target must carry the very same records object, not an equal
  // copy.
  EXPECT_EQ(targets[0].walk, measured->records);
  EXPECT_FALSE(targets[1].isDirectory) << "a link to a directory";
  EXPECT_FALSE(targets[1].measured);
  EXPECT_TRUE(targets[2].isDirectory);
  EXPECT_FALSE(targets[2].measured) << "a count broken off";
  EXPECT_EQ(targets[2].walk, nullptr);
  EXPECT_EQ(targets[3].size, 42);

  // The job receives the walks the confirmation measured, by exact path.
  DeleteConfirmDialog::Outcome outcome;
  outcome.action = DeleteConfirmDialog::DeletePermanently;
  outcome.targets = targets;
  auto walk = std::make_shared<WalkRecords>();
  outcome.walks["/p/half"] = walk;
  // A decoy under the same path with a trailing slash. The job target for "/p/half" must get the
  // other walk.
  outcome.walks["/p/half/"] = std::make_shared<WalkRecords>();
  const std::vector<DeleteJob::Target> jobTargets = deleteJobTargets(outcome);
  ASSERT_EQ(jobTargets.size(), 4u);
  // The folder's target carries a walk of its own, yet the job gets none, because the outcome's
  // walks hold no entry for "/p/folder".
  EXPECT_EQ(jobTargets[0].records, nullptr);
  EXPECT_EQ(jobTargets[2].records, walk);
  EXPECT_EQ(jobTargets[3].size, 42);
  EXPECT_FALSE(jobTargets[1].isDirectory);
}

// Entries inside a marked folder (a search's results can hold both) go with the folder and are
// neither asked about nor counted twice; a marked link to a folder holds nothing.
TEST(DeleteRequest, EntriesInsideAMarkedFolderAreNotTargetsOfTheirOwn) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> marked;  // path, 0 file, 1 folder, 2 folder link
    std::vector<const char*> targets;
  };
  // The second and third rows mark the inner entry before its folder, so the result may not depend
  // on marking order. "/p/dx" begins with "/p/d" but is not below it, so a bare prefix comparison
  // would wrongly drop it.
  const Case cases[] = {
      {"a file inside a marked folder", {{"/p/d", 1}, {"/p/d/f", 0}}, {"/p/d"}},
      {"the inner one marked first", {{"/p/d/f", 0}, {"/p/d", 1}}, {"/p/d"}},
      {"deeper, and a folder inside", {{"/p/d/sub/g", 0}, {"/p/d", 1}, {"/p/d/sub", 1}}, {"/p/d"}},
      {"a name that only begins alike", {{"/p/d", 1}, {"/p/dx", 0}}, {"/p/d", "/p/dx"}},
      {"inside a link to a folder", {{"/p/l", 2}, {"/p/l/f", 0}}, {"/p/l", "/p/l/f"}},
      {"two folders", {{"/p/a", 1}, {"/p/b", 1}, {"/p/b/c", 0}}, {"/p/a", "/p/b"}},
  };
  for (const Case& c : cases) {
    MarkedSet set;
    for (const auto& [path, kind] : c.marked) {
      MarkedItem item;
      item.path = path;
      // A folder link (kind 2) sets both isDirectory and isLink, so the link flag has to win for
      // its inner entry to stay a target.
      item.isDirectory = kind != 0;
      item.isLink = kind == 2;
      item.size = 8;
      set.items.push_back(item);
    }
    std::vector<wxString> paths;
    for (const DeleteConfirmDialog::Target& target : deleteTargets(set))
      paths.push_back(target.path);
    // Comparing whole vectors checks order as well as content: the surviving targets keep the
    // order in which they were marked.
    EXPECT_EQ(paths, std::vector<wxString>(c.targets.begin(), c.targets.end())) << c.what;
  }
}

// What must never be deleted is refused with a message naming the first such path; a link to
// the home directory and ordinary entries pass.
TEST(DeleteRequest, RefusesRootHomeAndMountPoints) {
  test::TempDir dir;
  const std::string plain = dir.writeFile("plain.txt", "x");
  const std::string folder = dir.makeDir("folder");
  const std::string link = dir / "home-link";
  ASSERT_EQ(::symlink(test::testHome().c_str(), link.c_str()), 0);
  const wxString home = fromFileName(test::testHome());
  struct Case {
    std::vector<std::string> paths;
    std::string message;
  };
  // "/" is a mount point as well, so these rows also fix that the root message comes before the
  // mount point one. With "/proc" ahead of "/", the message is about "/proc", which relies on the
  // system having it mounted.
  const Case cases[] = {
      {{plain, folder, link}, ""},
      {{plain, "/"}, "\"/\" is the root of a filesystem and cannot be deleted."},
      {{"/", "/"}, "\"/\" is the root of a filesystem and cannot be deleted."},
      {{folder, test::testHome()},
       "\"" + test::testHome() + "\" is your home directory, so it is never deleted."},
      {{"/proc", "/"}, "\"/proc\" is a mount point, so it is never deleted (unmount it instead)."},
  };
  for (const Case& c : cases) {
    std::vector<wxString> paths;
    for (const std::string& p : c.paths) paths.push_back(fromFileName(p));
    EXPECT_EQ(toUtf8(deleteRefusal(paths)), c.message) << c.paths.front();
  }
}

}  // namespace
}  // namespace tsl
