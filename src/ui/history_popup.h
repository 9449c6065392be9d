// A floating list of history entries over the window that opened it: at most ten rows at a
// time, the owner's current entry marked with a bar, one row highlighted, long paths shortened
// in the middle and a scroll bar of its own. It reports the entry the user picked.
#pragma once

#include "ui/driven_popup.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

class wxDC;
class wxKeyEvent;
class wxMouseEvent;
class wxPaintEvent;

namespace tsl {

class HistoryPopup : public DrivenPopup {
 public:
  // The chosen entry index (-1 for none) and the owner's flag (Shift with Enter in the main
  // window).
  using ResultCallback = std::function<void(std::int32_t index, bool flag)>;

  // entries: oldest first. current: the owner's entry (-1 for none). highlighted: the entry
  // highlighted first. newestTop: the newest entry on the first row.
  HistoryPopup(wxWindow* parent, const std::vector<wxString>& entries, std::int32_t current,
               std::int32_t highlighted, bool newestTop, const wxColour& accent,
               ResultCallback onResult);

  // Centres the popup on the anchor (within the anchor's display) and shows it.
  void popupAt(wxWindow* anchor);

  void selectPrevious();
  void selectNext();
  void pageUp();
  void pageDown();
  void selectFirst();
  void selectLast();
  // Finishes with the highlighted entry and the flag.
  void choose(bool flag);
  // Finishes with -1 and false.
  void dismiss() override;

  // What is shown, for the owner's tests and the screenshots.
  const std::vector<wxString>& lines() const { return lines_; }
  std::int32_t entryOfRow(std::int32_t row) const;
  std::int32_t currentRow() const { return currentRow_; }
  std::int32_t highlight() const { return highlight_; }
  std::int32_t top() const { return top_; }
  std::int32_t visibleRows() const { return visibleRows_; }
  std::int32_t scrollbarWidth() const { return scrollbarWidth_; }
  std::int32_t rowHeight() const { return rowHeight_; }
  std::int32_t listTop() const { return listTop_; }
  std::int32_t columns() const { return columns_; }
  // The scroll-bar thumb in client coordinates; empty without a scroll bar.
  wxRect thumbRect() const;

 private:
  void updateLayout();
  void placeNearAnchor();
  void moveHighlight(std::int32_t row);
  void applyScrollRule();
  void finish(std::int32_t index, bool flag);
  void dragThumb(int thumbTop);
  int trackHeight() const;

  void onPaint(wxPaintEvent& event);
  void onKey(wxKeyEvent& event);
  void onMouse(wxMouseEvent& event);
  void onWheel(wxMouseEvent& event);

  std::vector<wxString> entries_;
  std::vector<std::int32_t> order_;
  std::vector<wxString> lines_;
  std::int32_t currentRow_ = -1;
  std::int32_t highlight_ = 0;
  std::int32_t top_ = 0;
  std::int32_t visibleRows_ = 0;
  bool finished_ = false;
  wxPoint lastMouse_;
  std::int32_t scrollbarWidth_ = 0;
  bool dragging_ = false;
  std::int32_t dragOffset_ = 0;
  wxColour accent_;
  wxFont font_;
  std::int32_t charWidth_ = 8;
  std::int32_t rowHeight_ = 16;
  std::int32_t textLeft_ = 0;
  std::int32_t listTop_ = 0;
  std::int32_t columns_ = 16;
  wxRect anchor_;
  ResultCallback onResult_;
};

// The text a history row shows in the given number of columns: the entry itself when it fits;
// else its first three path components, the separator, "..." and the entry's end; else (too
// few separators or too little room) its beginning, "..." and its end.
wxString abbreviateHistoryLine(const wxString& entry, int columns);

// A rounded scroll track (narrowed by inset on each side) and thumb, in shades between the text
// and background colours. width and inset are pixels.
void drawScrollIndicator(wxDC& dc, const wxRect& track, const wxRect& thumb, int width, int inset,
                         const wxColour& text, const wxColour& background);

}  // namespace tsl
