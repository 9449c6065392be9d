// The owner-drawn rows of the path completion list: one line of text per candidate, drawn
// only for the rows in view, so a directory of many thousands of names stays quick to show.
#pragma once

#include <wx/string.h>
#include <wx/vlbox.h>

#include <vector>

namespace tsl {

class CompletionList : public wxVListBox {
 public:
  explicit CompletionList(wxWindow* parent);

  // Replaces the rows; the selection is cleared and the first row scrolled into view.
  void setItems(std::vector<wxString> items);
  const std::vector<wxString>& items() const { return items_; }

  // Row height in pixels; below 1 the character height of the list's font is used.
  void setRowHeight(int height);

  // The row under a position in the list's client area, -1 when none.
  int rowAt(const wxPoint& position) const;

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t row) const override;
  wxCoord OnMeasureItem(size_t row) const override;

 private:
  std::vector<wxString> items_;
  int rowHeight_ = 0;
};

}  // namespace tsl
