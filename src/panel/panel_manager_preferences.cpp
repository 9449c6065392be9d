#include "panel/panel_manager.h"

#include "views/content_view.h"

#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>

namespace tsl {

namespace {

// What a hidden panel may have missed; each bit is one per-panel operation.
enum PreferenceChange : unsigned {
  kPrefFontScale = 1u << 0,
  kPrefDisplay = 1u << 1,
  kPrefSystemColours = 1u << 2,
  kPrefSelectionMode = 1u << 3,
  kPrefSort = 1u << 4,
  kPrefToolbar = 1u << 5,
  kPrefImage = 1u << 6,
};

void prefApplyChange(Panel& panel, unsigned change) {
  if (change & kPrefFontScale) panel.applyFontScale();
  if (change & kPrefDisplay) panel.applyPreferences();
  if (change & kPrefSystemColours) panel.applySystemColours();
  if (change & kPrefSelectionMode) panel.applySelectionMode();
  if (change & kPrefSort) panel.resort();
  if (ContentView* content = panel.contentViews().shown()) {
    if (change & kPrefToolbar) content->applyToolbarPlacement();
    if (change & kPrefImage) content->refreshImage();
  }
}

}  // namespace

void PanelManager::fanOutPreference(unsigned change, const std::function<void(Panel&)>& apply) {
  for (Panel* panel : panels_) apply(*panel);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    Panel* panel = slotPanel(slot);
    if (panel && std::find(panels_.begin(), panels_.end(), panel) == panels_.end())
      missedPreferences_[static_cast<std::size_t>(slot)] |= change;
  }
}

void PanelManager::catchUpPreferences(Panel* panel) {
  if (!panel || !isValidSlot(panel->slot())) return;
  unsigned& missed = missedPreferences_[static_cast<std::size_t>(panel->slot())];
  const unsigned change = missed;
  missed = 0;
  if (change) prefApplyChange(*panel, change);
}

Panel* PanelManager::panelHoldingFocus() const {
  for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
    for (Panel* panel : panels_) {
      if (panel == w) return panel;
    }
  }
  return nullptr;
}

void PanelManager::applyFontScale() {
  // Rebuilding fonts may move the keyboard focus out of the panel that held it.
  Panel* focused = panelHoldingFocus();
  fanOutPreference(kPrefFontScale, [](Panel& panel) { panel.applyFontScale(); });
  if (!focused) return;
  wxWeakRef<Panel> target(focused);
  afterEvents([this, target] {
    // A key typed right after the zoom key (Tab, Alt+2) may have taken the focus to another
    // panel before this runs; that move is the user's and stays.
    Panel* now = panelHoldingFocus();
    if (target && (!now || now == target.get())) target->focusView();
  });
}

void PanelManager::applyPreferences() {
  fanOutPreference(kPrefDisplay, [](Panel& panel) { panel.applyPreferences(); });
}

void PanelManager::applySystemColours() {
  fanOutPreference(kPrefSystemColours, [](Panel& panel) { panel.applySystemColours(); });
}

void PanelManager::applySelectionMode() {
  fanOutPreference(kPrefSelectionMode, [](Panel& panel) { panel.applySelectionMode(); });
}

void PanelManager::resortPanels() {
  fanOutPreference(kPrefSort, [](Panel& panel) { panel.resort(); });
}

void PanelManager::rewatchPanels() {
  // A hidden panel is dormant and points its watcher anew when it wakes.
  for (Panel* panel : panels_) panel->diskFollower().rewatch();
}

void PanelManager::reloadContentPanels() {
  // A hidden content panel is fed again whenever a layout shows it.
  for (Panel* panel : panels_) {
    if (isContentPresentation(panel->presentation()) && panel->contentViews().shown())
      feedContentPanel(panel);
  }
}

void PanelManager::applyToolbarPlacement() {
  fanOutPreference(kPrefToolbar, [](Panel& panel) {
    if (ContentView* content = panel.contentViews().shown()) content->applyToolbarPlacement();
  });
}

void PanelManager::repaintImageViews() {
  fanOutPreference(kPrefImage, [](Panel& panel) {
    if (ContentView* content = panel.contentViews().shown()) content->refreshImage();
  });
}

}  // namespace tsl
