// The window in which a program file opened from a panel runs: it shows what the program writes
// to its standard output and standard error while it runs, one stream or both, lets the user
// stop it and, once it has ended, save what it wrote. It stays hidden until there is something
// to see, and a program that ends well without a word never shows it at all.
//
// The program gets an argument vector (its own path alone), never a shell, in the panel's
// folder, as the leader of a process group of its own, so that Stop reaches everything it
// started. Only the most recent output is kept; older output is dropped, and the window says so.
#pragma once

#include "ui/popup_window.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <deque>
#include <string>

class wxButton;
class wxRadioButton;
class wxStyledTextCtrl;

namespace tsl {

// The styled-text styles of the three kinds of text.
inline constexpr int kRunStdoutStyle = 40;
inline constexpr int kRunStderrStyle = 41;
inline constexpr int kRunStatusStyle = 42;

// Memory bound of the kept output: above the high mark the oldest output goes until the low
// mark is reached.
inline constexpr std::size_t kRunKeepHigh = 4 * 1024 * 1024;
inline constexpr std::size_t kRunKeepLow = 3 * 1024 * 1024;

// How long a program may take to end after the polite stop before it is ended by force.
inline constexpr int kRunStopGraceMs = 2000;

// Takes from pending the bytes that can be decoded now and returns them as valid UTF-8: every
// byte that is not in a valid sequence becomes U+FFFD. An incomplete sequence at the end
// stays in pending for the next read unless atEnd, when it too is replaced.
std::string takeDecodedOutput(std::string& pending, bool atEnd);

class RunOutputWindow : public PopupWindow {
 public:
  // What the view shows: both streams, or one of them. Status lines show in every mode.
  enum Mode : int { kMixed = 0, kStdoutOnly = 1, kStderrOnly = 2 };
  enum Stream : int { kStdout = 0, kStderr = 1, kStatus = 2 };

  struct Chunk {
    int stream = kStdout;
    std::string text;  // UTF-8; its size is what the chunk costs
  };

  // Built hidden.
  explicit RunOutputWindow(wxWindow* parent);
  ~RunOutputWindow() override;

  // Starts program in directory; called once, right after construction.
  void run(const wxString& program, const wxString& directory);
  // Asks the program and everything in its process group to end; nothing when none runs.
  void stop();

  wxStyledTextCtrl* outputView() const { return view_; }
  wxButton* button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  wxRadioButton* modeChoice(int mode) const { return modes_[static_cast<std::size_t>(mode)]; }
  int defaultButton() const { return defaultButton_; }
  int mode() const { return mode_; }
  bool running() const { return pid_ > 0; }
  bool revealed() const { return shown_; }
  // The process id of the running program (the id of its process group too); 0 when none.
  pid_t programId() const { return pid_; }
  std::size_t bytesHeld() const { return bytesHeld_; }
  std::size_t bytesDropped() const { return bytesDropped_; }
  // What "Save…" writes in the current mode.
  std::string outputText() const;
  // The file name "Save…" proposes in the current mode.
  wxString saveName() const;
  void setMode(int mode);

 protected:
  void focusContent() override;
  void applyFontScale() override;
  void onSystemColoursChanged() override;
  bool handleKey(wxKeyEvent& event) override;
  bool handleEscape() override;

 private:
  void applyStyles();
  void onDrainTimer();
  // Reads what is ready on one stream; budgetMs < 0 reads until nothing is ready (bounded by
  // the pipe's capacity, so a program that keeps writing cannot hold the window here).
  void drainStream(int stream, long budgetMs, const class wxStopWatch& watch);
  void checkEnded();
  void onProcessEnd(int waitStatus);
  void appendChunk(int stream, std::string text);
  void appendStyled(const std::string& text, int style);
  void trimOutput();
  void rebuildView();
  void updateTitle();
  void finish(const std::string& status);
  void reveal();
  void sizeToContent();
  void selectDefaultButton(int from);
  void pressDefaultButton();
  void saveOutput();
  void onClose(class wxCloseEvent& event);
  void closePipes();
  void forceStop();
  bool visible(int stream) const;
  // Moves the caret to the end when it was at the end before a change.
  bool follows() const;

  wxStyledTextCtrl* view_ = nullptr;
  std::array<wxRadioButton*, 3> modes_{};
  std::array<wxButton*, 3> buttons_{};
  int defaultButton_ = 0;
  wxString directory_;
  wxString program_;
  pid_t pid_ = 0;
  // The process group Stop signals; stays set after the leader ended, until the forced stop.
  pid_t group_ = 0;
  std::array<int, 2> pipes_{-1, -1};
  int stdinPipe_ = -1;
  wxTimer drainTimer_;
  wxTimer graceTimer_;
  std::deque<Chunk> chunks_;
  std::size_t bytesHeld_ = 0;
  std::size_t bytesDropped_ = 0;
  int mode_ = kMixed;
  bool shown_ = false;
  bool closing_ = false;
  bool stopRequested_ = false;
  std::array<std::string, 2> pending_;
  int longestLine_ = 0;
  int currentLine_ = 0;
  int charWidth_ = 1;
};

}  // namespace tsl
