#include "ui/clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace tsl {

bool copyTextToClipboard(const wxString& text) {
  if (text.empty()) return false;
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard || !clipboard->Open()) return false;
  clipboard->UsePrimarySelection(false);
  const bool placed = clipboard->SetData(new wxTextDataObject(text));
  clipboard->Close();
  return placed;
}

}  // namespace tsl
