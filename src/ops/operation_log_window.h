// The window that shows the log of a finished file operation: its header, the summary and one
// line per note, skipped item or failure, each kind in its own style. The user reads it,
// searches it, copies from it and saves it as a text file. The main window keeps at most one
// and hands it each new log.
#pragma once

#include "textview/text_search.h"
#include "ui/popup_window.h"
#include "ui/text_search_dialog.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class wxButton;
class wxStyledTextCtrl;

namespace tsl {

class OperationLog;

// The styled-text style numbers of the log's line kinds.
inline constexpr int kLogHeaderStyle = 40;
inline constexpr int kLogSummaryStyle = 41;
inline constexpr int kLogFailedStyle = 42;
inline constexpr int kLogSkippedStyle = 43;
inline constexpr int kLogBaseStyle = 32;

// The style of a line of OperationLog::text by its kind.
int operationLogLineStyle(int kind);

class OperationLogWindow : public PopupWindow, public TextSearchTarget {
 public:
  // Built hidden; the parent is the main window.
  explicit OperationLogWindow(wxWindow* parent);
  ~OperationLogWindow() override;

  // Shows the log with title, proposes directory and name for saving, and brings the window up.
  void setLog(const OperationLog& log, const wxString& title, const wxString& directory,
              const wxString& name);
  // Presses the button Enter presses.
  void pressFocusedButton();

  void openSearch() override;
  void searchAgain(bool forward) override;
  void beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) override;
  void setSearchCallback(std::function<void(bool, bool)> callback) override;

  wxStyledTextCtrl* textView() const { return textView_; }
  const std::vector<wxButton*>& buttons() const { return buttons_; }
  int buttonIndex() const { return buttonIndex_; }
  const wxString& saveDirectory() const { return saveDirectory_; }
  const wxString& saveName() const { return saveName_; }
  // The horizontal scroll range the longest line needs.
  int scrollWidthWanted() const;

 protected:
  void focusContent() override;
  bool canSearch() const override { return true; }
  bool slashStartsSearch() const override { return true; }
  void applyFontScale() override;
  void onSystemColoursChanged() override;
  bool handleKey(wxKeyEvent& event) override;

 private:
  void applyStyles();
  void updateScrollWidth();
  void save();
  void moveButton(int step);

  wxStyledTextCtrl* textView_ = nullptr;
  std::vector<wxButton*> buttons_;
  int buttonIndex_ = 0;
  wxString saveDirectory_;
  wxString saveName_;
  wxString longestLine_;
  StyledTextSearch search_;
};

}  // namespace tsl
