// The Change Directory dialog: a path field (with history and completion) for the directory a
// panel is sent to, a row of buttons for the mounted volumes and the panels' swatches, each of
// which fills the field. Only an existing directory is accepted; the command sends the panel.
#pragma once

#include "ui/dialog_header.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <vector>

class wxButton;
class wxSizer;

namespace tsl {

class PathInput;

class ChangeDirDialog : public wxDialog {
 public:
  // directory is the field's first text and resolves what is typed relative to it; it may be
  // empty (a panel that stands nowhere on disk).
  ChangeDirDialog(wxWindow* parent, const wxColour& colour, const wxString& directory);
  ~ChangeDirDialog() override;

  ChangeDirDialog(const ChangeDirDialog&) = delete;
  ChangeDirDialog& operator=(const ChangeDirDialog&) = delete;

  // Shows the panels' swatches in the header; a click puts that panel's directory into the
  // field.
  void setPanelSwatches(const std::vector<HeaderSwatch>& swatches);

  // The resolved directory the dialog was accepted with; empty until then.
  wxString chosenPath;

  // For tests and screenshots.
  PathInput* pathField() const { return field_; }
  DialogHeader* header() const { return header_; }
  // The volume buttons in list order, with the mount point each one puts into the field.
  const std::vector<std::pair<wxButton*, wxString>>& driveButtons() const { return driveButtons_; }

 private:
  // The row of volume buttons; null when there is no volume to offer.
  wxSizer* makeDriveButtons();
  void onOk(wxCommandEvent& event);
  void accept();

  DialogHeader* header_ = nullptr;
  PathInput* field_ = nullptr;
  std::vector<std::pair<wxButton*, wxString>> driveButtons_;
};

}  // namespace tsl
