// A parsed delimited-text file shown as a read-only grid: a header band with the column titles,
// a gutter of row numbers, striped rows, a cursor cell moved by keys and clicks, and a status
// band that sums the table up and shows the full text of the cursor cell.
//
// Everything is drawn by the view in one fixed-width font, so every text width is a character
// count times one character width: painting measures nothing, and touches only the rows and
// columns in view, whatever the size of the table. GUI thread only.
#pragma once

#include "core/font_zoom.h"
#include "formats/text/csv_table.h"
#include "viewers/view_colours.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

#include <cstdint>
#include <string>
#include <vector>

class wxKeyEvent;
class wxMouseEvent;
class wxPaintEvent;
class wxScrollWinEvent;
class wxSizeEvent;
class wxFocusEvent;
class wxDPIChangedEvent;

namespace tsl {

// A cell as one line: CR LF, LF and CR each become a pilcrow, a tab a space.
wxString csvCellDisplayText(const std::string& cell);

// The text when it has at most n characters, else its first n - 1 and an ellipsis ("…" alone
// for n = 1); empty for n <= 0.
wxString fitText(const wxString& text, int n);

class CsvView : public wxWindow {
 public:
  using Colours = ViewColours;

  CsvView(wxWindow* parent, CsvTable table, FontScope scope, const Colours& colours);
  ~CsvView() override;

  // Wide enough for every column, tall enough for the rows up to 24 (at least 8).
  wxSize preferredSize() const;

  // What the status band says of the table.
  wxString statusText() const;

  const CsvTable& table() const { return table_; }
  std::int64_t cursorRow() const { return cursorRow_; }
  std::int64_t cursorColumn() const { return cursorColumn_; }
  std::int64_t topRow() const { return topRow_; }
  int horizontalOffset() const { return offsetX_; }
  // Where a body cell is drawn now, in client coordinates (it may lie outside the client area).
  wxRect cellRect(std::int64_t row, std::int64_t column) const;
  // Body rows that fit between the header and the status band.
  std::int64_t visibleRows() const;
  // The columns the last paint drew, [first, end); and how many cells it drew.
  std::int64_t paintedFirstColumn() const { return paintedFirst_; }
  std::int64_t paintedEndColumn() const { return paintedEnd_; }
  std::int64_t paintedCells() const { return paintedCells_; }

 private:
  void updateMetrics();
  void layoutColumns();
  void updateScrollbars();
  void setScrollX(int x);
  void ensureCursorVisible();
  void copyToClipboard(bool wholeRow);
  void relayout();

  std::int64_t rowCount() const { return static_cast<std::int64_t>(table_.rows.size()); }
  std::int64_t columnCount() const { return static_cast<std::int64_t>(table_.columns.size()); }
  std::int64_t largestTopRow() const;
  int totalWidth() const;
  int largestOffset() const;
  // Columns whose span reaches past the gutter, up to the first that starts at or beyond the
  // right edge; found by halving, as the x positions grow with the index.
  void visibleColumns(int clientWidth, std::int64_t& first, std::int64_t& end) const;
  void setTopRow(std::int64_t row);

  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onMouseWheel(wxMouseEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onFocus(wxFocusEvent& event);
  void onDpiChanged(wxDPIChangedEvent& event);
  void onScroll(wxScrollWinEvent& event);

  CsvTable table_;
  FontScope scope_;
  wxColour background_;
  wxColour text_;
  wxColour accent_;
  wxColour stripe_;
  wxColour gridLine_;
  wxColour band_;
  wxColour muted_;
  wxColour highlight_;
  wxFont font_;
  int charWidth_ = 8;
  int rowHeight_ = 16;
  int gutterWidth_ = 0;
  int margin_ = 5;
  std::vector<int> columnWidths_;
  std::vector<int> columnX_;
  std::int64_t topRow_ = 0;
  int offsetX_ = 0;
  std::int64_t cursorRow_ = 0;
  std::int64_t cursorColumn_ = 0;
  bool focused_ = false;
  int wheelRemainder_ = 0;
  std::int64_t paintedFirst_ = 0;
  std::int64_t paintedEnd_ = 0;
  std::int64_t paintedCells_ = 0;
};

}  // namespace tsl
