// What the panel's rows are built of, the header above the view and the status rows under it
// alike: a borderless panel, a label, and a row across the panel's column that stops short of
// where the listing's scroll bar stands.
#pragma once

#include <vector>

class wxBoxSizer;
class wxPanel;
class wxSizerItem;
class wxStaticText;
class wxWindow;

namespace tsl {

// A panel without a border that Tab passes through.
wxPanel* makeChromePanel(wxWindow* parent);
// An empty label of the given wxStaticText style.
wxStaticText* makeChromeLabel(wxWindow* parent, long style);

// Adds a row to column holding window, stretched, and after it a spacer as wide as owner's
// vertical scroll bar, kept in spacers so that it can follow whether the listing shows one.
// flags names the sides of the row bordered by four pixels at 96 DPI.
wxBoxSizer* addChromeRow(wxWindow& owner, wxBoxSizer& column, std::vector<wxSizerItem*>& spacers,
                         wxWindow* window, int flags);

}  // namespace tsl
