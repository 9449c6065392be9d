/*
 * Asks for a save path in a modal dialog and, through saveTextAs, writes a text there. The
 * constructor fills the path field with proposedSavePath's result and leads both the OK button and
 * the field's accept callback to onOk. onOk closes the dialog only for a usable path whose
 * overwriting, where it matters, was confirmed, and leaves the result in targetPath. saveTextAs
 * reads targetPath after ShowModal returns wxID_OK.
 */
#include "ui/save_as_dialog.h"

#include "core/preferences.h"
#include "core/text.h"
#include "platform/file_status.h"
#include "platform/safe_save.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_metrics.h"
#include "ui/path_input.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <fmt/format.h>

namespace tsl {

namespace {

wxColour bandColour() {
  const auto& colours = defaultPanelColours();
  if (colours.empty()) return wxColour(30, 90, 138);
  return toWxColour(colours.front());
}

}  // namespace

wxString proposedSavePath(const wxString& directory, const wxString& name) {
  // A name that is already a whole path must not be put under directory: "/tmp/a.txt" stays as it
  // is, while "a.txt" with "/home" gives "/home/a.txt".
  if (wxFileName(name).IsAbsolute() || name.StartsWith("~") || directory.empty()) return name;
  wxFileName joined(directory, wxString());
  joined.SetFullName(name);
  return joined.GetFullPath();
}

SaveAsDialog::SaveAsDialog(wxWindow* parent, const wxString& title, const wxString& directory,
                           const wxString& name, const wxString& currentPath_)
    : currentPath(currentPath_) {
  Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
         "dialog");
  wxFont font = GetFont();
  font.SetPointSize(dialogPointSize());
  // Set before the children are created, since they take over the parent's font at creation.
  SetFont(font);
  const int gap = dialogLength(12, this);

  auto* box = new wxBoxSizer(wxVERTICAL);
  auto* band = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, dialogLength(4, this)),
                           wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  band->SetBackgroundColour(bandColour());
  box->Add(band, 0, wxEXPAND);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, wxID_ANY, "Save as:", wxDefaultPosition, wxDefaultSize, 0,
                            "staticText"),
           0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  field_ = new PathInput(this, HistoryKind::SaveAs, PathPurpose::TargetFile, directory,
                         wxSize(dialogLength(320, this), -1));
  row->Add(field_, 1, wxALIGN_CENTER_VERTICAL);
  box->Add(row, 0, wxEXPAND | wxALL, gap);

  box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
           gap);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(box, 1, wxEXPAND | wxALL, std::max(1, frameLineWidth(this)));
  SetSizerAndFit(outer);
  CentreOnParent();

  // The handler does not skip the event, so wxDialog's own OK handling, which would close the
  // dialog at once, does not run and onOk can keep it open.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); }, wxID_OK);
  field_->setOnAccept([this] { onOk(); });
  field_->setOnCancel([this] { EndModal(wxID_CANCEL); });

  field_->openWith(proposedSavePath(directory, name), false,
                   PathInput::OpenSelection::NameWithoutExtension);
}

SaveAsDialog::~SaveAsDialog() = default;

void SaveAsDialog::onOk() {
  const PathValidity validity = field_->validity();
  if (validity != PathValidity::Valid && validity != PathValidity::Caution) {
    wxBell();
    field_->SetFocus();
    return;
  }
  const wxString resolved = field_->resolvedPath();
  // An existing target is questioned unless it is the file the text came from. With an empty
  // currentPath, as saveTextAs passes, there is no such file and each existing target is
  // questioned.
  if (field_->resolvedExists() && (currentPath.empty() || !isSameFile(currentPath, resolved))) {
    const wxString message =
        "Are you sure you want to overwrite \"" + wxFileName(resolved).GetFullName() + "\"?";
    // The answer is the index of the button: only 0, "OK", goes on, and anything else returns to
    // the field with the typed path still there.
    if (ConfirmDialog::ask(this, message, {"OK", "Cancel"}, 1, 1) != 0) {
      field_->SetFocus();
      return;
    }
  }
  targetPath = resolved;
  field_->commitPath();
  EndModal(wxID_OK);
}

wxString saveTextAs(wxWindow* parent, const wxString& title, const wxString& directory,
                    const wxString& name, const wxString& text) {
  // Declared outside the block so that the path outlives the dialog, which is destroyed before the
  // writing starts; a failure is therefore reported over parent.
  wxString target;
  {
    SaveAsDialog dialog(parent, title, directory, name, wxString());
    if (dialog.ShowModal() != wxID_OK) return {};
    target = dialog.targetPath;
  }
  wxString reason;
  if (saveFileAtomically(target, toUtf8(text), reason)) return target;
  ConfirmDialog::ask(
      parent,
      "Could not write \"" + target + "\" " + wxString::FromUTF8("\u2014") + " " + reason + ".",
      {"OK"}, 0, 0);
  return {};
}

}  // namespace tsl
