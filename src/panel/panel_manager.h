// The panel area of the main window: two to four panels arranged in one of seven layouts,
// which one of them is active, and which panel lies beside another. Every panel stands in one
// of eight fixed slots and keeps its place, tabs and history while a layout that lacks its slot
// hides it; each layout remembers its own sash fractions and active panel.
//
// Panels are addressed either by layout index (0 to count - 1, shown to the user as index + 1)
// or by slot number (0..7); the two never mix.
#pragma once

#include "model/marked_set.h"
#include "panel/layout.h"
#include "panel/panel.h"
#include "panel/splitter_tree.h"

#include <wx/colour.h>
#include <wx/weakref.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsl {

class FunctionBarPanels;

class PanelManager {
 public:
  // host: the window of the panel area. The first layout's two panels are made at once, dormant
  // until loadPanels, so nothing is listed before the settings have named the places.
  explicit PanelManager(wxWindow* host);
  ~PanelManager();
  PanelManager(const PanelManager&) = delete;
  PanelManager& operator=(const PanelManager&) = delete;

  // Set by the main window; each may stay empty.
  std::function<void()> onActivePanelChanged;
  std::function<void(Panel*, wxWindow*, wxPoint)> onContextMenu;
  std::function<void(Panel* source, Panel* target, bool move)> onCopyOrMove;
  std::function<void(Panel*, MarkedSet)> onMarkedSetDropped;
  std::function<void(Panel*)> onOpenViewer;
  // A listing's cursor moved.
  std::function<void(Panel*)> onCursorMoved;

  // The content views every panel, made now or later, shows in its content presentations.
  void setContentViewFactory(std::shared_ptr<const ContentViewFactory> factory);

  // --- layouts and splitters
  // False, with the reason in *why when why is given, when a panel that runs a file operation
  // would lose its place; nothing changes then. Setting the current layout again is a no-op.
  bool setLayout(LayoutKind kind, wxString* why = nullptr);
  LayoutKind layout() const { return current_; }
  int panelCount() const { return static_cast<int>(panels_.size()); }
  Panel* panelAt(int index) const;
  // The slot's panel when it has been made, shown or hidden; null otherwise.
  Panel* slotPanel(int slot) const;
  // The slot's panel, made hidden and dormant the first time a slot is used.
  Panel* panelForSlot(int slot);
  void resetSplitters();
  std::vector<double> splitterFractions() const;
  std::vector<double> splitterFractionsForLayout(int kind) const;
  // Ignored as a whole unless every value lies strictly between 0 and 1.
  void setSplitterFractions(int kind, const std::vector<double>& values);
  void deliverMarkedSet(Panel* panel, MarkedSet set);
  // The splitters of the standing layout, for the window code and tests.
  const SplitterTree& splitterTree() const { return tree_; }

  // --- the active panel
  Panel* activePanel() const;
  int activeIndex() const { return active_; }
  void setActiveIndex(int index);
  void activatePanel(Panel* panel);
  // Makes active the panel that holds window (or one of its parents).
  void activateForWindow(wxWindow* window);
  // Makes the panel active and gives its view the keyboard focus (Alt+1..4).
  void focusPanel(int index);
  void focusNextPanel();
  void focusPreviousPanel();
  int nextPanelIndex() const;
  int previousPanelIndex() const;
  // index + 1 for a panel of the layout, else 0.
  int panelNumber(int index) const;
  // After setLayout: the layout's remembered active panel, else index, gets the focus.
  void focusAfterLayoutChange(int index);

  // --- directions
  Panel* panelInDirection(int from, int direction) const;
  Panel* panelBesideActive(int direction) const;
  // Across from panel, upper first; null when panel is not shown.
  Panel* panelBeside(Panel* panel) const;
  // No flag: the active panel; exactly one: the panel in direction 0, 1 or 2 from it; more
  // than one: null with *valid false.
  Panel* destinationPanel(bool first, bool second, bool third, bool* valid = nullptr) const;
  // The listing a file comparison pairs the active listing with; never two archives.
  Panel* counterpartPanel() const;
  // The same pairing for comparing directories, where two archives may pair.
  Panel* listingCounterpart() const;
  Panel* otherTreePanel() const;
  // The identity colour of the panel at index; black outside the layout.
  wxColour panelColour(int index) const;
  void applyPanelColours();

  // --- the content panels (quick view, plain view, hex) follow a listing's cursor
  // A listing's cursor moved: its cursor content is offered to every panel of the layout;
  // the content panels load it when the window next idles.
  void cursorMoved(Panel* panel);
  // A panel that just came to show, or still shows, a content presentation: it shows the
  // cursor entry of the active listing, else of the first listing of the layout, else
  // nothing; always loaded once, even when it held the same content.
  void feedContentPanel(Panel* contentPanel);

  // --- showing in one panel what another points at
  // Shift+Enter and its variants: the directory under the active panel's cursor, or its
  // current directory with the cursor on the same entry, in the panel in direction.
  void openBeside(int direction);
  // The first other panel that shows the tree selects the directory under the active local
  // listing's cursor; a bell when the cursor is not on a directory.
  void syncTreePanel();
  // The hit under the cursor of a search-results panel shown in its directory, in that panel
  // or (beside) in the one local listing beside it; false when nothing moved.
  bool goToFoundEntry(bool beside);
  // A path a content view or viewer offers: the listing panel shows it (intoDirectory) or its
  // directory with the cursor on it. False for a relative path or a panel that cannot show it.
  bool showPathInPanel(Panel* panel, const wxString& path, bool intoDirectory);
  // Refused (false) when it would leave the layout without a panel that shows a file list,
  // icon list or tree.
  bool setPanelPresentation(int index, Presentation presentation);
  // Every slot's panel, made hidden and dormant where a slot has none, gets a copy of the tab
  // unless it has an equal one.
  void addTabToAllSlots(const PanelTab& tab);
  // Marks, in the active listing and the one it pairs with, the entries to copy across.
  void compareDirectories();

  // --- what the settings keep
  // The current layout's live active index while it has panels, else what kind remembers.
  std::optional<int> activeForLayout(int kind) const;
  void setActiveForLayout(int kind, int index);
  // The snapshots of the layout's panels, in layout order.
  std::vector<Panel::Snapshot> snapshots() const;
  // The snapshot of every slot that has a panel, shown or hidden, by slot key ("quad-tl" …).
  // A hidden panel that still holds the snapshot it was given answers with that one.
  std::map<std::string, Panel::Snapshot> snapshotsBySlot() const;
  // Gives each slot named by a key its snapshot, making the slot's panel (hidden, dormant)
  // when it has none; keys that name no slot are passed over.
  void restoreSlots(const std::map<std::string, Panel::Snapshot>& bySlot);
  // Sets the layout, gives the first panels of it the snapshots (as many as both have), makes
  // active the panel at activeIndex when the layout has it and takes the sash fractions.
  void restoreSession(LayoutKind kind, int activeIndex,
                      const std::vector<Panel::Snapshot>& panelSnapshots,
                      const std::vector<double>& fractions);
  // Ends the start-up state once: wakes the layout's panels, then measures free space once.
  void loadPanels();
  // Wakes the active panel alone during the start-up state, so its listing is the first one
  // there; loadPanels wakes the others later.
  void loadActivePanel();
  bool startupDeferred() const { return deferredLoad_; }

  // --- fan-out
  // A file operation is about to change these paths: no panel may keep measuring inside them.
  void remeasureAffected(const std::vector<wxString>& paths);
  void updateFreeSpaceAll();
  // Whether every panel's free space was refreshed less than milliseconds ago.
  bool refreshedWithin(int milliseconds) const;

  // --- preferences take effect at once: each reaches the panels of the layout; a hidden slot
  // panel catches up with what it missed when a layout shows it again
  // New font sizes or zoom; the panel that held the keyboard focus gets it back.
  void applyFontScale();
  // The display preferences (columns, sizes, icons, the summary line).
  void applyPreferences();
  void applySystemColours();
  void applySelectionMode();
  void resortPanels();
  // The live-update preference changed.
  void rewatchPanels();
  // The content panels show their entry again (the rendering preference changed).
  void reloadContentPanels();
  void applyToolbarPlacement();
  // The image overlay shared by all content views changed.
  void repaintImageViews();

  // --- filters on the panels' tabs
  // The distinct lower-case extensions listed in the layout's panels, in order of first
  // appearance.
  std::vector<wxString> typesPresent() const;
  // Ascending slots 0..7 whose panel has a tab carrying the saved filter.
  std::vector<int> slotsUsingFilter(std::uint64_t filterId) const;
  // The names of the slot's tabs that carry the filter, in tab order; empty without a panel.
  std::vector<wxString> tabNamesUsingFilter(int slot, std::uint64_t filterId) const;
  // The saved filter went away: every slot's tabs lose it (filter-only tabs go).
  void dropFilterFromTabs(std::uint64_t filterId);
  // The saved filters or the colouring filter changed: every slot's panel, hidden ones too,
  // takes them up. The manager listens to both stores from its construction to its end.
  void refreshTabsAll();
  void refreshGlobalFilterAll();
  void listenToFilterStores();
  void stopListeningToFilterStores();

  // The panel area as the function bar reads it; owned by the manager.
  FunctionBarPanels* functionBarPanels();

 private:
  std::shared_ptr<const ContentViewFactory> contentViews_;
  using Clock = std::chrono::steady_clock;

  void buildTree();
  void destroyTree();
  void wake(Panel* panel);
  void placeColour(Panel* panel, int slot);
  void offerCursorContent(Panel* source);
  void feedContentPanels();
  void afterEvents(std::function<void()> fn);
  int indexOf(const Panel* panel) const;
  bool isListing(const Panel* panel) const;
  Panel* counterpart(bool allowTwoArchives) const;
  // Runs apply on every panel of the layout and notes the change for the hidden slot panels.
  void fanOutPreference(unsigned change, const std::function<void(Panel&)>& apply);
  void catchUpPreferences(Panel* panel);
  // The panel of the layout that holds the keyboard focus; null when none does.
  Panel* panelHoldingFocus() const;

  wxWeakRef<wxWindow> host_;
  SplitterTree tree_;
  std::array<wxWeakRef<Panel>, kSlotCount> panelsBySlot_;
  std::vector<int> layoutSlotList_;
  std::vector<Panel*> panels_;
  LayoutKind current_ = kLayoutTwoLeftRight;
  int active_ = 0;
  std::array<std::optional<int>, kLayoutCount> activeByLayout_;
  bool deferredLoad_ = true;
  bool loading_ = false;
  // Monotonic, so a clock change can neither skip nor repeat a refresh.
  std::optional<Clock::time_point> lastFreeSpaceRefresh_;
  // Per slot, the preference changes its panel missed while hidden.
  std::array<unsigned, kSlotCount> missedPreferences_{};
  std::unique_ptr<FunctionBarPanels> barPanels_;
  std::shared_ptr<PanelManager*> self_;
};

}  // namespace tsl
