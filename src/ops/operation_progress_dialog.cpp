#include "ops/operation_progress_dialog.h"

#include "core/format_size.h"
#include "core/text.h"
#include "ui/dialog_header.h"
#include "ui/dialog_metrics.h"
#include "ui/present_window.h"
#include "ui/ui_fonts.h"

#include <fmt/format.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

namespace tsl {

namespace {

constexpr int kStallTimerId = 6001;
constexpr int kShowTimerId = 6002;
constexpr int kShowDelayMs = 200;
constexpr int kDrawTimerId = 6003;
constexpr std::int64_t kDrawIntervalMs = 250;
constexpr int kStallCheckMs = 1000;
constexpr std::int64_t kStallAfterMs = 15000;

std::int64_t steadyMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// done of total as a whole percentage, truncated, within 0..100; nothing to do counts as done.
int percentOf(std::int64_t done, std::int64_t total) {
  if (total <= 0 || done >= total) return 100;
  if (done <= 0) return 0;
  return static_cast<int>(static_cast<__int128>(done) * 100 / total);
}

// Counts that change while the user watches them keep their width digit for digit.
void setFixedWidthFont(wxWindow* window) {
  if (!window) return;
  window->SetFont(makeMonoFont(window->GetFont().GetPointSize()));
}

wxColour problemColour(const wxColour& background) {
  const double brightness =
      0.299 * background.Red() + 0.587 * background.Green() + 0.114 * background.Blue();
  return brightness < 128.0 ? wxColour(255, 107, 107) : wxColour(192, 0, 0);
}

// Labels are set only when their text changes: every set asks the toolkit for a new layout of
// the label, and most reports change only one line.
void setLiteral(wxStaticText* text, const wxString& value) {
  if (text->GetLabelText() != value) text->SetLabelText(value);
}

// A modal dialog or another nested loop owns the window states while it runs: a disabler
// made inside it would hand windows back enabled that the loop below expects disabled.
bool inMainLoop() {
  wxEventLoopBase* active = wxEventLoopBase::GetActive();
  if (!active) return false;
  wxEventLoopBase* main = wxTheApp ? wxTheApp->GetMainLoop() : nullptr;
  if (main) return active == main;
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) return false;
  return true;
}

}  // namespace

OperationProgressDialog::OperationProgressDialog(wxWindow* parent, const wxString& title,
                                                 const wxColour& colour)
    : clock_(steadyMillis) {
  wxDialog::Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE, "dialog");
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  SetFont(font);

  stallTimer_.SetOwner(this, kStallTimerId);
  showTimer_.SetOwner(this, kShowTimerId);
  drawTimer_.SetOwner(this, kDrawTimerId);
  lastProgress_ = clock_();

  const int wide = dialogLength(460, this);
  const int gap = dialogLength(12, this);
  const int small = dialogLength(2, this);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new DialogHeader(this, title, colour, wxString()), 0, wxEXPAND);

  auto* body = new wxBoxSizer(wxVERTICAL);
  currentText_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(wide, -1),
                                  wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE, "staticText");
  body->Add(currentText_, 0, wxEXPAND);
  itemsText_ = new wxStaticText(this, wxID_ANY, wxString());
  body->Add(itemsText_, 0, wxTOP, gap);
  itemsGauge_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(wide, -1),
                            wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "gauge");
  body->Add(itemsGauge_, 0, wxEXPAND | wxTOP, small);
  bytesText_ = new wxStaticText(this, wxID_ANY, wxString());
  body->Add(bytesText_, 0, wxTOP, gap);
  bytesGauge_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(wide, -1),
                            wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "gauge");
  body->Add(bytesGauge_, 0, wxEXPAND | wxTOP, small);
  problemsText_ = new wxStaticText(this, wxID_ANY, wxString());
  body->Add(problemsText_, 0, wxTOP, small);
  stallText_ = new wxStaticText(this, wxID_ANY, wxString());
  stallText_->SetForegroundColour(problemColour(GetBackgroundColour()));
  body->Add(stallText_, 0, wxTOP, small);
  column->Add(body, 0, wxEXPAND | wxALL, gap);

  setFixedWidthFont(itemsText_);
  setFixedWidthFont(bytesText_);
  setFixedWidthFont(problemsText_);
  bytesText_->Hide();
  bytesGauge_->Hide();
  problemsText_->Hide();
  stallText_->Hide();

  column->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                               "staticLine"),
              0, wxEXPAND);

  auto* buttons = new wxStdDialogButtonSizer();
  pauseButton_ = new wxButton(this, wxID_APPLY, "&Pause");
  cancelButton_ = new wxButton(this, wxID_CANCEL, "&Cancel");
  buttons->SetAffirmativeButton(pauseButton_);
  buttons->SetCancelButton(cancelButton_);
  buttons->Realize();
  column->Add(buttons, 0, wxEXPAND | wxALL, gap);

  pauseButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { togglePause(); });
  cancelButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { requestCancel(); });

  SetSizerAndFit(column);
  Centre(wxBOTH);

  stallTimer_.Start(kStallCheckMs);
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { checkStall(); }, kStallTimerId);
  Bind(
      wxEVT_TIMER,
      [this](wxTimerEvent&) {
        if (waitingForUser_) {
          showPending_ = true;
          return;
        }
        showNow();
      },
      kShowTimerId);
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { drawPending(); }, kDrawTimerId);

  // The button keys count in reading order, and GTK puts Cancel left of the affirmative
  // button: Pause starts current wherever it stands, so Enter never cancels by surprise.
  const bool pauseFirst = pauseButton_->GetPosition().x < cancelButton_->GetPosition().x;
  buttonKeys_.attach(this, {pauseButton_, cancelButton_}, pauseFirst ? 0 : 1);

  Bind(wxEVT_CHAR_HOOK, &OperationProgressDialog::onKey, this);
  if (parent) parent->Bind(wxEVT_ACTIVATE, &OperationProgressDialog::onParentActivate, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    requestCancel();
    // A forced close (the program ends) goes on without us; the dialog dies with its parent.
    if (!event.CanVeto())
      event.Skip();
    else
      event.Veto();
  });
}

OperationProgressDialog::~OperationProgressDialog() {
  if (wxWindow* parent = GetParent())
    parent->Unbind(wxEVT_ACTIVATE, &OperationProgressDialog::onParentActivate, this);
  disabler_.reset();
  stallTimer_.Stop();
  showTimer_.Stop();
  drawTimer_.Stop();
}

void OperationProgressDialog::setClock(Clock clock) {
  clock_ = clock ? std::move(clock) : Clock(steadyMillis);
  lastProgress_ = clock_();
}

void OperationProgressDialog::start() {
  if (destroying_) return;
  showTimer_.StartOnce(kShowDelayMs);
}

void OperationProgressDialog::showNow() {
  if (destroying_) return;
  // The first view shows where the job stands, laid out before it maps.
  drawPending();
  Show(true);
  disableOthers();
  takeKeyboard();
}

void OperationProgressDialog::takeKeyboard() {
  // After the toolkit has given the keyboard back to the window a closed question came from.
  CallAfter([this] {
    if (destroying_ || !IsShown() || !disabler_) return;
    presentNow(this);
  });
}

void OperationProgressDialog::onParentActivate(wxActivateEvent& event) {
  event.Skip();
  if (event.GetActive() && IsShown() && disabler_) takeKeyboard();
}

void OperationProgressDialog::disableOthers() {
  if (disabler_ || waitingForUser_ || destroying_ || !inMainLoop()) return;
  disabler_ = std::make_unique<wxWindowDisabler>(this);
}

void OperationProgressDialog::setWaitingForUser(bool waiting) {
  waitingForUser_ = waiting;
  if (waiting) {
    // The question's owner windows must take clicks and keys while it is on screen.
    disabler_.reset();
    return;
  }
  lastProgress_ = clock_();
  if (showPending_) {
    showPending_ = false;
    if (!IsShown()) showNow();
  }
  if (IsShown()) {
    disableOthers();
    takeKeyboard();
  }
}

void OperationProgressDialog::refit() {
  Layout();
  Fit();
}

void OperationProgressDialog::update(const JobProgress::Snapshot& snapshot) {
  lastProgress_ = clock_();
  if (stallShown_) {
    stallText_->Hide();
    stallShown_ = false;
    Layout();
  }
  pending_ = snapshot;
  hasPending_ = true;
  // A hidden dialog draws when it shows itself: an operation that ends within the show
  // delay never draws at all.
  if (!IsShown() || destroying_) return;
  const std::int64_t since = lastProgress_ - lastDraw_;
  if (!drawnOnce_ || since >= kDrawIntervalMs || since < 0) {
    drawPending();
    return;
  }
  if (!drawTimer_.IsRunning())
    drawTimer_.StartOnce(static_cast<int>(std::max<std::int64_t>(1, kDrawIntervalMs - since)));
}

void OperationProgressDialog::drawPending() {
  drawTimer_.Stop();
  if (!hasPending_) return;
  hasPending_ = false;
  lastDraw_ = clock_();
  drawnOnce_ = true;
  draw(pending_);
}

void OperationProgressDialog::draw(const JobProgress::Snapshot& snapshot) {
  setLiteral(currentText_, displayFileName(fromFileName(snapshot.currentItem)));

  if (snapshot.planning) {
    itemsGauge_->Pulse();
    pulsing_ = true;
    const std::int64_t found = snapshot.plannedEntries;
    std::string line = fmt::format("Calculating work - {} entr{} so far", formatCount(found),
                                   found == 1 ? "y" : "ies");
    if (snapshot.plannedBytes > 0)
      line += fmt::format(", {}", formatByteSize(snapshot.plannedBytes));
    setLiteral(itemsText_, fromUtf8(line));
    return;
  }

  const int items = percentOf(snapshot.itemsDone, snapshot.itemsTotal);
  // A pulsing gauge keeps its old value: only a set ends the pulsing.
  if (pulsing_ || itemsGauge_->GetValue() != items) itemsGauge_->SetValue(items);
  pulsing_ = false;
  setLiteral(itemsText_,
             fromUtf8(fmt::format("Completed {} of {} item{} ({}%)",
                                  formatCount(snapshot.itemsDone), formatCount(snapshot.itemsTotal),
                                  snapshot.itemsTotal == 1 ? "" : "s", items)));

  if (!snapshot.totalsKnown) return;
  const int bytes = percentOf(snapshot.bytesDone, snapshot.bytesTotal);
  if (bytesGauge_->GetValue() != bytes) bytesGauge_->SetValue(bytes);
  setLiteral(bytesText_,
             fromUtf8(fmt::format("{} of {} ({}%)", formatSize(snapshot.bytesDone, true),
                                  formatByteSize(snapshot.bytesTotal), bytes)));
  if (!byteRowShown_) {
    byteRowShown_ = true;
    bytesText_->Show();
    bytesGauge_->Show();
    refit();
  }
}

void OperationProgressDialog::setProblemCount(std::int64_t count) {
  if (count == problemCount_) return;
  const std::int64_t before = problemCount_;
  problemCount_ = count;
  setLiteral(problemsText_,
             fromUtf8(fmt::format("{} {} so far — the details follow when this finishes",
                                  formatCount(count), count == 1 ? "problem" : "problems")));
  if (before == 0) {
    problemsText_->Show();
    refit();
  }
}

void OperationProgressDialog::checkStall() {
  if (paused_ || waitingForUser_ || stallShown_) return;
  const std::int64_t elapsed = clock_() - lastProgress_;
  if (elapsed < kStallAfterMs) return;
  stallText_->SetLabelText(fromUtf8(
      fmt::format("No progress for {} seconds — this operation has stopped responding.\n"
                  "It may have failed. Cancel to abandon it; anything already done stands.",
                  elapsed / 1000)));
  stallText_->Show();
  stallShown_ = true;
  refit();
}

void OperationProgressDialog::togglePause() {
  paused_ = !paused_;
  pauseButton_->SetLabel(paused_ ? "&Resume" : "&Pause");
  Layout();
  // A paused job sends nothing: the pause must not count as a stall once it ends.
  if (!paused_) lastProgress_ = clock_();
  if (onPause) onPause(paused_);
}

void OperationProgressDialog::requestCancel() {
  if (!cancelButton_->IsEnabled()) return;
  cancelButton_->Disable();
  // The current button moves forward to the next enabled one, as a Tab would.
  const auto& buttons = buttonKeys_.orderedButtons();
  const int current = buttonKeys_.currentIndex();
  if (current >= 0 && current < static_cast<int>(buttons.size()) && buttons[current]->IsEnabled()) {
    buttons[current]->SetDefault();
    buttons[current]->SetFocus();
  } else {
    wxKeyEvent tab(wxEVT_CHAR_HOOK);
    tab.m_keyCode = WXK_TAB;
    buttonKeys_.handleKey(tab);
  }
  if (onCancel) onCancel();
}

void OperationProgressDialog::onKey(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    requestCancel();
    return;
  }
  if (!buttonKeys_.handleKey(event)) event.Skip();
}

bool OperationProgressDialog::Destroy() {
  // Deletion waits for the next idle time; the other windows must not.
  destroying_ = true;
  disabler_.reset();
  stallTimer_.Stop();
  showTimer_.Stop();
  drawTimer_.Stop();
  return wxDialog::Destroy();
}

}  // namespace tsl
