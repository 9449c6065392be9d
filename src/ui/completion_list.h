// The owner-drawn rows of the path completion list: one line of text per candidate, drawn
// only for the rows in view, so a directory of many thousands of names stays quick to show.
#pragma once

#include <wx/string.h>
#include <wx/vlbox.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace tsl {

class CompletionList : public wxVListBox {
 public:
  explicit CompletionList(wxWindow* parent);

  // Replaces the rows; the selection is cleared and the first row scrolled into view.
  void setItems(std::vector<wxString> items);
  // The same for rows whose texts are made when they are drawn: only the rows in view cost
  // anything, however many there are.
  void setRows(std::size_t count, std::function<wxString(std::size_t)> rowText);
  wxString rowText(std::size_t row) const;

  // Row height in pixels; below 1 the character height of the list's font is used.
  void setRowHeight(int height);

  // The row under a position in the list's client area, -1 when none.
  int rowAt(const wxPoint& position) const;

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t row) const override;
  wxCoord OnMeasureItem(size_t row) const override;

 private:
  void resetRows(std::size_t count);

  std::vector<wxString> items_;
  std::function<wxString(std::size_t)> rowText_;  // set instead of items_ for made rows
  int rowHeight_ = 0;
};

}  // namespace tsl
