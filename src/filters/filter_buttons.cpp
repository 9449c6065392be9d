/*
 * Creates the small text buttons of the filter rows; an arrow button is a compact button whose
 * size is then pinned.
 */
#include "filters/filter_buttons.h"

#include "ui/dialog_metrics.h"

#include <wx/button.h>

namespace tsl {

wxButton* makeArrowButton(wxWindow* parent, const wxString& label) {
  auto* button = makeCompactButton(parent, label);
  const wxSize size(dialogLength(18, parent), dialogLength(20, parent));
  // Equal minimum and maximum sizes keep a sizer from stretching or shrinking it.
  button->SetMinSize(size);
  button->SetMaxSize(size);
  return button;
}

wxButton* makeCompactButton(wxWindow* parent, const wxString& label) {
  return new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                      wxDefaultValidator, "button");
}

}  // namespace tsl
