// A titled group of controls: a borderless panel that draws a thin frame with the title set
// into its top edge, in the program's own colours and line thickness.
#pragma once

#include <wx/font.h>
#include <wx/string.h>

class wxDC;
class wxSizer;
class wxWindow;

namespace tsl {

// Returns the new panel (a child of parent, drawn with font) and stores through inner the
// vertical sizer the caller fills with controls created as children of the panel.
wxWindow* makeGroupBox(wxWindow* parent, const wxString& title, wxSizer** inner,
                       const wxFont& font);

// Draws a group box's frame and title for the panel into dc, as its paint handler does.
void drawGroupBox(wxDC& dc, const wxWindow* panel, const wxString& title);

}  // namespace tsl
