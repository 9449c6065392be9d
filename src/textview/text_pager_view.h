// A light, owner-drawn, read-only pager for a list of text lines: a status row above the lines,
// scrolling by line and pixel, a mouse selection that can be copied, and a find that searches as
// the user types. Archive listings are shown in it while they are still being read, so the
// lines may be replaced while the user looks at them.
//
// Only the rows on screen are drawn, and lower-cased copies of the lines are made once per
// assignment, at the first find, so listings of hundreds of thousands of lines stay quick.
#pragma once

#include "core/font_zoom.h"

#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

#include <string>
#include <vector>

class wxDC;

namespace tsl {

class TextPagerView : public wxWindow {
 public:
  TextPagerView(wxWindow* parent, FontScope scope);

  // Replaces the status and the lines, scrolls back to the top, drops the selection and ends a
  // find.
  void setLines(const wxString& status, std::vector<wxString> lines);
  // Replaces them as a grown listing does: the scroll position (clamped), the selection and a
  // find stay, and the find is searched again.
  void updateLines(const wxString& status, std::vector<wxString> lines);

  // Wide enough for the longest line, tall enough for every line and the status row.
  wxSize preferredSize() const;
  // The whole line rows below the status row in a client area this high.
  int linesPerPage(int height) const;
  // Rebuilds the font after a zoom or a change of resolution.
  void applyFontScale();

  bool isFinding() const { return finding_; }
  // Backspace, Enter, Esc, Up and Down while a find is active; false otherwise.
  bool handleFindKey(int keyCode);
  // Starts a find when none is active and adds the character to it.
  void typeFindChar(wxUniChar ch);

  // The selection's text, its lines joined by "\n"; empty without a selection.
  wxString selectedText() const;

  // What the view shows, for its owner and for tests.
  int topLine() const { return topLine_; }
  int leftOffset() const { return left_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  int rowHeight() const { return lineHeight_; }
  double charWidth() const { return charWidth_; }
  int textMargin() const { return margin_; }
  const wxString& findText() const { return findText_; }
  bool lastFindSucceeded() const { return found_; }
  int findMatchLine() const { return findMatch_; }

 private:
  struct Cell {
    int line = 0;
    int column = 0;
    bool operator==(const Cell&) const = default;
    auto operator<=>(const Cell&) const = default;
  };

  void measureFont();
  void assignLines(const wxString& status, std::vector<wxString> lines, bool keepPlace);
  int pageRows() const;
  int textWidth() const;
  int maxTopLine() const;
  int maxLeft() const;
  void setTopLine(int line);
  void setLeft(int x);
  void resetScrollBars();
  void clearSelection();
  bool hasSelection() const;
  void selectAll();
  void leaveFind();
  void findFrom(int start, bool forward);
  void buildLowerLines();
  void revealCell(int line, int column);
  Cell hitTest(const wxPoint& point) const;
  void selectWordAt(const Cell& cell);

  void onPaint(wxPaintEvent& event);
  void drawFindBox(wxDC& dc, const wxSize& client);
  void onSize(wxSizeEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onChar(wxKeyEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onLeftDoubleClick(wxMouseEvent& event);
  void onMotion(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onWheel(wxMouseEvent& event);
  void onScroll(wxScrollWinEvent& event);

  wxFont font_;
  wxString status_;
  std::vector<wxString> lines_;
  std::vector<std::wstring> lowerLines_;
  FontScope fontScope_;
  double charWidth_ = 8.0;
  int lineHeight_ = 16;
  int margin_ = 6;
  int topLine_ = 0;
  int left_ = 0;
  int verticalWheelRest_ = 0;
  int horizontalWheelRest_ = 0;
  int longest_ = 0;
  Cell anchor_{-1, 0};
  Cell caret_{0, 0};
  bool selecting_ = false;
  bool finding_ = false;
  bool found_ = true;
  wxString findText_;
  int findMatch_ = -1;
  int findStartLine_ = 0;
};

}  // namespace tsl
