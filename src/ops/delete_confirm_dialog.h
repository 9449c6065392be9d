// The confirmation before a delete. It is shown without blocking the main window, counts what
// the selected directories hold while the user decides, and warns about file systems mounted
// inside the selection and directories it could not read. The counts travel back with the
// answer, so that the delete reuses the walks instead of walking the trees again.
#pragma once

#include "core/job_control.h"
#include "jobs/measure_runner.h"
#include "jobs/plan_walk.h"
#include "ui/dialog_button_keys.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxStaticText;

namespace tsl {

class PermissionFixer;

class DeleteConfirmDialog : public wxDialog {
 public:
  struct Target {
    wxString path;
    // A directory whose contents go with it; links to directories are single items.
    bool isDirectory = false;
    std::int64_t size = 0;  // as listed, for everything that is not a directory
    std::int64_t measuredFiles = 0;
    std::int64_t measuredDirectories = 0;
    std::int64_t measuredBytes = 0;
    bool measured = false;  // the three measured fields are a complete earlier count
    std::shared_ptr<WalkRecords> walk;
  };

  enum Action : int { Nothing = 0, MoveToTrash = 1, DeletePermanently = 2 };

  struct Outcome {
    int action = Nothing;
    std::vector<Target> targets;  // empty when nothing was chosen
    // Every directory counted completely with a walk, whatever the action.
    std::map<wxString, std::shared_ptr<WalkRecords>> walks;
    std::map<wxString, DirTotals> totals;
  };

  // permanent makes the delete button the one that starts focused; it chooses nothing by
  // itself. fixer may be null: unreadable directories are then not asked about.
  DeleteConfirmDialog(wxWindow* parent, const wxColour& colour, std::vector<Target> targets,
                      bool permanent, std::shared_ptr<PermissionFixer> fixer);
  ~DeleteConfirmDialog() override;

  // Called once when the dialog ends; afterwards the dialog destroys itself.
  std::function<void(Outcome)> onOutcome;

  // What is on screen, for the tests.
  wxStaticText* questionLabel() const { return question_; }
  wxStaticText* countsLabel() const { return counts_; }
  wxStaticText* warningsLabel() const { return warnings_; }
  wxButton* moveButton() const { return moveButton_; }
  wxButton* deleteButton() const { return deleteButton_; }
  const std::vector<wxButton*>& buttonList() const { return buttonKeys_.orderedButtons(); }
  int currentButton() const { return buttonKeys_.currentIndex(); }
  bool counting() const { return measuring_; }

 private:
  struct Result {
    DirTotals totals;
    bool complete = false;
    std::shared_ptr<WalkRecords> walk;
  };

  void startPreflight();
  void onMeasured(std::vector<MeasureJob::Measured> batch);
  void onDone(bool stoppedEarly);
  bool onUnreadable(const std::string& path);
  void showCounts();
  void showPreflightResult();
  void finish(int action);
  void onCharHook(wxKeyEvent& event);
  int indexOf(const wxButton* button) const;

  bool permanent_ = false;
  bool finished_ = false;
  std::vector<Target> targets_;
  std::map<wxString, Result> results_;
  bool measuring_ = false;
  std::shared_ptr<PermissionFixer> fixer_;
  // Handed to the fixer for the count's questions; its own, so that finishing can stop a
  // question that waits for another job's answer.
  JobControl control_;
  wxStaticText* question_ = nullptr;
  wxStaticText* counts_ = nullptr;
  wxStaticText* warnings_ = nullptr;
  wxButton* moveButton_ = nullptr;
  wxButton* deleteButton_ = nullptr;
  DialogButtonKeys buttonKeys_;
  MeasureRunner runner_;
};

}  // namespace tsl
