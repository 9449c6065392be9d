// The byte-search dialog of the hex views: bytes typed as hex digits and "quoted" text, with a
// live look around the view's cursor while typing. Modal; OK when a search began or a match is
// shown, Cancel otherwise. GUI thread only.
#pragma once

#include <wx/dialog.h>

namespace tsl {

class HexView;

class HexSearchDialog : public wxDialog {
 public:
  HexSearchDialog(wxWindow* parent, HexView* view);
};

}  // namespace tsl
