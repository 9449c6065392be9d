// The small services the file operations share with the main window: panels catching up with
// what an operation changed, panel swatches for the operation dialogs, the focus going back to
// the active panel, and panels following a moved directory.
#include "app/main_frame.h"

#include "core/path_key.h"
#include "model/path_relations.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/file_status.h"

#include <wx/tokenzr.h>

namespace tsl {

void MainFrame::refreshAfterOperation(const std::vector<wxString>& affected) {
  if (!panelManager_ || affected.empty()) return;
  panelManager_->updateFreeSpaceAll();
  for (int index = 0; index < panelManager_->panelCount(); ++index) {
    Panel* panel = panelManager_->panelAt(index);
    if (!panel) continue;
    // A panel already on its way elsewhere (one that follows a moved directory) would be sent
    // to the nearest ancestor of the place it is leaving, which no longer exists.
    if (panel->isLoading() && !isDirectory(panel->modelPath(), 1)) continue;
    panel->diskFollower().refreshAfterOperation(affected);
  }
}

std::vector<HeaderSwatch> MainFrame::panelSwatches() const {
  std::vector<HeaderSwatch> swatches;
  if (!panelManager_) return swatches;
  for (int index = 0; index < panelManager_->panelCount(); ++index) {
    const Panel* panel = panelManager_->panelAt(index);
    if (!panel) continue;
    wxString directory;
    switch (panel->presentation()) {
      case Presentation::Tree:
        directory = panel->queries().focusedDirectory();
        break;
      case Presentation::List:
      case Presentation::Icons:
        directory = panel->queries().currentDirectory();
        break;
      case Presentation::View:
      case Presentation::PlainView:
      case Presentation::Hex:
        break;
    }
    swatches.push_back({panel->identityColour(), directory});
  }
  return swatches;
}

void MainFrame::focusActivePanel() {
  CallAfter([this] { focusActivePanelNow(); });
}

void MainFrame::followMovedDirectories(const std::vector<std::pair<wxString, wxString>>& moves) {
  if (!panelManager_) return;
  for (const auto& [from, to] : moves) {
    if (from.empty() || pathExists(from, 0) || !isDirectory(to, 1)) continue;
    for (int index = 0; index < panelManager_->panelCount(); ++index) {
      Panel* panel = panelManager_->panelAt(index);
      if (!panel || !panel->locator().isLocalListing()) continue;
      const wxString shown = panel->modelPath();
      const bool same = samePath(shown, from);
      if (!same && !pathContains(from, shown)) continue;
      wxString place = pathKey(to);
      if (!same) {
        wxStringTokenizer levels(relativePath(from, shown), "/", wxTOKEN_STRTOK);
        while (levels.HasMoreTokens()) {
          if (!place.EndsWith("/")) place += "/";
          place += levels.GetNextToken();
        }
      }
      panel->navigateTo(place);
    }
  }
}

}  // namespace tsl
