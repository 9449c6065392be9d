/*
 * Holds the candidates either as stored strings or as a function that makes a row's text on
 * demand; setting one drops the other, and both ways end in resetRows. The base class asks for
 * heights and drawing row by row, and rowText hides from the drawing which source is in use.
 */
#include "ui/completion_list.h"

#include <wx/dc.h>
#include <wx/settings.h>

namespace tsl {

CompletionList::CompletionList(wxWindow* parent)
    : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "wxVListBox") {}

void CompletionList::setItems(std::vector<wxString> items) {
  items_ = std::move(items);
  rowText_ = nullptr;
  resetRows(items_.size());
}

void CompletionList::setRows(std::size_t count, std::function<wxString(std::size_t)> rowText) {
  items_.clear();
  rowText_ = std::move(rowText);
  // An empty function leaves nothing to make texts from, so the list then has no rows, whatever
  // count says.
  resetRows(rowText_ ? count : 0);
}

void CompletionList::resetRows(std::size_t count) {
  SetSelection(wxNOT_FOUND);
  SetItemCount(count);
  if (count > 0) ScrollToRow(0);
  Refresh();
}

wxString CompletionList::rowText(std::size_t row) const {
  if (rowText_) return row < GetItemCount() ? rowText_(row) : wxString();
  return row < items_.size() ? items_[row] : wxString();
}

void CompletionList::setRowHeight(int height) {
  if (height == rowHeight_) return;
  rowHeight_ = height;
  // Setting the count again drops the cached row heights.
  SetItemCount(GetItemCount());
  Refresh();
}

int CompletionList::rowAt(const wxPoint& position) const { return VirtualHitTest(position.y); }

wxCoord CompletionList::OnMeasureItem(size_t) const {
  return rowHeight_ >= 1 ? rowHeight_ : GetCharHeight();
}

void CompletionList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t row) const {
  if (row >= GetItemCount()) return;
  dc.SetFont(GetFont());
  dc.SetTextForeground(wxSystemSettings::GetColour(
      IsSelected(row) ? wxSYS_COLOUR_LISTBOXHIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXTEXT));
  // Centres the line in the row: 14-pixel characters in a 20-pixel row start 3 pixels down.
  const int y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
  dc.DrawText(rowText(row), rect.x + FromDIP(4), y);
}

}  // namespace tsl
