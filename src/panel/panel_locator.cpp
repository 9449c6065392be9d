// What the locator popup asks of the panel it opens over, and where its choice leads.
#include "panel/panel_locator.h"

#include "core/path_key.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "panel/panel_source.h"
#include "panel/place.h"
#include "ui/locator_popup.h"
#include "ui/locator_source.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

namespace tsl {

bool PanelLocator::isTree() const { return hooks_.presentation() == Presentation::Tree; }

bool PanelLocator::isLocalListing() const {
  const Presentation shown = hooks_.presentation();
  return hooks_.source().listsDirectory() &&
         (shown == Presentation::List || shown == Presentation::Icons);
}

// The tree qualifies whatever its source, since its completions come from nodes(); a content
// presentation never does. For the remaining presentations the source decides.
bool PanelLocator::canLocate() const {
  const Presentation shown = hooks_.presentation();
  if (shown == Presentation::Tree) return true;
  if (isContentPresentation(shown)) return false;
  return hooks_.source().locates();
}

std::unique_ptr<LocatorSource> PanelLocator::makeSource() const {
  const Presentation shown = hooks_.presentation();
  if (shown == Presentation::Tree || isContentPresentation(shown)) return nullptr;
  const Place* place = hooks_.shownPlace();
  // Before the first place is shown there is nothing to complete against, so the result is null
  // here too.
  return place ? place->makeLocatorSource() : nullptr;
}

std::vector<LocatorNode> PanelLocator::nodes() const {
  std::vector<LocatorNode> nodes;
  if (const TreeView* tree = hooks_.tree()) {
    for (const auto& [name, path] : tree->directoryNodes()) nodes.push_back({name, path});
  }
  return nodes;
}

// In the tree the joined path is revealed and the source is not asked. Otherwise either the cursor
// moves within the listing or the location is loaded, never both.
void PanelLocator::open(const wxString& directory, const wxString& name) {
  if (isTree()) {
    if (TreeView* tree = hooks_.tree()) tree->revealPath(joinPath(directory, name));
    return;
  }
  ListingView* listing = hooks_.listing();
  const FileSystemModel* model = hooks_.model();
  // The shortcut needs a source that permits it, a listing, a model and an equal path. If one is
  // lacking, the request falls through to a load, even for the directory already shown.
  if (hooks_.source().locatesInShownListing() && listing && model &&
      samePath(directory, model->path())) {
    // Already shown: only the cursor moves; nothing is reloaded or recorded.
    const int row = model->rowOfName(name);
    // A name the model does not hold gives a negative row: the cursor then stays where it is, and
    // still nothing is loaded.
    if (row >= 0) listing->setCursorIndex(row);
    return;
  }
  hooks_.load(directory, name);
}

}  // namespace tsl
