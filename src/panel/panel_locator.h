// The panel as the locator popup sees it: whether a typed key may open the popup over it, what
// the popup completes typed paths against, and where its choice leads. GUI thread only; owned
// by the panel, which it reaches only through Hooks.
#pragma once

#include "ui/presentation.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

namespace tsl {

class FileSystemModel;
class ListingView;
class LocatorSource;
class PanelSource;
class Place;
class TreeView;
struct LocatorNode;

class PanelLocator {
 public:
  struct Hooks {
    std::function<Presentation()> presentation;
    // What sets the shown kind of source apart.
    std::function<const PanelSource&()> source;
    // The model and the place shown; null before the first.
    std::function<FileSystemModel*()> model;
    std::function<Place*()> shownPlace;
    // The listing shown, and the tree when that is it; null otherwise.
    std::function<ListingView*()> listing;
    std::function<TreeView*()> tree;
    // Reads a location of the shown source, the cursor on cursorName.
    std::function<void(const wxString& path, const wxString& cursorName)> load;
  };
  explicit PanelLocator(Hooks hooks) : hooks_(std::move(hooks)) {}

  // A printable key may open the locator here.
  bool canLocate() const;
  bool isTree() const;
  // A list or icon grid of a directory.
  bool isLocalListing() const;
  // What the popup completes typed paths against; null where it completes from tree nodes or
  // cannot complete.
  std::unique_ptr<LocatorSource> makeSource() const;
  // The tree's directory nodes; empty unless the tree is shown.
  std::vector<LocatorNode> nodes() const;
  // The popup's choice: the cursor moves when the directory is already shown, else it loads.
  void open(const wxString& directory, const wxString& name);

 private:
  Hooks hooks_;
};

}  // namespace tsl
