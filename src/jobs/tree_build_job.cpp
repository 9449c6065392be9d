/*
 * Reads directories on a worker thread and posts what it finds to an owner, either as a growing
 * breadth-first sequence or as one-level listings of chosen directories. Both jobs start their
 * thread in the constructor, read the disk through listSubdirectories and end run() with one final
 * post. That helper returns early on a cancel without saying so, which is why its callers ask the
 * token again before they use a result.
 */
#include "jobs/tree_build_job.h"

#include "core/text.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"

#include <wx/stopwatch.h>

#include <algorithm>

namespace tsl {

namespace {

// The root "/" gives "/usr", not "//usr"; "/home" gets the separator added.
wxString childPath(const wxString& directory, const wxString& name) {
  if (directory.EndsWith("/")) return directory + name;
  return directory + "/" + name;
}

}  // namespace

std::uint64_t treeVolumeKey(const wxString& path) { return statPath(path, 0).device; }

std::vector<Subdirectory> listSubdirectories(const wxString& directory, std::uint64_t volumeKey,
                                             const CancelToken& cancel) {
  std::vector<Subdirectory> result;
  DirReaderPtr reader = openDirReader(toFileName(directory));
  if (!reader || !reader->isOpen()) return result;
  RawDirEntry entry;
  std::uint64_t seen = 0;
  while (reader->next(entry)) {
    if (entry.isDirectory) {
      Subdirectory sub;
      sub.name = fromFileName(entry.name);
      sub.path = childPath(directory, sub.name);
      // Flagged only when both devices are known: with key 5, device 7 is flagged, while an entry
      // without status counts as the same volume.
      sub.otherVolume =
          volumeKey != 0 && entry.hasStatus && entry.device != 0 && entry.device != volumeKey;
      result.push_back(std::move(sub));
    }
    // Counts files too, so a directory full of files still notices a cancel.
    if (++seen % 64 == 0 && cancel.cancelled()) return result;
  }
  std::sort(result.begin(), result.end(), [](const Subdirectory& a, const Subdirectory& b) {
    return a.name.CmpNoCase(b.name) < 0;
  });
  return result;
}

// --- the build ---

std::unique_ptr<TreeBuildJob> TreeBuildJob::start(wxEvtHandler* owner, Request request,
                                                  Callbacks callbacks) {
  return std::make_unique<TreeBuildJob>(owner, std::move(request), std::move(callbacks));
}

TreeBuildJob::TreeBuildJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  // Started in the body, when the members that run() reads are all set.
  thread_.start([this] { run(); });
}

void TreeBuildJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  const CancelToken cancel = thread_.token();
  const std::function<void(std::vector<TreeItem>)>& onItems = callbacks_.onItems;
  wxStopWatch stopwatch;
  // Makes the first flush pass the interval test: at 0 ms, 0 - (-200) is not below 200.
  long lastPost = -kBatchIntervalMs;
  size_t delivered = 0;
  bool cancelled = false;

  // The item list is the breadth-first queue as well: item i is read when the walk reaches i.
  std::vector<TreeItem> items;
  items.push_back(TreeItem{request_.rootPath, request_.rootPath, -1, 0, false});

  // Copies items from delivered onward, since the walk still needs the originals. After a post at
  // 10 ms, a flush at 150 ms is held back and one at 215 ms sends everything gathered since.
  auto flush = [&](bool force) {
    if (!onItems || delivered >= items.size()) return;
    const long now = stopwatch.Time();
    if (!force && now - lastPost < kBatchIntervalMs) return;
    std::vector<TreeItem> batch(items.begin() + static_cast<std::ptrdiff_t>(delivered),
                                items.end());
    delivered = items.size();
    lastPost = now;
    postDelivery(owner_, control, onItems, std::move(batch));
  };

  // Goes by index because push_back may reallocate items; the walk ends when i catches up with the
  // growing size.
  for (size_t i = 0; i < items.size(); ++i) {
    if (cancel.cancelled()) {
      cancelled = true;
      break;
    }
    // A mount point found below the root is shown but not entered: its file system may be
    // slow, remote or vast, and the user expands it when wanted.
    if (items[i].otherVolume) continue;
    const wxString path = items[i].path;
    std::vector<Subdirectory> subs = listSubdirectories(path, request_.volumeKey, cancel);
    if (cancel.cancelled()) {
      cancelled = true;
      break;
    }
    // Children of item 3 at depth 1 get parentIndex 3 and depth 2, so a parent always precedes its
    // children.
    const std::int32_t depth = items[i].depth + 1;
    for (Subdirectory& sub : subs)
      items.push_back(TreeItem{std::move(sub.name), std::move(sub.path),
                               static_cast<std::int32_t>(i), depth, sub.otherVolume});
    flush(false);
  }
  // Sends what the interval held back, also after a cancel, before the final post.
  flush(true);
  postFinalDelivery(owner_, control, callbacks_.onDone, cancelled);
}

// --- the refresh listing ---

std::unique_ptr<TreeRelistJob> TreeRelistJob::start(wxEvtHandler* owner, Request request,
                                                    Callbacks callbacks) {
  return std::make_unique<TreeRelistJob>(owner, std::move(request), std::move(callbacks));
}

TreeRelistJob::TreeRelistJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner), request_(std::move(request)), callbacks_(std::move(callbacks)) {
  thread_.start([this] { run(); });
}

void TreeRelistJob::run() {
  const CancelToken cancel = thread_.token();
  std::vector<Listing> listings;
  listings.reserve(request_.directories.size());
  for (const Directory& directory : request_.directories) {
    if (cancel.cancelled()) break;
    Listing listing;
    listing.node = directory.node;
    listing.path = directory.path;
    // An unreadable directory still gets its Listing, with no subdirectories.
    listing.subdirectories = listSubdirectories(directory.path, request_.volumeKey, cancel);
    listings.push_back(std::move(listing));
  }
  // A cut-off listing would make present directories look deleted: deliver nothing then.
  if (cancel.cancelled()) listings.clear();
  postFinalDelivery(owner_, thread_.control(), callbacks_.onListed, std::move(listings));
}

}  // namespace tsl
