/*
 * Checks the background walk that builds a directory tree, the listing function it can be compared
 * with, and the job that lists several nodes again. Items arrive in batches through the owner's
 * event queue and are gathered in one structure; an item names its parent by position in the whole
 * sequence, so the batches must be joined in the order of arrival. Most tests pump events until
 * the end callback has run, while the mount test works in a child process with a delivery loop of
 * its own. Cancelling and dropping deliveries go through the job's control object.
 */
#include "jobs/tree_build_job.h"

#include "core/text.h"
#include "platform/private_mount.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/event.h>

#include <chrono>
#include <optional>
#include <thread>

namespace tsl {
namespace {

using test::TempDir;

// Runs the handler's queued deliveries until done() holds or ten seconds pass; for a forked
// child, which must not run the toolkit's event loop.
bool deliverUntilInChild(const std::function<bool()>& done) {
  // A steady clock, so that a change of the system time cannot stretch or cut the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The application's queue, which unlike the handler's own does not insist on holding
    // something.
    wxTheApp->ProcessPendingEvents();
    // The pause leaves the worker time to post more; it is skipped once the condition holds.
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The batches are kept apart so that a test can look at the first alone. The end flag is empty
// until the walk reports its end, then tells whether it was cancelled.
struct Collected {
  std::vector<std::vector<TreeItem>> batches;
  std::optional<bool> done;
  // Joins the batches in the order they came, which makes a parent index valid as an index into
  // the result.
  std::vector<TreeItem> all() const {
    std::vector<TreeItem> items;
    for (const auto& b : batches) items.insert(items.end(), b.begin(), b.end());
    return items;
  }
};

// The callbacks hold a reference to the collecting structure, so it must outlive the job and its
// deliveries. Callers declare it before the job, which is then destroyed first.
std::unique_ptr<TreeBuildJob> startCollecting(wxEvtHandler& owner, const wxString& root,
                                              Collected& out, std::uint64_t volume = 0) {
  return TreeBuildJob::start(
      &owner, {root, volume},
      {[&out](std::vector<TreeItem> items) { out.batches.push_back(std::move(items)); },
       [&out](bool cancelled) { out.done = cancelled; }});
}

TEST(TreeBuildJob, FirstBatchHoldsRootAndSortedChildrenBreadthFirst) {
  TempDir dir;
  dir.makeDir("r/b/deep");
  dir.makeDir("r/A");
  dir.makeDir("r/C/.hidden");
  dir.writeFile("r/a.txt", "x");
  // A link to a directory inside the tree: were it followed or listed, A would show up twice.
  ASSERT_EQ(::symlink((dir / "r/A").c_str(), (dir / "r/link").c_str()), 0);
  wxEvtHandler owner;
  Collected got;
  const wxString root = fromFileName(dir / "r");
  auto job = startCollecting(owner, root, got);
  ASSERT_TRUE(test::waitFor([&] { return got.done.has_value(); }));
  EXPECT_FALSE(*got.done);
  ASSERT_FALSE(got.batches.empty());
  const auto& first = got.batches.front();
  // At least the root and its three children; the batch may hold more.
  ASSERT_GE(first.size(), 4u);
  // The root has no parent to be named within, so its name is the full path.
  EXPECT_EQ(first[0].name, root);
  EXPECT_EQ(first[0].path, root);
  // Case is ignored: a plain byte order would put C before b.
  const char* names[] = {"A", "b", "C"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first[i + 1].name, names[i]);
    EXPECT_EQ(first[i + 1].path, root + "/" + names[i]);
    EXPECT_EQ(first[i + 1].parentIndex, 0);
    EXPECT_EQ(first[i + 1].depth, 1);
  }
  EXPECT_EQ(first[0].parentIndex, -1);
  // The link to A is not a directory of the tree; the hidden one is; grandchildren name
  // their parent's position in the whole sequence.
  const auto all = got.all();
  // The root, its three directories, and one grandchild each under b and C. The file a.txt and the
  // link are not among them.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[4].name, "deep");
  // Position 2 is b: the root is 0, A is 1, b is 2 and C is 3.
  EXPECT_EQ(all[4].parentIndex, 2);
  EXPECT_EQ(all[5].name, ".hidden");
  EXPECT_EQ(all[5].parentIndex, 3);
  EXPECT_EQ(all[5].depth, 2);
}

// A root that cannot be read is no error to the receiver: it gets the root item and an end that is
// not a cancellation.
TEST(TreeBuildJob, UnreadableRootGivesTheRootAloneAndRootSlashJoinsOnce) {
  wxEvtHandler owner;
  Collected got;
  auto job = startCollecting(owner, "/nonexistent-tree-root", got);
  ASSERT_TRUE(test::waitFor([&] { return got.done.has_value(); }));
  ASSERT_EQ(got.all().size(), 1u);
  EXPECT_FALSE(*got.done);

  const auto subs = listSubdirectories("/", treeVolumeKey("/"), {});
  ASSERT_FALSE(subs.empty());
  // Joined with one slash, as "/proc" and not "//proc".
  for (const Subdirectory& s : subs) EXPECT_EQ(s.path, "/" + s.name);
}

TEST(TreeBuildJob, MountPointsAreListedButNotEntered) {
  // /proc is always a file system of its own.
  const auto fromRoot = listSubdirectories("/", treeVolumeKey("/"), {});
  auto proc = std::find_if(fromRoot.begin(), fromRoot.end(),
                           [](const Subdirectory& s) { return s.name == "proc"; });
  // The iterator is used below, so the test stops here if the entry is not found.
  ASSERT_NE(proc, fromRoot.end());
  EXPECT_TRUE(proc->otherVolume);

  TempDir dir;
  dir.makeDir("r/mnt");
  dir.makeDir("r/plain/x");
  const std::string mountPoint = dir / "r/mnt";
  const std::string root = dir / "r";
  // The function runs in a child process that alone sees the mount. Its result comes back as the
  // exit status, so each check returns a number of its own that tells which step failed.
  const int status = test::runWithPrivateMount(mountPoint, test::tmpfsMount("size=1m"), [&] {
    // Made after the mount, so the directory lies on the mounted file system and not under it.
    if (::mkdir((mountPoint + "/inside").c_str(), 0755) != 0) return 10;
    wxEvtHandler owner;
    Collected got;
    // The root's own volume key is passed for the walk to tell the mounted directory from the
    // rest.
    auto job = startCollecting(owner, fromFileName(root), got, treeVolumeKey(fromFileName(root)));
    if (!deliverUntilInChild([&] { return got.done.has_value(); })) return 11;
    const auto all = got.all();
    // root, mnt, plain, x: the mount point is there, its contents are not.
    if (all.size() != 4) return 12;
    // Breadth first, the sorted children mnt and plain come at 1 and 2, and x at 3.
    if (all[1].name != "mnt" || !all[1].otherVolume) return 13;
    if (all[2].otherVolume || all[3].name != "x") return 14;
    // Listed on its own, the mounted directory shows what it holds.
    const auto inside = listSubdirectories(fromFileName(mountPoint), 0, {});
    if (inside.size() != 1 || inside[0].name != "inside") return 15;
    return 0;
  });
  // Not every environment lets a process make such a mount, and that says nothing about the walk.
  if (status == test::kNoPrivateMount) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(status, 0);
}

TEST(TreeBuildJob, CancelEndsTheWalkAndDropDeliveriesSilenceIt) {
  TempDir dir;
  // Far more entries than a cancelled listing may still return, so that check cannot pass by
  // listing them all.
  for (int i = 0; i < 2000; ++i) dir.makeDir("r/d" + std::to_string(i));
  auto cancelled = std::make_shared<JobControl>();
  // Set before the listing starts.
  cancelled->cancel = true;
  // A listing cut short stops within 64 entries.
  EXPECT_LE(listSubdirectories(fromFileName(dir / "r"), 0, CancelToken(cancelled)).size(), 64u);

  wxEvtHandler owner;
  Collected got;
  std::unique_ptr<TreeBuildJob> job;
  // The callback uses the job variable, which is declared beforehand and filled by this
  // assignment. Deliveries run only when events are handled, in the wait below, so the variable is
  // set by then.
  job = TreeBuildJob::start(&owner, {fromFileName(dir / "r"), 0},
                            {[&](std::vector<TreeItem> items) {
                               got.batches.push_back(std::move(items));
                               // Cancels from inside the first delivery, while the walk may still
                               // be under way.
                               job->control()->cancel.exchange(true);
                             },
                             [&](bool cancelled) { got.done = cancelled; }});
  ASSERT_TRUE(test::waitFor([&] { return got.done.has_value(); }));
  EXPECT_TRUE(*got.done);
  // The root and its 2000 children arrive despite the cancellation. Those directories are empty,
  // so nothing could follow them.
  EXPECT_EQ(got.all().size(), 2001u);
  // The thread posts its last delivery before it ends: it may still be finishing.
  EXPECT_TRUE(test::waitFor([&] { return job->control()->finished.load(); }));

  // Dropped deliveries: nothing arrives at all.
  Collected dropped;
  auto quiet = startCollecting(owner, fromFileName(dir / "r"), dropped);
  // Silenced before it is cancelled, so that the end the cancellation brings about is dropped too.
  // No events have been handled since the start, so nothing can have arrived earlier.
  quiet->control()->dropDeliveries.exchange(true);
  quiet->control()->cancel.exchange(true);
  // The end callback will not come, so the wait watches the finished flag instead.
  ASSERT_TRUE(test::waitFor([&] { return quiet->control()->finished.load(); }));
  // Handles whatever may still be queued before the checks that nothing was delivered.
  test::pumpEvents();
  EXPECT_TRUE(dropped.batches.empty());
  EXPECT_FALSE(dropped.done.has_value());
}

// The numbers 7 and 9 are the caller's own handles: they come back unchanged and in the order of
// the request, so a listing can be matched to its node.
TEST(TreeRelistJob, ListsEachRequestAndHandsBackItsHandle) {
  TempDir dir;
  dir.makeDir("a/x");
  dir.makeDir("a/Y");
  dir.makeDir("b");
  wxEvtHandler owner;
  std::optional<std::vector<TreeRelistJob::Listing>> got;
  auto job = TreeRelistJob::start(
      &owner, {{{7, fromFileName(dir / "a")}, {9, fromFileName(dir / "b")}}, 0},
      {[&](std::vector<TreeRelistJob::Listing> l) { got = std::move(l); }});
  ASSERT_TRUE(test::waitFor([&] { return got.has_value(); }));
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].node, 7);
  ASSERT_EQ((*got)[0].subdirectories.size(), 2u);
  // Case is ignored here too; in byte order Y would come first.
  EXPECT_EQ((*got)[0].subdirectories[0].name, "x");
  EXPECT_EQ((*got)[0].subdirectories[1].name, "Y");
  EXPECT_EQ((*got)[1].node, 9);
  // A directory without subdirectories still gets its listing, an empty one.
  EXPECT_TRUE((*got)[1].subdirectories.empty());
}

}  // namespace
}  // namespace tsl
