#include "viewerwindows/diff_window.h"

#include "core/format.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/safe_save.h"
#include "textview/minimap.h"
#include "textview/styled_text.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"
#include "ui/save_as_dialog.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

namespace tsl {

namespace {

// Scintilla's SCI_SETSTYLINGEX, which styles a run of text with one style byte per byte; the
// toolkit's control has no method for it.
constexpr int kSetStylingEx = 2073;

// The tallest client a first showing takes, in device-independent pixels, as the viewer's.
constexpr int kReadingHeight = 820;

bool isEnter(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

// The keys that move through the report, with Shift or without; with Ctrl, those the control
// itself moves by.
bool movesThroughTheReport(const wxKeyEvent& event) {
  const int modifiers = event.GetModifiers() & ~(wxMOD_META | wxMOD_SHIFT);
  switch (event.GetKeyCode()) {
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
    case WXK_END:
    case WXK_NUMPAD_END:
    case WXK_UP:
    case WXK_NUMPAD_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      return modifiers == wxMOD_NONE || modifiers == wxMOD_CONTROL;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      return modifiers == wxMOD_NONE;
    default:
      return false;
  }
}

// The keys that select or copy the report: typed before all of it is in, they wait for it.
bool takesTheWholeReport(const wxKeyEvent& event) {
  const int modifiers = event.GetModifiers() & ~wxMOD_META;
  const int code = event.GetKeyCode();
  if (modifiers == wxMOD_CONTROL)
    return code == 'A' || code == 'C' || code == WXK_INSERT || code == WXK_NUMPAD_INSERT;
  return modifiers == wxMOD_ALT && (code == 'A' || code == 'C');
}

// An Esc typed within this time of the key that started the comparison closes the window, the
// comparison given up with it, as the user meant before any of the report could be read; a
// later one stops the comparison and leaves what came of it.
constexpr unsigned long kEscapeClosesWithinMs = 1000;

bool startsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

bool isDirectoryFollowingLinks(const wxString& path) {
  struct stat status {};
  return ::stat(toFileName(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int diffLineStyle(std::string_view line) {
  if (startsWith(line, "diff ") || startsWith(line, "--- ") || startsWith(line, "+++ "))
    return kDiffHeaderStyle;
  if (startsWith(line, "@@")) return kDiffHunkStyle;
  if (startsWith(line, "+")) return kDiffAddedStyle;
  if (startsWith(line, "-")) return kDiffRemovedStyle;
  if (startsWith(line, "Only in") || startsWith(line, "Binary file") || startsWith(line, "File "))
    return kDiffHeaderStyle;
  return kDiffBaseStyle;
}

void appendShownLine(std::string_view line, std::string& text, std::string& styles) {
  const std::size_t start = text.size();
  std::size_t pos = 0;
  while (pos < line.size()) {
    // Runs of well-formed text go in whole; only a stray byte is looked at on its own.
    const std::size_t bad = pos + firstInvalidUtf8(line.substr(pos));
    text.append(line, pos, bad - pos);
    if (bad == line.size()) break;
    text.append("\xEF\xBF\xBD");
    pos = bad + 1;
  }
  text.push_back('\n');
  styles.append(text.size() - start, static_cast<char>(diffLineStyle(line)));
}

DiffJobHost::~DiffJobHost() { jobs.clear(); }

DiffWindow::DiffWindow(wxWindow* parent, DiffJobHost* host)
    : PopupWindow(parent, "Compare", FontScope::Viewers),
      host_(host),
      report_(std::make_unique<DiffReport>()) {
  if (!host_) {
    ownHost_ = std::make_unique<DiffJobHost>();
    host_ = ownHost_.get();
  }
  wxPanel* panel = contentPanel();
  textView_ =
      new wxStyledTextCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow");
  // Its bars stay beside the report: an overlay bar fading in and out after a jump repainted
  // every line on screen at each step of the fade, some sixty times.
  keepScrollBarsBesideText(textView_);
  panel->GetSizer()->Add(miniMap_.create(panel, textView_, wxColour(60, 166, 196)), 1, wxEXPAND);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer(1);
  auto* save = new wxButton(panel, wxID_ANY, wxString::FromUTF8("Save\u2026"), wxDefaultPosition,
                            wxDefaultSize, 0, wxDefaultValidator, "button");
  auto* close = new wxButton(panel, wxID_ANY, "Close", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button");
  row->Add(save, 0, wxRIGHT, FromDIP(12));
  row->Add(close, 0);
  panel->GetSizer()->Add(row, 0, wxEXPAND | wxALL, FromDIP(12));
  save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { saveDiff(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(false); });
  buttons_ = {save, close};
  save->SetDefault();

  textView_->SetCodePage(wxSTC_CP_UTF8);
  textView_->SetReadOnly(true);
  textView_->SetWrapMode(wxSTC_WRAP_NONE);
  textView_->SetMarginWidth(0, 0);
  textView_->SetMarginWidth(1, 0);
  textView_->SetScrollWidthTracking(true);
  textView_->SetCaretLineVisible(false);
  // Nothing here listens for changes of the text, and the toolkit would turn every piece of
  // the report it is told about into a wide string of its own: the report would be converted
  // once for each view of it.
  textView_->SetModEventMask(0);
  if (miniMap_.minimap) miniMap_.minimap->SetModEventMask(0);

  Bind(wxEVT_SIZE, &DiffWindow::handleSize, this);
  // What benchmarks and tests of the running program wait for: the whole report on the screen.
  textView_->Bind(wxEVT_STC_PAINTED, [this](wxStyledTextEvent& event) {
    event.Skip();
    if (!paintPending_) return;
    paintPending_ = false;
    logDebug("diff window: report painted, {} bytes", textView_->GetLength());
  });
  feedTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    feedQueued_ = false;
    feed();
  });
  // A close that goes through gives a running comparison up at once: the window may then be
  // destroyed only later, and nothing of the old job may still arrive in between.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    event.Skip();
    endComparison();
    running_ = false;
    feedTimer_.Stop();
    feedQueued_ = false;
    keptKeys_.clear();
  });
  applyStyles();
}

DiffWindow::~DiffWindow() {
  // The host may outlive this window by far: nothing of a job still running may reach it.
  endComparison();
}

void DiffWindow::runComparison(std::unique_ptr<DiffJob> job) {
  job_ = job->control();
  // A job still running is given up without waiting; its lines are dropped from here on.
  host_->jobs.replace(std::move(job));
}

void DiffWindow::endComparison() {
  if (!job_) return;
  // A closed window is destroyed only on a later turn of the loop, and by then the next window
  // may have started the host's current job: only this window's own is given up.
  const DiffJob* current = host_ ? host_->jobs.current() : nullptr;
  if (current && current->control() == job_)
    host_->jobs.park();
  else
    job_->abandon();
  job_.reset();
}

void DiffWindow::focusContent() { textView_->SetFocus(); }

void DiffWindow::applyStyles() {
  applySyntaxStyles(textView_, kPlainTextLexer, FontScope::Viewers);
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const wxColour listBackground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  textView_->StyleSetForeground(kDiffAddedStyle, wxColour(63, 185, 80));
  textView_->StyleSetForeground(kDiffRemovedStyle, wxColour(224, 80, 80));
  textView_->StyleSetForeground(kDiffHunkStyle, wxColour(60, 166, 196));
  textView_->StyleSetForeground(kDiffHeaderStyle, blendColour(listText, listBackground, 0.3));
  textView_->StyleSetBold(kDiffHeaderStyle, true);
  // The text keeps its style numbers; only what they look like changed.
  miniMap_.syncStyles();
}

void DiffWindow::applyFontScale() { applyStyles(); }

void DiffWindow::onSystemColoursChanged() {
  applyStyles();
  PopupWindow::onSystemColoursChanged();
}

DiffJob::Callbacks DiffWindow::callbacks() {
  return {[this](std::vector<std::string> lines) { appendLines(std::move(lines)); },
          [this](bool cancelled) { finishComparison(cancelled); }};
}

void DiffWindow::beginComparison(const wxString& title, const wxString& name) {
  SetTitle(title);
  proposedSaveName_ = name.empty() ? wxString("compare.diff") : name + ".diff";
  textView_->SetReadOnly(false);
  textView_->ClearAll();
  textView_->SetReadOnly(true);
  textView_->SetScrollWidth(1);
  report_ = std::make_unique<DiffReport>();
  nextShown_ = 0;
  notes_.clear();
  nextNote_ = 0;
  feedTimer_.Stop();
  feedQueued_ = false;
  gotOutput_ = false;
  running_ = true;
  complete_ = false;
  paintPending_ = false;
  pendingBytes_ = 0;
  reservedBytes_ = 0;
  // Keys typed for the last report are not for this one.
  keptKeys_.clear();
  contentIn_ = false;
  startedAt_ = gtk_get_current_event_time();
}

void DiffWindow::showDiff(const wxString& pathA, const wxString& pathB, bool compareDirectories,
                          const wxString& name, const wxString& title) {
  beginComparison(title, name);
  saveDirectory_ =
      isDirectoryFollowingLinks(pathA) ? pathA : wxFileName(pathA).GetPath(wxPATH_GET_VOLUME);
  runComparison(DiffJob::start(host_, pathA, pathB, compareDirectories, name, callbacks()));
  if (rememberedClientSize_.GetWidth() > 0 || !userSized_) sizeWindow();
  Show(true);
  Raise();
  deferFocus();
}

void DiffWindow::showArchiveDiff(DiffJob::ArchiveSide side, const wxString& diskDirectory,
                                 bool archiveIsA, const wxString& name, const wxString& title) {
  beginComparison(title, name);
  saveDirectory_ = diskDirectory;
  runComparison(
      DiffJob::startArchive(host_, std::move(side), diskDirectory, archiveIsA, callbacks()));
  if (rememberedClientSize_.GetWidth() > 0 || !userSized_) sizeWindow();
  Show(true);
  Raise();
  deferFocus();
}

void DiffWindow::setRememberedClientSize(const wxSize& size, bool force) {
  if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
  if (IsShown() && !force) return;
  rememberedClientSize_ = size;
  userSized_ = true;
}

void DiffWindow::appendLines(std::vector<std::string> lines) {
  if (lines.empty()) return;
  // Taking a batch past the cap writes its lines out, which may use up the turn by itself.
  const auto turnStart = std::chrono::steady_clock::now();
  gotOutput_ = true;
  // The report keeps the lines and the control is fed from there: past the cap it keeps them
  // for saving and shows none of them.
  const std::size_t from = report_->shownLines().size();
  if (report_->take(std::move(lines))) notes_.push_back(DiffReport::capNote());
  const std::vector<std::string>& shown = report_->shownLines();
  for (std::size_t i = from; i < shown.size(); ++i) pendingBytes_ += shown[i].size() + 1;
  reserveRoom();
  if (!feedQueued_ && hasPending()) feed(std::chrono::steady_clock::now() - turnStart);
}

void DiffWindow::reserveRoom() {
  // The control's buffers (the text's and its styles') otherwise grow a sixth at a time as the
  // blocks go in, each time into fresh memory that is copied over and faulted in page by page:
  // for a report of a megabyte that cost more than putting its text in. Taken for the lines
  // that have arrived, and half as much again when a report that keeps arriving outgrows it.
  if (pendingBytes_ < kFeedBlockBytes) return;
  const std::size_t needed = static_cast<std::size_t>(textView_->GetLength()) + pendingBytes_;
  if (needed <= reservedBytes_) return;
  const std::size_t room = std::max(needed + 4096, reservedBytes_ + reservedBytes_ / 2);
  if (room > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  textView_->Allocate(static_cast<int>(room));
  reservedBytes_ = room;
}

bool DiffWindow::hasPending() const {
  return nextShown_ < report_->shownLines().size() || nextNote_ < notes_.size();
}

void DiffWindow::feedBlock() {
  // The control takes the report as UTF-8 bytes and its styles as one run of style bytes: a
  // toolkit string per line, converted to wide characters and back, and a styling call per
  // line cost more than the comparison itself on a large report. A block ends at a line's
  // end, so no character is cut; a single longer line goes whole.
  blockText_.clear();
  blockStyles_.clear();
  const std::vector<std::string>& shown = report_->shownLines();
  while (nextShown_ < shown.size() && blockText_.size() < kFeedBlockBytes) {
    pendingBytes_ -= shown[nextShown_].size() + 1;
    appendShownLine(shown[nextShown_++], blockText_, blockStyles_);
  }
  // The notes come after every shown line: past the cap no line is shown any more.
  while (nextShown_ == shown.size() && nextNote_ < notes_.size() &&
         blockText_.size() < kFeedBlockBytes)
    appendShownLine(notes_[nextNote_++], blockText_, blockStyles_);
  if (blockText_.empty()) return;
  const int from = textView_->GetLength();
  textView_->SetReadOnly(false);
  textView_->AppendTextRaw(blockText_.data(), static_cast<int>(blockText_.size()));
  textView_->SetReadOnly(true);
  textView_->StartStyling(from);
  textView_->SendMsg(kSetStylingEx, static_cast<wxUIntPtr>(blockStyles_.size()),
                     reinterpret_cast<wxIntPtr>(blockStyles_.data()));
  contentArrived();
}

void DiffWindow::contentArrived() {
  contentIn_ = true;
  handKeptKeysSoon();
}

void DiffWindow::handKeptKeysSoon() {
  if (keptKeys_.empty() || keysQueued_) return;
  // After the turn that put the text in, which the control lays out and draws first.
  keysQueued_ = true;
  CallAfter(&DiffWindow::handKeptKeys);
}

void DiffWindow::handKeptKeys() {
  keysQueued_ = false;
  // A comparison started since has no text of its own yet.
  if (!contentIn_) return;
  while (!keptKeys_.empty()) {
    // It and the keys after it wait for the rest of the report.
    if (!complete_ && takesTheWholeReport(keptKeys_.front())) return;
    const wxKeyEvent key = keptKeys_.front();
    keptKeys_.erase(keptKeys_.begin());
    if (actOnReport(key)) continue;
    // The control's own keys (Ctrl+End, Ctrl+A, Ctrl+C and the like), as a key typed now
    // reaches it.
    wxKeyEvent down(key);
    down.SetEventType(wxEVT_KEY_DOWN);
    down.SetEventObject(textView_);
    down.SetId(textView_->GetId());
    textView_->GetEventHandler()->ProcessEvent(down);
  }
}

bool DiffWindow::actOnReport(const wxKeyEvent& event) {
  const int modifiers = event.GetModifiers() & ~wxMOD_META;
  const int code = event.GetKeyCode();
  if (modifiers == wxMOD_ALT && code == 'C') {
    copyTextToClipboard(textView_->GetSelectedText());
    return true;
  }
  if (modifiers == wxMOD_ALT && code == 'A') {
    textView_->SelectAll();
    return true;
  }
  return handleReadOnlyKey(textView_, event);
}

void DiffWindow::feed(std::chrono::steady_clock::duration spent) {
  // Every block that adds lines makes the control and its map repaint all they show, and a
  // repaint cost more than putting a block in: as many blocks go in one turn as its time
  // allows, so that a report of a few megabytes is painted once instead of once a block. The
  // time is the whole turn's: a batch that took long to arrive leaves its blocks to the next.
  const auto start = std::chrono::steady_clock::now() - spent;
  bool atLeastOne = spent == std::chrono::steady_clock::duration::zero();
  while (hasPending() && (atLeastOne || std::chrono::steady_clock::now() - start < feedTurn_)) {
    feedBlock();
    atLeastOne = false;
  }
  if (hasPending()) {
    // A timer, not a queued call: the toolkit runs every queued call it has, those queued
    // meanwhile included, before it looks at input again.
    if (!feedQueued_) {
      feedQueued_ = true;
      feedTimer_.StartOnce(1);
    }
    return;
  }
  // A single long line may have grown the buffers far past a block.
  if (blockText_.capacity() > 2 * kFeedBlockBytes) {
    blockText_ = std::string();
    blockStyles_ = std::string();
  }
  if (!running_) reportComplete();
}

void DiffWindow::reportComplete() {
  complete_ = true;
  handKeptKeysSoon();
  if (!debugLoggingEnabled()) return;
  paintPending_ = true;
  // The last block may already have been painted.
  textView_->Refresh(false);
}

void DiffWindow::setShownText(std::string_view text) {
  textView_->SetReadOnly(false);
  textView_->ClearAll();
  textView_->AppendTextRaw(text.data(), static_cast<int>(text.size()));
  textView_->SetReadOnly(true);
  textView_->StartStyling(0);
  textView_->SetStyling(static_cast<int>(text.size()), kDiffBaseStyle);
  contentArrived();
}

void DiffWindow::finishComparison(bool cancelled) {
  // The comparison is over, though its report may still be going into the control: Esc now
  // closes the window, as it would a moment later.
  running_ = false;
  if (!gotOutput_) {
    setShownText(cancelled ? "(cancelled)" : "No differences found.");
    reportComplete();
    return;
  }
  const std::string note = report_->finalNote();
  if (!note.empty()) notes_.push_back(note);
  // Lines that did arrive stay; the reader must still learn that the report is not whole.
  if (cancelled) notes_.emplace_back("(cancelled)");
  if (!feedQueued_) feed();
}

void DiffWindow::saveDiff() {
  wxString target;
  {
    SaveAsDialog dialog(this, "Save Diff", saveDirectory_, proposedSaveName_, wxString());
    if (dialog.ShowModal() != wxID_OK) return;
    target = dialog.targetPath;
  }
  // The report, not the control's text, is written: it holds the lines the window no longer
  // shows past its cap, and the files' own bytes where they are not UTF-8, so that the saved
  // patch gives the second file back exactly.
  std::string error;
  if (!gotOutput_) {
    wxString reason;
    if (saveFileAtomically(target, toUtf8(textView_->GetText()), reason)) {
      proposedSaveName_ = target;
      return;
    }
    error = toUtf8(reason);
  } else if (report_->saveTo(toFileName(target), error)) {
    proposedSaveName_ = target;
    return;
  }
  ConfirmDialog::ask(this,
                     "Could not write \"" + target + "\" " + wxString::FromUTF8("\u2014") + " " +
                         fromUtf8(error) + ".",
                     {"OK"}, 0, 0);
}

void DiffWindow::sizeWindow() {
  sizing_ = true;
  const int lineHeight = std::max(1, textView_->TextHeight(0));
  SetMinClientSize(wxSize(FromDIP(600), 12 * lineHeight));
  if (rememberedClientSize_.GetWidth() > 0 && rememberedClientSize_.GetHeight() > 0) {
    SetClientSize(FromDIP(rememberedClientSize_));
  } else {
    const wxWindow* parent = GetParent();
    const int reference = parent ? parent->GetClientSize().GetWidth() : FromDIP(1200);
    // Most of the screen it opens on (centred over the main window), up to a comfortable
    // reading height: fifteen lines of a large screen hid most of a report.
    const int index = wxDisplay::GetFromWindow(parent ? parent : this);
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    const int width = std::min(std::max(reference * 3 / 4, FromDIP(600)), area.width * 9 / 10);
    const int height = std::min(area.height * 9 / 10, FromDIP(kReadingHeight));
    SetClientSize(wxSize(width, height));
  }
  lastSize_ = GetSize();
  sizing_ = false;
  rememberedClientSize_ = wxDefaultSize;
  CentreOnParent();
}

void DiffWindow::handleSize(wxSizeEvent& event) {
  if (!sizing_ && lastSize_ != wxDefaultSize && GetSize() != lastSize_) userSized_ = true;
  miniMap_.fitWidth(GetClientSize().GetWidth());
  event.Skip();
}

bool DiffWindow::handleEscape() {
  if (!running_) return false;
  if (job_) job_->cancel.exchange(true);
  return true;
}

bool DiffWindow::typedAsItOpened(const wxKeyEvent& event) const {
  const auto typedAt = static_cast<unsigned long>(event.GetTimestamp());
  return startedAt_ != 0 && typedAt != 0 &&
         static_cast<std::uint32_t>(typedAt - startedAt_) < kEscapeClosesWithinMs;
}

void DiffWindow::pressFocusedButton() {
  if (focusedButton_ < 0 || focusedButton_ >= static_cast<int>(buttons_.size())) return;
  wxButton* button = buttons_[focusedButton_];
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

void DiffWindow::moveButton(int step) {
  const int count = static_cast<int>(buttons_.size());
  if (count == 0) return;
  focusedButton_ = ((focusedButton_ + step) % count + count) % count;
  buttons_[focusedButton_]->SetDefault();
}

bool DiffWindow::handleKey(wxKeyEvent& event) {
  const bool whole = takesTheWholeReport(event);
  if ((whole && !complete_) ||
      ((!contentIn_ || !keptKeys_.empty()) && (whole || movesThroughTheReport(event)))) {
    keptKeys_.push_back(event);
    return true;
  }
  const int code = event.GetKeyCode();
  const int modifiers = event.GetModifiers() & ~wxMOD_META;
  if (code == WXK_ESCAPE && running_ && typedAsItOpened(event)) {
    Close(false);
    return true;
  }
  if (code == WXK_F2 && event.GetModifiers() == wxMOD_NONE) {
    saveDiff();
    return true;
  }
  if (code == 'S' && modifiers == wxMOD_CONTROL) {
    saveDiff();
    return true;
  }
  if (code == WXK_TAB) {
    moveButton(event.ShiftDown() ? -1 : 1);
    return true;
  }
  if (isEnter(code)) {
    pressFocusedButton();
    return true;
  }
  return actOnReport(event);
}

void DiffWindow::openSearch() {
  {
    TextSearchDialog dialog(this, this);
    dialog.ShowModal();
  }
  CallAfter([this] { textView_->SetFocus(); });
}

void DiffWindow::searchAgain(bool forward) {
  if (textView_) search_.findAgain(*this, *textView_, forward);
}

void DiffWindow::setSearchCallback(std::function<void(bool, bool)> callback) {
  search_.setCallback(std::move(callback));
}

void DiffWindow::beginTextSearch(const wxString& pattern, bool regex, bool matchCase,
                                 bool forward) {
  if (textView_) search_.find(*this, *textView_, pattern, regex, matchCase, forward);
}

}  // namespace tsl
