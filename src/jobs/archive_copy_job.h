// Copying members marked in an archive panel out of the archive into a directory on disk, on
// a thread of its own, in one pass over the archive: each member is skipped, streamed into a
// new file, made as a directory, or recorded as a link; symbolic links are made after the
// pass and directory times are set last.
//
// Member names come from the archive and are not trusted. Nothing is written outside the
// chosen directory: names that climb or are absolute are refused, every directory below it is
// entered one level at a time without following a link, and a symbolic link is made only when
// its text stays inside. An existing file is replaced through a temporary beside it, renamed
// over it once complete, so a failed or stopped copy never leaves it half written.
//
// A member read out of a compressed stream whose check comes after it (a .tar.xz, a .tar.gz)
// is written under a temporary name and held until that check has been read: it takes its name
// once the check passes, and when the check fails every member it covers fails by name and
// leaves nothing under its name (an overwritten file keeps its bytes). A stream that ends before
// the check (cut, its check or index missing) has a check that cannot pass: what it covers
// fails as cut short. A copy cancelled before the check keeps what it wrote under new names and
// names it as not verified, but never puts it in place of a file that stood there. A
// destination that refuses a write stops the writing, not the reading: the stream is read on to
// the check, which keeps or fails what is held. A stream small beside its many members is read
// through to its checks before anything is written, then written straight under the final
// names, which costs less than a temporary and a rename for each. Temporaries a killed copy
// left in a folder are removed by the next copy into it.
#pragma once

#include "archive/archive_location.h"
#include "core/job_control.h"
#include "jobs/copy_job.h"
#include "jobs/job_progress.h"

#include <wx/event.h>
#include <wx/hashmap.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tsl {

class OperationLog;

class ArchiveCopyJob {
 public:
  using PathMap = std::unordered_map<wxString, wxString, wxStringHash, wxStringEqual>;

  struct Request {
    ArchiveLocation location;
    // The archive directory the panel shows ("/"-separated; empty at the root); members are
    // placed relative to it.
    wxString baseDir;
    // The marked members' paths inside the archive.
    std::vector<wxString> selected;
    wxString destinationDir;
    // Every member that is a further name of another: its path -> the path holding the data.
    PathMap hardLinks;
    std::int32_t ifExists = CopyJob::IfExists::AskEachTime;
    bool preserveHardLinks = false;
    // The marked members' total size as the panel knows it; 0 or less when unknown.
    std::int64_t totalBytes = 0;
    // The items asked for as the panel counts them (each marked entry, and every member its
    // listing shows below a marked folder); 0 or less when unknown.
    std::int64_t itemsAsked = 0;
    std::shared_ptr<OperationLog> log;  // may be null
  };

  struct Result {
    std::int64_t done = 0;  // directories made, files written, links made
    std::int64_t skipped = 0;
    std::int64_t failed = 0;
    std::int64_t hardLinksKept = 0;
    std::int64_t hardLinksNotMade = 0;  // also counted in failed
    // done + skipped + failed + hardLinksKept; after a cancel or a stop also the member the
    // cancel stopped at and every marked entry never reached, and at least what was asked
    std::int64_t total = 0;
    std::int64_t bytesDone = 0;
    bool cancelled = false;
    bool stopped = false;  // the pass ended early without a cancel
    wxString stopReason;
  };

  // Each may be empty; all run on the GUI thread.
  struct Callbacks {
    ProgressCallback onProgress;
    std::function<void(Result)> onResult;
    CollisionQuestion onCollision;
  };

  static constexpr const char* kUnreadableArchive =
      "the archive could not be read through to the end";
  // A check of a compressed stream failed where the reading could not go on.
  static constexpr const char* kCheckFailed = "the archive's own check of its data failed";

  static std::unique_ptr<ArchiveCopyJob> start(wxEvtHandler* owner, Request request,
                                               Callbacks callbacks);
  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

  // Puts one collision to the user on the GUI thread and waits for the answer.
  CopyJob::Answer askOnGuiThread(const CopyJob::Collision& collision, bool* applyToAll);
  // For a destination known to exist: true to overwrite it (policy, remembered answer or the
  // question). Times are nanoseconds since 1970.
  bool decideCollision(const wxString& memberPath, const wxString& destination,
                       std::int64_t memberSize, std::int64_t memberTime,
                       std::int64_t destinationSize, std::int64_t destinationTime);
  // A marked member, or a member inside a marked directory.
  bool isSelected(const wxString& path) const;
  // The outermost marked path that holds path (path itself when it is marked and nothing
  // marked holds it); empty when path is not selected.
  wxString selectionRoot(const wxString& path) const;
  // Where a member goes: the destination directory followed by the member's path below the
  // panel's directory.
  wxString destinationFor(const wxString& path) const;

 private:
  friend struct ArchiveCopyPass;

  ArchiveCopyJob(wxEvtHandler* owner, Request request, Callbacks callbacks);
  void run();
  void reportProgress(bool force);
  void log(std::int32_t kind, const wxString& path, const std::string& text);

  wxEvtHandler* owner_;
  Request request_;
  Callbacks callbacks_;
  JobProgress progress_;
  std::unordered_set<wxString, wxStringHash, wxStringEqual> selectedSet_;
  std::vector<wxString> selectedList_;
  // The outermost marked paths the pass has come to: a pass that ends early counts the others
  // in the total, since they were chosen too.
  std::unordered_set<wxString, wxStringHash, wxStringEqual> reached_;
  // Member path -> the destination its content was written to.
  PathMap writtenMembers_;
  // Path of an unmarked member -> the destination its data goes to instead.
  PathMap redirects_;
  CollisionDecider collisions_;
  std::unique_ptr<ProgressReporter> reporter_;
  JobControl* flags_ = nullptr;
  JobThread thread_;
};

}  // namespace tsl
