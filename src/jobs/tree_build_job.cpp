#include "jobs/tree_build_job.h"

#include "core/text.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"

#include <wx/stopwatch.h>

#include <algorithm>

namespace tsl {

namespace {

wxString joinPath(const wxString& directory, const wxString& name) {
  if (directory.EndsWith("/")) return directory + name;
  return directory + "/" + name;
}

}  // namespace

std::uint64_t treeVolumeKey(const wxString& path) { return statPath(path, 0).device; }

std::vector<Subdirectory> listSubdirectories(const wxString& directory, std::uint64_t volumeKey,
                                             const std::atomic<bool>* cancel) {
  std::vector<Subdirectory> result;
  DirReaderPtr reader = openDirReader(toFileName(directory));
  if (!reader || !reader->isOpen()) return result;
  RawDirEntry entry;
  std::uint64_t seen = 0;
  while (reader->next(entry)) {
    if (entry.isDirectory) {
      Subdirectory sub;
      sub.name = fromFileName(entry.name);
      sub.path = joinPath(directory, sub.name);
      sub.otherVolume =
          volumeKey != 0 && entry.hasStatus && entry.device != 0 && entry.device != volumeKey;
      result.push_back(std::move(sub));
    }
    if (cancel && ++seen % 64 == 0 && cancel->load()) return result;
  }
  std::sort(result.begin(), result.end(), [](const Subdirectory& a, const Subdirectory& b) {
    return a.name.CmpNoCase(b.name) < 0;
  });
  return result;
}

// --- the build ---

std::unique_ptr<TreeBuildJob> TreeBuildJob::start(wxEvtHandler* owner, const wxString& rootPath,
                                                  std::uint64_t volumeKey, ItemsCallback onItems,
                                                  DoneCallback onDone) {
  return std::make_unique<TreeBuildJob>(owner, rootPath, volumeKey, std::move(onItems),
                                        std::move(onDone));
}

TreeBuildJob::TreeBuildJob(wxEvtHandler* owner, wxString rootPath, std::uint64_t volumeKey,
                           ItemsCallback onItems, DoneCallback onDone)
    : owner_(owner),
      rootPath_(std::move(rootPath)),
      volumeKey_(volumeKey),
      onItems_(std::move(onItems)),
      onDone_(std::move(onDone)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

TreeBuildJob::~TreeBuildJob() { abandonJob(control_, thread_); }

void TreeBuildJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  const ItemsCallback onItems = onItems_;
  const DoneCallback onDone = onDone_;
  wxStopWatch stopwatch;
  long lastPost = -kBatchIntervalMs;
  size_t delivered = 0;
  bool cancelled = false;

  // The item list is the breadth-first queue as well: item i is read when the walk reaches i.
  std::vector<TreeItem> items;
  items.push_back(TreeItem{rootPath_, rootPath_, -1, 0, false});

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

  for (size_t i = 0; i < items.size(); ++i) {
    if (control->cancel.load()) {
      cancelled = true;
      break;
    }
    // A mount point found below the root is shown but not entered: its file system may be
    // slow, remote or vast, and the user expands it when wanted.
    if (items[i].otherVolume) continue;
    const wxString path = items[i].path;
    std::vector<Subdirectory> subs = listSubdirectories(path, volumeKey_, &control->cancel);
    if (control->cancel.load()) {
      cancelled = true;
      break;
    }
    const std::int32_t depth = items[i].depth + 1;
    for (Subdirectory& sub : subs)
      items.push_back(TreeItem{std::move(sub.name), std::move(sub.path),
                               static_cast<std::int32_t>(i), depth, sub.otherVolume});
    flush(false);
  }
  flush(true);
  postFinalDelivery(owner_, control, onDone, cancelled);
}

// --- the refresh listing ---

std::unique_ptr<TreeRelistJob> TreeRelistJob::start(wxEvtHandler* owner,
                                                    std::vector<Request> requests,
                                                    std::uint64_t volumeKey, Callback onListed) {
  return std::make_unique<TreeRelistJob>(owner, std::move(requests), volumeKey,
                                         std::move(onListed));
}

TreeRelistJob::TreeRelistJob(wxEvtHandler* owner, std::vector<Request> requests,
                             std::uint64_t volumeKey, Callback onListed)
    : owner_(owner),
      requests_(std::move(requests)),
      volumeKey_(volumeKey),
      onListed_(std::move(onListed)),
      control_(std::make_shared<JobControl>()) {
  thread_ = std::thread([this] { run(); });
}

TreeRelistJob::~TreeRelistJob() { abandonJob(control_, thread_); }

void TreeRelistJob::run() {
  const std::shared_ptr<JobControl> control = control_;
  std::vector<Listing> listings;
  listings.reserve(requests_.size());
  for (const Request& request : requests_) {
    if (control->cancel.load()) break;
    Listing listing;
    listing.node = request.node;
    listing.path = request.path;
    listing.subdirectories = listSubdirectories(request.path, volumeKey_, &control->cancel);
    listings.push_back(std::move(listing));
  }
  // A cut-off listing would make present directories look deleted: deliver nothing then.
  if (control->cancel.load()) listings.clear();
  postFinalDelivery(owner_, control, onListed_, std::move(listings));
}

}  // namespace tsl
