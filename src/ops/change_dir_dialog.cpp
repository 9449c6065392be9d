#include "ops/change_dir_dialog.h"

#include "core/history_list.h"
#include "core/text.h"
#include "model/drive_list_model.h"
#include "platform/volumes.h"
#include "ui/icon_provider.h"
#include "ui/path_dialog_frame.h"
#include "ui/path_input.h"

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>

#include <string>

namespace tsl {

namespace {

// A mount point deep in the tree would make one button as wide as the dialog: the label keeps
// its end (the part that tells volumes apart) and the tooltip the whole path.
constexpr size_t kChangeDirLabelLimit = 28;

wxString changeDirButtonLabel(const wxString& root) {
  wxString label = displayFileName(root);
  if (label.length() > kChangeDirLabelLimit)
    label = wxString::FromUTF8("\u2026") + label.Right(kChangeDirLabelLimit - 1);
  return wxControl::EscapeMnemonics(label);
}

}  // namespace

ChangeDirDialog::ChangeDirDialog(wxWindow* parent, const wxColour& colour,
                                 const wxString& directory) {
  createPathDialog(this, parent);
  const int border = pathDialogUnits(this, kPathDialogBorder);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  header_ = addPathDialogHeader(this, rows, "Change Directory", colour, wxString());

  if (wxSizer* drives = makeDriveButtons())
    rows->Add(drives, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, border);

  field_ = new PathInput(this, HistoryKind::ChangeDir, PathPurpose::ChangeDirectory, directory,
                         wxSize(pathDialogUnits(this, kPathFieldWidth), -1));
  rows->Add(field_, 0, wxEXPAND | wxALL, border);
  connectPathField(this, field_, {}, [this] { accept(); });
  // Picking an entry in the history popup is the user's answer: it accepts at once (or
  // beeps when that directory is gone).
  field_->setOnHistoryChosen([this] { accept(); });

  addPathDialogButtons(this, rows);
  Bind(wxEVT_BUTTON, &ChangeDirDialog::onOk, this, wxID_OK);

  finishPathDialog(this, rows, true);
  field_->openWith(directory, false, PathInput::OpenSelection::WholeText);
  enableOkByPath(this, *field_);
}

ChangeDirDialog::~ChangeDirDialog() = default;

void ChangeDirDialog::setPanelSwatches(const std::vector<HeaderSwatch>& swatches) {
  setPathDialogSwatches(header_, this, field_, swatches, {});
}

wxSizer* ChangeDirDialog::makeDriveButtons() {
  const std::vector<LogicalDrive> drives = listDrives();
  if (drives.empty()) return nullptr;
  auto* row = new wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES);
  const int iconSize = pathDialogUnits(this, 16);
  const int gap = pathDialogUnits(this, 4);
  for (const LogicalDrive& drive : drives) {
    if (drive.root.empty()) continue;
    auto* button = new wxButton(this, wxID_ANY, changeDirButtonLabel(drive.root), wxDefaultPosition,
                                wxDefaultSize, wxBU_EXACTFIT, wxDefaultValidator, "button");
    const int kind = static_cast<int>(drive.kind);
    button->SetToolTip(fromUtf8(
        fmt::format("{} ({})", toUtf8(driveKindName(kind)), toUtf8(displayFileName(drive.root)))));
    const wxBitmap* icon =
        IconProvider::instance().driveIcon(kind, iconSize, GetContentScaleFactor());
    if (icon && icon->IsOk()) {
      button->SetBitmap(*icon);
      button->SetBitmapPosition(wxLEFT);
    }
    const wxString root = drive.root;
    button->Bind(wxEVT_BUTTON, [this, root](wxCommandEvent&) {
      // The click only fills the field: the user still confirms where the panel goes.
      field_->setDirectory(root);
      enableOkByPath(this, *field_);
    });
    row->Add(button, 0, wxRIGHT | wxBOTTOM, gap);
    driveButtons_.emplace_back(button, root);
  }
  if (driveButtons_.empty()) {
    delete row;
    return nullptr;
  }
  return row;
}

void ChangeDirDialog::onOk(wxCommandEvent&) { accept(); }

void ChangeDirDialog::accept() {
  if (refusePathUnlessAcceptable(field_)) return;
  chosenPath = field_->resolvedPath();
  field_->commitPath();
  EndModal(wxID_OK);
}

}  // namespace tsl
