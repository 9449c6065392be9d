#include "ops/run_output_window.h"

#include "core/format_size.h"
#include "core/text.h"
#include "textview/styled_text.h"
#include "ui/save_as_dialog.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/stopwatch.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace tsl {

namespace {

constexpr const char* kRunReplacement = "\xEF\xBF\xBD";
constexpr int kRunDrainIntervalMs = 60;
constexpr long kRunStdoutBudgetMs = 5;
constexpr long kRunBothBudgetMs = 10;
constexpr std::size_t kRunReadSize = 8192;
constexpr std::size_t kRunPipeSize = 1024 * 1024;
// What one tick takes from a stream at most, so that showing it keeps the window answering.
constexpr std::size_t kRunTickLimit = 512 * 1024;
constexpr std::size_t kRunChunkSize = 64 * 1024;
// The most one final drain takes from a stream: more than a pipe holds, so everything the
// program wrote before it ended arrives, yet a child it left behind that keeps writing cannot
// keep the window reading.
constexpr std::size_t kRunFinalDrainLimit = 2 * 1024 * 1024;

int runStyleOf(int stream) {
  switch (stream) {
    case RunOutputWindow::kStdout:
      return kRunStdoutStyle;
    case RunOutputWindow::kStderr:
      return kRunStderrStyle;
    default:
      return kRunStatusStyle;
  }
}

bool runIsEnter(int code) { return code == WXK_RETURN || code == WXK_NUMPAD_ENTER; }

// A pipe whose ends this process keeps are close-on-exec, so no other child inherits them.
bool runPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

void runClose(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The program ends on its own; its exit status is collected off the GUI thread so that it does
// not linger as a zombie after the window is gone.
void runReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::string runSystemText(int error) {
  char buffer[256] = {};
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

std::string takeDecodedOutput(std::string& pending, bool atEnd) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(pending.data());
  const std::size_t n = pending.size();
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    int need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead == 0xE0) {
      need = 2;
      low = 0xA0;  // no overlong forms
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      need = 2;
    } else if (lead == 0xED) {
      need = 2;
      high = 0x9F;  // no surrogates
    } else if (lead == 0xF0) {
      need = 3;
      low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      need = 3;
    } else if (lead == 0xF4) {
      need = 3;
      high = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kRunReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int got = 0;
    bool broken = false;
    while (got < need && j < n) {
      const unsigned char next = bytes[j];
      const unsigned char from = got == 0 ? low : 0x80;
      const unsigned char to = got == 0 ? high : 0xBF;
      if (next < from || next > to) {
        broken = true;
        break;
      }
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(pending, i, j - i);
    } else if (!broken && !atEnd) {
      break;  // the rest of this character comes with the next read
    } else {
      // The valid start of a sequence and the byte that broke it are separate: only the
      // start is replaced, the next byte is looked at again.
      out += kRunReplacement;
    }
    i = j;
  }
  pending.erase(0, i);
  return out;
}

RunOutputWindow::RunOutputWindow(wxWindow* parent)
    : PopupWindow(parent, "Run", FontScope::Viewers) {
  wxPanel* panel = contentPanel();
  wxSizer* column = panel->GetSizer();
  const int gap = FromDIP(12);

  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(new wxStaticText(panel, wxID_ANY, "Show:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  const char* labels[] = {"Mixed", "stdout", "stderr"};
  for (int m = 0; m < 3; ++m) {
    modes_[m] = new wxRadioButton(panel, wxID_ANY, labels[m], wxDefaultPosition, wxDefaultSize,
                                  m == 0 ? wxRB_GROUP : 0);
    top->Add(modes_[m], 0, wxALIGN_CENTER_VERTICAL | (m < 2 ? wxRIGHT : 0), m < 2 ? gap : 0);
    modes_[m]->Bind(wxEVT_RADIOBUTTON, [this, m](wxCommandEvent&) { setMode(m); });
  }
  modes_[0]->SetValue(true);
  column->Add(top, 0, wxALL, gap);

  view_ = new wxStyledTextCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "stcwindow");
  // Its bars stay beside the output: an overlay bar fading in after each block that scrolls
  // the view, and out again, repainted every line on screen at each step of the fade.
  keepScrollBarsBesideText(view_);
  view_->SetCodePage(wxSTC_CP_UTF8);
  view_->SetReadOnly(true);
  view_->SetWrapMode(wxSTC_WRAP_NONE);
  view_->SetMarginWidth(0, 0);
  view_->SetMarginWidth(1, 0);
  view_->SetCaretLineVisible(false);
  view_->SetScrollWidthTracking(false);
  view_->SetScrollWidth(1);
  // The view is never edited by the user; an undo history would keep every byte ever shown.
  view_->SetUndoCollection(false);
  // Nobody listens for changes, and each notification would copy the changed text.
  view_->SetModEventMask(0);
  column->Add(view_, 1, wxEXPAND);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->AddStretchSpacer(1);
  const wxString names[] = {"Stop", wxString::FromUTF8("Save\u2026"), "Close"};
  for (int b = 0; b < 3; ++b) {
    buttons_[b] = new wxButton(panel, wxID_ANY, names[b]);
    bottom->Add(buttons_[b], 0, b < 2 ? wxRIGHT : 0, b < 2 ? gap : 0);
  }
  buttons_[1]->Disable();
  column->Add(bottom, 0, wxEXPAND | wxALL, gap);

  selectDefaultButton(0);
  applyStyles();

  drainTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { onDrainTimer(); });
  graceTimer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { forceStop(); });
  buttons_[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { stop(); });
  buttons_[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { saveOutput(); });
  buttons_[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(false); });
  Bind(wxEVT_CLOSE_WINDOW, &RunOutputWindow::onClose, this);
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    applyStyles();
    Refresh();
    event.Skip();
  });
}

RunOutputWindow::~RunOutputWindow() {
  drainTimer_.Stop();
  // A stop the user asked for is carried out even when the window goes before its grace ends.
  if (graceTimer_.IsRunning()) forceStop();
  graceTimer_.Stop();
  closePipes();
  if (pid_ > 0) runReapLater(pid_);
}

void RunOutputWindow::focusContent() { view_->SetFocus(); }

void RunOutputWindow::applyFontScale() { applyStyles(); }

void RunOutputWindow::onSystemColoursChanged() {
  applyStyles();
  PopupWindow::onSystemColoursChanged();
}

void RunOutputWindow::applyStyles() {
  applySyntaxStyles(view_, kPlainTextLexer, FontScope::Viewers);
  view_->StyleSetForeground(kRunStdoutStyle, wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
  const wxColour back = view_->StyleGetBackground(kRunStdoutStyle);
  const double brightness = 0.299 * back.Red() + 0.587 * back.Green() + 0.114 * back.Blue();
  view_->StyleSetForeground(kRunStderrStyle,
                            brightness < 128 ? wxColour(255, 107, 107) : wxColour(192, 0, 0));
  view_->StyleSetForeground(kRunStatusStyle, wxColour(60, 166, 196));
  view_->StyleSetBold(kRunStatusStyle, true);
  charWidth_ = std::max(1, view_->TextWidth(wxSTC_STYLE_DEFAULT, "n"));
  view_->SetScrollWidth((longestLine_ + 1) * charWidth_);
}

void RunOutputWindow::run(const wxString& program, const wxString& directory) {
  program_ = program;
  directory_ = directory;
  updateTitle();

  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int failure = 0;
  if (!runPipe(in) || !runPipe(out) || !runPipe(err)) failure = errno;

  pid_t pid = 0;
  if (failure == 0) {
    const std::string path = toFileName(program);
    const std::string folder = toFileName(directory);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that Stop reaches the children it starts too; the signals
    // this program ignores or blocks are its own business, not the child's.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
      sigaddset(&defaults, signal);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    // The path alone: the program gets no arguments, and no shell ever sees its name.
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    failure = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  runClose(in[0]);
  runClose(out[1]);
  runClose(err[1]);

  if (failure != 0 || pid <= 0) {
    runClose(in[1]);
    runClose(out[0]);
    runClose(err[0]);
    finish(fmt::format("Could not run {} \u2014 the system refused to start it.\n{}",
                       toUtf8(displayFileName(program)), runSystemText(failure)));
    reveal();
    return;
  }

  // Nothing is ever written to its input; the end stays open so that a program reading it
  // waits, as it would at a terminal, until it is stopped.
  stdinPipe_ = in[1];
  pipes_ = {out[0], err[0]};
  for (int fd : pipes_) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A tick takes at most what the pipe holds; with the default 64 KiB a chatty program
    // would be held to about a megabyte a second.
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(kRunPipeSize));
  }
  pid_ = pid;
  group_ = pid;
  drainTimer_.Start(kRunDrainIntervalMs);
}

void RunOutputWindow::onDrainTimer() {
  wxStopWatch watch;
  drainStream(kStdout, kRunStdoutBudgetMs, watch);
  drainStream(kStderr, kRunBothBudgetMs, watch);
  checkEnded();
}

void RunOutputWindow::drainStream(int stream, long budgetMs, const wxStopWatch& watch) {
  int& fd = pipes_[static_cast<std::size_t>(stream)];
  std::string& pending = pending_[static_cast<std::size_t>(stream)];
  const std::size_t limit = budgetMs >= 0 ? kRunTickLimit : kRunFinalDrainLimit;
  char buffer[kRunReadSize];
  std::size_t taken = 0;
  // Reading is cheap and showing is not: everything this tick takes is shown at once.
  while (fd >= 0 && taken < limit) {
    if (budgetMs >= 0 && watch.Time() >= budgetMs) break;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) {
      runClose(fd);  // every writer has closed it
      break;
    }
    if (got < 0) break;  // nothing ready now
    taken += static_cast<std::size_t>(got);
    pending.append(buffer, static_cast<std::size_t>(got));
  }
  if (taken == 0) return;
  std::string text = takeDecodedOutput(pending, false);
  if (text.empty() || closing_) return;
  appendChunk(stream, std::move(text));
  if (!shown_) reveal();
}

void RunOutputWindow::checkEnded() {
  if (pid_ <= 0) return;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    onProcessEnd(status);
  } else if (done < 0 && errno == ECHILD) {
    // Someone else collected it; its status is lost, but it has ended all the same.
    onProcessEnd(0);
  }
}

void RunOutputWindow::onProcessEnd(int waitStatus) {
  drainTimer_.Stop();
  const wxStopWatch watch;
  drainStream(kStdout, -1, watch);
  drainStream(kStderr, -1, watch);
  for (int stream : {kStdout, kStderr}) {
    std::string text = takeDecodedOutput(pending_[static_cast<std::size_t>(stream)], true);
    if (text.empty() || closing_) continue;
    appendChunk(stream, std::move(text));
    if (!shown_) reveal();
  }
  closePipes();
  pid_ = 0;

  if (closing_) {
    Destroy();
    return;
  }

  bool failed = true;
  std::string status;
  if (stopRequested_) {
    status = "Stopped.";
  } else if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) {
    status = "Finished.";
    failed = false;
  } else if (WIFEXITED(waitStatus)) {
    status = fmt::format("Exited with status {}.", WEXITSTATUS(waitStatus));
  } else {
    const int signal = WTERMSIG(waitStatus);
    status = fmt::format("Ended by signal {} ({}).", signal, ::strsignal(signal));
  }
  finish(status);

  if (shown_) return;
  if (failed) {
    reveal();
  } else {
    Destroy();
  }
}

void RunOutputWindow::closePipes() {
  runClose(pipes_[0]);
  runClose(pipes_[1]);
  runClose(stdinPipe_);
}

void RunOutputWindow::stop() {
  if (pid_ <= 0) return;
  stopRequested_ = true;
  ::kill(-group_, SIGTERM);
  appendChunk(kStatus, "\n(stopping\u2026)\n");
  view_->GotoPos(view_->GetLength());
  // A program that ignores the polite request, or leaves children that do, is ended by force.
  if (!graceTimer_.IsRunning()) graceTimer_.StartOnce(kRunStopGraceMs);
}

void RunOutputWindow::forceStop() {
  graceTimer_.Stop();
  if (group_ > 0 && ::kill(-group_, 0) == 0) ::kill(-group_, SIGKILL);
  // Once the program has ended, the number may go to another process group.
  if (pid_ <= 0) group_ = 0;
}

bool RunOutputWindow::visible(int stream) const {
  switch (stream) {
    case kStdout:
      return mode_ != kStderrOnly;
    case kStderr:
      return mode_ != kStdoutOnly;
    default:
      return true;
  }
}

bool RunOutputWindow::follows() const { return view_->GetCurrentPos() >= view_->GetLength() - 1; }

void RunOutputWindow::appendChunk(int stream, std::string text) {
  const bool shownNow = visible(stream);
  const bool follow = shownNow && follows();
  if (shownNow) appendStyled(text, runStyleOf(stream));
  // Kept in chunks no larger than a pipe read, so that trimming stays close to its marks;
  // a chunk never ends inside a character.
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = std::min(text.size(), from + kRunChunkSize);
    while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) ++to;
    bytesHeld_ += to - from;
    chunks_.push_back({stream, text.substr(from, to - from)});
    from = to;
  }
  if (follow) view_->GotoPos(view_->GetLength());
  trimOutput();
}

void RunOutputWindow::appendStyled(const std::string& text, int style) {
  const int before = longestLine_;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      currentLine_ = 0;
      continue;
    }
    if (byte == '\r' || (byte & 0xC0) == 0x80) continue;
    // A character beyond the basic plane takes two units, as it does on screen.
    currentLine_ += byte >= 0xF0 ? 2 : 1;
    longestLine_ = std::max(longestLine_, currentLine_);
  }
  if (longestLine_ > before) view_->SetScrollWidth((longestLine_ + 1) * charWidth_);

  const int start = view_->GetLength();
  view_->SetReadOnly(false);
  view_->AppendTextRaw(text.data(), static_cast<int>(text.size()));
  view_->SetReadOnly(true);
  view_->StartStyling(start);
  view_->SetStyling(view_->GetLength() - start, style);
}

void RunOutputWindow::trimOutput() {
  if (bytesHeld_ <= kRunKeepHigh) return;
  const bool firstDrop = bytesDropped_ == 0;
  std::size_t shownRemoved = 0;
  while (!chunks_.empty() && bytesHeld_ > kRunKeepLow) {
    const Chunk& oldest = chunks_.front();
    bytesHeld_ -= oldest.text.size();
    bytesDropped_ += oldest.text.size();
    if (visible(oldest.stream)) shownRemoved += oldest.text.size();
    chunks_.pop_front();
  }
  if (shownRemoved > 0) {
    const bool follow = follows();
    const int length = view_->GetLength();
    const int cut = static_cast<int>(std::min<std::size_t>(shownRemoved, length));
    view_->SetReadOnly(false);
    view_->DeleteRange(0, cut);
    view_->SetReadOnly(true);
    if (follow) view_->GotoPos(view_->GetLength());
  }
  if (firstDrop && bytesDropped_ > 0) updateTitle();
}

void RunOutputWindow::setMode(int mode) {
  if (mode < kMixed || mode > kStderrOnly) return;
  if (!modes_[static_cast<std::size_t>(mode)]->GetValue())
    modes_[static_cast<std::size_t>(mode)]->SetValue(true);
  if (mode == mode_) return;
  mode_ = mode;
  rebuildView();
}

void RunOutputWindow::rebuildView() {
  view_->SetReadOnly(false);
  view_->ClearAll();
  view_->SetReadOnly(true);
  longestLine_ = 0;
  currentLine_ = 0;
  view_->SetScrollWidth(1);
  for (const Chunk& chunk : chunks_) {
    if (visible(chunk.stream)) appendStyled(chunk.text, runStyleOf(chunk.stream));
  }
  view_->GotoPos(view_->GetLength());
}

void RunOutputWindow::updateTitle() {
  wxString title = wxString::FromUTF8("Run \u2014 ") +
                   displayFileName(wxFileName(program_, wxPATH_UNIX).GetFullName());
  if (bytesDropped_ > 0) title += wxString::FromUTF8(" \u2014 earlier output dropped");
  SetTitle(title);
}

void RunOutputWindow::finish(const std::string& status) {
  std::string line = "\n" + status;
  if (bytesDropped_ > 0) {
    line += fmt::format(
        "\nThis window keeps the most recent {} of output; {} of earlier output was dropped.",
        toUtf8(formatSize(static_cast<std::int64_t>(kRunKeepHigh), true)),
        toUtf8(formatByteSize(static_cast<std::int64_t>(bytesDropped_))));
  }
  line += "\n";
  appendChunk(kStatus, std::move(line));
  view_->GotoPos(view_->GetLength());
  buttons_[0]->Disable();
  buttons_[1]->Enable();
  selectDefaultButton(2);
}

void RunOutputWindow::reveal() {
  shown_ = true;
  sizeToContent();
  Show(true);
  Raise();
  deferFocus();
}

void RunOutputWindow::sizeToContent() {
  const int lineHeight = std::max(1, view_->TextHeight(0));
  const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  const int columns = std::clamp(longestLine_ + 2, 80, 132);
  wxSizer* sizer = GetSizer();

  view_->SetMinSize(wxSize(scrollBar + 40 * charWidth_, 8 * lineHeight));
  contentPanel()->InvalidateBestSize();
  const wxSize minimum = sizer->ComputeFittingClientSize(this);

  view_->SetMinSize(wxSize(scrollBar + columns * charWidth_, 15 * lineHeight));
  contentPanel()->InvalidateBestSize();
  wxSize client = sizer->ComputeFittingClientSize(this);
  if (wxWindow* parent = GetParent()) client.x = std::min(client.x, parent->GetClientSize().x);

  SetMinClientSize(minimum);
  SetClientSize(client);
  Layout();
  Centre(wxBOTH);
}

void RunOutputWindow::selectDefaultButton(int from) {
  for (int step = 0; step < 3; ++step) {
    const int index = ((from + step) % 3 + 3) % 3;
    if (!buttons_[static_cast<std::size_t>(index)]->IsThisEnabled()) continue;
    defaultButton_ = index;
    buttons_[static_cast<std::size_t>(index)]->SetDefault();
    return;
  }
}

void RunOutputWindow::pressDefaultButton() {
  wxButton* target = buttons_[static_cast<std::size_t>(defaultButton_)];
  if (!target->IsThisEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, target->GetId());
  click.SetEventObject(target);
  target->GetEventHandler()->ProcessEvent(click);
}

bool RunOutputWindow::handleKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (code == WXK_TAB && !event.ControlDown() && !event.AltDown()) {
    selectDefaultButton(defaultButton_ + (event.ShiftDown() ? -1 : 1));
    return true;
  }
  if (runIsEnter(code)) {
    pressDefaultButton();
    return true;
  }
  return false;
}

bool RunOutputWindow::handleEscape() {
  if (pid_ <= 0) return false;
  stop();
  return true;
}

std::string RunOutputWindow::outputText() const {
  std::string text;
  if (bytesDropped_ > 0) {
    text = fmt::format("[earlier output dropped: {}]\n",
                       toUtf8(formatByteSize(static_cast<std::int64_t>(bytesDropped_))));
  }
  for (const Chunk& chunk : chunks_) {
    if (chunk.stream != kStatus && visible(chunk.stream)) text += chunk.text;
  }
  return text;
}

wxString RunOutputWindow::saveName() const {
  static const char* const suffixes[] = {".output.txt", ".stdout.txt", ".stderr.txt"};
  return wxFileName(program_, wxPATH_UNIX).GetFullName() + suffixes[mode_];
}

void RunOutputWindow::saveOutput() {
  if (pid_ > 0) return;
  saveTextAs(this, "Save output as", directory_, saveName(), fromUtf8(outputText()));
}

void RunOutputWindow::onClose(wxCloseEvent& event) {
  if (pid_ <= 0 || !event.CanVeto()) {
    event.Skip();
    return;
  }
  // The program runs on; its output is still read, so it never blocks on a full pipe, but no
  // longer kept, and the window goes for good when the program ends.
  closing_ = true;
  Hide();
  event.Veto();
}

}  // namespace tsl
