/*
 * Asks whether the chosen items go to the Trash or are deleted for good, while their directories
 * are counted in the background. The constructor builds the window and calls startPreflight, which
 * takes over earlier counts and gives the other directories to the runner. Batches land in
 * results_, from which the totals, the warnings and the final outcome are drawn. Once counting
 * completes, or at once if nothing needs it, showPreflightResult adds the warnings and enables the
 * permanent delete. Every answer goes through finish, which ends the count, reports once and
 * destroys the dialog, so the dialog must be created with new.
 */
#include "ops/delete_confirm_dialog.h"

#include "core/format.h"
#include "core/format_size.h"
#include "core/permission_fixer.h"
#include "core/preferences.h"
#include "core/text.h"
#include "jobs/delete_job.h"
#include "ops/copy_dialog.h"
#include "ui/dialog_header.h"
#include "ui/key_codes.h"
#include "ui/dialog_metrics.h"
#include "ui/ui_fonts.h"

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <set>
#include <utility>

namespace tsl {

namespace {

// On Linux the Recycle Bin is the freedesktop Trash, and every text says so.
constexpr const char* kBinName = "Trash";
// Mount points listed by name before the rest are only counted.
constexpr std::size_t kListedMountPoints = 5;
// Width of the text lines, in dialog units.
constexpr int kDeleteTextWidth = 460;

wxString deleteQuestion(const std::vector<DeleteConfirmDialog::Target>& targets) {
  if (targets.size() == 1)
    return targets.front().isDirectory ? "Delete 1 item and everything in it?" : "Delete 1 item?";
  return fromUtf8(fmt::format("Delete {} items?",
                              toUtf8(formatCount(static_cast<std::int64_t>(targets.size())))));
}

// The fixed width and wxST_NO_AUTORESIZE keep the control from shrinking or growing to its text
// each time the label changes.
wxStaticText* makeDeleteLine(wxWindow* parent, int width) {
  auto* line = new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxSize(width, -1),
                                wxST_NO_AUTORESIZE);
  line->SetMinSize(wxSize(width, -1));
  return line;
}

}  // namespace

DeleteConfirmDialog::DeleteConfirmDialog(wxWindow* parent, const wxColour& colour,
                                         std::vector<Target> targets, bool permanent,
                                         std::shared_ptr<PermissionFixer> fixer)
    : runner_(this) {
  // Titled as its header: without a title it is a blank entry in the task switcher.
  wxDialog::Create(parent, wxID_ANY, "Delete", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE, "dialog");
  // Set before any child exists, because a wxWidgets child takes over its parent's font when it is
  // created.
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);

  targets_ = std::move(targets);
  fixer_ = std::move(fixer);

  const int gap = dialogLength(12, this);
  const int width = dialogLength(kDeleteTextWidth, this);

  auto* column = new wxBoxSizer(wxVERTICAL);
  const wxString firstPath = targets_.empty() ? wxString() : targets_.front().path;
  column->Add(new DialogHeader(this, "Delete", colour,
                               displayFileName(itemsTitle(
                                   static_cast<std::int64_t>(targets_.size()), firstPath))),
              0, wxEXPAND);

  auto* body = new wxBoxSizer(wxVERTICAL);
  question_ = makeDeleteLine(this, width);
  question_->SetLabelText(deleteQuestion(targets_));
  body->Add(question_, 0, wxEXPAND);
  counts_ = makeDeleteLine(this, width);
  // The totals change while the user reads them; fixed-width digits keep them from jittering.
  counts_->SetFont(makeMonoFont(font.GetPointSize()));
  body->Add(counts_, 0, wxEXPAND | wxTOP, gap);
  // Made without wxST_NO_AUTORESIZE, unlike the two lines above, so that it can grow with the
  // number of warning lines. While hidden it takes no room in the sizer.
  warnings_ = new wxStaticText(this, wxID_ANY, wxString());
  warnings_->SetMinSize(wxSize(width, -1));
  warnings_->Hide();
  body->Add(warnings_, 0, wxEXPAND | wxTOP, gap);
  column->Add(body, 0, wxEXPAND | wxALL, gap);

  column->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL),
              0, wxEXPAND);

  auto* row = new wxStdDialogButtonSizer();
  moveButton_ = new wxButton(this, wxID_YES, fromUtf8(fmt::format("&Move to {}", kBinName)));
  deleteButton_ = new wxButton(this, wxID_NO, "&Delete Permanently");
  auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel");
  row->SetAffirmativeButton(moveButton_);
  row->SetNegativeButton(deleteButton_);
  row->SetCancelButton(cancel);
  row->Realize();
  column->Add(row, 0, wxEXPAND | wxALL, gap);

  // None of these handlers skips its event, so wxDialog's own closing does not run and finish
  // stays the one way out.
  moveButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(MoveToTrash); });
  deleteButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(DeletePermanently); });
  cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(Nothing); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { finish(Nothing); });
  Bind(wxEVT_CHAR_HOOK, &DeleteConfirmDialog::onCharHook, this);

  permanent_ = permanent;
  SetSizerAndFit(column);
  Layout();
  Centre(wxBOTH);

  // Needs permanent_ and the sizer in place, because it can reach showPreflightResult before
  // returning. No buttons have been attached at that point, so indexOf falls back to 0; the
  // starting button is chosen by attach below.
  startPreflight();

  // A running count leaves the delete button disabled, so a permanent delete starts on the next
  // enabled button to its right until the count completes. The button keys also make the
  // invisible window that holds the focus once the dialog shows.
  std::vector<wxButton*> order{moveButton_, deleteButton_, cancel};
  // The button sizer arranges the buttons in the platform's order, so the order is read from their
  // positions, which are known only after Layout. With Cancel at x 10, Delete at 120 and Move at
  // 250, the list is Cancel, Delete, Move, and a permanent delete starts at index 1.
  std::stable_sort(order.begin(), order.end(), [](const wxButton* a, const wxButton* b) {
    return a->GetPosition().x < b->GetPosition().x;
  });
  const wxButton* first = permanent_ ? deleteButton_ : moveButton_;
  buttonKeys_.attach(
      this, order, static_cast<int>(std::find(order.begin(), order.end(), first) - order.begin()));
}

// Covers an end that did not pass through finish. The body runs before any member is destroyed;
// runner_, declared last, then goes first, while results_ and control_ still exist.
DeleteConfirmDialog::~DeleteConfirmDialog() { control_.dropDeliveries.exchange(true); }

int DeleteConfirmDialog::indexOf(const wxButton* button) const {
  const auto& list = buttonKeys_.orderedButtons();
  const auto at = std::find(list.begin(), list.end(), button);
  return at == list.end() ? 0 : static_cast<int>(at - list.begin());
}

void DeleteConfirmDialog::startPreflight() {
  std::vector<wxString> toCount;
  for (const Target& target : targets_) {
    if (!target.isDirectory) continue;
    // Earlier totals alone are not enough: the warnings and the later delete both need the walk,
    // so a directory without one is counted again.
    if (target.measured && target.walk) {
      results_[target.path] =
          Result{DirTotals{target.measuredFiles, target.measuredDirectories, target.measuredBytes},
                 true, target.walk};
    } else {
      toCount.push_back(target.path);
    }
  }
  if (toCount.empty()) {
    showPreflightResult();
    return;
  }
  // Set before showCounts, which words the line as a running count while this is true. Only the
  // permanent delete has to wait for the warnings; moving to the Trash stays available.
  measuring_ = true;
  deleteButton_->Disable();
  showCounts();
  MeasureJob::Callbacks callbacks;
  callbacks.onMeasured = [this](std::vector<MeasureJob::Measured> batch) {
    onMeasured(std::move(batch));
  };
  callbacks.onDone = [this](bool stoppedEarly) { onDone(stoppedEarly); };
  // onUnreadable uses fixer_ without a null test, so it is registered only when there is a fixer.
  if (fixer_)
    callbacks.onAccessDenied = [this](const std::string& path) { return onUnreadable(path); };
  runner_.start(std::move(toCount), std::move(callbacks), false, optimizeWorkload);
}

void DeleteConfirmDialog::onMeasured(std::vector<MeasureJob::Measured> batch) {
  for (MeasureJob::Measured& record : batch) {
    Result& entry = results_[record.path];
    // A record carries the path's running totals, so it replaces the earlier ones: 100 files
    // followed by 250 shows 250, not 350. A record without a walk leaves a walk received before in
    // place.
    entry.totals = record.totals;
    entry.complete = record.complete;
    if (record.records) entry.walk = std::move(record.records);
  }
  showCounts();
}

void DeleteConfirmDialog::onDone(bool stoppedEarly) {
  // Cleared first so that the final counts lose their "so far". After an early stop no warnings
  // are shown and the permanent delete stays disabled.
  measuring_ = false;
  if (!stoppedEarly) showPreflightResult();
}

bool DeleteConfirmDialog::onUnreadable(const std::string& path) {
  // Runs on the counting thread: it touches only the fixer and the control record.
  const bool retry = fixer_->offerFix(path, control_);
  // finish waits for the count to end, so calling it directly from the counting thread would make
  // that thread wait for itself. CallAfter queues it for the main thread instead.
  if (control_.cancel.load()) CallAfter([this] { finish(Nothing); });
  return retry;
}

void DeleteConfirmDialog::showCounts() {
  DirTotals sum;
  for (const Target& target : targets_) {
    if (!target.isDirectory) {
      sum.files += 1;
      sum.bytes += target.size;
      continue;
    }
    // The selected directory is added here, on top of what was found inside it. Two marked files
    // plus a directory holding 5 files and 2 directories give 7 files and 3 directories. A
    // directory with no result yet adds only itself.
    sum.directories += 1;
    const auto found = results_.find(target.path);
    if (found != results_.end()) sum += found->second.totals;
  }
  std::string text;
  if (sum.files > 0)
    text = fmt::format("{} file{}", toUtf8(formatCount(sum.files)), sum.files == 1 ? "" : "s");
  if (sum.directories > 0) {
    if (!text.empty()) text += " and ";
    text += fmt::format("{} director{}", toUtf8(formatCount(sum.directories)),
                        sum.directories == 1 ? "y" : "ies");
  }
  if (text.empty()) text = "nothing";
  text += ", " + toUtf8(formatByteSize(sum.bytes));
  if (measuring_) text = "Counting\xE2\x80\xA6 " + text + " so far";
  text += ".";
  counts_->SetLabelText(fromUtf8(text));
}

void DeleteConfirmDialog::showPreflightResult() {
  showCounts();
  std::vector<std::string> mountPoints;
  // The set drops repeats while the vector keeps the order of discovery, so a mount point found by
  // both the walk and the mount table is listed once.
  std::set<std::string> listed;
  const auto note = [&](std::string point) {
    if (listed.insert(point).second) mountPoints.push_back(std::move(point));
  };
  std::int64_t unreadable = 0;
  for (const auto& [path, result] : results_) {
    if (!result.walk) continue;
    for (std::string& point : mountPointPaths(*result.walk)) note(std::move(point));
    // A bind mount of a folder on the same disk has the device of the folder around it, so the
    // walk cannot tell it; the mount table can, and the delete leaves it alone by that table.
    const std::string root = toFileName(path);
    // The table's entries are relative to root; joined to it they have the same form as the walk's
    // paths, which the test for repeats relies on.
    for (const std::string& below : mountPointsBelow(root)) note(root + below);
    unreadable += static_cast<std::int64_t>(result.walk->unreadable.size());
  }
  wxString text;
  if (!mountPoints.empty()) {
    const auto n = static_cast<std::int64_t>(mountPoints.size());
    text = fromUtf8(fmt::format("{} mounted filesystem{} inside this selection:",
                                toUtf8(formatCount(n)), n == 1 ? "" : "s"));
    // Seven mount points give five names and then "and 2 more".
    for (std::size_t i = 0; i < std::min(mountPoints.size(), kListedMountPoints); ++i)
      text += "\n  " + displayFileName(fromFileName(mountPoints[i]));
    if (mountPoints.size() > kListedMountPoints)
      text += fromUtf8(
          fmt::format("\n\xE2\x80\xA6 and {} more",
                      toUtf8(formatCount(n - static_cast<std::int64_t>(kListedMountPoints)))));
  }
  if (unreadable > 0) {
    if (!text.empty()) text += "\n\n";
    text += fromUtf8(
        fmt::format("{} director{} could not be read, so nothing inside {} will be deleted.",
                    toUtf8(formatCount(unreadable)), unreadable == 1 ? "y" : "ies",
                    unreadable == 1 ? "it" : "them"));
  }
  if (!text.empty()) {
    warnings_->SetLabelText(text);
    warnings_->Show();
  }
  // Enabled before it is selected, since the focus passes over a disabled button. The Fit below
  // then enlarges the window for any warnings.
  deleteButton_->Enable();
  if (permanent_) buttonKeys_.select(indexOf(deleteButton_));
  Layout();
  Fit();
  logDebug("delete box: counted");
}

void DeleteConfirmDialog::finish(int action) {
  // A click, Escape and a call queued by onUnreadable can follow one another; the first decides
  // and the later ones do nothing.
  if (finished_) return;
  finished_ = true;
  // A count that waits in the fixer for another job's question stops waiting.
  control_.dropDeliveries.exchange(true);
  // The count has to be over before results_ is copied into the outcome below.
  runner_.cancelAndWait();

  Outcome outcome;
  outcome.action = action;
  if (action != Nothing) outcome.targets = targets_;
  for (const auto& [path, result] : results_) {
    if (!result.complete || !result.walk) continue;
    outcome.walks[path] = result.walk;
    outcome.totals[path] = result.totals;
  }
  // Taken out of the member first, so that it cannot be called a second time. The window is hidden
  // before the callback runs, and Destroy comes last; wxWidgets puts off deleting a top-level
  // window, which lets finish be called from the dialog's own handlers.
  auto callback = std::move(onOutcome);
  onOutcome = nullptr;
  Show(false);
  if (callback) callback(std::move(outcome));
  Destroy();
}

void DeleteConfirmDialog::onCharHook(wxKeyEvent& event) {
  const int key = mainKeyCode(event.GetKeyCode());
  if (key == WXK_ESCAPE) {
    finish(Nothing);
    return;
  }
  // The translated key goes into a copy, so an event that is not handled travels on with its
  // original code.
  wxKeyEvent read(event);
  read.m_keyCode = key;
  if (!buttonKeys_.handleKey(read)) event.Skip();
}

}  // namespace tsl
