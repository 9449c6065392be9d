/*
 * Arranges slot panels into the current layout and routes events between them. Panels are created
 * once per slot and kept through weak references, while panels_ lists just those standing in the
 * layout, so a layout change tears down the splitters and rebuilds that list around surviving
 * panels. Each panel calls back through hooks installed at creation; those calls change the active
 * panel, refresh the function bar and pass the cursor's content to the other panels. Work that
 * needs settled window sizes or focus is put off until after pending events.
 */
#include "panel/panel_manager.h"

#include "core/preferences.h"
#include "ui/colours.h"
#include "ui/function_bar_panels.h"

#include <algorithm>
#include <functional>
#include <utility>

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
  void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }

  // A panel's command facts changed.
  void changed() const {
    if (onChange) onChange();
  }

 private:
  // A null panel stays null, so the manager's "no such panel" answers reach the function bar
  // unchanged.
  static FunctionBarPanel* facet(Panel* panel) {
    return panel ? panel->queries().functionBarPanel() : nullptr;
  }

  // A plain reference is enough: the manager owns this object through barPanels_, so it cannot
  // outlive what it refers to.
  PanelManager& manager;
  std::function<void()> onChange;
};

bool pairsAcross(const Panel* panel) { return panel->source().pairsAcrossPanels(); }

}  // namespace

PanelManager::PanelManager(wxWindow* hostWindow)
    : host_(hostWindow), tree_(hostWindow), self_(std::make_shared<PanelManager*>(this)) {
  buildTree();
  listenToFilterStores();
}

PanelManager::~PanelManager() {
  stopListeningToFilterStores();
  // The panels outlive the manager when the window tree goes after it: they must not call
  // back into it on their way out.
  for (auto& panel : panelsBySlot_) {
    // The weak references read as null for panels already destroyed; hidden panels are covered
    // too, because the loop goes by slot and not by layout.
    if (panel) panel->hooks() = Panel::Hooks();
  }
}

// --- layouts and splitters

Panel* PanelManager::panelAt(int index) const {
  if (index < 0 || index >= panelCount()) return nullptr;
  return panels_[static_cast<std::size_t>(index)];
}

void PanelManager::setContentViewFactory(std::shared_ptr<const ContentViewFactory> factory) {
  contentViews_ = std::move(factory);
  // Reaches the panels that exist, shown or hidden. Later ones take contentViews_ in panelForSlot,
  // so it must be stored as well.
  for (const wxWeakRef<Panel>& panel : panelsBySlot_) {
    if (panel) panel->contentViews().setFactory(contentViews_);
  }
}

Panel* PanelManager::slotPanel(int slot) const {
  if (!isValidSlot(slot)) return nullptr;
  return panelsBySlot_[static_cast<std::size_t>(slot)].get();
}

// The weak reference empties itself when the window is destroyed, and the next request then makes
// a fresh panel. The hooks capture this, which is why the destructor clears them. They test
// onContextMenu and onOpenViewer at the time of the call, so the main window may set those after
// the panel was made.
Panel* PanelManager::panelForSlot(int slot) {
  if (!isValidSlot(slot) || !host_) return nullptr;
  wxWeakRef<Panel>& entry = panelsBySlot_[static_cast<std::size_t>(slot)];
  if (entry) return entry.get();
  auto* panel = new Panel(host_, this, slot);
  panel->setSlot(slot);
  panel->contentViews().setFactory(contentViews_);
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
  hooks.commandFactsChanged = [this] {
    // The cast holds because functionBarPanels() stores nothing but a ManagerBarPanels. Until the
    // bar has asked for it there is no one to tell.
    if (barPanels_) static_cast<const ManagerBarPanels&>(*barPanels_).changed();
  };
  hooks.showPathBeside = [this](Panel& p, const wxString& path, bool intoDirectory) {
    return showPathInPanel(panelBeside(&p), path, intoDirectory);
  };
  placeColour(panel, slot);
  entry = panel;
  return panel;
}

void PanelManager::placeColour(Panel* panel, int slot) {
  const auto& colours = panelColours();
  if (colours.empty()) return;
  // The remainder lets a short palette repeat: colour index 5 with four colours takes entry 1.
  panel->setPanelColour(
      toWxColour(colours[static_cast<std::size_t>(slotColourIndex(slot)) % colours.size()]));
}

void PanelManager::buildTree() {
  const std::span<const int> slots = layoutSlots(current_);
  layoutSlotList_.assign(slots.begin(), slots.end());
  // Zeroed before the closing setActiveIndex(0), which then sees no change: it marks the first
  // panel active without calling onActivePanelChanged or offering content while the tree is still
  // being set up.
  active_ = 0;
  panels_.clear();
  tree_.build(current_, [this](int slot, wxWindow* parent) -> wxWindow* {
    Panel* panel = panelForSlot(slot);
    panel->Reparent(parent);
    if (deferredLoad_) {
      panel->setDormant(true);
    } else {
      wake(panel);
    }
    return panel;
  });
  // Directions are worked out on layoutSlotList_ and the result is used as an index into panels_,
  // so the placed windows must come in the order of the layout's slots. The cast is valid because
  // the build callback returns only panels.
  for (wxWindow* window : tree_.placedWindows()) panels_.push_back(static_cast<Panel*>(window));
  for (Panel* panel : panels_) catchUpPreferences(panel);
  if (!panels_.empty()) setActiveIndex(0);
}

// The pointers in panels_ are used after the splitters are gone, so destroying the tree must leave
// the panel windows alive.
void PanelManager::destroyTree() {
  tree_.destroy();
  for (Panel* panel : panels_) panel->setDormant(true);
  panels_.clear();
}

bool PanelManager::setLayout(LayoutKind kind, wxString* why) {
  if (!isValidLayout(kind)) return false;
  if (kind == current_ && tree_.built()) return true;

  // All refusals come before the first change, so a false return leaves layout, panels and
  // splitters as they were. A busy panel is no obstacle when the new layout also has its slot.
  for (Panel* panel : panels_) {
    if (!panel->isBusy() || layoutHasSlot(kind, panel->slot())) continue;
    if (why) *why = wxString::FromUTF8(busyLayoutRefusal(panel->slot()));
    return false;
  }

  // Saved under the old kind, so this has to happen before current_ changes and before buildTree
  // resets active_ to 0.
  if (!panels_.empty()) {
    activeByLayout_[static_cast<std::size_t>(current_)] = active_;
    tree_.rememberCurrent();
  }
  destroyTree();
  current_ = kind;
  buildTree();
  tree_.adoptRemembered();

  if (!deferredLoad_ && !loading_) {
    for (Panel* panel : panels_) panel->updateFreeSpace();
    lastFreeSpaceRefresh_ = Clock::now();
  }
  // After the size and layout events of the new tree, so the sashes land on real extents.
  tree_.afterLayout([this] {
    tree_.applyFractions();
    feedContentPanels();
  });
  return true;
}

void PanelManager::resetSplitters() { tree_.reset(); }

std::vector<double> PanelManager::splitterFractions() const { return tree_.fractions(); }

std::vector<double> PanelManager::splitterFractionsForLayout(int kind) const {
  return tree_.fractionsForLayout(kind);
}

void PanelManager::setSplitterFractions(int kind, const std::vector<double>& values) {
  tree_.setFractionsForLayout(kind, values);
}

void PanelManager::deliverMarkedSet(Panel* panel, MarkedSet set) {
  if (onMarkedSetDropped) onMarkedSetDropped(panel, std::move(set));
}

// --- the active panel

Panel* PanelManager::activePanel() const { return panelAt(active_); }

// The active marks are renewed even when the index stays the same, because buildTree relies on
// that for panels that have just been placed. Only a real change is announced.
void PanelManager::setActiveIndex(int index) {
  if (index < 0 || index >= panelCount()) return;
  const int previous = active_;
  active_ = index;
  for (int i = 0; i < panelCount(); ++i)
    panels_[static_cast<std::size_t>(i)]->setActive(i == index);
  if (index == previous) return;
  // The function bar looks again only when told: a panel made active without the keyboard's
  // focus moving (a layout restored, a command) changes what its keys act on.
  if (barPanels_) static_cast<const ManagerBarPanels&>(*barPanels_).changed();
  if (onActivePanelChanged) onActivePanelChanged();
  offerCursorContent(panelAt(index));
}

int PanelManager::indexOf(const Panel* panel) const {
  auto it = std::find(panels_.begin(), panels_.end(), panel);
  return it == panels_.end() ? -1 : static_cast<int>(it - panels_.begin());
}

void PanelManager::activatePanel(Panel* panel) {
  const int index = indexOf(panel);
  if (index >= 0) setActiveIndex(index);
}

// Climbs from the window towards the top and stops at the first panel of the layout. A window
// outside them leaves the active panel as it is.
void PanelManager::activateForWindow(wxWindow* window) {
  for (wxWindow* w = window; w; w = w->GetParent()) {
    auto it = std::find(panels_.begin(), panels_.end(), w);
    if (it != panels_.end()) {
      setActiveIndex(static_cast<int>(it - panels_.begin()));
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
  // Wraps at the end: with three panels and index 2 active, (2 + 1) % 3 gives 0.
  return count == 0 ? 0 : (active_ + 1) % count;
}

int PanelManager::previousPanelIndex() const {
  const int count = panelCount();
  // Adding count first keeps the left side from going negative: with three panels and index 0
  // active, (3 + 0 - 1) % 3 gives 2, where -1 % 3 would stay -1.
  return count == 0 ? 0 : (count + active_ - 1) % count;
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
  if (!host_) return;
  // self_ is the only lasting owner of this pointer, so the weak copy expires with the manager.
  // That lets fn capture this: when the manager goes before the event arrives, fn is not run.
  std::weak_ptr<PanelManager*> alive = self_;
  host_->CallAfter([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

// What the layout remembers wins over index, and a value the layout does not have falls back to 0.
// The panel becomes active at once, but its focus waits for pending events and is looked up by
// index again then, since the layout may have changed meanwhile.
void PanelManager::focusAfterLayoutChange(int index) {
  if (panels_.empty()) return;
  const std::optional<int>& remembered = activeByLayout_[static_cast<std::size_t>(current_)];
  if (remembered) index = *remembered;
  if (index < 0 || index >= panelCount()) index = 0;
  setActiveIndex(index);
  afterEvents([this, index] {
    if (Panel* panel = panelAt(index)) panel->focusView();
  });
}

// --- directions

Panel* PanelManager::panelInDirection(int from, int direction) const {
  // panelAt turns an index outside the layout into null, so callers get null where no panel lies
  // that way.
  return panelAt(indexInDirection(layoutSlotList_, from, direction));
}

Panel* PanelManager::panelBesideActive(int direction) const {
  return panelInDirection(active_, direction);
}

Panel* PanelManager::panelBeside(Panel* panel) const {
  const int index = indexOf(panel);
  return index < 0 ? nullptr : panelInDirection(index, kDirectionAcrossUpper);
}

// *valid speaks only of the flags. Two flags give null with false; one flag pointing where no
// panel lies gives null with true, so a caller can tell a bad key combination from a missing
// neighbour.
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

// The panel across the upper row is preferred. Failing that, a partner is taken only when it is
// the sole candidate: if two other listings would pair, found is 2 and the answer is null, not a
// guess between them.
Panel* PanelManager::counterpart(bool allowTwoArchives) const {
  Panel* activeOne = activePanel();
  if (!isListing(activeOne)) return nullptr;
  auto pairs = [&](const Panel* other) {
    if (!isListing(other)) return false;
    // One side whose source pairs with its own kind is enough; only when neither does is the pair
    // left to allowTwoArchives.
    return allowTwoArchives || activeOne->source().pairsWithItsOwnKind() ||
           other->source().pairsWithItsOwnKind();
  };
  Panel* across = panelInDirection(active_, kDirectionAcrossUpper);
  if (pairs(across)) return across;
  Panel* only = nullptr;
  int found = 0;
  for (Panel* panel : panels_) {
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
  for (Panel* panel : panels_) {
    if (panel != activeOne && panel->presentation() == Presentation::Tree) return panel;
  }
  return nullptr;
}

wxColour PanelManager::panelColour(int index) const {
  Panel* panel = panelAt(index);
  return panel ? panel->identityColour() : *wxBLACK;
}

void PanelManager::applyPanelColours() {
  // Goes by slot so that hidden panels are recoloured too and come back in the right colour.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (Panel* panel = slotPanel(slot)) placeColour(panel, slot);
  }
}

// --- fan-out

void PanelManager::updateFreeSpaceAll() {
  if (loading_) return;
  for (Panel* panel : panels_) panel->updateFreeSpace();
  lastFreeSpaceRefresh_ = Clock::now();
}

bool PanelManager::refreshedWithin(int milliseconds) const {
  // Before the first refresh there is no time to compare with, so the answer is false for any
  // span.
  if (!lastFreeSpaceRefresh_) return false;
  return Clock::now() - *lastFreeSpaceRefresh_ < std::chrono::milliseconds(milliseconds);
}

FunctionBarPanels* PanelManager::functionBarPanels() {
  if (!barPanels_) barPanels_ = std::make_unique<ManagerBarPanels>(*this);
  return barPanels_.get();
}

// --- the content panels

void PanelManager::offerCursorContent(Panel* source) {
  // A content panel never acts as a source; otherwise making one active would replace what the
  // content panels took from a listing.
  if (!source || isContentPresentation(source->presentation())) return;
  const ContentRef content = source->queries().cursorContent();
  for (Panel* panel : panels_) panel->contentViews().showCursorContent(content, false);
}

void PanelManager::cursorMoved(Panel* panel) {
  // Hidden slot panels keep their hooks, so a move in one of them can arrive here; it must not
  // change what the visible content panels show.
  if (indexOf(panel) < 0) return;
  offerCursorContent(panel);
  if (onCursorMoved) onCursorMoved(panel);
}

// The active panel is the source when it qualifies, else the first in layout order that does. With
// none, an empty ContentRef is passed. The true tells showCursorContent to load even content it
// already holds, unlike the false in offerCursorContent.
void PanelManager::feedContentPanel(Panel* contentPanel) {
  if (!contentPanel) return;
  auto listing = [contentPanel](Panel* p) {
    return p && p != contentPanel && !isContentPresentation(p->presentation());
  };
  Panel* source = activePanel();
  if (!listing(source)) {
    source = nullptr;
    for (Panel* panel : panels_) {
      if (listing(panel)) {
        source = panel;
        break;
      }
    }
  }
  contentPanel->contentViews().showCursorContent(
      source ? source->queries().cursorContent() : ContentRef(), true);
}

void PanelManager::feedContentPanels() {
  for (Panel* panel : panels_) {
    if (isContentPresentation(panel->presentation())) feedContentPanel(panel);
  }
}

}  // namespace tsl
