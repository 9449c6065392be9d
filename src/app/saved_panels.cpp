/*
 * Turns panel snapshots and their tabs into JSON and back, and picks the snapshot for each place
 * of a restored layout. Writing goes from writePanelSections through snapshotToJson; reading goes
 * from readSavedPanels through snapshotFromJson and tabsFromJson. The element readers throw on a
 * member of the wrong type, and the per-key reader without a store confines that to the key being
 * read. "panels" has to be read first, because without a snapshot there the other keys are not
 * looked at.
 */
#include "app/saved_panels.h"

#include "core/text.h"
#include "model/filter_store.h"
#include "panel/panel_manager.h"
#include "panel/panel_source.h"
#include "session/session_store.h"

#include <wx/utils.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace tsl {

namespace {

using json = nlohmann::json;

// Must use the same words as parsePresentation: a word unknown there comes back as the list.
const char* savedPresentationText(Presentation presentation) {
  switch (presentation) {
    case Presentation::Icons:
      return "icons";
    case Presentation::Tree:
      return "tree";
    case Presentation::View:
      return "view";
    case Presentation::PlainView:
      return "plainview";
    case Presentation::Hex:
      return "hex";
    case Presentation::List:
      return "list";
  }
  return "list";
}

// The inverse of savedSortColumn. A number outside 1 to 3 is written as "name" and so comes back
// as 0.
const char* savedSortText(int column) {
  switch (column) {
    case 1:
      return "extension";
    case 2:
      return "size";
    case 3:
      return "modified";
    default:
      return "name";
  }
}

int savedSortColumn(const std::string& text) {
  if (text == "extension") return 1;
  if (text == "size") return 2;
  if (text == "modified") return 3;
  return 0;
}

// Nobody works with more tabs on one panel than this; a file that holds more is damaged, and
// taking every one of its tabs would keep the window from coming up for minutes.
constexpr std::size_t kMaxSavedTabs = 256;

// Ids of saved filters are positive; a negative or fractional number names none.
std::uint64_t savedFilterId(const json& value) {
  // The JSON parser holds whole numbers without a minus sign as unsigned, so 12 gives 12, while -3
  // and 1.5 reach the next line and give 0.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number()) return 0;
  return value.get<std::uint64_t>();  // raises the type error
}

// Reads one key the way readSessionKey does; without a store a bad value is simply skipped.
void savedPanelsReadKey(const json& document, SessionStore* store, std::string_view key,
                        const std::function<void(const json&)>& read) {
  if (store) {
    readSessionKey(*store, document, key, read);
    return;
  }
  const auto found = document.find(key);
  if (found == document.end()) return;
  // Only JSON exceptions stop here; others pass on to the caller.
  try {
    read(*found);
  } catch (const json::exception&) {
  }
}

}  // namespace

Presentation parsePresentation(std::string_view text) {
  if (text == "icons") return Presentation::Icons;
  if (text == "tree") return Presentation::Tree;
  if (text == "view") return Presentation::View;
  if (text == "plainview") return Presentation::PlainView;
  if (text == "hex") return Presentation::Hex;
  return Presentation::List;
}

json snapshotToJson(const PanelSnapshot& snapshot) {
  json tabs = json::array();
  for (const PanelTab& tab : snapshot.tabs) {
    json saved = json::object();
    saved["name"] = toUtf8(tab.name);
    // Folder and filter are written only when the tab has them; a missing key leaves the default
    // on reading.
    if (tab.hasDirectory()) saved["path"] = toUtf8(tab.directory);
    if (tab.hasFilter()) saved["filter"] = tab.filterId;
    tabs.push_back(std::move(saved));
  }
  json object = json::object();
  object["source"] = panelSource(snapshot.source).savedName();
  object["path"] = toUtf8(snapshot.path);
  object["presentation"] = savedPresentationText(snapshot.presentation);
  object["activeTab"] = snapshot.activeTab;
  object["tabs"] = std::move(tabs);
  object["sort"] = savedSortText(snapshot.sortKey.key);
  object["ascending"] = snapshot.sortKey.ascending;
  return object;
}

// Starts from a default snapshot and overwrites just the members found. A throw discards the
// snapshot altogether, so no half-read one gets out.
PanelSnapshot snapshotFromJson(const json& object, const std::vector<PanelTab>& sharedTabs) {
  PanelSnapshot snapshot;
  if (!object.is_object()) return snapshot;
  if (const auto found = object.find("source"); found != object.end()) {
    snapshot.source = savedSourceKind(sessionString(*found));
  }
  if (const auto found = object.find("path"); found != object.end()) {
    snapshot.path = sessionWxString(*found);
  }
  if (const auto found = object.find("presentation"); found != object.end()) {
    snapshot.presentation = parsePresentation(sessionString(*found));
  }
  if (const auto found = object.find("activeTab"); found != object.end()) {
    snapshot.activeTab = sessionInt(*found);
  }
  // The key's presence decides, not its content: an empty "tabs" array gives a panel without tabs
  // and does not bring in the shared ones.
  if (const auto found = object.find("tabs"); found != object.end()) {
    snapshot.tabs = tabsFromJson(*found);
  } else {
    snapshot.tabs = sharedTabs;
  }
  if (const auto found = object.find("sort"); found != object.end()) {
    snapshot.sortKey.key = savedSortColumn(sessionString(*found));
  }
  if (const auto found = object.find("ascending"); found != object.end()) {
    snapshot.sortKey.ascending = sessionBool(*found);
  }
  return snapshot;
}

namespace {

// A saved tab's name and folder, read alike from a panel's tabs and from older shared tabs.
PanelTab tabPlaceFromJson(const json& saved) {
  PanelTab tab;
  if (const auto found = saved.find("name"); found != saved.end()) {
    tab.name = sessionWxString(*found);
  }
  if (const auto found = saved.find("path"); found != saved.end()) {
    tab.directory = sessionWxString(*found);
  }
  return tab;
}

}  // namespace

std::vector<PanelTab> tabsFromJson(const json& value) {
  std::vector<PanelTab> tabs;
  if (!value.is_array()) return tabs;
  for (const json& saved : value) {
    // Counts tabs kept, not elements seen, so dropped elements do not use up the limit.
    if (tabs.size() >= kMaxSavedTabs) break;
    if (!saved.is_object()) continue;
    PanelTab tab = tabPlaceFromJson(saved);
    if (const auto found = saved.find("filter"); found != saved.end()) {
      tab.filterId = savedFilterId(*found);
    }
    // Checked after the filter is read, since folder or filter can keep a tab: one with no path
    // and the filter -3 has neither and is dropped.
    if (isStorableTab(tab)) tabs.push_back(std::move(tab));
  }
  return tabs;
}

// Besides returning tabs, this adds to the saved filter store and replaces the global filter's
// rules, so a call is not a mere reading.
std::vector<PanelTab> sharedTabsFromJson(const json& value, const InlineRulesReader& readRules) {
  std::vector<PanelTab> tabs;
  if (!value.is_array()) return tabs;
  SavedFilterStore& store = SavedFilterStore::instance();
  // A copy that starts with the rules already in force, so the old colouring rules are added
  // behind them. It is handed back once at the end; if reading throws midway, the global filter
  // stays as it was.
  std::vector<FilterRule> colouring = GlobalFilter::instance().filter.rules;
  for (const json& saved : value) {
    if (tabs.size() >= kMaxSavedTabs) break;
    if (!saved.is_object()) continue;
    PanelTab tab = tabPlaceFromJson(saved);
    if (const auto found = saved.find("filter"); found != saved.end() && readRules) {
      SavedFilter filter;
      for (FilterRule& rule : readRules(*found)) {
        // Of three inline rules with one that recolours, one joins the global list and two form
        // the tab's saved filter.
        if (rule.action == FilterRule::Recolour) {
          colouring.push_back(std::move(rule));
        } else {
          filter.filter.rules.push_back(std::move(rule));
        }
      }
      // A tab whose rules all recolour gets no saved filter and then needs a folder to be kept.
      if (!filter.filter.rules.empty()) {
        filter.name = store.uniqueName(tab.name);
        const std::int64_t id = store.add(std::move(filter));
        // Tested before the cast, which would turn a negative id into a huge positive one.
        tab.filterId = id > 0 ? static_cast<std::uint64_t>(id) : 0;
      }
    }
    if (isStorableTab(tab)) tabs.push_back(std::move(tab));
  }
  GlobalFilter::instance().assign(std::move(colouring));
  return tabs;
}

// The "active" and "layout" keys that readSavedPanels also reads are not written here.
void writePanelSections(json& document, const PanelManager& manager) {
  json panels = json::array();
  for (const PanelSnapshot& snapshot : manager.snapshots()) {
    panels.push_back(snapshotToJson(snapshot));
  }
  document["panels"] = std::move(panels);
  json slots = json::object();
  for (const auto& [key, snapshot] : manager.snapshotsBySlot()) {
    slots[key] = snapshotToJson(snapshot);
  }
  document["panelSlots"] = std::move(slots);
}

int SavedPanels::activeIndex() const {
  // In a layout of two panels, a saved 1 stays 1, while 2 or -1 becomes 0.
  return active >= 0 && active < layoutPanelCount(layout) ? active : 0;
}

// The pointer leads into this object's own containers, so it holds only while they live and stay
// unchanged.
const PanelSnapshot* SavedPanels::snapshotAt(int index) const {
  // The layout sets the bound, not the list: with four snapshots and a layout of two, index 2
  // gives null.
  if (index < 0 || index >= layoutPanelCount(layout)) return nullptr;
  if (static_cast<std::size_t>(index) < snapshots.size()) {
    return &snapshots[static_cast<std::size_t>(index)];
  }
  // A layout with more places than saved panels turns the place into its slot number, then into
  // the key used in "panelSlots".
  const int slot = layoutSlots(layout)[static_cast<std::size_t>(index)];
  const auto found = slotSnapshots.find(std::string(slotKey(slot)));
  return found == slotSnapshots.end() ? nullptr : &found->second;
}

SavedPanels readSavedPanels(const json& document, SessionStore* store,
                            const std::vector<PanelTab>& sharedTabs) {
  SavedPanels saved;
  if (!document.is_object()) return saved;
  savedPanelsReadKey(document, store, "panels", [&saved, &sharedTabs](const json& value) {
    if (!value.is_array()) return;
    // Filled apart and moved over at the end: if a later element throws, the snapshots stay empty
    // instead of partly read.
    std::vector<PanelSnapshot> read;
    for (const json& element : value) {
      // Skipped elements leave no gap; the snapshots after them move up one place.
      if (element.is_object()) read.push_back(snapshotFromJson(element, sharedTabs));
    }
    saved.snapshots = std::move(read);
  });
  // Also guards the front() call below, which needs at least one snapshot.
  if (saved.snapshots.empty()) return saved;
  // At least one panel shows a listing, or nothing would lead the content panels.
  bool anyListing = false;
  for (const PanelSnapshot& snapshot : saved.snapshots) {
    anyListing = anyListing || !isContentPresentation(snapshot.presentation);
  }
  // Two panels saved as hex and view come back as list and view.
  if (!anyListing) saved.snapshots.front().presentation = Presentation::List;

  savedPanelsReadKey(document, store, "panelSlots", [&saved, &sharedTabs](const json& value) {
    if (!value.is_object()) return;
    std::map<std::string, PanelSnapshot> read;
    for (const auto& [key, snapshot] : value.items()) {
      // Tested before the snapshot is read, so a bad member under an unknown key cannot spoil the
      // other slots.
      if (slotForKey(key) < 0 || !snapshot.is_object()) continue;
      read.emplace(key, snapshotFromJson(snapshot, sharedTabs));
    }
    saved.slotSnapshots = std::move(read);
  });
  // Stored unchecked because the layout it has to fit is read after it; activeIndex compares the
  // two on use.
  savedPanelsReadKey(document, store, "active",
                     [&saved](const json& value) { saved.active = sessionInt(value); });
  savedPanelsReadKey(document, store, "layout", [&saved](const json& value) {
    saved.layout = layoutFromCode(sessionString(value));
  });
  return saved;
}

wxString firstDirectoryOf(const json& document) {
  // Shared tabs are not passed, as they affect only a snapshot's tabs and never its path.
  const SavedPanels saved = readSavedPanels(document, nullptr);
  if (const PanelSnapshot* snapshot = saved.activeSnapshot()) {
    // An empty path, a source that lists no directory or a missing snapshot all end at the home
    // directory.
    if (panelSource(snapshot->source).listsDirectory() && !snapshot->path.empty()) {
      return snapshot->path;
    }
  }
  return wxGetHomeDir();
}

}  // namespace tsl
