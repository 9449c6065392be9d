#include "platform/crash_guard_markers.h"

#include "core/text.h"
#include "core/user_data_dir.h"

#include <fmt/format.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tsl {

namespace {

constexpr std::string_view kPrefix = "running-";
constexpr std::string_view kSuffix = ".marker";

// The own marker, in plain storage so that a signal handler may read it.
int gMarkerFd = -1;
char gMarkerPath[PATH_MAX];
std::atomic<bool> gMarkerHeld{false};

// Deletes a marker that nobody holds. Taking its lock first, and checking that the path still
// names the file locked, keeps a live instance's marker safe even when that instance reuses the
// dead one's process id and name. False when the marker turned out to be held.
bool deleteIfStale(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return false;  // gone meanwhile: its owner removed it
    ::unlink(path.c_str());             // unreadable: no process can be holding it for us
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
    if (::unlink(path.c_str()) != 0) wxLogSysError("could not delete %s", fromFileName(path));
  }
  ::close(fd);
  return true;
}

// Makes the marker under a name that is not a marker's, locks and fills it, then renames it
// into place, so that no other instance ever sees it unlocked.
void takeOwnMarker(const std::string& folder) {
  const auto pid = static_cast<long>(::getpid());
  const std::string name = fmt::format("{}{}{}", kPrefix, pid, kSuffix);
  const std::string path = folder + "/" + name;
  const std::string temporary = folder + "/." + name + ".new";
  if (path.size() >= sizeof gMarkerPath) return;
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string content = fmt::format("Tessaline is running as process {}.\n", pid);
  const bool ok =
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
      ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    ::close(fd);
    return;
  }
  std::memcpy(gMarkerPath, path.c_str(), path.size() + 1);
  gMarkerFd = fd;
  gMarkerHeld.store(true);
}

}  // namespace

bool isMarkerName(std::string_view name) {
  if (name.size() <= kPrefix.size() + kSuffix.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isMarkerInUse(const wxString& path) {
  const int fd = ::open(toFileName(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool inUse = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also lets go of a shared lock taken just now
  return inUse;
}

bool checkRunningMarkers(const wxString& folder) {
  std::string dir = toFileName(folder.empty() ? userDataDir() : folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    wxLogNull quiet;
    wxFileName::Mkdir(fromFileName(dir), 0700, wxPATH_MKDIR_FULL);
  }

  std::vector<std::string> candidates;
  if (DIR* stream = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(stream)) {
      const std::string_view name = entry->d_name;
      if (isMarkerName(name)) candidates.push_back(dir + "/" + std::string(name));
    }
    ::closedir(stream);
  }
  bool found = false;
  for (const std::string& path : candidates) {
    if (gMarkerHeld.load() && path == gMarkerPath) continue;
    if (deleteIfStale(path)) found = true;
  }
  if (!gMarkerHeld.load()) takeOwnMarker(dir);
  return found;
}

void removeRunningMarker() {
  if (!gMarkerHeld.exchange(false)) return;
  // Deleted while still locked: closing first would let another instance starting just now
  // find it unlocked and report an unclean exit that never happened.
  ::unlink(gMarkerPath);
  gMarkerPath[0] = '\0';
  if (gMarkerFd >= 0) ::close(gMarkerFd);
  gMarkerFd = -1;
}

void removeRunningMarkerNow() noexcept {
  if (gMarkerHeld.exchange(false)) ::unlink(gMarkerPath);
}

}  // namespace tsl
