#include "panel/panel_manager.h"
#include "model/file_system_model.h"
#include "model/filter_store.h"

#include <algorithm>
#include <unordered_set>

namespace tsl {

namespace {

Panel::FilterDialogHooks& panelFilterHooks() {
  static Panel::FilterDialogHooks hooks;
  return hooks;
}

// Each store tells one listener; this is the manager that listens, so a manager that goes
// silences the stores only when it is still the one they tell.
const PanelManager*& filterStoresListener() {
  static const PanelManager* listener = nullptr;
  return listener;
}

}  // namespace

void Panel::setFilterDialogHooks(FilterDialogHooks hooks) { panelFilterHooks() = std::move(hooks); }

const Panel::FilterDialogHooks& Panel::filterDialogHooks() { return panelFilterHooks(); }

std::vector<wxString> Panel::typesPresent() const {
  std::vector<wxString> types;
  const FileSystemModel* listing = model();
  if (!listing) return types;
  std::unordered_set<wxString> seen;
  const size_t rows = listing->rowCount();
  for (size_t row = 0; row < rows; ++row) {
    const wxString& extension = listing->entry(row).extension;
    if (!extension.empty() && seen.insert(extension).second) types.push_back(extension);
  }
  return types;
}

std::vector<wxString> PanelManager::typesPresent() const {
  std::vector<wxString> types;
  std::unordered_set<wxString> seen;
  for (const Panel* panel : panels_) {
    if (!panel) continue;
    for (wxString& type : panel->typesPresent()) {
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
    if (panel && !panel->tabs().indicesWithFilter(filterId).empty()) slots.push_back(slot);
  }
  return slots;
}

std::vector<wxString> PanelManager::tabNamesUsingFilter(int slot, std::uint64_t filterId) const {
  std::vector<wxString> names;
  const Panel* panel = slot >= 0 && slot < kSlotCount ? slotPanel(slot) : nullptr;
  if (!panel) return names;
  for (std::size_t index : panel->tabs().indicesWithFilter(filterId)) {
    names.push_back(panel->tabs()[index].name);
  }
  return names;
}

void PanelManager::dropFilterFromTabs(std::uint64_t filterId) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) panel->tabs().dropFilter(filterId);
  }
}

void PanelManager::refreshTabsAll() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) panel->refreshTabs();
  }
}

void PanelManager::refreshGlobalFilterAll() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) panel->refreshGlobalFilter();
  }
}

void PanelManager::listenToFilterStores() {
  filterStoresListener() = this;
  SavedFilterStore::instance().onChanged = [this] { refreshTabsAll(); };
  GlobalFilter::instance().onChanged = [this] { refreshGlobalFilterAll(); };
}

void PanelManager::stopListeningToFilterStores() {
  if (filterStoresListener() != this) return;
  filterStoresListener() = nullptr;
  SavedFilterStore::instance().onChanged = nullptr;
  GlobalFilter::instance().onChanged = nullptr;
}

}  // namespace tsl
