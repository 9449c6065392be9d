/*
 * Asks for an entry's new name or path and ends with wxID_OK once the input is acceptable and any
 * replacement is agreed. The OK button and the callback given to the path field both run onOk,
 * which checks the input, asks if needed and only then fills the public results. The two free
 * functions word the replace question and the reason for a failed rename.
 */
#include "ops/rename_dialog.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/links.h"
#include "ui/confirm_dialog.h"
#include "ui/path_dialog_frame.h"
#include "ui/path_input.h"

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tsl {

namespace {

// The pattern is checked only at run time, so it must be a valid format string. The value goes in
// as an argument, so braces in a file name come out literally.
wxString renameFormat(const char* pattern, const wxString& value) {
  return wxString::FromUTF8(fmt::format(fmt::runtime(pattern), std::string(value.utf8_str())));
}

}  // namespace

wxString replaceQuestion(const wxString& name) {
  return renameFormat("\"{}\" is already there. Replace it?", displayFileName(name));
}

// A cross-device failure is tested first, so its advice wins over any error text in the result.
wxString renameFailureReason(const FsResult& result) {
  if (result.crossDevice)
    return "That destination is on a different filesystem, which a rename cannot cross. F6 "
           "(Move) copies it there and removes the original.";
  if (result.error.empty()) return "Unknown error";
  return fromFileName(result.error);
}

RenameDialog::RenameDialog(wxWindow* parent, const wxColour& colour, const wxString& path)
    : entryPath_(path) {
  const wxString name = lastPathComponent(path);
  // For "/home/a.txt" this gives "/home"; for "/a.txt" nothing stands before the slash, so the
  // root is put back.
  wxString directory = path.BeforeLast('/');
  if (directory.empty()) directory = "/";

  createPathDialog(this, parent);
  const int border = pathDialogUnits(this, kPathDialogBorder);
  const int width = pathDialogUnits(this, kPathFieldWidth);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  header_ = addPathDialogHeader(this, rows, "Rename", colour, wxString());

  location_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(width, -1),
                               wxST_ELLIPSIZE_MIDDLE);
  location_->SetLabelText(renameFormat("Rename in {}:", displayFileName(tildePath(directory))));
  rows->Add(location_, 0, wxLEFT | wxRIGHT | wxTOP, border);

  field_ = new PathInput(this, HistoryKind::Rename, PathPurpose::TargetFile, directory,
                         wxSize(width, -1));
  rows->Add(field_, 0, wxEXPAND | wxALL, border);
  // onOk ignores its event, so an empty one serves and both routes run the same checks.
  connectPathField(this, field_, nullptr, [this] {
    wxCommandEvent event;
    onOk(event);
  });

  addPathDialogButtons(this, rows);
  Bind(wxEVT_BUTTON, &RenameDialog::onOk, this, wxID_OK);
  finishPathDialog(this, rows, false);

  field_->openWith(name, false, PathInput::OpenSelection::NameWithoutExtension);
  enableOkByPath(this, *field_);
}

RenameDialog::~RenameDialog() = default;

void RenameDialog::onOk(wxCommandEvent&) {
  if (refusePathUnlessAcceptable(field_)) return;
  const wxString resolved = field_->resolvedPath();
  // Only another directory entry is replaced: the entry itself under another spelling is not,
  // and neither is a link that merely points at it (that link would be lost, so it asks).
  bool agreed = false;
  if (field_->resolvedExists() &&
      !sameDirectoryEntry(toFileName(resolved), toFileName(entryPath_))) {
    // Answer 0 is Replace; any other returns to the field with the dialog still open.
    const int answer = ConfirmDialog::ask(this, replaceQuestion(lastPathComponent(resolved)),
                                          {"Replace", "Cancel"}, 1, 1);
    if (answer != 0) {
      field_->SetFocus();
      return;
    }
    agreed = true;
  }
  // Written only after every check has passed, so a refused or declined OK leaves the results
  // untouched. When nothing was there to replace, replaceAgreed is false.
  targetPath = resolved;
  replaceAgreed = agreed;
  field_->commitPath();
  EndModal(wxID_OK);
}

}  // namespace tsl
