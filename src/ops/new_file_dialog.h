// The dialog before a new empty file is made: its name, proposed as "Untitled.txt" in the
// directory the command chose, or moved into another panel's directory by its swatch. Only a
// path under which nothing exists yet is accepted. It makes nothing itself; the command does.
#pragma once

#include "ui/dialog_header.h"

#include <wx/dialog.h>
#include <wx/string.h>

#include <vector>

class wxStaticText;

namespace tsl {

class PathInput;

class NewFileDialog : public wxDialog {
 public:
  NewFileDialog(wxWindow* parent, const wxColour& colour, const wxString& directory);
  ~NewFileDialog() override;

  NewFileDialog(const NewFileDialog&) = delete;
  NewFileDialog& operator=(const NewFileDialog&) = delete;

  void setPanelSwatches(const std::vector<HeaderSwatch>& swatches);
  // The prompt names the directory the file goes to.
  void updateLabel(const wxString& directory);

  // Result, valid after wxID_OK.
  wxString targetPath;

  // For tests and screenshots.
  DialogHeader* header() const { return header_; }
  wxStaticText* prompt() const { return prompt_; }
  PathInput* pathField() const { return field_; }

 private:
  void onOk(wxCommandEvent& event);

  DialogHeader* header_ = nullptr;
  wxStaticText* prompt_ = nullptr;
  PathInput* field_ = nullptr;
};

}  // namespace tsl
