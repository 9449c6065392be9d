/*
 * Asks where a new link goes and whether it is symbolic, and words the reason when making one
 * failed. The callback handed to connectPathField runs refreshLinkKind, which checks the resolved
 * path against linkTarget_ and locks or frees the symbolic box. The user's own choice is kept in
 * wantsSymbolic_, apart from the box, because the box may show a forced tick. onOk copies the
 * outcome into the public result fields before it ends the modal loop.
 */
#include "ops/link_dialog.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/links.h"
#include "ui/path_dialog_frame.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cerrno>

namespace tsl {

// The error is at hand only as text, so each case compares it with the system's text for an errno
// value, and anything else falls through to the raw text at the end. needsPrivilege wins over the
// other cases for either kind of link.
wxString linkFailureReason(const FsResult& result, bool symbolic) {
  // The flag is the other platforms' privilege refusal; here only a file system without
  // symbolic links refuses one with EPERM, and that is what the user can act on.
  if (result.needsPrivilege || (symbolic && result.error == systemErrorText(EPERM)))
    return "This file system cannot hold symbolic links.";
  if (!symbolic && result.error == systemErrorText(EPERM))
    return "The system refused the hard link: either this file system cannot hold hard links, "
           "or the file belongs to another user and the system protects such files from hard "
           "links. A symbolic link can still point at it.";
  if (!symbolic && result.error == systemErrorText(EXDEV))
    return "A hard link cannot cross to another file system (another mount of the same one "
           "counts as another). A symbolic link can.";
  if (result.error.empty()) return "Unknown error";
  return fromFileName(result.error);
}

LinkDialog::LinkDialog(wxWindow* parent, const wxColour& headerColour, const wxString& target)
    : linkTarget_(toFileName(target)) {
  const wxString name = lastPathComponent(target);
  wxString directory = target.BeforeLast('/');
  // A target directly under the root, such as "/etc", has nothing before its last slash, so the
  // root itself becomes the starting directory.
  if (directory.empty()) directory = "/";

  createPathDialog(this, parent);
  const int border = pathDialogUnits(this, kPathDialogBorder);
  auto* rows = new wxBoxSizer(wxVERTICAL);
  header_ = addPathDialogHeader(this, rows, "Link", headerColour, displayFileName(name));

  field_ = new PathInput(this, HistoryKind::Link, PathPurpose::NewEntry, directory,
                         wxSize(pathDialogUnits(this, kPathFieldWidth), -1));
  rows->Add(field_, 0, wxEXPAND | wxALL, border);
  connectPathField(
      this, field_, [this] { refreshLinkKind(); },
      [this] {
        wxCommandEvent event;
        onOk(event);
      });

  symbolicBox_ = new wxCheckBox(this, wxID_ANY, "Make Link Symbolic (Ctrl+S)");
  rows->Add(symbolicBox_, 0, wxLEFT | wxRIGHT, border);
  // Setting the box from code sends no checkbox event, so this records the user's clicks and not a
  // tick forced by refreshLinkKind.
  symbolicBox_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
    wantsSymbolic_ = symbolicBox_->GetValue();
    event.Skip();
  });
  reason_ = new wxStaticText(this, wxID_ANY, wxString());
  reason_->Hide();
  rows->Add(reason_, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);

  addPathDialogButtons(this, rows);
  Bind(wxEVT_BUTTON, &LinkDialog::onOk, this, wxID_OK);
  Bind(wxEVT_CHAR_HOOK, &LinkDialog::onCharHook, this);
  finishPathDialog(this, rows, false);

  field_->openWith(name, false, PathInput::OpenSelection::WholeText);
  refreshLinkKind();
  enableOkByPath(this, *field_);
}

LinkDialog::~LinkDialog() = default;

void LinkDialog::setPanelSwatches(const std::vector<HeaderSwatch>& swatches) {
  setPathDialogSwatches(header_, this, field_, swatches, [this] { refreshLinkKind(); });
}

void LinkDialog::refreshLinkKind() {
  if (!symbolicBox_ || !reason_) return;  // a check during construction, before the box
  const LinkCheck check = validateLinkTarget(linkTarget_, toFileName(field_->resolvedPath()));
  hardLinkPossible_ = check.ok;
  targetIsDirectory = check.targetIsDirectory;
  symbolicBox_->Enable(hardLinkPossible_);
  // A forced tick leaves wantsSymbolic_ alone: an unticked box is ticked while a hard link is
  // impossible and comes back unticked once the path allows one.
  symbolicBox_->SetValue(hardLinkPossible_ ? wantsSymbolic_ : true);
  const wxString reason = hardLinkPossible_ ? wxString() : check.problem;
  if (reason_->GetLabel() != reason) reason_->SetLabel(reason);
  // Equal values mean the visibility is the opposite of what is needed, for example hidden (false)
  // while a hard link is impossible (false). The dialog is laid out and resized just for that
  // flip, not on every check.
  if (reason_->IsShown() == hardLinkPossible_) {
    reason_->Show(!hardLinkPossible_);
    Layout();
    Fit();
  }
}

void LinkDialog::onOk(wxCommandEvent&) {
  if (refusePathUnlessAcceptable(field_)) return;
  targetPath = field_->resolvedPath();
  // Taken from the box and not from wantsSymbolic_, so that a forced symbolic link is reported as
  // symbolic.
  symbolic = symbolicBox_->GetValue();
  field_->commitPath();
  EndModal(wxID_OK);
}

void LinkDialog::onCharHook(wxKeyEvent& event) {
  if (!isOptionShortcut(event, 'S')) {
    event.Skip();
    return;
  }
  if (!symbolicBox_->IsEnabled()) {
    refuseAction();
    return;
  }
  symbolicBox_->SetValue(!symbolicBox_->GetValue());
  // SetValue sent no event, so the handler bound to the box did not run and the choice is recorded
  // here.
  wantsSymbolic_ = symbolicBox_->GetValue();
}

}  // namespace tsl
