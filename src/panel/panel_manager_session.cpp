/*
 * Saves and restores the state of the panels and wakes them when their loading was deferred.
 * Snapshots are taken either from the panels in panels_, in order, or from every slot that has a
 * panel, under the slot's key. Restoring a session sets the layout first, then fills its panels,
 * and leaves splitter positions and content panels until the window is laid out.
 */
#include "panel/panel_manager.h"

#include <algorithm>
#include <cstddef>

namespace tsl {

std::optional<int> PanelManager::activeForLayout(int kind) const {
  if (!isValidLayout(kind)) return std::nullopt;
  // For the layout in use the live index answers, not the remembered one.
  if (kind == current_ && !panels_.empty()) return active_;
  return activeByLayout_[static_cast<std::size_t>(kind)];
}

void PanelManager::setActiveForLayout(int kind, int index) {
  if (!isValidLayout(kind) || index < 0) return;
  activeByLayout_[static_cast<std::size_t>(kind)] = index;
}

std::vector<Panel::Snapshot> PanelManager::snapshots() const {
  std::vector<Panel::Snapshot> shots;
  shots.reserve(panels_.size());
  for (const Panel* panel : panels_) shots.push_back(panel->snapshot());
  return shots;
}

std::map<std::string, Panel::Snapshot> PanelManager::snapshotsBySlot() const {
  std::map<std::string, Panel::Snapshot> shots;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (const Panel* panel = slotPanel(slot)) {
      shots.emplace(std::string(slotKey(slot)), panel->snapshot());
    }
  }
  return shots;
}

void PanelManager::restoreSlots(const std::map<std::string, Panel::Snapshot>& bySlot) {
  for (const auto& [key, shot] : bySlot) {
    if (Panel* panel = panelForSlot(slotForKey(key))) panel->restoreSnapshot(shot);
  }
}

void PanelManager::restoreSession(LayoutKind kind, int activeIndexValue,
                                  const std::vector<Panel::Snapshot>& panelSnapshots,
                                  const std::vector<double>& fractions) {
  setLayout(kind, nullptr);
  // Pairs panels and snapshots by position: three snapshots for two panels restore the first two,
  // and a panel beyond the last snapshot is left alone.
  const std::size_t restored = std::min(panels_.size(), panelSnapshots.size());
  for (std::size_t i = 0; i < restored; ++i) panels_[i]->restoreSnapshot(panelSnapshots[i]);
  if (activeIndexValue >= 0 && activeIndexValue < panelCount()) setActiveIndex(activeIndexValue);
  setSplitterFractions(current_, fractions);
  tree_.afterLayout([this] {
    tree_.applyFractions();
    feedContentPanels();
  });
}

void PanelManager::wake(Panel* panel) { panel->setDormant(false); }

void PanelManager::loadActivePanel() {
  if (!deferredLoad_) return;
  // deferredLoad_ stays set, so loadPanels still wakes the others later.
  if (Panel* panel = activePanel()) wake(panel);
}

void PanelManager::loadPanels() {
  if (!deferredLoad_) return;
  // Cleared first, so a second call does nothing. Free space is read once all panels are awake,
  // and the time is noted after that.
  deferredLoad_ = false;
  loading_ = true;
  for (Panel* panel : panels_) wake(panel);
  loading_ = false;
  for (Panel* panel : panels_) panel->updateFreeSpace();
  lastFreeSpaceRefresh_ = Clock::now();
}

}  // namespace tsl
