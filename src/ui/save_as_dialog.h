// The dialog that asks under which path a text is saved, and the routine through which the
// log, output and diff windows save what they show: UTF-8 without a byte-order mark, the line
// ends as they are, the old file replaced whole through a temporary file beside it.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

namespace tsl {

class PathInput;

class SaveAsDialog : public wxDialog {
 public:
  // directory is the base the typed text resolves against; name is the proposed file name or
  // a whole path; over currentPath (the file the text came from, may be empty) saving asks
  // no question.
  SaveAsDialog(wxWindow* parent, const wxString& title, const wxString& directory,
               const wxString& name, const wxString& currentPath);
  ~SaveAsDialog() override;

  PathInput* pathField() const { return field_; }

  // Empty until OK succeeds; then the resolved path to save to.
  wxString targetPath;
  wxString currentPath;

 private:
  void onOk();

  PathInput* field_ = nullptr;
};

// What the dialog proposes: name alone when it is already a path (absolute or starting with
// "~") or there is no directory; otherwise directory and name joined.
wxString proposedSavePath(const wxString& directory, const wxString& name);

// Asks for a path and writes text there. Returns the path written, or empty when the user
// cancelled or the writing failed (the failure has then been reported).
wxString saveTextAs(wxWindow* parent, const wxString& title, const wxString& directory,
                    const wxString& name, const wxString& text);

}  // namespace tsl
