/*
 * Connects the filter stores with the panels: it gathers what the panels know about types and
 * filter use, and passes store changes back to them. The type list comes from the panels in
 * panels_, while the filter and refresh methods walk slots, skipping a slot without a panel. Once
 * a manager listens, a saved filter change refreshes tabs and a global filter change refreshes the
 * panels' filtering.
 */
#include "panel/panel_manager.h"
#include "model/file_system_model.h"
#include "model/filter_store.h"

#include <algorithm>
#include <unordered_set>

namespace tsl {

namespace {

// Each store tells one listener; this is the manager that listens, so a manager that goes
// silences the stores only when it is still the one they tell.
const PanelManager*& filterStoresListener() {
  static const PanelManager* listener = nullptr;
  return listener;
}

}  // namespace

std::vector<wxString> PanelManager::typesPresent() const {
  std::vector<wxString> types;
  std::unordered_set<wxString> seen;
  for (const Panel* panel : panels_) {
    if (!panel) continue;
    for (wxString& type : panel->filters().typesPresent()) {
      // The set takes its copy before the string is moved away. First sight sets the order: "txt,
      // png" then "png, md" gives "txt, png, md".
      if (seen.insert(type).second) types.push_back(std::move(type));
    }
  }
  return types;
}

std::vector<int> PanelManager::slotsUsingFilter(std::uint64_t filterId) const {
  std::vector<int> slots;
  if (filterId == 0) return slots;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Panel* panel = slotPanel(slot);
    if (panel && !panel->tabBar().tabs().indicesWithFilter(filterId).empty()) slots.push_back(slot);
  }
  return slots;
}

std::vector<wxString> PanelManager::tabNamesUsingFilter(int slot, std::uint64_t filterId) const {
  std::vector<wxString> names;
  // The range is tested before slotPanel is called, so a bad slot and an empty one both give no
  // names.
  const Panel* panel = slot >= 0 && slot < kSlotCount ? slotPanel(slot) : nullptr;
  if (!panel) return names;
  for (std::size_t index : panel->tabBar().tabs().indicesWithFilter(filterId)) {
    names.push_back(panel->tabBar().tabs()[index].name);
  }
  return names;
}

void PanelManager::dropFilterFromTabs(std::uint64_t filterId) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) panel->tabBar().tabs().dropFilter(filterId);
  }
}

void PanelManager::refreshTabsAll() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) panel->tabBar().refreshTabs();
  }
}

void PanelManager::refreshGlobalFilterAll() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) panel->filters().refreshGlobalFilter();
  }
}

void PanelManager::listenToFilterStores() {
  // The callbacks hold a bare this, so stopListeningToFilterStores must run before this manager is
  // destroyed.
  filterStoresListener() = this;
  SavedFilterStore::instance().onChanged = [this] { refreshTabsAll(); };
  GlobalFilter::instance().onChanged = [this] { refreshGlobalFilterAll(); };
}

void PanelManager::stopListeningToFilterStores() {
  // If A listens and then B does, A's call ends here and B's callbacks stay.
  if (filterStoresListener() != this) return;
  filterStoresListener() = nullptr;
  SavedFilterStore::instance().onChanged = nullptr;
  GlobalFilter::instance().onChanged = nullptr;
}

}  // namespace tsl
