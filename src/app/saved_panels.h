// The panels of a saved session: how a panel's snapshot and its tabs are written into the
// settings document and read back, and which snapshot each place of the restored layout gets.
// Start-up reads the panels twice: once early, to list the active panel's folder ahead while
// the window is built, and once to restore them; both readings come from here, so they cannot
// disagree.
//
// The readers raise the JSON library's type error for a member of the wrong type (null
// included); absent members take their defaults, and texts compare exactly.
#pragma once

#include "model/filter.h"
#include "panel/layout.h"
#include "panel/panel_snapshot.h"

#include <nlohmann/json.hpp>
#include <wx/string.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

class PanelManager;
class SessionStore;

// "icons" 1, "tree" 2, "view" 3, "plainview" 4, "hex" 5, any other text the list.
Presentation parsePresentation(std::string_view text);

// {"source", "path", "presentation", "activeTab", "tabs", "sort", "ascending"}. An archive or
// search-results kind is written as "local"; the Attributes memory is never written.
nlohmann::json snapshotToJson(const PanelSnapshot& snapshot);
// A snapshot object without "tabs" takes sharedTabs (the one tab list of older files).
PanelSnapshot snapshotFromJson(const nlohmann::json& object,
                               const std::vector<PanelTab>& sharedTabs = {});
// Tab objects {"name", "path", "filter"}; a value that is not an array gives no tabs, and an
// element that is not an object, has no name, or has neither folder nor filter is dropped.
// Past the first 256 tabs taken, the rest are passed over (so are older shared tabs).
std::vector<PanelTab> tabsFromJson(const nlohmann::json& value);

// Older files kept one tab list for every panel, at the top level, each tab's filter written
// inline as rules. Its colouring rules join the global filter; the other rules of a tab become
// a saved filter named after the tab, which the tab then names. readRules reads one inline rule
// list (the reader of the saved filters' rules).
using InlineRulesReader = std::function<std::vector<FilterRule>(const nlohmann::json&)>;
std::vector<PanelTab> sharedTabsFromJson(const nlohmann::json& value,
                                         const InlineRulesReader& readRules);

// Writes "panels" (the layout's panels in layout order) and "panelSlots" (every slot that has a
// panel, by slot key).
void writePanelSections(nlohmann::json& document, const PanelManager& manager);

struct SavedPanels {
  // "panels": the snapshots in layout order. Empty means the session restores no panels at
  // all, and the other members keep their defaults. At least one of them shows a listing.
  std::vector<PanelSnapshot> snapshots;
  // "panelSlots": the snapshot of each slot key that names a slot.
  std::map<std::string, PanelSnapshot> slotSnapshots;
  LayoutKind layout = kLayoutTwoLeftRight;
  // As saved: it may lie outside the layout.
  int active = 0;

  // The place of the active panel once restored: the saved one when the layout has it, else
  // the first.
  int activeIndex() const;
  // The snapshot the panel at this place of the layout is given: its own in "panels", else
  // its slot's; null when there is neither.
  const PanelSnapshot* snapshotAt(int index) const;
  const PanelSnapshot* activeSnapshot() const { return snapshotAt(activeIndex()); }
};

// Reads the panel keys of the session document. With a store, a key that fails to read is
// logged and noted on it (see readSessionKey); without one it is passed over quietly. When no
// panel snapshot is saved, nothing else is read.
SavedPanels readSavedPanels(const nlohmann::json& document, SessionStore* store,
                            const std::vector<PanelTab>& sharedTabs = {});

// The folder the active panel shows first: its snapshot's local folder, else the home
// directory.
wxString firstDirectoryOf(const nlohmann::json& document);

}  // namespace tsl
