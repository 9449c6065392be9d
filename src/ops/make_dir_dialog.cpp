/*
 * Asks for the path of a new directory and whether missing parents may be created. The check box
 * state is passed to the path field as it changes, by click or by shortcut, so the field judges
 * the path under the current setting. Enter in the field and the OK button both end in onOk, which
 * stores the results and closes the dialog only for an acceptable path.
 */
#include "ops/make_dir_dialog.h"

#include "core/history_list.h"
#include "ui/path_dialog_frame.h"
#include "ui/path_input.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace tsl {

MakeDirDialog::MakeDirDialog(wxWindow* parent, const wxColour& colour, const wxString& directory) {
  createPathDialog(this, parent);
  const int border = pathDialogUnits(this, kPathDialogBorder);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  header_ = addPathDialogHeader(this, rows, "Make Directory", colour, wxString());

  field_ = new PathInput(this, HistoryKind::MakeDir, PathPurpose::MakeDirectory, directory,
                         wxSize(pathDialogUnits(this, kPathFieldWidth), -1));
  rows->Add(field_, 0, wxEXPAND | wxALL, border);
  // The empty callback means nothing else here has to follow the field's checks. onOk ignores its
  // argument, so a blank event is enough to share it with the button.
  connectPathField(this, field_, {}, [this] {
    wxCommandEvent event;
    onOk(event);
  });

  intermediateBox_ =
      new wxCheckBox(this, wxID_ANY, "Create Required Intermediate Directories (Ctrl+I)",
                     wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "check");
  rows->Add(intermediateBox_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
  intermediateBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    field_->setCreateIntermediate(event.IsChecked());
  });

  addPathDialogButtons(this, rows);
  Bind(wxEVT_BUTTON, &MakeDirDialog::onOk, this, wxID_OK);
  Bind(wxEVT_CHAR_HOOK, &MakeDirDialog::onCharHook, this);

  finishPathDialog(this, rows, true);
  // The first check of the empty field disables OK.
  field_->openWith(wxString(), false, PathInput::OpenSelection::WholeText);
}

MakeDirDialog::~MakeDirDialog() = default;

void MakeDirDialog::setPanelSwatches(const std::vector<HeaderSwatch>& swatches) {
  setPathDialogSwatches(header_, this, field_, swatches, {});
}

void MakeDirDialog::onOk(wxCommandEvent&) {
  // A refused path returns before anything is stored or committed, and the dialog stays open for a
  // correction.
  if (refusePathUnlessAcceptable(field_)) return;
  targetPath = field_->resolvedPath();
  createIntermediate = intermediateBox_->GetValue();
  field_->commitPath();
  EndModal(wxID_OK);
}

void MakeDirDialog::onCharHook(wxKeyEvent& event) {
  // Seen before the focused field, so the shortcut works while typing and types nothing.
  if (!isOptionShortcut(event, 'I')) {
    event.Skip();
    return;
  }
  intermediateBox_->SetValue(!intermediateBox_->GetValue());
  // SetValue sends no checkbox event, so the handler bound to the box does not run and the field
  // must be told here. Without this the box and the field's setting would disagree.
  field_->setCreateIntermediate(intermediateBox_->GetValue());
}

}  // namespace tsl
