#include "core/permission_fixer.h"

#include "core/operation_log.h"

#include <wx/thread.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

namespace tsl {
namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(100);
constexpr const char* kChangedNote = "permissions changed to allow the operation";

// The question handed to the GUI thread. The worker may stop waiting (its job was abandoned);
// the GUI side then shows nothing, or its late answer lands here unread.
struct Question {
  std::mutex mutex;
  std::condition_variable wake;
  bool answered = false;
  bool stillWaiting = true;
  FixAnswer answer = FixAnswer::NoToAll;
};

// Whether adding bits could help: a real directory (not a link to one) that lacks some of
// them and whose mode we may change.
bool couldFix(const std::string& directory, mode_t bits) {
  struct stat st;
  if (::lstat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & bits) == bits) return false;
  const uid_t me = ::geteuid();
  return me == 0 || me == st.st_uid;
}

// The directory holding path; empty when there is none to fix.
std::string parentOf(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos || path == "/") return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

PermissionFixer::PermissionFixer(wxEvtHandler* owner, Prompt prompt)
    : owner_(owner), prompt_(std::move(prompt)) {}

void PermissionFixer::attachLog(OperationLog* log) {
  std::lock_guard lock(mutex_);
  log_ = log;
  if (!log_) return;
  for (Change& change : changes_) {
    if (change.logged) continue;
    log_->add(OperationLog::kNote, change.path, kChangedNote);
    change.logged = true;
  }
}

bool PermissionFixer::offerFix(const std::string& directory, JobControl& control) {
  constexpr mode_t kBits = S_IRUSR | S_IXUSR;
  if (!prompt_ || directory.empty()) return false;
  if (!couldFix(directory, kBits)) return false;
  if (!resolve(FixKind::UnreadableDirectory, directory, directory, control)) return false;
  return applyFix(directory, kBits);
}

bool PermissionFixer::offerFix(const std::string& directory, JobControl* control) {
  if (control) return offerFix(directory, *control);
  JobControl own;
  return offerFix(directory, own);
}

bool PermissionFixer::tryFixParent(const std::string& path, JobControl* control) {
  constexpr mode_t kBits = S_IWUSR | S_IXUSR;
  if (!prompt_ || path.empty()) return false;
  const std::string parent = parentOf(path);
  if (parent.empty() || !couldFix(parent, kBits)) return false;
  JobControl own;
  if (!resolve(FixKind::ParentBlocks, path, parent, control ? *control : own)) return false;
  return applyFix(parent, kBits);
}

std::vector<std::string> PermissionFixer::changedPaths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> paths;
  for (const Change& change : changes_) paths.push_back(change.path);
  return paths;
}

bool PermissionFixer::resolve(FixKind kind, const std::string& shown, const std::string& key,
                              JobControl& control) {
  if (!prompt_ || key.empty()) return false;
  std::unique_lock lock(mutex_);
  while (forAll_ != 2) {
    if (declined_.count(key) != 0) return false;
    if (forAll_ == 1) return true;
    if (!asking_) {
      // The job's other workers hold while the user decides.
      const bool wasPaused = control.paused.load();
      control.paused.store(true);
      asking_ = true;
      lock.unlock();
      const FixAnswer answer = askUser(kind, shown, control);
      lock.lock();
      asking_ = false;
      control.paused.store(wasPaused);
      wake_.notify_all();
      switch (answer) {
        case FixAnswer::Yes:
          return true;
        case FixAnswer::No:
          declined_.insert(key);
          return false;
        case FixAnswer::YesToAll:
          forAll_ = 1;
          return true;
        case FixAnswer::NoToAll:
          forAll_ = 2;
          return false;
        case FixAnswer::Cancel:
          control.cancel.exchange(true);
          return false;
      }
      return false;
    }
    // Another worker's question is on screen; its answer may cover this one too.
    if (control.dropDeliveries.load() || control.cancel.load()) return false;
    wake_.wait_for(lock, kWaitStep);
  }
  return false;
}

FixAnswer PermissionFixer::askUser(FixKind kind, const std::string& path,
                                   const JobControl& control) {
  // Already on the GUI thread (a caller outside any job): a queued question could never run
  // while we wait for it, so ask directly.
  if (wxThread::IsMain()) return prompt_(kind, path);
  if (!owner_) return FixAnswer::NoToAll;

  auto question = std::make_shared<Question>();
  owner_->CallAfter([question, prompt = prompt_, kind, path]() {
    {
      std::lock_guard lock(question->mutex);
      if (!question->stillWaiting) return;
    }
    const FixAnswer answer = prompt(kind, path);
    std::lock_guard lock(question->mutex);
    question->answer = answer;
    question->answered = true;
    question->wake.notify_all();
  });

  std::unique_lock lock(question->mutex);
  while (!question->answered) {
    if (control.dropDeliveries.load()) {
      question->stillWaiting = false;
      return FixAnswer::NoToAll;
    }
    question->wake.wait_for(lock, kWaitStep);
  }
  return question->answer;
}

bool PermissionFixer::applyFix(const std::string& directory, std::uint32_t bits) {
  // Pin the entry without following a link, then change the mode of exactly what was pinned.
  const int fd = ::open(directory.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool changed = false;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    const mode_t current = st.st_mode & 07777;
    const mode_t wanted = current | static_cast<mode_t>(bits);
    if (wanted != current) {
      const std::string viaFd = "/proc/self/fd/" + std::to_string(fd);
      int rc = ::chmod(viaFd.c_str(), wanted);
      if (rc != 0 && errno == ENOENT) {
        // No /proc: the kernel refuses to follow a final link with this flag.
        rc = ::fchmodat(AT_FDCWD, directory.c_str(), wanted, AT_SYMLINK_NOFOLLOW);
      }
      changed = rc == 0;
    }
  }
  ::close(fd);
  if (!changed) return false;

  std::lock_guard lock(mutex_);
  changes_.push_back(Change{directory, log_ != nullptr});
  if (log_) log_->add(OperationLog::kNote, directory, kChangedNote);
  return true;
}

}  // namespace tsl
