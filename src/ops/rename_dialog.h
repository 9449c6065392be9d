// The dialog that asks for the new name of one entry. A bare name renames within the entry's
// directory, a path moves it elsewhere on the same file system. It asks before an answer would
// replace another existing entry and changes nothing on disk itself.
#pragma once

#include "platform/fs_result.h"
#include "ui/dialog_header.h"

#include <wx/dialog.h>
#include <wx/string.h>

class wxStaticText;

namespace tsl {

class PathInput;

// The question before a rename replaces the entry called name.
wxString replaceQuestion(const wxString& name);

// The reason after "Could not rename {source}" when the rename failed.
wxString renameFailureReason(const FsResult& result);

class RenameDialog : public wxDialog {
 public:
  // path is the full path of the entry to rename; colour is its panel's.
  RenameDialog(wxWindow* parent, const wxColour& colour, const wxString& path);
  ~RenameDialog() override;

  RenameDialog(const RenameDialog&) = delete;
  RenameDialog& operator=(const RenameDialog&) = delete;

  // Result, valid after wxID_OK: the resolved path to rename to.
  wxString targetPath;
  // The user agreed to replace the entry that was at targetPath when OK was pressed.
  bool replaceAgreed = false;

  // For tests and screenshots.
  PathInput* pathField() const { return field_; }
  wxStaticText* locationLine() const { return location_; }
  DialogHeader* header() const { return header_; }

 private:
  void onOk(wxCommandEvent& event);

  DialogHeader* header_ = nullptr;
  wxStaticText* location_ = nullptr;
  PathInput* field_ = nullptr;
  wxString entryPath_;
};

}  // namespace tsl
