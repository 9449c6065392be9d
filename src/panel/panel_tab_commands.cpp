/*
 * Carries out what is done to a panel's tabs and keeps the chosen tab, the shown folder and the
 * panel's filter in step. Commands from the strip and its menu change the tab list, whose change
 * callback runs refreshTabs: it takes up the filter, loads the active tab's folder where needed
 * and refills the strip. Choosing a tab runs through selectTab, which sets the filter and
 * navigates. Both end in syncActiveTab, which settles which tab really fits the folder. The active
 * tab is held as an id, 0 meaning "All", so its position is looked up again whenever it is needed.
 */
#include "panel/panel_tab_bar.h"

#include "panel/panel.h"

#include "panel/panel_chrome.h"
#include "panel/panel_filters.h"
#include "panel/panel_manager.h"
#include "panel/tab_strip.h"

#include "core/font_zoom.h"
#include "core/path_key.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/filter_store.h"
#include "platform/file_status.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_metrics.h"
#include "views/listing_view.h"

#include <fmt/format.h>
#include "ui/window_helpers.h"

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

namespace tsl {

namespace {

// These ids tie buildTabMenu to onTabMenu. A menu closed without a choice yields wxID_NONE, which
// matches none of them, so nothing happens.
enum TabMenuId : int {
  kTabMenuAddHere = 6001,
  kTabMenuAddAll = 6002,
  kTabMenuLocalFilters = 6003,
  kTabMenuGlobalFilters = 6004,
  kTabMenuEdit = 6005,
  kTabMenuRename = 6006,
  kTabMenuRemove = 6007,
  kTabMenuDeleteFilter = 6008,
  kTabMenuMoveLeft = 6009,
  kTabMenuMoveRight = 6010,
};

// One runner serves all panels. As a local static it is constructed at first use, so it can be set
// or read at any point of start-up.
PanelTabBar::TabMenuRunner& panelTabMenuRunner() {
  static PanelTabBar::TabMenuRunner runner;
  return runner;
}

PanelTabBar::TabDialogRunner& tabDialogRunner() {
  static PanelTabBar::TabDialogRunner runner;
  return runner;
}

// A name typed into the toolkit's entry dialog, sized to the dialog font; empty on Cancel.
bool tabAskName(wxWindow* parent, const wxString& caption, wxString& name) {
  wxTextEntryDialog dialog(parent, "Name for this tab:", caption, name, wxOK | wxCANCEL | wxCENTRE);
  setPointSizeRecursive(dialogPointSize(), &dialog);
  // The larger or smaller font changes what the controls need, so the dialog is fitted again after
  // it.
  if (wxSizer* sizer = dialog.GetSizer()) sizer->Fit(&dialog);
  // Cancel answers false and leaves name as the caller passed it.
  if (dialog.ShowModal() != wxID_OK) return false;
  name = dialog.GetValue();
  // Blanks are cut from the right, then from the left. A name of blanks alone comes back empty
  // with the answer still true, so the caller has to decide about an empty name.
  name.Trim(true).Trim(false);
  return true;
}

// The id of the tab at a position; 0 ("All") outside the list.
std::uint64_t tabIdAt(const PanelTabList& tabs, int index) {
  if (index < 0 || index >= static_cast<int>(tabs.size())) return 0;
  return tabs[static_cast<std::size_t>(index)].id;
}

}  // namespace

std::vector<wxString> PanelTabBar::typesForDialog() const {
  // The manager knows the types of every shown panel; a panel on its own only its own.
  const PanelManager* manager = panel_.manager();
  return manager ? manager->typesPresent() : panel_.filters().typesPresent();
}

void PanelTabBar::setTabDialogRunner(TabDialogRunner runner) {
  tabDialogRunner() = std::move(runner);
}

// The strip is created first because refreshTabs returns at once without one. Tabs that were put
// into the list earlier reach the strip through the direct call at the end.
void PanelTabBar::buildTabStrip(wxBoxSizer* column) {
  tabStrip_ = new TabStrip(&panel_);
  // The modifiers of the click choose nothing different. The keyboard stays with the list, as
  // after the tab keys.
  tabStrip_->onSelect = [this](int index, int) {
    selectTab(index);
    panel_.focusView();
  };
  tabStrip_->onAdd = [this] { addTab(); };
  tabStrip_->onContextMenu = [this](int index) { popUpTabMenu(index); };
  column->Add(tabStrip_, 0, wxEXPAND | wxLEFT | wxRIGHT, panel_.FromDIP(4));
  tabs_.onChanged = [this] { refreshTabs(); };
  refreshTabs();
}

void PanelTabBar::colourTabStrip() {
  if (!tabStrip_) return;
  tabStrip_->setColours(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                        wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                        panel_.identityColour(), tabPointSize());
}

int PanelTabBar::tabPointSize() { return scaledPointSize(FontScope::Panels, tabFontSizeInForce()); }

// "All", and an id whose tab has left the list, both give a negative position.
int PanelTabBar::activeTabIndex() const { return static_cast<int>(tabs_.indexOf(activeTabId_)); }

// A tab may bring a filter, a folder or both. The filter is taken up first; a folder that is not
// shown yet is then navigated to, and otherwise a changed filter is applied to the listing already
// there.
void PanelTabBar::selectTab(int index) {
  if (isContentPresentation(panel_.presentation())) return;
  panel_.activateThis();
  const bool chosen = index >= 0 && index < static_cast<int>(tabs_.size());
  activeTabId_ = chosen ? tabs_[static_cast<std::size_t>(index)].id : 0;
  // Taken before the tab's rules go in, so that refreshForFilter gets the state the view was in
  // before the change.
  const std::uint64_t signature = panel_.filters().viewSignature();
  bool filterChanged = applyTabFilter();
  if (chosen) {
    const wxString directory = tabs_[static_cast<std::size_t>(index)].directory;
    if (!directory.empty()) {
      if (isDirectory(directory, 1)) {
        // The same path is not enough: a source that does not list a directory has to be left for
        // the folder even when modelPath matches.
        if (!panel_.source().listsDirectory() || !samePath(directory, panel_.modelPath())) {
          panel_.navigateTo(directory);
          syncActiveTab();
          return;
        }
      } else {
        wxBell();
        activeTabId_ = 0;
        // The call stands left of the || so that it runs even when filterChanged is already true;
        // the other way round the missing tab's filter would stay in force under "All".
        filterChanged = applyTabFilter() || filterChanged;
        panel_.chrome().showNotice(
            fromUtf8(fmt::format("{} is not there any more", toUtf8(directory))));
      }
    }
  }
  if (filterChanged) panel_.filters().refreshForFilter(signature);
  syncActiveTab();
}

void PanelTabBar::cycleTab(int step) {
  if (isContentPresentation(panel_.presentation())) {
    wxBell();
    return;
  }
  if (tabs_.empty()) return;
  // The result may stand for "All", which selectTab takes as a position outside the list.
  selectTab(cycledTabIndex(activeTabIndex(), static_cast<int>(tabs_.size()), step));
}

// Compares path keys, with the wanted key worked out once before the loop. Tabs that also carry
// something besides a folder are passed over, and among duplicates the first wins.
int PanelTabBar::tabIndexForDirectory(const wxString& path) const {
  const wxString key = pathKey(path);
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    const PanelTab& tab = tabs_[i];
    if (tab.isDirectoryOnly() && pathKey(tab.directory) == key) return static_cast<int>(i);
  }
  return -1;
}

// Empty outside the list and icon presentations, and for a source that does not list a directory;
// a new tab then starts without a folder.
wxString PanelTabBar::tabStartDirectory() const {
  const Presentation presentation = panel_.presentation();
  const bool listing = presentation == Presentation::List || presentation == Presentation::Icons;
  return listing && panel_.source().listsDirectory() ? panel_.modelPath() : wxString();
}

bool PanelTabBar::runTabDialog(const wxString& title, PanelTab& tab,
                               const wxString& baseDirectory) {
  wxWindow* parent = wxGetTopLevelParent(&panel_);
  // The strip's buttons are made anew once the answer is taken, the one that was clicked
  // included: the keyboard would be left with nothing to type into, so the list gets it back.
  panel_.CallAfter([this] { panel_.focusView(); });
  if (const TabDialogRunner& runner = tabDialogRunner()) {
    return runner(parent, panel_.identityColour(), title, tab, baseDirectory, typesForDialog());
  }
  // Here just the name can change; the tab's folder and filter stay as the caller filled them in.
  return tabAskName(parent, title, tab.name);
}

// Serves both kinds of adding. addTabToAllPanels leaves a flag that is read and cleared at the
// start, so a cancelled dialog cannot turn the next ordinary add into one for all panels.
void PanelTabBar::addTab(const PanelTab* preset) {
  const bool toAll = addToAllPending_;
  addToAllPending_ = false;
  panel_.activateThis();
  const wxString directory = tabStartDirectory();
  PanelTab tab;
  tab.directory = directory;
  tab.name = tabNameForDirectory(directory);
  if (preset) {
    tab.name = preset->name;
    tab.directory = preset->directory;
    tab.filterId = preset->filterId;
  }
  if (!runTabDialog("Add Tab", tab, directory)) return;
  // The new tab must not carry an id that already belongs to another one.
  tab.id = 0;
  // Without a manager a request for all panels falls through and adds the tab to this one alone.
  // With one, the tab's place in this panel is searched for afterwards, since the call gives no
  // position back.
  if (PanelManager* manager = toAll ? panel_.manager() : nullptr) {
    manager->addTabToAllSlots(tab);
    const std::int64_t found = tabs_.find(tab);
    if (found >= 0) selectTab(static_cast<int>(found));
    return;
  }
  const std::size_t before = tabs_.size();
  tabs_.add(tab);
  // The list may take no new tab, so the last one is chosen only if the list grew: from 3 tabs to
  // 4, position 3 is selected.
  if (tabs_.size() > before) selectTab(static_cast<int>(tabs_.size()) - 1);
}

void PanelTabBar::addTabToAllPanels(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  // A copy, because the dialog runs an event loop and the list may change before the preset is
  // last used.
  const PanelTab preset = tabs_[static_cast<std::size_t>(index)];
  addToAllPending_ = true;
  addTab(&preset);
}

void PanelTabBar::editTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  // The dialog works on a copy, so Cancel leaves the list untouched; the change goes back in
  // through replaceAt.
  PanelTab tab = tabs_[static_cast<std::size_t>(index)];
  if (!runTabDialog("Edit Tab", tab, panel_.modelPath())) return;
  tabs_.replaceAt(static_cast<std::size_t>(index), std::move(tab));
}

void PanelTabBar::renameTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  PanelTab tab = tabs_[static_cast<std::size_t>(index)];
  wxString name = tab.name;
  panel_.CallAfter([this] { panel_.focusView(); });
  if (!tabAskName(wxGetTopLevelParent(&panel_), "Rename Tab", name)) return;
  // An empty or unchanged name is dropped before the list is touched, which spares a refresh.
  if (name.empty() || name == tab.name) return;
  tab.name = name;
  tabs_.replaceAt(static_cast<std::size_t>(index), std::move(tab));
}

void PanelTabBar::removeTab(int index) {
  // "All" is no entry of the list; its -1 would turn into a huge position in the cast below.
  if (index < 0) return;
  tabs_.removeAt(static_cast<std::size_t>(index));
}

void PanelTabBar::moveTab(int index, int step) {
  if (index < 0) return;
  // A step left of the first tab wraps to a huge index, which the list takes as the last.
  tabs_.move(static_cast<std::size_t>(index),
             static_cast<std::size_t>(static_cast<std::int64_t>(index) + step));
}

void PanelTabBar::refreshTabs() {
  if (!tabStrip_) return;
  // The active tab may just have been removed. Falling back to "All" has to come before
  // applyTabFilter, which reads the filter from the active tab.
  if (tabs_.indexOf(activeTabId_) < 0) activeTabId_ = 0;
  const std::uint64_t signature = panel_.filters().viewSignature();
  if (applyTabFilter()) panel_.filters().refreshForFilter(signature);
  const int active = activeTabIndex();
  if (active >= 0) {
    const wxString& directory = tabs_[static_cast<std::size_t>(active)].directory;
    // Takes effect when the active tab's folder was edited: the panel follows it. A load already
    // under way is left alone, and a folder that is not there is not loaded.
    if (!directory.empty() && !samePath(directory, panel_.modelPath()) && !panel_.isLoading() &&
        isDirectory(directory, 1)) {
      panel_.loadLocation(directory);
    }
  }
  tabStrip_->setTabs(tabs_.tabs, active);
  colourTabStrip();
  // Runs after the strip has its new buttons, because it marks one of them and scrolls to it.
  syncActiveTab();
  panel_.Layout();
}

// Applies two rules once the panel has settled: a tab whose folder is no longer shown gives way to
// "All", and moving into a folder chooses the tab that names it. The strip and the status line are
// brought up to date even when the rules have to wait.
void PanelTabBar::syncActiveTab() {
  int index = activeTabIndex();
  // While a folder is being read the panel still shows the one it leaves: the rules wait for
  // the listing, which runs them again.
  const bool settledHere = !panel_.isLoading() && !restoring_;
  const wxString path = panel_.modelPath();
  if (index >= 0 && settledHere) {
    const PanelTab& tab = tabs_[static_cast<std::size_t>(index)];
    if (tab.hasDirectory() && !samePath(tab.directory, path)) {
      activeTabId_ = 0;
      // Dropping the tab also drops its filter, so a listing already read has to be built again
      // without it.
      if (applyTabFilter() && panel_.listingView()) panel_.listingView()->reload();
      index = -1;
    }
  }
  if (settledHere) {
    // The plain comparison comes first and spares samePath in the common case of an unmoved panel.
    const bool moved = path != tabSyncPath_ && !samePath(path, tabSyncPath_);
    tabSyncPath_ = path;
    // Requires a real move, or the user's own choice would be undone: with a tab for the shown
    // folder, picking "All" stays in force until the panel leaves that folder and comes back.
    if (moved && index < 0 && panel_.source().listsDirectory()) {
      index = tabIndexForDirectory(path);
      if (index >= 0) activeTabId_ = tabs_[static_cast<std::size_t>(index)].id;
    }
  }
  if (tabStrip_) {
    tabStrip_->enableTabs(!isContentPresentation(panel_.presentation()));
    tabStrip_->setActive(index);
    tabStrip_->scrollToButton(index);
  }
  panel_.chrome().updateStatusLine();
}

// Reads the active tab and hands its rules to the panel filter; "All", or a saved filter that no
// longer exists, hands over an empty set. It does not refresh the listing, so callers act on the
// answer.
bool PanelTabBar::applyTabFilter() {
  const int index = activeTabIndex();
  tabFilterId_ = index >= 0 ? tabs_[static_cast<std::size_t>(index)].filterId : std::uint64_t{0};
  std::vector<FilterRule> rules;
  if (tabFilterId_ != 0) {
    const SavedFilter* saved =
        SavedFilterStore::instance().find(static_cast<std::int64_t>(tabFilterId_));
    if (saved) rules = saved->filter.rules;
  }
  return panel_.filters().applyTabRules(std::move(rules));
}

void PanelTabBar::setTabMenuRunner(TabMenuRunner runner) {
  panelTabMenuRunner() = std::move(runner);
}

// The menu gives back the chosen id first and the command runs afterwards, so a dialog it opens
// does not appear from within the popup.
void PanelTabBar::popUpTabMenu(int index) {
  wxMenu menu;
  buildTabMenu(&menu, index);
  const TabMenuRunner& runner = panelTabMenuRunner();
  onTabMenu(index, runner ? runner(&panel_, menu) : panel_.GetPopupMenuSelectionFromUser(menu));
}

void PanelTabBar::buildTabMenu(wxMenu* menu, int index) {
  const int count = static_cast<int>(tabs_.size());
  // "All" has no entry to edit, move or remove, so its menu offers the global filters alone.
  if (index < 0 || index >= count) {
    menu->Append(kTabMenuGlobalFilters, "Global Filters\u2026", wxString());
    return;
  }
  menu->Append(kTabMenuAddHere, "Add to this Panel\u2026", wxString());
  menu->Append(kTabMenuAddAll, "Add to all Panels\u2026", wxString());
  menu->AppendSeparator();
  menu->Append(kTabMenuLocalFilters, "Local Filters\u2026", wxString());
  menu->Append(kTabMenuGlobalFilters, "Global Filters\u2026", wxString());
  menu->AppendSeparator();
  menu->Append(kTabMenuEdit, "Edit\u2026", wxString());
  menu->Append(kTabMenuRename, "Rename\u2026", wxString());
  menu->Append(kTabMenuRemove, "Remove from Panel", wxString());
  menu->Append(kTabMenuDeleteFilter, "Delete Filter\u2026", wxString());
  menu->Enable(kTabMenuDeleteFilter, tabs_[static_cast<std::size_t>(index)].filterId != 0);
  menu->AppendSeparator();
  menu->Append(kTabMenuMoveLeft, "Move Left", wxString());
  // Moves are off at the ends: of three tabs, position 0 cannot go left and position 2 cannot go
  // right, and a single tab has both disabled.
  menu->Enable(kTabMenuMoveLeft, index > 0);
  menu->Append(kTabMenuMoveRight, "Move Right", wxString());
  menu->Enable(kTabMenuMoveRight, index < count - 1);
}

// Each command returns from its own case except the deletion of a filter, which leaves the switch
// and continues below.
void PanelTabBar::onTabMenu(int index, int id) {
  wxWindow* top = wxGetTopLevelParent(&panel_);
  const PanelFilters::FilterDialogHooks& dialogs = PanelFilters::filterDialogHooks();
  switch (id) {
    case kTabMenuAddHere:
      addTab();
      return;
    case kTabMenuAddAll:
      addTabToAllPanels(index);
      return;
    case kTabMenuLocalFilters:
      // The list changes the saved filters itself; their listener brings every panel along.
      if (const auto& list = dialogs.filterList) {
        list(top, panel_.identityColour(), panel_.manager(), typesForDialog());
      } else {
        wxBell();
      }
      return;
    case kTabMenuGlobalFilters:
      if (const auto& global = dialogs.globalFilters) {
        global(top, typesForDialog());
      } else {
        wxBell();
      }
      return;
    case kTabMenuEdit:
      editTab(index);
      return;
    case kTabMenuRename:
      renameTab(index);
      return;
    case kTabMenuRemove:
      removeTab(index);
      return;
    case kTabMenuDeleteFilter:
      break;
    case kTabMenuMoveLeft:
      moveTab(index, -1);
      return;
    case kTabMenuMoveRight:
      moveTab(index, +1);
      return;
    default:
      return;
  }

  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  const std::uint64_t filterId = tabs_[static_cast<std::size_t>(index)].filterId;
  SavedFilterStore& store = SavedFilterStore::instance();
  const SavedFilter* saved = store.find(static_cast<std::int64_t>(filterId));
  // A tab without a filter, or one whose filter has left the store, has nothing to delete.
  if (filterId == 0 || !saved) return;
  PanelManager* manager = panel_.manager();
  // Counts the panels for the question; a panel without a manager counts as 1. With 3 the text
  // reads "on 3 panels, and will be taken off them".
  const std::size_t panels = manager ? manager->slotsUsingFilter(filterId).size() : 1;
  const bool one = panels == 1;
  const wxString message = fromUtf8(
      fmt::format("Delete the filter \"{}\"? It is on {} panel{}, and will be taken off {}.",
                  toUtf8(saved->name), panels, one ? "" : "s", one ? "it" : "them"));
  // Answer 0 is the first button, Delete; any other answer keeps the filter.
  if (ConfirmDialog::ask(top, message, {"Delete", "Cancel"}, 1, 1) != 0) return;
  // The question ran an event loop: the filter may have gone meanwhile.
  const std::int64_t at = store.indexOf(static_cast<std::int64_t>(filterId));
  if (at < 0) return;
  // The tabs let go of the filter before the store does, so none of them still names it when the
  // store reports the removal.
  if (manager) manager->dropFilterFromTabs(filterId);
  store.removeAt(static_cast<std::size_t>(at));
}

// Runs the rules that syncActiveTab held back while the snapshot was being restored.
void PanelTabBar::endRestoring() {
  restoring_ = false;
  syncActiveTab();
}

void PanelTabBar::restoreTabs(const std::vector<PanelTab>& tabs, int active) {
  // Cleared before the list is replaced, so a refresh set off by the change finds no active tab
  // whose folder it would load. The position is turned into an id afterwards, from the new list.
  activeTabId_ = 0;
  tabs_.replaceAll(tabs);
  activeTabId_ = tabIdAt(tabs_, active);
  applyTabFilter();
}

void PanelTabBar::holdTabs(const std::vector<PanelTab>& tabs, int active) {
  // Keeps syncActiveTab from choosing a tab for the current folder while the list is replaced; the
  // choice is kept in heldActiveTabId_ instead.
  restoring_ = true;
  activeTabId_ = 0;
  tabs_.replaceAll(tabs);
  restoring_ = false;
  heldActiveTabId_ = tabIdAt(tabs_, active);
  // The strip marks the held tab although "All" is the active one for now.
  if (tabStrip_) tabStrip_->setActive(heldTabIndex());
}

int PanelTabBar::heldTabIndex() const {
  return heldActiveTabId_ == 0 ? -1 : static_cast<int>(tabs_.indexOf(heldActiveTabId_));
}

int PanelTabBar::releaseHeldTab() {
  // The position is read before the id is cleared. It is where the tab stands now, which may
  // differ from where it was when held, and it is negative if the tab is gone.
  const int index = heldTabIndex();
  heldActiveTabId_ = 0;
  return index;
}

}  // namespace tsl
