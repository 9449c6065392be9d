#include "platform/dir_watcher.h"

#include "core/path_key.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/log.h>

#include <algorithm>
#include <unordered_set>

namespace tsl {
namespace {

// Everything but plain reads; an unmount of a watched directory's file system counts as the
// directory going away.
constexpr int kEventMask = wxFSW_EVENT_CREATE | wxFSW_EVENT_DELETE | wxFSW_EVENT_RENAME |
                           wxFSW_EVENT_MODIFY | wxFSW_EVENT_ATTRIB | wxFSW_EVENT_WARNING |
                           wxFSW_EVENT_ERROR | wxFSW_EVENT_UNMOUNT;

std::uint32_t gLastId = 0;
std::vector<DirWatcher*> gLiveWatchers;

// Directories are compared by their key everywhere here, in file-system bytes so that names
// that are not UTF-8 stay apart.
std::string keyOf(const wxString& path) { return toFileName(pathKey(path)); }

// The toolkit names a watched directory in its directory form ("/a/b/"); a change reads the
// same whichever form it comes in.
wxString eventPathText(const wxFileName& name) {
  if (!name.IsOk()) return {};
  return trimTrailingSeparators(name.GetFullPath());
}

wxString parentOf(const wxString& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == wxString::npos) return {};
  return slash == 0 ? wxString("/") : path.Left(slash);
}

wxString lastComponentOf(const wxString& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == wxString::npos ? path : path.Mid(slash + 1);
}

// K lies strictly inside R: R is a proper prefix ending at a component boundary.
bool strictlyInside(const std::string& key, const std::string& root) {
  if (root.size() >= key.size() || key.compare(0, root.size(), root) != 0) return false;
  return root.back() == '/' || key[root.size()] == '/';
}

}  // namespace

struct DirWatcher::Impl {
  explicit Impl(DirWatcher& owner, bool entryLevel) : owner(owner), entryLevel(entryLevel) {}

  void rebuild(const std::vector<wxString>& list);
  void stop();
  void deferRebuild();
  void deleteWatcher();
  void onFileSystemEvent(wxFileSystemWatcherEvent& event);

  DirWatcher& owner;
  // The toolkit watcher's handler reaches this object through the token, which the owner's
  // destructor empties: a watcher whose deletion had to wait must not call into freed memory.
  std::shared_ptr<Impl*> token = std::make_shared<Impl*>(this);
  std::unique_ptr<wxFileSystemWatcher> watcher;
  const bool entryLevel;
  bool handlingEvent = false;
  bool rebuildPosted = false;
  std::vector<std::string> lostKeys;
  std::unordered_set<std::string> liveKeys;
  int changeCount = 0;
};

void DirWatcher::Impl::deferRebuild() {
  if (rebuildPosted) return;
  rebuildPosted = true;
  DirWatcher::requestRebuild(owner.id_);
}

void DirWatcher::Impl::deleteWatcher() {
  {
    // Removing the watch of a directory that is already gone fails; nobody needs to hear.
    wxLogNull quiet;
    watcher.reset();
  }
  liveKeys.clear();
  ++changeCount;
}

void DirWatcher::Impl::rebuild(const std::vector<wxString>& list) {
  if (handlingEvent) {
    deferRebuild();
    return;
  }
  rebuildPosted = false;
  deleteWatcher();
  if (list.empty()) return;

  watcher = std::make_unique<wxFileSystemWatcher>();
  watcher->Bind(wxEVT_FSWATCHER, [token = token](wxFileSystemWatcherEvent& event) {
    if (Impl* self = *token) self->onFileSystemEvent(event);
  });
  for (const wxString& dir : list) {
    // A directory that cannot be watched (gone, no permission) is simply left out.
    wxLogNull quiet;
    if (!watcher->Add(wxFileName::DirName(dir), kEventMask)) continue;
    const std::string key = keyOf(dir);
    lostKeys.erase(std::remove(lostKeys.begin(), lostKeys.end(), key), lostKeys.end());
    liveKeys.insert(key);
  }
  lostKeys.erase(
      std::remove_if(lostKeys.begin(), lostKeys.end(),
                     [this](const std::string& key) { return owner.watchedSet_.count(key) == 0; }),
      lostKeys.end());
}

void DirWatcher::Impl::stop() {
  if (handlingEvent) {
    deferRebuild();
    return;
  }
  deleteWatcher();
}

void DirWatcher::Impl::onFileSystemEvent(wxFileSystemWatcherEvent& event) {
  const bool wasHandling = handlingEvent;
  handlingEvent = true;
  // Reports may destroy the owner (a panel closing because its directory vanished); the
  // live-watcher list tells whether it is still there after each one.
  const std::uint32_t id = owner.id_;
  auto stillAlive = [id] {
    return std::any_of(gLiveWatchers.begin(), gLiveWatchers.end(),
                       [id](DirWatcher* w) { return w->id_ == id; });
  };

  const int type = event.GetChangeType();
  if (type & wxFSW_EVENT_WARNING) {
    const std::vector<wxString> list = owner.watchedList_;
    for (const wxString& dir : list) {
      owner.report(dir, wxString(), true);
      if (!stillAlive()) return;
    }
    handlingEvent = wasHandling;
    return;
  }

  const wxString path = eventPathText(event.GetPath());
  if ((type & (wxFSW_EVENT_DELETE | wxFSW_EVENT_UNMOUNT)) && !path.empty()) {
    const std::string key = keyOf(path);
    if (owner.watchedSet_.count(key)) {
      // The watched directory itself went away: its watch is dead and comes back only
      // through a rebuild once the directory exists again. (The toolkit also names the
      // directory itself for an entry whose name it cannot convert; a directory that
      // still exists may be a new one under the old name, so both are rebuilt alike.)
      if (std::find(lostKeys.begin(), lostKeys.end(), key) == lostKeys.end())
        lostKeys.push_back(key);
      deferRebuild();
    }
  }

  wxString newPath;
  if (type & wxFSW_EVENT_RENAME) newPath = eventPathText(event.GetNewPath());

  struct Report {
    wxString directory, name;
  };
  std::vector<Report> reports;
  if (!path.empty()) {
    reports.push_back({parentOf(path), entryLevel ? lastComponentOf(path) : wxString()});
    reports.push_back({path, wxString()});
  }
  if (!newPath.empty())
    reports.push_back({parentOf(newPath), entryLevel ? lastComponentOf(newPath) : wxString()});
  for (const Report& r : reports) {
    owner.report(r.directory, r.name, false);
    if (!stillAlive()) return;
  }
  handlingEvent = wasHandling;
}

DirWatcher::DirWatcher(bool entryLevel)
    : impl_(std::make_unique<Impl>(*this, entryLevel)), id_(++gLastId) {
  gLiveWatchers.push_back(this);
}

DirWatcher::~DirWatcher() {
  gLiveWatchers.erase(std::remove(gLiveWatchers.begin(), gLiveWatchers.end(), this),
                      gLiveWatchers.end());
  *impl_->token = nullptr;
  if (impl_->handlingEvent && impl_->watcher && wxAppConsole::GetInstance()) {
    // Destroyed from inside an onChange callback: the toolkit is still in the middle of
    // delivering its event, so its watcher goes once that has returned.
    wxAppConsole::GetInstance()->CallAfter(
        [watcher = impl_->watcher.release()] { delete watcher; });
  }
  impl_->deleteWatcher();
}

void DirWatcher::watch(const std::vector<wxString>& dirs) {
  std::vector<std::string> keys;
  std::unordered_map<std::string, wxString> set;
  for (const wxString& dir : dirs) {
    if (dir.empty()) continue;
    std::string key = keyOf(dir);
    if (set.emplace(key, dir).second) keys.push_back(std::move(key));
  }

  const bool same = set.size() == watchedSet_.size() &&
                    std::all_of(set.begin(), set.end(),
                                [this](const auto& e) { return watchedSet_.count(e.first); });
  if (same) {
    const bool lostCameBack =
        std::any_of(impl_->lostKeys.begin(), impl_->lostKeys.end(), [this](const std::string& key) {
          auto it = watchedSet_.find(key);
          return it != watchedSet_.end() && isDirectory(it->second, 1);
        });
    if (!lostCameBack) return;
  } else {
    watchedKeys_ = std::move(keys);
    watchedSet_ = std::move(set);
    watchedList_.clear();
    for (const std::string& key : watchedKeys_) watchedList_.push_back(watchedSet_[key]);
  }
  impl_->rebuild(watchedList_);
}

void DirWatcher::clear() {
  if (watchedSet_.empty() && watchedList_.empty()) return;
  watchedKeys_.clear();
  watchedSet_.clear();
  watchedList_.clear();
  impl_->stop();
}

bool DirWatcher::isWatched(const wxString& dir) const {
  const std::string key = keyOf(dir);
  return watchedSet_.count(key) && impl_->watcher && !impl_->rebuildPosted &&
         impl_->liveKeys.count(key) &&
         std::find(impl_->lostKeys.begin(), impl_->lostKeys.end(), key) == impl_->lostKeys.end();
}

int DirWatcher::changeCount() const { return impl_->changeCount; }

void DirWatcher::releaseUnder(const std::vector<wxString>& paths) {
  std::vector<std::string> roots;
  for (const wxString& path : paths) {
    if (!path.empty()) roots.push_back(keyOf(path));
  }
  if (roots.empty()) return;
  const std::vector<DirWatcher*> watchers = gLiveWatchers;
  for (DirWatcher* watcher : watchers) {
    if (std::find(gLiveWatchers.begin(), gLiveWatchers.end(), watcher) == gLiveWatchers.end())
      continue;
    std::vector<wxString> kept;
    bool dropped = false;
    for (const std::string& key : watcher->watchedKeys_) {
      const bool inside = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return strictlyInside(key, root);
      });
      if (inside) {
        dropped = true;
      } else {
        kept.push_back(watcher->watchedSet_[key]);
      }
    }
    if (dropped) watcher->watch(kept);
  }
}

void DirWatcher::requestRebuild(std::uint32_t id) {
  wxAppConsole* app = wxAppConsole::GetInstance();
  if (!app) return;
  app->CallAfter([id] {
    auto it = std::find_if(gLiveWatchers.begin(), gLiveWatchers.end(),
                           [id](DirWatcher* w) { return w->id_ == id; });
    if (it == gLiveWatchers.end()) return;
    DirWatcher& watcher = **it;
    watcher.impl_->rebuildPosted = false;
    watcher.impl_->rebuild(watcher.watchedList_);
  });
}

void DirWatcher::report(const wxString& directory, const wxString& name, bool rescan) {
  if (!onChange) return;
  auto it = watchedSet_.find(keyOf(directory));
  if (it == watchedSet_.end()) return;
  onChange(Change{it->second, name, rescan});
}

}  // namespace tsl
