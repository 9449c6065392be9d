// Reading back what a test put on the clipboard.
#pragma once

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/string.h>

namespace tsl::test {

// The clipboard's text; "<closed>" when the clipboard cannot be opened, "<none>" when it holds
// no text.
inline wxString clipboardText() {
  wxTextDataObject data;
  if (!wxTheClipboard->Open()) return "<closed>";
  const bool got = wxTheClipboard->GetData(data);
  wxTheClipboard->Close();
  return got ? data.GetText() : wxString("<none>");
}

}  // namespace tsl::test
