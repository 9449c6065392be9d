// How every long file operation (copy, move, copy out of an archive, delete, attributes) is
// launched and closed. A command says only what is its own: what the run is called, the job's
// request, the paths it changes, its own closing steps and its summary; the runner performs the
// rest in one fixed order, so no command can leave the gate shut, the panel busy or the progress
// dialog up.
//
// Launching: the log is made and put into the request, the permission fixer (when there is one)
// records into it, the operation is counted in under its activity, the progress dialog is made
// (unless the run goes without one), the job's callbacks are built, and the job starts on the
// anchor panel, which owns it. A job that cannot be started closes its run at once and says so
// in the log.
//
// Closing, when the result arrives: the progress dialog goes, the operation is counted out and
// the anchor releases the job; then the command's own steps; every panel catches up with the
// affected paths; the focus goes back to the active panel; the summary is made (it may mark the
// log incomplete) and the log window shows the log when it has something to say.
//
// Threading: every call is made on the GUI thread, and so is every callback the runner hands to
// a job (deliveries are queued to the anchor). A job copies its callbacks on its own threads,
// and a window reference may not be copied off the GUI thread, so the callbacks hold a run's
// windows only through one shared record that only the GUI thread reads.
//
// Lifetime: the main window owns the runner. A run's record reaches its progress dialog and its
// anchor through weak references, so a dialog or panel that goes is simply no longer reached.
// The anchor owns the job, and a panel that goes abandons it first, so no delivery of a run
// outlives the main window (whose panels go before its runner).
#pragma once

#include "jobs/copy_job_collision.h"
#include "jobs/job_progress.h"
#include "ops/operation_progress_dialog.h"
#include "panel/panel_jobs.h"

#include <wx/colour.h>
#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tsl {

class MainFrame;
class OperationLog;
class Panel;
class PermissionFixer;

// What a command tells the runner before its job starts.
struct OperationLaunch {
  Panel* anchor = nullptr;    // owns the job and shows the title in its header while it runs
  wxString title;             // "Copying files", "Moving to Trash", …: dialog, header and log
  wxString detail;            // the log's line under the title
  const char* activity = "";  // a static text naming the run for the crash report
  bool withProgress = true;   // false for a run that is over too soon to be worth a dialog
  wxColour colour;            // the progress dialog's identity colour
  // Records the permissions it changes in the run's log; may be null.
  std::shared_ptr<PermissionFixer> fixer;
};

// What a command does when its job's result arrives, beyond the fixed steps.
template <typename Job>
struct OperationClosing {
  using Result = typename Job::Result;
  // The paths the operation changed: every panel that shows one catches up.
  std::vector<wxString> affected;
  // Runs once the run is counted out and before the panels catch up; anchor is null once its
  // panel is gone. May be empty.
  std::function<void(const Result& result, Panel* anchor)> ownSteps;
  // The summary line; sets incomplete when the log must be shown as incomplete.
  std::function<wxString(const Result& result, bool& incomplete)> summary;
  // Offered when the user saves the log.
  wxString folder;
  wxString fileName;
};

class OperationRunner {
 public:
  explicit OperationRunner(MainFrame& frame) : frame_(frame) {}
  OperationRunner(const OperationRunner&) = delete;
  OperationRunner& operator=(const OperationRunner&) = delete;

  // One operation runs at a time in the whole process: a command stops here before it asks
  // anything, with a beep, while one runs.
  static bool refuseWhileRunning();

  // Launches Job (a job of the standard shape: Job::start(owner, Request, Callbacks), with a
  // log in its request and a progress and result callback, and a collision question when it
  // has one) and closes the run when its result arrives.
  template <typename Job>
  void run(const OperationLaunch& launch, typename Job::Request request,
           OperationClosing<Job> closing);

  // The progress dialog of the latest run; null when it ran without one or the dialog is gone.
  // The permission fixers' questions let it be used while they are open.
  OperationProgressDialog* progressDialog() const { return progressDialog_.get(); }

  // The overwrite question of a copy: both files' sizes and times; *applyToAll is always
  // written. With a progress dialog, that dialog lets the other windows be used while the
  // question is open.
  CopyAnswer askOverwrite(const CopyCollision& collision, bool* applyToAll,
                          OperationProgressDialog* progress);

 private:
  // The windows of one run, shared by every copy of its callbacks; read on the GUI thread only.
  struct Run {
    // The runner is reached only while its main window is there.
    OperationRunner* runner = nullptr;
    wxWeakRef<wxWindow> frame;
    wxString title;
    std::shared_ptr<OperationLog> log;
    wxWeakRef<OperationProgressDialog> progress;
    wxWeakRef<Panel> anchor;
  };
  // The command's closing steps with the result already bound.
  struct Closing {
    std::vector<wxString> affected;
    std::function<void(Panel* anchor)> ownSteps;
    std::function<wxString(bool& incomplete)> summary;
    wxString folder;
    wxString fileName;
  };

  std::shared_ptr<OperationLog> makeLog(const OperationLaunch& launch);
  std::shared_ptr<const Run> begin(const OperationLaunch& launch,
                                   std::shared_ptr<OperationLog> log);
  ProgressCallback progressTo(const std::shared_ptr<const Run>& run) const;
  CollisionQuestion collisionsTo(const std::shared_ptr<const Run>& run);
  void start(const std::shared_ptr<const Run>& run, PanelJobs::Factory factory);
  void close(const Run& run, const Closing& closing);
  // What a result delivery does: closes the run while the main window is there.
  static void deliverResult(const Run& run, const Closing& closing);
  void showResult(const Run& run, const wxString& summary, const wxString& folder,
                  const wxString& fileName);

  MainFrame& frame_;
  wxWeakRef<OperationProgressDialog> progressDialog_;
};

template <typename Job>
void OperationRunner::run(const OperationLaunch& launch, typename Job::Request request,
                          OperationClosing<Job> closing) {
  using Result = typename Job::Result;
  std::shared_ptr<OperationLog> log = makeLog(launch);
  request.log = log;
  const std::shared_ptr<const Run> run = begin(launch, std::move(log));

  // The result is kept apart from the callbacks, which the job copies on its own threads.
  auto result = std::make_shared<Result>();
  Closing bound;
  bound.affected = std::move(closing.affected);
  if (closing.ownSteps)
    bound.ownSteps = [own = std::move(closing.ownSteps), result](Panel* anchor) {
      own(*result, anchor);
    };
  if (closing.summary)
    bound.summary = [summary = std::move(closing.summary), result](bool& incomplete) {
      return summary(*result, incomplete);
    };
  bound.folder = std::move(closing.folder);
  bound.fileName = std::move(closing.fileName);

  typename Job::Callbacks callbacks;
  callbacks.onProgress = progressTo(run);
  if constexpr (requires { callbacks.onCollision; }) callbacks.onCollision = collisionsTo(run);
  callbacks.onResult = [run, bound = std::move(bound), result](Result delivered) {
    *result = std::move(delivered);
    deliverResult(*run, bound);
  };

  start(run,
        [owner = launch.anchor, request = std::move(request),
         callbacks = std::move(callbacks)]() mutable -> std::unique_ptr<RunningJob> {
          std::unique_ptr<Job> job = Job::start(owner, std::move(request), std::move(callbacks));
          if (!job) return nullptr;
          return std::make_unique<RunningJobOf<Job>>(std::move(job));
        });
}

}  // namespace tsl
