#include "platform/dir_watcher.h"

#include "core/path_key.h"
#include "core/paths.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/timer.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

namespace tsl {
namespace {

// Everything but plain reads and closes. The kernel adds the unmount of a watched directory's
// file system and the end of a watch by itself.
constexpr std::uint32_t kEventMask = IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR;
// The watched directory itself is gone from its path, or its watch ended.
constexpr std::uint32_t kDirectoryGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// Events are read in blocks of this size, and at most kReadsPerWake blocks before the event
// loop has its turn again: a burst of thousands of changes is read in a few system calls, yet
// never holds the GUI thread for long.
constexpr std::size_t kReadBlock = 64 * 1024;
constexpr int kReadsPerWake = 4;
// After a read the instance rests this long before the next: a program writing files one by
// one would otherwise wake the event loop, and with it every idle handler and interface
// update, once per change.
constexpr int kRestMs = 50;

std::uint32_t gLastId = 0;
std::vector<DirWatcher*> gLiveWatchers;

// Directories are compared by their key everywhere here, in file-system bytes so that names
// that are not UTF-8 stay apart.
std::string keyOf(const wxString& path) { return toFileName(pathKey(path)); }

std::string childKey(const std::string& directoryKey, std::string_view name) {
  std::string key = directoryKey;
  if (key != "/") key += '/';
  key.append(name);
  return key;
}

std::string parentKey(const std::string& key) {
  const std::size_t slash = key.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : key.substr(0, slash);
}

std::string_view lastComponent(const std::string& key) {
  const std::size_t slash = key.find_last_of('/');
  return slash == std::string::npos ? std::string_view(key)
                                    : std::string_view(key).substr(slash + 1);
}

// Closes fd on a short-lived thread of its own, or here when no thread can be had.
void closeAside(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

// K lies strictly inside R: R is a proper prefix ending at a component boundary.
bool strictlyInside(const std::string& key, const std::string& root) {
  if (root.size() >= key.size() || key.compare(0, root.size(), root) != 0) return false;
  return root.back() == '/' || key[root.size()] == '/';
}

}  // namespace

// The kernel's watches read straight from inotify rather than through the toolkit's watcher,
// which builds a path object and a formatted trace text for every single event: a burst of
// changes in a large directory then cost the GUI thread far more than reading the directory
// again.
struct DirWatcher::Impl {
  explicit Impl(DirWatcher& owner, bool entryLevel) : owner(owner), entryLevel(entryLevel) {}

  // One inotify instance and its place in the event loop. It is never closed while one of its
  // own reads is being handled: the owner may be destroyed from inside a report.
  struct Kernel : wxEventLoopSourceHandler, wxTimer {
    explicit Kernel(std::shared_ptr<Impl*> token) : token(std::move(token)) {}
    ~Kernel() override {
      Stop();
      source.reset();
      if (fd >= 0) ::close(fd);
    }
    bool listen() {
      source.reset(wxEventLoopBase::AddSourceForFD(fd, this, wxEVENT_SOURCE_INPUT));
      return source != nullptr;
    }
    // Leaves the event loop's watch on the instance for a while; what arrives meanwhile is
    // read in one go afterwards. GLib allows a source to go from inside its own callback.
    void rest() {
      source.reset();
      StartOnce(kRestMs);
    }
    void Notify() override {
      if (Impl* self = *token; self && self->held) return;
      listen();
    }
    void OnReadWaiting() override {
      if (Impl* self = *token) self->readEvents();
    }
    void OnWriteWaiting() override {}
    void OnExceptionWaiting() override {}

    std::shared_ptr<Impl*> token;
    int fd = -1;
    std::unique_ptr<wxEventLoopSource> source;
    // Watch descriptor to the key of the directory it watches.
    std::unordered_map<int, std::string> keys;
  };

  void rebuild(const std::vector<wxString>& list);
  // The rest of a rebuild, once the old instance is out of the way.
  void watchAnew(const std::vector<wxString>& list);
  void stop();
  void deferRebuild();
  void deleteWatcher();
  void readEvents();
  // False once the owner is gone.
  bool handle(const inotify_event& event, std::uint32_t ownerId);
  static bool stillAlive(std::uint32_t ownerId);

  DirWatcher& owner;
  std::shared_ptr<Impl*> token = std::make_shared<Impl*>(this);
  std::unique_ptr<Kernel> kernel;
  const bool entryLevel;
  bool handlingEvent = false;
  bool rebuildPosted = false;
  // The owner asked for no reports until it resumes them; a rebuild or a stop ends it.
  bool held = false;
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
  kernel.reset();
  liveKeys.clear();
  ++changeCount;
}

void DirWatcher::Impl::rebuild(const std::vector<wxString>& list) {
  if (handlingEvent) {
    deferRebuild();
    return;
  }
  rebuildPosted = false;
  // The old instance goes once the new one watches: a directory watched all along costs the
  // system no walk over its entries, as a first watch of a huge one does.
  std::unique_ptr<Kernel> old = std::move(kernel);
  int heldFd = -1;
  if (old && held) {
    old->Stop();
    old->source.reset();
    heldFd = std::exchange(old->fd, -1);
  }
  held = false;
  deleteWatcher();
  watchAnew(list);
  // Closing an instance frees every report it still holds, thousands after a held burst: a
  // thread of its own does that, off the GUI thread.
  closeAside(heldFd);
}

void DirWatcher::Impl::watchAnew(const std::vector<wxString>& list) {
  if (list.empty()) return;
  auto fresh = std::make_unique<Kernel>(token);
  fresh->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fresh->fd < 0) return;
  if (!fresh->listen()) return;
  for (const wxString& dir : list) {
    // A directory that cannot be watched (gone, no permission) is simply left out.
    const std::string key = keyOf(dir);
    const int wd = ::inotify_add_watch(fresh->fd, key.c_str(), kEventMask);
    if (wd < 0) {
      // One gone while reports were held went unreported: it is watched again once it is back.
      if ((errno == ENOENT || errno == ENOTDIR) &&
          std::find(lostKeys.begin(), lostKeys.end(), key) == lostKeys.end())
        lostKeys.push_back(key);
      continue;
    }
    fresh->keys[wd] = key;
    lostKeys.erase(std::remove(lostKeys.begin(), lostKeys.end(), key), lostKeys.end());
    liveKeys.insert(key);
  }
  kernel = std::move(fresh);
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
  held = false;
  deleteWatcher();
}

bool DirWatcher::Impl::stillAlive(std::uint32_t id) {
  // Reports may destroy the owner (a panel closing because its directory vanished); the
  // live-watcher list tells whether it is still there after each one.
  return std::any_of(gLiveWatchers.begin(), gLiveWatchers.end(),
                     [id](DirWatcher* w) { return w->id_ == id; });
}

void DirWatcher::Impl::readEvents() {
  // The token outlives this object: after a report destroyed the owner, nothing here may be
  // touched any more.
  const std::shared_ptr<Impl*> guard = token;
  const std::uint32_t ownerId = owner.id_;
  const bool wasHandling = handlingEvent;
  handlingEvent = true;
  alignas(inotify_event) static thread_local char block[kReadBlock];
  bool gotEvents = false;
  for (int reads = 0; reads < kReadsPerWake; ++reads) {
    if (!kernel) break;
    const ssize_t got = ::read(kernel->fd, block, sizeof block);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    gotEvents = true;
    // The kernel folds only identical neighbouring events; an entry created and then written
    // reads as one change here.
    int lastWd = -1;
    std::string_view lastName;
    bool lastWasName = false;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(block + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const std::string_view name =
          event->len > 0 ? std::string_view(event->name, ::strnlen(event->name, event->len))
                         : std::string_view();
      const bool plainEntryEvent = !name.empty() && (event->mask & kDirectoryGone) == 0;
      if (plainEntryEvent && lastWasName && event->wd == lastWd && name == lastName) continue;
      lastWd = event->wd;
      lastName = name;
      lastWasName = plainEntryEvent;
      if (!handle(*event, ownerId)) {
        if (*guard) (*guard)->handlingEvent = wasHandling;
        return;
      }
      if (!*guard) return;
      if (held) break;
    }
    if (held) break;
  }
  handlingEvent = wasHandling;
  if (gotEvents && kernel && !held) kernel->rest();
}

bool DirWatcher::Impl::handle(const inotify_event& event, std::uint32_t ownerId) {
  if (event.mask & IN_Q_OVERFLOW) {
    const std::vector<wxString> list = owner.watchedList_;
    for (const wxString& dir : list) {
      owner.report(dir, wxString(), true);
      if (!stillAlive(ownerId)) return false;
    }
    return true;
  }
  if (!kernel) return true;
  const auto it = kernel->keys.find(event.wd);
  if (it == kernel->keys.end()) return true;

  if (event.len > 0 && event.name[0] != '\0') {
    // The keys stay as they are while a read is handled: a rebuild waits until it is done.
    const std::string& directory = it->second;
    // The entry in its directory, and the entry itself for an owner that watches it too. A
    // burst brings thousands of these, so the common case builds no more texts than it needs.
    const std::string_view name(event.name, ::strnlen(event.name, event.len));
    owner.reportKey(directory, entryLevel ? fromFileName(name) : wxString(), false);
    if (!stillAlive(ownerId)) return false;
    if (owner.watchedSet_.size() > 1) {
      owner.reportKey(childKey(directory, name), wxString(), false);
      if (!stillAlive(ownerId)) return false;
    }
    return true;
  }

  const std::string directory = it->second;
  if (event.mask & kDirectoryGone) {
    // The watched directory itself went away: its watch is dead and comes back only
    // through a rebuild once the directory exists again.
    if (event.mask & IN_IGNORED) kernel->keys.erase(event.wd);
    if (std::find(lostKeys.begin(), lostKeys.end(), directory) == lostKeys.end())
      lostKeys.push_back(directory);
    deferRebuild();
  }
  // The directory itself changed: the entry in its parent, for an owner that watches that too,
  // and the directory as a whole.
  const std::string parent = parentKey(directory);
  if (!parent.empty()) {
    owner.reportKey(parent, entryLevel ? fromFileName(lastComponent(directory)) : wxString(),
                    false);
    if (!stillAlive(ownerId)) return false;
  }
  owner.reportKey(directory, wxString(), false);
  return stillAlive(ownerId);
}

DirWatcher::DirWatcher(bool entryLevel)
    : impl_(std::make_unique<Impl>(*this, entryLevel)), id_(++gLastId) {
  gLiveWatchers.push_back(this);
}

DirWatcher::~DirWatcher() {
  gLiveWatchers.erase(std::remove(gLiveWatchers.begin(), gLiveWatchers.end(), this),
                      gLiveWatchers.end());
  *impl_->token = nullptr;
  if (impl_->handlingEvent && impl_->kernel && wxAppConsole::GetInstance()) {
    // Destroyed from inside an onChange callback: the event loop is still in the middle of
    // delivering the read, so the inotify instance goes once that has returned.
    wxAppConsole::GetInstance()->CallAfter([kernel = impl_->kernel.release()] { delete kernel; });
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
  return watchedSet_.count(key) && impl_->kernel && !impl_->rebuildPosted &&
         impl_->liveKeys.count(key) &&
         std::find(impl_->lostKeys.begin(), impl_->lostKeys.end(), key) == impl_->lostKeys.end();
}

int DirWatcher::changeCount() const { return impl_->changeCount; }

void DirWatcher::hold() {
  if (impl_->held || !impl_->kernel) return;
  impl_->held = true;
  // GLib allows the source to go from inside its own callback.
  impl_->kernel->Stop();
  impl_->kernel->source.reset();
}

bool DirWatcher::holding() const { return impl_->held; }

void DirWatcher::resume() {
  if (!impl_->held) return;
  // A fresh instance drops the held reports at the cost of one close, where reading them
  // would cost as much as handling them.
  impl_->rebuild(watchedList_);
}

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
  reportKey(keyOf(directory), name, rescan);
}

void DirWatcher::reportKey(const std::string& key, wxString name, bool rescan) {
  if (!onChange) return;
  auto it = watchedSet_.find(key);
  if (it == watchedSet_.end()) return;
  onChange(Change{it->second, std::move(name), rescan});
}

}  // namespace tsl
