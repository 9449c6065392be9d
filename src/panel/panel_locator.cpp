// What the locator popup asks of the panel it opens over, and where its choice leads.
#include "panel/panel.h"
#include "panel/place.h"

#include "core/path_key.h"
#include "model/file_system_model.h"
#include "model/local_dir_reader.h"
#include "ui/locator_popup.h"
#include "ui/locator_source.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

namespace tsl {

bool Panel::isTree() const { return presentation_ == Presentation::Tree; }

bool Panel::isLocalListing() const {
  return source().listsDirectory() &&
         (presentation_ == Presentation::List || presentation_ == Presentation::Icons);
}

bool Panel::canLocate() const {
  if (presentation_ == Presentation::Tree) return true;
  if (isContentPresentation(presentation_)) return false;
  return source().locates();
}

std::unique_ptr<LocatorSource> Panel::makeLocatorSource() const {
  if (presentation_ == Presentation::Tree || isContentPresentation(presentation_)) return nullptr;
  return place_ ? place_->makeLocatorSource() : nullptr;
}

std::vector<LocatorNode> Panel::locatorNodes() const {
  std::vector<LocatorNode> nodes;
  if (const TreeView* tree = treeView()) {
    for (const auto& [name, path] : tree->directoryNodes()) nodes.push_back({name, path});
  }
  return nodes;
}

void Panel::openLocated(const wxString& directory, const wxString& name) {
  if (presentation_ == Presentation::Tree) {
    if (TreeView* tree = treeView()) tree->revealPath(joinPath(directory, name));
    return;
  }
  if (source().locatesInShownListing() && listing_ && model_ &&
      samePath(directory, model_->path())) {
    // Already shown: only the cursor moves; nothing is reloaded or recorded.
    const int row = rowOfName(name);
    if (row >= 0) listing_->setCursorIndex(row);
    return;
  }
  loadLocation(directory, name);
}

}  // namespace tsl
