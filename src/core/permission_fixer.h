// Asking the user, on the GUI thread, whether to adjust permissions that block a file
// operation, and making that adjustment.
//
// The worker threads of one operation share one fixer. One question reaches the user at a
// time; while it is on screen the job is paused and other workers that need an answer wait.
// "Yes to all" and "No to all" hold for the rest of the operation, a "No" for that path.
// A fix adds the owner's permission bits that the operation needs to a directory: read and
// search for a directory that cannot be listed, write and search for the directory holding an
// entry that cannot be removed. Symbolic links are never followed, and nothing is asked when
// no change of ours could help (the bits are there already, or the directory is not ours).
#pragma once

#include "core/job_control.h"

#include <wx/event.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tsl {

class OperationLog;

// What a question is about.
enum class FixKind : std::int32_t {
  UnreadableDirectory = 0,  // a directory cannot be read while the operation counts its work
  ParentBlocks = 1,         // the permissions of the directory holding an entry block the change
};

// The answer, numbered as the question dialog's buttons are.
enum class FixAnswer : std::int32_t {
  Yes = 0,
  No = 1,
  YesToAll = 2,
  NoToAll = 3,
  Cancel = 4,
};

class PermissionFixer {
 public:
  // Shows the question for a path on the GUI thread and returns the button pressed.
  using Prompt = std::function<FixAnswer(FixKind, const std::string&)>;

  // owner receives the queued questions; an empty prompt means never ask.
  PermissionFixer(wxEvtHandler* owner, Prompt prompt);

  PermissionFixer(const PermissionFixer&) = delete;
  PermissionFixer& operator=(const PermissionFixer&) = delete;

  // Where changes are recorded; changes made before the log was attached are logged now.
  void attachLog(OperationLog* log);

  // A directory could not be read: asks (unless a remembered answer covers it) and, when the
  // user agrees, gives the owner read and search permission. True when the permissions were
  // changed and opening the directory may be retried. Called on a worker thread.
  bool offerFix(const std::string& directory, JobControl& control);
  bool offerFix(const std::string& directory, JobControl* control);

  // Removing path failed: when the directory holding it lacks the owner's write or search
  // permission and is ours to change, asks about that directory and, when the user agrees,
  // adds them. True when the permissions were changed and the removal may be retried.
  bool tryFixParent(const std::string& path, JobControl* control = nullptr);

  // Directories whose permissions this fixer changed, in order.
  std::vector<std::string> changedPaths() const;

 private:
  struct Change {
    std::string path;
    bool logged = false;
  };

  // Settles whether key may be fixed, asking about shown when nothing remembered covers it.
  bool resolve(FixKind kind, const std::string& shown, const std::string& key, JobControl& control);
  FixAnswer askUser(FixKind kind, const std::string& path, const JobControl& control);
  // Adds bits to the directory's mode without following a link; records the change.
  bool applyFix(const std::string& directory, std::uint32_t bits);

  wxEvtHandler* owner_;
  Prompt prompt_;
  OperationLog* log_ = nullptr;
  mutable std::mutex mutex_;
  bool asking_ = false;
  std::condition_variable wake_;
  std::int32_t forAll_ = 0;  // 0 nothing remembered, 1 yes to all, 2 no to all
  std::set<std::string> declined_;
  std::vector<Change> changes_;
};

}  // namespace tsl
