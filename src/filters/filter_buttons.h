// The small buttons of the filter editor's rows.
#pragma once

#include <wx/string.h>

class wxButton;
class wxWindow;

namespace tsl {

// An exact-fit text button of a fixed 18 x 20 dialog units, so every arrow is the same size.
wxButton* makeArrowButton(wxWindow* parent, const wxString& label);
// An exact-fit text button sized by its label alone.
wxButton* makeCompactButton(wxWindow* parent, const wxString& label);

}  // namespace tsl
