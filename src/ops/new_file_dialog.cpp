/*
 * Asks for the path of a new file, starting from a proposed name in the given directory. The
 * prompt above the field shows the directory, and a click on a panel swatch moves both the field
 * and the prompt to that panel's directory. onOk hands the resolved path to the caller through
 * targetPath once the path is accepted.
 */
#include "ops/new_file_dialog.h"

#include "core/history_list.h"
#include "core/paths.h"
#include "ui/path_dialog_frame.h"
#include "ui/path_input.h"

#include <fmt/format.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

namespace tsl {

NewFileDialog::NewFileDialog(wxWindow* parent, const wxColour& colour, const wxString& directory) {
  createPathDialog(this, parent);
  const int border = pathDialogUnits(this, kPathDialogBorder);
  const int width = pathDialogUnits(this, kPathFieldWidth);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  header_ = addPathDialogHeader(this, rows, "New File", colour, wxString());

  // The fixed width and the middle ellipsis keep a long directory from widening the dialog, while
  // both ends of the path stay readable.
  prompt_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(width, -1),
                             wxST_ELLIPSIZE_MIDDLE, "staticText");
  updateLabel(directory);
  rows->Add(prompt_, 0, wxLEFT | wxRIGHT | wxTOP, border);

  field_ = new PathInput(this, HistoryKind::NewFile, PathPurpose::NewEntry, directory,
                         wxSize(width, -1));
  rows->Add(field_, 0, wxEXPAND | wxALL, border);
  connectPathField(this, field_, {}, [this] {
    wxCommandEvent event;
    onOk(event);
  });

  addPathDialogButtons(this, rows);
  Bind(wxEVT_BUTTON, &NewFileDialog::onOk, this, wxID_OK);

  finishPathDialog(this, rows, true);
  field_->openWith("Untitled.txt", false, PathInput::OpenSelection::NameWithoutExtension);
  // This must follow openWith, so that OK is set by the proposed path and not by a field still
  // without one.
  enableOkByPath(this, *field_);
}

NewFileDialog::~NewFileDialog() = default;

void NewFileDialog::updateLabel(const wxString& directory) {
  // The copy into a std::string is needed because the buffer from utf8_str may end with this
  // statement, while the text is used in the next.
  const std::string shown(tildePath(directory).utf8_str());
  prompt_->SetLabel(wxString::FromUTF8(fmt::format("Create in {}:", shown)));
}

void NewFileDialog::setPanelSwatches(const std::vector<HeaderSwatch>& swatches) {
  // The prompt names the clicked panel's directory, which the shared swatch handling does not
  // hand on, so the steps are taken here in the same order.
  header_->setSwatches(swatches, [this](const wxString& directory) {
    field_->setDirectory(directory);
    updateLabel(directory);
    // Comes after setDirectory because the same typed name may be acceptable in one directory and
    // not in another.
    enableOkByPath(this, *field_);
  });
}

void NewFileDialog::onOk(wxCommandEvent&) {
  if (refusePathUnlessAcceptable(field_)) return;
  targetPath = field_->resolvedPath();
  field_->commitPath();
  EndModal(wxID_OK);
}

}  // namespace tsl
