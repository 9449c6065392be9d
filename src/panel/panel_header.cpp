// The header's path text, its copy menu and the free-space text of the status row.
#include "panel/panel.h"

#include "panel/archive_place.h"

#include "core/format_size.h"
#include "core/path_key.h"
#include "core/paths.h"
#include "core/text.h"
#include "jobs/free_space_job.h"
#include "model/file_system_model.h"
#include "ui/clipboard.h"
#include "views/panel_view.h"

#include <wx/menu.h>
#include <wx/stattext.h>

#include <fmt/format.h>

namespace tsl {

wxString Panel::freeSpacePath() const {
  if (static_cast<int>(presentation_) > static_cast<int>(Presentation::Icons) || !model_) {
    return {};
  }
  return source().freeSpacePath(*model_);
}

wxString Panel::headerText() const { return pathLabel_ ? pathLabel_->GetLabel() : wxString(); }

wxString Panel::freeSpaceText() const { return freeLabel_ ? freeLabel_->GetLabel() : wxString(); }

void Panel::updateHeader() {
  const wxString freePath = freeSpacePath();
  if (freePath.length() != requestedFreePath_.length() || freePath != requestedFreePath_) {
    requestedFreePath_ = freePath;
    if (hooks_.updateFreeSpaceAll) {
      hooks_.updateFreeSpaceAll();
    } else {
      updateFreeSpace();
    }
  }

  wxString text;
  const ArchivePlace* coming = comingArchivePlace();
  const ArchivePlace* waiting = coming && coming->isWaitingForRows() ? coming : archivePlace();
  if (waiting && waiting->isWaitingForRows()) {
    text = displayFileName(waiting->openingText());
  } else if (pending_) {
    text = displayFileName(pending_->path) + wxString::FromUTF8(" — loading…");
  } else if (content_) {
    text = quickViewTitle();
  } else if (searchModel()) {
    text = searchHeaderText();
  } else {
    if (view_) text = displayFileName(view_->title());
    if (text.empty()) text = displayFileName(modelPath());
    if (const ArchivePlace* archive = archivePlace()) text += archive->headerSuffix();
  }
  if (pathLabel_ && pathLabel_->GetLabel() != text) {
    pathLabel_->SetLabel(text);
    header_->Layout();
  }
  syncActiveTab();
}

void Panel::onHeaderLeftDown(wxMouseEvent& event) {
  activateThis();
  if (event.AltDown()) {
    copyHeaderPath(event.ControlDown() ? PathPart::Name : PathPart::FullPath, false);
    return;
  }
  event.Skip();
}

void Panel::onHeaderContextMenu(wxContextMenuEvent& event) {
  activateThis();
  const wxString path = modelPath();
  if (path.empty()) {
    event.Skip();
    return;
  }
  wxMenu menu;
  fillHeaderMenu(menu);
  PopupMenu(&menu);
  // The item ids come from the toolkit's limited pool of automatic ids: give them back, or
  // enough right clicks would use it up.
  for (const wxMenuItem* item : menu.GetMenuItems())
    if (!item->IsSeparator()) wxWindow::UnreserveControlId(item->GetId());
}

void Panel::fillHeaderMenu(wxMenu& menu) {
  const wxString path = modelPath();
  if (path.empty()) return;
  auto addItem = [&](const char* label, PathPart part, bool spelledOut) {
    const int id = wxWindow::NewControlId();
    wxString copied = displayFileName(displayPath(path, static_cast<int>(part), spelledOut));
    // GTK shows only real key names in a menu's accelerator column, so the text that will be
    // copied follows the label instead; "&" would otherwise turn into a mnemonic.
    copied.Replace("&", "&&");
    menu.Append(id, wxString::FromUTF8(label) + ": " + copied, wxString(), wxITEM_NORMAL);
    menu.Bind(
        wxEVT_MENU, [this, part, spelledOut](wxCommandEvent&) { copyHeaderPath(part, spelledOut); },
        id);
  };
  addItem("Copy Name", PathPart::Name, false);
  addItem("Copy Full Path", PathPart::FullPath, false);
  addItem("Copy Parent Path", PathPart::ParentPath, false);
  if (displayPath(path, kDisplayWholePath, true) != displayPath(path, kDisplayWholePath, false)) {
    menu.AppendSeparator();
    addItem("Copy Full Path, spelled out", PathPart::FullPath, true);
    addItem("Copy Parent Path, spelled out", PathPart::ParentPath, true);
  }
}

void Panel::copyHeaderPath(PathPart part, bool spelledOut) {
  const wxString path = modelPath();
  if (path.empty()) return;
  copyTextToClipboard(displayPath(path, static_cast<int>(part), spelledOut));
}

void Panel::updateFreeSpace() {
  if (!freeLabel_) return;
  const wxString path = freeSpacePath();
  requestedFreePath_ = path;
  if (path.empty()) {
    freeSpaceTimer_.Stop();
    setFreeSpaceText(wxString(), wxString());
    return;
  }
  if (freeInFlight_ && samePath(path, inFlightFreePath_)) {
    freeQueryAgain_ = true;
    return;
  }
  if (!samePath(path, shownFreePath_)) freeSpaceTimer_.StartOnce(400);
  freeInFlight_ = true;
  inFlightFreePath_ = path;
  freeQueryAgain_ = false;
  freeSpaceSlot_.start(
      {path}, {[this, path](bool ok, std::int64_t bytes) { onFreeSpace(path, ok, bytes); }});
}

void Panel::onFreeSpace(const wxString& path, bool ok, std::int64_t bytes) {
  freeInFlight_ = false;
  if (samePath(path, freeSpacePath())) {
    freeSpaceTimer_.Stop();
    const wxString text =
        ok ? fromUtf8(fmt::format("Free Space: {}", formatByteSize(bytes))) : wxString();
    setFreeSpaceText(text, path);
  }
  if (freeQueryAgain_) {
    freeQueryAgain_ = false;
    updateFreeSpace();
  }
}

void Panel::setFreeSpaceText(const wxString& text, const wxString& path) {
  shownFreePath_ = path;
  if (!freeLabel_ || freeLabel_->GetLabel() == text) return;
  freeLabel_->SetLabel(text);
  freeLabel_->GetParent()->Layout();
}

}  // namespace tsl
