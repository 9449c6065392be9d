#include "panel/panel_manager.h"

#include "core/preferences.h"
#include "ui/colours.h"
#include "ui/function_bar_panels.h"

#include <algorithm>

namespace tsl {

namespace {

// The function bar's view of the panel area: the manager's answers, each panel as its bar facet.
class ManagerBarPanels : public FunctionBarPanels {
 public:
  explicit ManagerBarPanels(PanelManager& manager) : manager(manager) {}

  FunctionBarPanel* activePanel() const override { return facet(manager.activePanel()); }
  FunctionBarPanel* otherTreePanel() const override { return facet(manager.otherTreePanel()); }
  FunctionBarPanel* panelBesideActive(int direction) const override {
    return facet(manager.panelBesideActive(direction));
  }
  FunctionBarPanel* destinationPanel(bool shift, bool ctrl, bool alt, bool* ok) const override {
    return facet(manager.destinationPanel(shift, ctrl, alt, ok));
  }
  FunctionBarPanel* counterpartPanel() const override { return facet(manager.counterpartPanel()); }
  FunctionBarPanel* listingCounterpart() const override {
    return facet(manager.listingCounterpart());
  }

 private:
  static FunctionBarPanel* facet(Panel* panel) {
    return panel ? panel->functionBarPanel() : nullptr;
  }

  PanelManager& manager;
};

bool pairsAcross(const Panel* panel) { return panel->source().pairsAcrossPanels(); }

}  // namespace

PanelManager::PanelManager(wxWindow* hostWindow)
    : host(hostWindow), tree(hostWindow), self(std::make_shared<PanelManager*>(this)) {
  buildTree();
}

PanelManager::~PanelManager() {
  // The panels outlive the manager when the window tree goes after it: they must not call
  // back into it on their way out.
  for (auto& panel : panelsBySlot) {
    if (panel) panel->hooks() = Panel::Hooks();
  }
}

// --- layouts and splitters

Panel* PanelManager::panelAt(int index) const {
  if (index < 0 || index >= panelCount()) return nullptr;
  return panels[static_cast<std::size_t>(index)];
}

Panel* PanelManager::slotPanel(int slot) const {
  if (!isValidSlot(slot)) return nullptr;
  return panelsBySlot[static_cast<std::size_t>(slot)].get();
}

Panel* PanelManager::panelForSlot(int slot) {
  if (!isValidSlot(slot) || !host) return nullptr;
  wxWeakRef<Panel>& entry = panelsBySlot[static_cast<std::size_t>(slot)];
  if (entry) return entry.get();
  auto* panel = new Panel(host, this, slot);
  panel->setSlot(slot);
  panel->Hide();
  Panel::Hooks& hooks = panel->hooks();
  hooks.activatePanel = [this](Panel& p) { activatePanel(&p); };
  hooks.updateFreeSpaceAll = [this] { updateFreeSpaceAll(); };
  hooks.contextMenu = [this](Panel& p, wxWindow* window, wxPoint point) {
    if (onContextMenu) onContextMenu(&p, window, point);
  };
  hooks.openViewer = [this](Panel& p) {
    if (onOpenViewer) onOpenViewer(&p);
  };
  hooks.cursorMoved = [this](Panel& p, std::size_t) { cursorMoved(&p); };
  placeColour(panel, slot);
  entry = panel;
  return panel;
}

void PanelManager::placeColour(Panel* panel, int slot) {
  const auto& colours = panelColours();
  if (colours.empty()) return;
  panel->setPanelColour(
      toWxColour(colours[static_cast<std::size_t>(slotColourIndex(slot)) % colours.size()]));
}

void PanelManager::buildTree() {
  const std::span<const int> slots = layoutSlots(current);
  layoutSlotList.assign(slots.begin(), slots.end());
  active = 0;
  panels.clear();
  tree.build(current, [this](int slot, wxWindow* parent) -> wxWindow* {
    Panel* panel = panelForSlot(slot);
    panel->Reparent(parent);
    if (deferredLoad) {
      panel->setDormant(true);
    } else {
      wake(panel);
    }
    return panel;
  });
  for (wxWindow* window : tree.placedWindows()) panels.push_back(static_cast<Panel*>(window));
  if (!panels.empty()) setActiveIndex(0);
}

void PanelManager::destroyTree() {
  tree.destroy();
  for (Panel* panel : panels) panel->setDormant(true);
  panels.clear();
}

bool PanelManager::setLayout(LayoutKind kind, wxString* why) {
  if (!isValidLayout(kind)) return false;
  if (kind == current && tree.built()) return true;

  for (Panel* panel : panels) {
    if (!panel->isBusy() || layoutHasSlot(kind, panel->slot())) continue;
    if (why) *why = wxString::FromUTF8(busyLayoutRefusal(panel->slot()));
    return false;
  }

  if (!panels.empty()) {
    activeByLayout[static_cast<std::size_t>(current)] = active;
    tree.rememberCurrent();
  }
  destroyTree();
  current = kind;
  buildTree();
  tree.adoptRemembered();

  if (!deferredLoad && !loading) {
    for (Panel* panel : panels) panel->updateFreeSpace();
    lastFreeSpaceRefresh = Clock::now();
  }
  // After the size and layout events of the new tree, so the sashes land on real extents.
  tree.afterLayout([this] {
    tree.applyFractions();
    feedContentPanels();
  });
  return true;
}

void PanelManager::resetSplitters() { tree.reset(); }

std::vector<double> PanelManager::splitterFractions() const { return tree.fractions(); }

std::vector<double> PanelManager::splitterFractionsForLayout(int kind) const {
  return tree.fractionsForLayout(kind);
}

void PanelManager::setSplitterFractions(int kind, const std::vector<double>& values) {
  tree.setFractionsForLayout(kind, values);
}

void PanelManager::deliverMarkedSet(Panel* panel, MarkedSet set) {
  if (onMarkedSetDropped) onMarkedSetDropped(panel, std::move(set));
}

// --- the active panel

Panel* PanelManager::activePanel() const { return panelAt(active); }

void PanelManager::setActiveIndex(int index) {
  if (index < 0 || index >= panelCount()) return;
  const int previous = active;
  active = index;
  for (int i = 0; i < panelCount(); ++i) panels[static_cast<std::size_t>(i)]->setActive(i == index);
  if (index == previous) return;
  if (onActivePanelChanged) onActivePanelChanged();
  offerCursorContent(panelAt(index));
}

int PanelManager::indexOf(const Panel* panel) const {
  auto it = std::find(panels.begin(), panels.end(), panel);
  return it == panels.end() ? -1 : static_cast<int>(it - panels.begin());
}

void PanelManager::activatePanel(Panel* panel) {
  const int index = indexOf(panel);
  if (index >= 0) setActiveIndex(index);
}

void PanelManager::activateForWindow(wxWindow* window) {
  for (wxWindow* w = window; w; w = w->GetParent()) {
    auto it = std::find(panels.begin(), panels.end(), w);
    if (it != panels.end()) {
      setActiveIndex(static_cast<int>(it - panels.begin()));
      return;
    }
  }
}

void PanelManager::focusPanel(int index) {
  Panel* panel = panelAt(index);
  if (!panel) return;
  setActiveIndex(index);
  panel->focusView();
}

int PanelManager::nextPanelIndex() const {
  const int count = panelCount();
  return count == 0 ? 0 : (active + 1) % count;
}

int PanelManager::previousPanelIndex() const {
  const int count = panelCount();
  return count == 0 ? 0 : (count + active - 1) % count;
}

void PanelManager::focusNextPanel() {
  if (panelCount() > 0) focusPanel(nextPanelIndex());
}

void PanelManager::focusPreviousPanel() {
  if (panelCount() > 0) focusPanel(previousPanelIndex());
}

int PanelManager::panelNumber(int index) const {
  return index >= 0 && index < panelCount() ? index + 1 : 0;
}

void PanelManager::afterEvents(std::function<void()> fn) {
  if (!host) return;
  std::weak_ptr<PanelManager*> alive = self;
  host->CallAfter([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

void PanelManager::focusAfterLayoutChange(int index) {
  if (panels.empty()) return;
  const std::optional<int>& remembered = activeByLayout[static_cast<std::size_t>(current)];
  if (remembered) index = *remembered;
  if (index < 0 || index >= panelCount()) index = 0;
  setActiveIndex(index);
  afterEvents([this, index] {
    if (Panel* panel = panelAt(index)) panel->focusView();
  });
}

// --- directions

Panel* PanelManager::panelInDirection(int from, int direction) const {
  return panelAt(indexInDirection(layoutSlotList, from, direction));
}

Panel* PanelManager::panelBesideActive(int direction) const {
  return panelInDirection(active, direction);
}

Panel* PanelManager::panelBeside(Panel* panel) const {
  const int index = indexOf(panel);
  return index < 0 ? nullptr : panelInDirection(index, kDirectionAcrossUpper);
}

Panel* PanelManager::destinationPanel(bool first, bool second, bool third, bool* valid) const {
  const int flags = int(first) + int(second) + int(third);
  if (valid) *valid = flags <= 1;
  if (flags == 0) return activePanel();
  if (flags > 1) return nullptr;
  const int direction = first    ? kDirectionAcrossUpper
                        : second ? kDirectionAcrossLower
                                 : kDirectionAlong;
  return panelBesideActive(direction);
}

bool PanelManager::isListing(const Panel* panel) const {
  if (!panel) return false;
  const Presentation p = panel->presentation();
  return (p == Presentation::List || p == Presentation::Icons) && pairsAcross(panel);
}

Panel* PanelManager::counterpart(bool allowTwoArchives) const {
  Panel* activeOne = activePanel();
  if (!isListing(activeOne)) return nullptr;
  auto pairs = [&](const Panel* other) {
    if (!isListing(other)) return false;
    return allowTwoArchives || activeOne->sourceKind() != other->sourceKind() ||
           activeOne->source().pairsWithItsOwnKind();
  };
  Panel* across = panelInDirection(active, kDirectionAcrossUpper);
  if (pairs(across)) return across;
  Panel* only = nullptr;
  int found = 0;
  for (Panel* panel : panels) {
    if (panel == activeOne || !pairs(panel)) continue;
    only = panel;
    ++found;
  }
  return found == 1 ? only : nullptr;
}

Panel* PanelManager::counterpartPanel() const { return counterpart(false); }

Panel* PanelManager::listingCounterpart() const { return counterpart(true); }

Panel* PanelManager::otherTreePanel() const {
  Panel* activeOne = activePanel();
  for (Panel* panel : panels) {
    if (panel != activeOne && panel->presentation() == Presentation::Tree) return panel;
  }
  return nullptr;
}

wxColour PanelManager::panelColour(int index) const {
  Panel* panel = panelAt(index);
  return panel ? panel->identityColour() : *wxBLACK;
}

void PanelManager::applyPanelColours() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) placeColour(panel, slot);
  }
}

// --- what the settings keep

std::optional<int> PanelManager::activeForLayout(int kind) const {
  if (!isValidLayout(kind)) return std::nullopt;
  if (kind == current && !panels.empty()) return active;
  return activeByLayout[static_cast<std::size_t>(kind)];
}

void PanelManager::setActiveForLayout(int kind, int index) {
  if (!isValidLayout(kind) || index < 0) return;
  activeByLayout[static_cast<std::size_t>(kind)] = index;
}

void PanelManager::restoreSession(LayoutKind kind, int activeIndexValue,
                                  const std::vector<double>& fractions) {
  setLayout(kind, nullptr);
  if (activeIndexValue >= 0 && activeIndexValue < panelCount()) setActiveIndex(activeIndexValue);
  setSplitterFractions(current, fractions);
  tree.afterLayout([this] {
    tree.applyFractions();
    feedContentPanels();
  });
}

void PanelManager::wake(Panel* panel) {
  if (panel->isDormant() && beforeWake) beforeWake(*panel);
  panel->setDormant(false);
}

void PanelManager::loadActivePanel() {
  if (!deferredLoad) return;
  if (Panel* panel = activePanel()) wake(panel);
}

void PanelManager::loadPanels() {
  if (!deferredLoad) return;
  deferredLoad = false;
  loading = true;
  for (Panel* panel : panels) wake(panel);
  loading = false;
  for (Panel* panel : panels) panel->updateFreeSpace();
  lastFreeSpaceRefresh = Clock::now();
}

// --- fan-out

void PanelManager::updateFreeSpaceAll() {
  if (loading) return;
  for (Panel* panel : panels) panel->updateFreeSpace();
  lastFreeSpaceRefresh = Clock::now();
}

bool PanelManager::refreshedWithin(int milliseconds) const {
  if (!lastFreeSpaceRefresh) return false;
  return Clock::now() - *lastFreeSpaceRefresh < std::chrono::milliseconds(milliseconds);
}

FunctionBarPanels* PanelManager::functionBarPanels() {
  if (!barPanels) barPanels = std::make_unique<ManagerBarPanels>(*this);
  return barPanels.get();
}

// --- the content panels

void PanelManager::offerCursorContent(Panel* source) {
  if (!source || isContentPresentation(source->presentation())) return;
  const CursorContent content = source->cursorViewTarget();
  for (Panel* panel : panels) panel->showCursorContent(content, false);
}

void PanelManager::cursorMoved(Panel* panel) {
  if (indexOf(panel) >= 0) offerCursorContent(panel);
}

void PanelManager::feedContentPanel(Panel* contentPanel) {
  if (!contentPanel) return;
  auto listing = [contentPanel](Panel* p) {
    return p && p != contentPanel && !isContentPresentation(p->presentation());
  };
  Panel* source = activePanel();
  if (!listing(source)) {
    source = nullptr;
    for (Panel* panel : panels) {
      if (listing(panel)) {
        source = panel;
        break;
      }
    }
  }
  contentPanel->showCursorContent(source ? source->cursorViewTarget() : CursorContent(), true);
}

void PanelManager::feedContentPanels() {
  for (Panel* panel : panels) {
    if (isContentPresentation(panel->presentation())) feedContentPanel(panel);
  }
}

}  // namespace tsl
