// The dialog before a new link: where the link goes and whether it is symbolic. A hard link is
// preferred; while one is impossible for the typed place (the entry is a directory, or the
// place lies on another file system) the symbolic box is ticked and locked and the reason shows
// under it. The dialog creates nothing: the command makes the link after it closed.
#pragma once

#include "platform/fs_result.h"
#include "ui/dialog_header.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <string>
#include <vector>

class wxCheckBox;
class wxKeyEvent;
class wxStaticText;

namespace tsl {

class PathInput;

// The reason after "Could not create {link}" when making a link failed: the system's text,
// with a plain explanation where the system's own words mislead on this platform (a file
// system that holds no symbolic links, protected hard links, a hard link across mounts).
wxString linkFailureReason(const FsResult& result, bool symbolic);

class LinkDialog : public wxDialog {
 public:
  // target is the full path of the entry the link will point to.
  LinkDialog(wxWindow* parent, const wxColour& headerColour, const wxString& target);
  ~LinkDialog() override;

  LinkDialog(const LinkDialog&) = delete;
  LinkDialog& operator=(const LinkDialog&) = delete;

  void setPanelSwatches(const std::vector<HeaderSwatch>& swatches);

  // Results, valid after wxID_OK.
  wxString targetPath;
  bool symbolic = false;
  bool targetIsDirectory = false;

  // For tests and screenshots.
  PathInput* pathField() const { return field_; }
  wxCheckBox* symbolicBox() const { return symbolicBox_; }
  wxStaticText* reasonLine() const { return reason_; }
  DialogHeader* header() const { return header_; }
  bool hardLinkPossible() const { return hardLinkPossible_; }

 private:
  void refreshLinkKind();
  void onOk(wxCommandEvent& event);
  void onCharHook(wxKeyEvent& event);

  std::string linkTarget_;
  DialogHeader* header_ = nullptr;
  PathInput* field_ = nullptr;
  wxCheckBox* symbolicBox_ = nullptr;
  wxStaticText* reason_ = nullptr;
  bool wantsSymbolic_ = false;
  bool hardLinkPossible_ = true;
};

}  // namespace tsl
