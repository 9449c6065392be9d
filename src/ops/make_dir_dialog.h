// The dialog before a new directory is made: where it goes (typed relative to the directory
// the command chose, or moved into another panel's directory by its swatch) and whether missing
// directories on the way may be made too. It makes nothing itself; the command does after OK.
#pragma once

#include "ui/dialog_header.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <vector>

class wxCheckBox;
class wxKeyEvent;

namespace tsl {

class PathInput;

class MakeDirDialog : public wxDialog {
 public:
  MakeDirDialog(wxWindow* parent, const wxColour& colour, const wxString& directory);
  ~MakeDirDialog() override;

  MakeDirDialog(const MakeDirDialog&) = delete;
  MakeDirDialog& operator=(const MakeDirDialog&) = delete;

  void setPanelSwatches(const std::vector<HeaderSwatch>& swatches);

  // Results, valid after wxID_OK.
  wxString targetPath;
  bool createIntermediate = false;
  // The new directory's permission bits; nothing in the dialog changes them.
  int mode = 0755;

  // For tests and screenshots.
  DialogHeader* header() const { return header_; }
  PathInput* pathField() const { return field_; }
  wxCheckBox* intermediateBox() const { return intermediateBox_; }

 private:
  void onOk(wxCommandEvent& event);
  void onCharHook(wxKeyEvent& event);

  DialogHeader* header_ = nullptr;
  PathInput* field_ = nullptr;
  wxCheckBox* intermediateBox_ = nullptr;
};

}  // namespace tsl
