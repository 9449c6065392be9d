// A panel's tabs: the named folders and filters it switches between, the strip that shows
// them with its context menu, and which tab is active (position -1 is "All"). The active tab
// is known by its id, so it survives tabs moving around it; leaving its folder falls back to
// "All", and entering a folder a folder-only tab names chooses that tab. GUI thread only;
// owned by the panel, whose public calls it uses to go to a tab's folder.
#pragma once

#include "panel/panel_tabs.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <vector>

class wxBoxSizer;
class wxMenu;
class wxWindow;

namespace tsl {

class Panel;
class TabStrip;

class PanelTabBar {
 public:
  explicit PanelTabBar(Panel& panel) : panel_(panel) {}

  PanelTabList& tabs() { return tabs_; }
  const PanelTabList& tabs() const { return tabs_; }
  TabStrip* tabStrip() const { return tabStrip_; }
  int activeTabIndex() const;
  // Positions outside the list choose "All". Ignored in a content presentation.
  void selectTab(int index);
  // +1 forward, -1 backward, through "All"; a bell in a content presentation.
  void cycleTab(int step);
  // The first tab with only a folder, that folder being path.
  int tabIndexForDirectory(const wxString& path) const;
  // Asks for a tab, starting from preset or from the shown folder, adds and chooses it.
  void addTab(const PanelTab* preset = nullptr);
  void addTabToAllPanels(int index);
  void editTab(int index);
  void renameTab(int index);
  void removeTab(int index);
  void moveTab(int index, int step);
  // The list changed: the strip, the tab filter and the shown folder follow it.
  void refreshTabs();
  // Leaving the active tab's folder falls back to "All"; entering a folder a folder-only tab
  // names chooses that tab.
  void syncActiveTab();
  // The saved filter the active tab brings, 0 for none; the panel filter reads it.
  std::uint64_t tabFilterId() const { return tabFilterId_; }
  // Takes up the active tab's filter; true when that changed the panel's filter.
  bool applyTabFilter();

  // The tab dialog (title "Add Tab" or "Edit Tab") comes from a library above the panels; it
  // edits tab in place and answers whether it was confirmed. It is given the panel's colour and
  // the file types present, for the filter editor it may open. Without one, a name is asked for.
  using TabDialogRunner = std::function<bool(
      wxWindow* parent, const wxColour& colour, const wxString& title, PanelTab& tab,
      const wxString& baseDirectory, const std::vector<wxString>& typesPresent)>;
  static void setTabDialogRunner(TabDialogRunner runner);

  // The tab strip's context menu for a position (-1 or past the end: "All") and its commands.
  void buildTabMenu(wxMenu* menu, int index);
  void onTabMenu(int index, int id);
  // Shows the menu at the pointer and runs the command chosen there.
  void popUpTabMenu(int index);
  // How the menu is answered: the toolkit's popup, which gives the chosen id or wxID_NONE,
  // unless a window test answers instead.
  using TabMenuRunner = std::function<int(wxWindow* window, wxMenu& menu)>;
  static void setTabMenuRunner(TabMenuRunner runner);

  // The strip goes at the bottom of the panel's column.
  void buildTabStrip(wxBoxSizer* column);
  // The strip in the list's colours, the panel's own colour marking the active tab.
  void colourTabStrip();
  // The point size of the tab buttons: the tab size in force, with the panels' zoom.
  static int tabPointSize();

  // A snapshot being restored: the tabs leave the shown folder alone until it is done.
  void beginRestoring() { restoring_ = true; }
  void endRestoring();
  // The tabs of a snapshot, the one at active (-1 "All") chosen and its filter taken up.
  void restoreTabs(const std::vector<PanelTab>& tabs, int active);
  // A dormant panel takes the tabs at once but holds the choice of the active one until it
  // wakes; snapshots meanwhile name the held one.
  void holdTabs(const std::vector<PanelTab>& tabs, int active);
  int heldTabIndex() const;
  // The held position, forgotten.
  int releaseHeldTab();

 private:
  bool runTabDialog(const wxString& title, PanelTab& tab, const wxString& baseDirectory);
  wxString tabStartDirectory() const;
  std::vector<wxString> typesForDialog() const;

  Panel& panel_;
  PanelTabList tabs_;
  std::uint64_t activeTabId_ = 0;
  std::uint64_t tabFilterId_ = 0;
  // The folder the rules last ran for, to notice the panel moving.
  wxString tabSyncPath_;
  bool addToAllPending_ = false;
  bool restoring_ = false;
  TabStrip* tabStrip_ = nullptr;
  std::uint64_t heldActiveTabId_ = 0;
};

}  // namespace tsl
