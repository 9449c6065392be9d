#include "jobs/archive_extract_tree.h"

#include "core/text.h"
#include "platform/links.h"
#include "platform/system_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace tsl {

namespace {

constexpr std::size_t kMaxOpenDirectories = 64;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

constexpr std::string_view kTemporaryMark = ".tsln-extract-";

// Opens one level below dirFd without following a link; makes it first when asked, and says
// so in made.
int openLevel(int dirFd, const std::string& name, bool create, ExtractionTree::Failure& failure,
              bool& made) {
  made = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(dirFd, name.c_str(), kDirFlags);
    if (fd >= 0) return fd;
    const int code = errno;
    if (code == ENOENT && create && attempt == 0) {
      if (::mkdirat(dirFd, name.c_str(), 0777) == 0) {
        made = true;
        continue;
      }
      if (errno == EEXIST) continue;
      failure.error = errno;
      return -1;
    }
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      failure.throughLink = true;
    } else {
      failure.error = code == ELOOP ? ENOTDIR : code;
    }
    return -1;
  }
  failure.error = ENOENT;
  return -1;
}

}  // namespace

std::string ExtractionTree::Failure::text() const {
  if (throughLink) return "lies behind a symbolic link, so it was not extracted";
  return error != 0 ? systemErrorText(error) : std::string("could not be created");
}

ExtractionTree::ExtractionTree(std::string root, ExistingDirectory existing)
    : root_(std::move(root)), existing_(std::move(existing)) {}

ExtractionTree::~ExtractionTree() {
  for (const auto& [key, fd] : open_) ::close(fd);
  if (rootFd_ >= 0) ::close(rootFd_);
}

bool ExtractionTree::splitRelative(std::string_view relative, std::vector<std::string>& parts) {
  parts.clear();
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view part = relative.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return true;
}

int ExtractionTree::openRoot(Failure& failure) {
  if (rootFd_ >= 0) return rootFd_;
  // The chosen folder is made with its missing parents, like any directory the user types.
  createDirectory(fromFileName(root_), true);
  rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    failure.error = errno;
  } else if (existing_ && told_.insert(std::string()).second) {
    existing_(rootFd_, std::string());
  }
  return rootFd_;
}

void ExtractionTree::remember(const std::string& key, int fd) {
  if (open_.size() >= kMaxOpenDirectories) {
    for (const auto& [k, open] : open_) ::close(open);
    open_.clear();
  }
  open_.emplace(key, fd);
}

int ExtractionTree::directory(const std::vector<std::string>& parts, std::size_t count, bool create,
                              Failure& failure) {
  failure = Failure{};
  int fd = openRoot(failure);
  if (fd < 0 || count == 0) return fd;

  // The longest prefix opened before is the starting point.
  std::string key;
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) key += '/';
    key += parts[i];
    ends.push_back(key.size());
  }
  std::size_t level = count;
  while (level > 0) {
    const auto found = open_.find(key.substr(0, ends[level - 1]));
    if (found != open_.end()) {
      fd = found->second;
      break;
    }
    --level;
  }
  for (; level < count; ++level) {
    bool made = false;
    const int next = openLevel(fd, parts[level], create, failure, made);
    if (next < 0) return -1;
    std::string opened = key.substr(0, ends[level]);
    if (made) made_.insert(opened);
    if (existing_ && told_.insert(opened).second && !made) existing_(next, opened);
    remember(std::move(opened), next);
    fd = next;
  }
  return fd;
}

bool ExtractionTree::made(const std::vector<std::string>& parts, std::size_t count) const {
  if (count == 0 || made_.empty()) return false;
  std::string key = parts[0];
  for (std::size_t i = 1; i < count; ++i) key += '/' + parts[i];
  return made_.count(key) != 0;
}

void ExtractionTree::madeHere(const std::vector<std::string>& parts) {
  if (parts.empty()) return;
  std::string key = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) key += '/' + parts[i];
  made_.insert(std::move(key));
}

std::string temporaryNameFor(std::string_view finalName) {
  static std::atomic<unsigned> counter{0};
  // Random letters as mkstemp's, so that no one else in a shared folder can take the name
  // ahead of the copy.
  thread_local std::mt19937 random{std::random_device{}()};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tsln-extract-%d-%x-%08x", static_cast<int>(::getpid()),
                counter.fetch_add(1), static_cast<unsigned>(random()));
  std::string base(finalName.substr(0, NAME_MAX - 48));
  return "." + base + suffix;
}

int temporaryWriter(std::string_view name) {
  // .NAME.tsln-extract-PID-COUNTER-RANDOM, the counter in hex and the random part 8 hex digits.
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (name.empty() || name.front() != '.' || mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const auto digits = [](std::string_view text, bool hex) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
      return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f')));
    });
  };
  const std::size_t first = rest.find('-');
  const std::size_t second = first == std::string_view::npos ? first : rest.find('-', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view pid = rest.substr(0, first);
  const std::string_view counter = rest.substr(first + 1, second - first - 1);
  const std::string_view random = rest.substr(second + 1);
  if (!digits(pid, false) || pid.size() > 9 || !digits(counter, true) || random.size() != 8 ||
      !digits(random, true))
    return 0;
  return std::stoi(std::string(pid));
}

void removeLeftTemporaries(int dirFd, const std::function<void(const std::string&)>& removed) {
  const int listed = ::openat(dirFd, ".", kDirFlags);
  if (listed < 0) return;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> gone;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const int writer = temporaryWriter(name);
    // A writer still running is writing it; so is this process.
    if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || st.st_uid != ::geteuid())
      continue;
    gone.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : gone)
    if (::unlinkat(dirFd, name.c_str(), 0) == 0 && removed) removed(name);
}

}  // namespace tsl
