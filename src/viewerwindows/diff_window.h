// The window that shows a comparison as it arrives: the unified diff of two files, or the
// report of two folder trees (or of a folder inside an archive against one on disk), each
// line coloured by what it says. The user reads, searches, copies and saves it, and stops a
// long comparison with Esc. The main window keeps one and hands it each comparison.
#pragma once

#include "compare/dir_compare.h"
#include "compare/dir_compare_report.h"
#include "core/job_control.h"
#include "core/parked_jobs.h"
#include "textview/minimap.h"
#include "textview/text_search.h"
#include "ui/popup_window.h"
#include "ui/text_search_dialog.h"

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class wxButton;
class wxSizeEvent;
class wxStyledTextCtrl;

namespace tsl {

// The styled-text style numbers of the report's line kinds.
inline constexpr int kDiffAddedStyle = 40;
inline constexpr int kDiffRemovedStyle = 41;
inline constexpr int kDiffHunkStyle = 42;
inline constexpr int kDiffHeaderStyle = 43;
inline constexpr int kDiffBaseStyle = 32;

// The style of one report line, chosen by how it begins.
int diffLineStyle(std::string_view line);

// Appends line to text as the window shows it, followed by "\n": valid UTF-8 whatever its
// bytes (a byte that starts no character becomes U+FFFD; Save… writes the bytes themselves),
// and its style to styles, one style byte for each byte appended.
void appendShownLine(std::string_view line, std::string& text, std::string& styles);

// Where the comparison jobs live and deliver. It outlives any one diff window, so a window
// that closes while a comparison runs gives its job up here and returns at once instead of
// waiting for the worker; the jobs still running are joined only when the holder goes.
class DiffJobHost : public wxEvtHandler {
 public:
  DiffJobHost() = default;
  ~DiffJobHost() override;
  ParkedJobs<DiffJob> jobs;
};

class DiffWindow : public PopupWindow, public TextSearchTarget {
 public:
  // Built hidden. host keeps the jobs; without one the window keeps its own, and closing it
  // then waits for a running comparison to stop.
  explicit DiffWindow(wxWindow* parent, DiffJobHost* host = nullptr);
  ~DiffWindow() override;

  // Compares two files, or two folder trees, under title; name is the compared entries'
  // common name (empty when they have none) and names the file Save… proposes.
  void showDiff(const wxString& pathA, const wxString& pathB, bool compareDirectories,
                const wxString& name, const wxString& title);
  // Compares a folder inside an archive with diskDirectory; archiveIsA puts the archive on
  // the first side of the report.
  void showArchiveDiff(DiffJob::ArchiveSide side, const wxString& diskDirectory, bool archiveIsA,
                       const wxString& name, const wxString& title);

  // A size remembered from an earlier window (device-independent pixels), taken by the next
  // comparison in place of the size the window would choose; a shown window keeps its own
  // unless force.
  void setRememberedClientSize(const wxSize& size, bool force = false);
  // The size to remember: the user's, nothing while the window chose its own.
  std::optional<wxSize> sizeToKeep() const {
    if (!userSized_) return std::nullopt;
    return ToDIP(GetClientSize());
  }
  // The window's size was chosen by the user (or remembered), so comparisons keep it.
  bool userSized() const { return userSized_; }
  // True while the comparison runs: Esc then stops it rather than closing the window.
  bool running() const { return running_; }
  // The comparison has ended and its whole report is in the text control.
  bool complete() const { return complete_; }

  // The report goes into the control a block of at most this many bytes at a time, and in
  // one turn of the event loop only as many blocks as fit in kFeedTurn; the rest waits for
  // the next turn, so that a large report never holds the window up for long.
  static constexpr std::size_t kFeedBlockBytes = 512u * 1024;
  static constexpr std::chrono::milliseconds kFeedTurn{40};
  // Shortens (or lengthens) the feeding turns: a test sees a report arrive over many turns.
  void setFeedTurn(std::chrono::milliseconds turn) { feedTurn_ = turn; }

  void pressFocusedButton();
  void openSearch() override;
  void searchAgain(bool forward) override;
  void beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) override;
  void setSearchCallback(std::function<void(bool, bool)> callback) override;

  wxStyledTextCtrl* textView() const { return textView_; }
  const MiniMapPane& miniMap() const { return miniMap_; }
  const std::vector<wxButton*>& buttons() const { return buttons_; }
  int focusedButton() const { return focusedButton_; }
  const wxString& proposedSaveName() const { return proposedSaveName_; }
  const wxString& saveDirectory() const { return saveDirectory_; }
  const DiffReport& report() const { return *report_; }

 protected:
  void focusContent() override;
  bool canSearch() const override { return true; }
  bool slashStartsSearch() const override { return true; }
  void applyFontScale() override;
  void onSystemColoursChanged() override;
  bool handleKey(wxKeyEvent& event) override;
  bool handleEscape() override;

 private:
  void beginComparison(const wxString& title, const wxString& name);
  void runComparison(std::unique_ptr<DiffJob> job);
  void endComparison();
  DiffJob::Callbacks callbacks();
  void applyStyles();
  void appendLines(std::vector<std::string> lines);
  void reserveRoom();
  void finishComparison(bool cancelled);
  void reportComplete();
  // Puts blocks in until the turn, of which spent has gone already, has used its time; a turn
  // of its own (nothing spent) puts in one block at least.
  void feed(std::chrono::steady_clock::duration spent = {});
  void feedBlock();
  bool hasPending() const;
  void setShownText(std::string_view text);
  // The report's first text is in the control: the keys kept meanwhile act on it.
  void contentArrived();
  void handKeptKeysSoon();
  void handKeptKeys();
  // The selection and copy keys of the window itself and the read-only moves; false for others.
  bool actOnReport(const wxKeyEvent& event);
  // Whether the key came within a moment of the key that started the comparison.
  bool typedAsItOpened(const wxKeyEvent& event) const;
  void saveDiff();
  void sizeWindow();
  void handleSize(wxSizeEvent& event);
  void moveButton(int step);

  std::unique_ptr<DiffJobHost> ownHost_;
  // Weak: at shutdown the main window's holder may go before this window does.
  wxWeakRef<DiffJobHost> host_;
  wxStyledTextCtrl* textView_ = nullptr;
  MiniMapPane miniMap_;
  std::vector<wxButton*> buttons_;
  int focusedButton_ = 0;
  wxString proposedSaveName_;
  wxString saveDirectory_;
  StyledTextSearch search_;
  std::unique_ptr<DiffReport> report_;
  // The report's shown lines from nextShown_ on have arrived but are not in the control yet;
  // the notes after them (the cap's, the final one, a cancel's) follow from nextNote_ on.
  std::size_t nextShown_ = 0;
  std::vector<std::string> notes_;
  std::size_t nextNote_ = 0;
  // The bytes of the shown lines not in the control yet, and the room last asked of it.
  std::size_t pendingBytes_ = 0;
  std::size_t reservedBytes_ = 0;
  // One block of the report as the control takes it, reused from block to block.
  std::string blockText_;
  std::string blockStyles_;
  wxTimer feedTimer_;
  // Keys that move through the report, typed before any of it was in the control, where they
  // would have moved nothing, and those that select or copy it, typed before all of it was in;
  // they act in order once it is.
  std::vector<wxKeyEvent> keptKeys_;
  bool contentIn_ = false;
  bool keysQueued_ = false;
  std::chrono::milliseconds feedTurn_ = kFeedTurn;
  bool feedQueued_ = false;
  // The flags of the comparison this window started: another window under the same host
  // may have started the host's current one since.
  std::shared_ptr<JobControl> job_;
  bool running_ = false;
  // When the key or click that started the comparison came, in the display server's time of
  // its events; 0 when unknown.
  unsigned long startedAt_ = 0;
  bool complete_ = false;
  // The whole report is in the control and its next paint is to be logged.
  bool paintPending_ = false;
  bool gotOutput_ = false;
  bool userSized_ = false;
  bool sizing_ = false;
  wxSize lastSize_ = wxDefaultSize;
  wxSize rememberedClientSize_ = wxDefaultSize;
};

}  // namespace tsl
