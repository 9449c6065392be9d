// The window that follows a running file operation: the item at hand, items and bytes done,
// the problems met so far and a notice when nothing has moved for a while. Its buttons pause,
// resume and cancel the job through the callbacks the command gives it; it never closes
// itself. While it is on screen the program's other windows are disabled, except while a
// question for the job is open.
#pragma once

#include "jobs/job_progress.h"
#include "ui/dialog_button_keys.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>

class wxButton;
class wxGauge;
class wxStaticText;
class wxWindowDisabler;

namespace tsl {

class OperationProgressDialog : public wxDialog {
 public:
  // Built hidden; title and colour go to the header.
  OperationProgressDialog(wxWindow* parent, const wxString& title, const wxColour& colour);
  ~OperationProgressDialog() override;

  // Called once when the user cancels (Cancel, Esc, the close box).
  std::function<void()> onCancel;
  // Called with the new state at each Pause / Resume.
  std::function<void(bool)> onPause;

  // What Cancel, Esc and the close box do: once, and only while the job may still stop.
  void requestCancel();

  // Shows the dialog 200 ms from now, so that an operation that ends at once never flashes a
  // window. Call once, after the callbacks are set and the job has started.
  void start();

  // One progress report of the job; the job sends at most one every 100 ms. Only the latest
  // report is drawn: at once when the last drawing is at least 250 ms old, else when that
  // time has passed, and for a hidden dialog when it shows itself. Redrawing labels and
  // gauges costs the GUI thread far more than a report, and nobody reads ten a second.
  void update(const JobProgress::Snapshot& snapshot);
  // Draws the report still waiting now, shown or hidden (the tests read the labels of a
  // hidden dialog through it).
  void drawPending();

  // The operation log's problem count so far; an unchanged count is ignored.
  void setProblemCount(std::int64_t count);

  // True while a question for the job is on screen: the other windows are usable for it, the
  // dialog does not show itself and the stall clock rests. False: the stall clock starts
  // anew, the dialog shows itself if its time came meanwhile, and disables the others again.
  void setWaitingForUser(bool waiting);

  // Enables the other windows at once, then the toolkit's deferred destruction.
  bool Destroy() override;

  // Where the stall check reads the time, in milliseconds; a steady clock by default.
  using Clock = std::function<std::int64_t()>;
  void setClock(Clock clock);

  // What the stall timer runs every second: shows the stall notice once no progress has come
  // for 15 s (not while paused or waiting for the user).
  void checkStall();

  // What is on screen, for the tests and the screenshots.
  wxStaticText* currentLabel() const { return currentText_; }
  wxStaticText* itemsLabel() const { return itemsText_; }
  wxGauge* itemsBar() const { return itemsGauge_; }
  wxStaticText* bytesLabel() const { return bytesText_; }
  wxGauge* bytesBar() const { return bytesGauge_; }
  wxStaticText* problemsLabel() const { return problemsText_; }
  wxStaticText* stallLabel() const { return stallText_; }
  wxButton* pauseControl() const { return pauseButton_; }
  wxButton* cancelControl() const { return cancelButton_; }
  bool isPaused() const { return paused_; }
  // Whether the dialog holds the other windows disabled right now.
  bool disablesOthers() const { return static_cast<bool>(disabler_); }

 private:
  void showNow();
  void disableOthers();
  // While the dialog holds the others disabled the keyboard belongs to it: after a question
  // closed, and whenever a window manager hands it to the main window behind.
  void takeKeyboard();
  void onParentActivate(wxActivateEvent& event);
  void togglePause();
  void onKey(wxKeyEvent& event);
  void refit();
  void draw(const JobProgress::Snapshot& snapshot);

  wxStaticText* currentText_ = nullptr;
  wxStaticText* itemsText_ = nullptr;
  wxGauge* itemsGauge_ = nullptr;
  wxStaticText* bytesText_ = nullptr;
  wxGauge* bytesGauge_ = nullptr;
  wxStaticText* problemsText_ = nullptr;
  wxStaticText* stallText_ = nullptr;
  wxButton* pauseButton_ = nullptr;
  wxButton* cancelButton_ = nullptr;

  wxTimer stallTimer_;
  wxTimer showTimer_;
  wxTimer drawTimer_;
  Clock clock_;
  std::int64_t lastProgress_ = 0;
  // The report not yet drawn, and when the last drawing was made (by clock_).
  JobProgress::Snapshot pending_;
  bool hasPending_ = false;
  std::int64_t lastDraw_ = 0;
  bool drawnOnce_ = false;
  std::unique_ptr<wxWindowDisabler> disabler_;
  bool showPending_ = false;
  bool stallShown_ = false;
  bool byteRowShown_ = false;
  bool paused_ = false;
  bool waitingForUser_ = false;
  bool pulsing_ = false;     // the item gauge runs indeterminate
  bool destroying_ = false;  // Destroy was called; deletion follows at idle time
  std::int64_t problemCount_ = 0;
  DialogButtonKeys buttonKeys_;
};

}  // namespace tsl
