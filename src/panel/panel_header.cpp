// The header's path text, its copy menu and the free-space text of the status row.
#include "panel/panel.h"

#include "panel/archive_place.h"
#include "panel/search_results_place.h"

#include "core/paths.h"
#include "core/text.h"
#include "model/file_system_model.h"
#include "ui/clipboard.h"
#include "views/panel_view.h"

#include <wx/menu.h>
#include <wx/stattext.h>

namespace tsl {

wxString Panel::freeSpacePath() const {
  if (static_cast<int>(presentation_) > static_cast<int>(Presentation::Icons) || !model_) {
    return {};
  }
  return source().freeSpacePath(*model_);
}

wxString Panel::headerText() const { return pathLabel_ ? pathLabel_->GetLabel() : wxString(); }

wxString Panel::freeSpaceText() const { return freeSpace_.text(); }

void Panel::updateHeader() {
  const wxString freePath = freeSpacePath();
  if (freeSpace_.noteShownPath(freePath)) {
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
  } else if (contentViews_.shown()) {
    text = contentViews_.quickViewTitle();
  } else if (const SearchResultsPlace* search = search_.place(); search && search_.model()) {
    text = search->headerText();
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

void Panel::updateFreeSpace() { freeSpace_.update(); }

}  // namespace tsl
