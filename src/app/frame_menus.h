// The main window's menu bar: the Commands, Layout, Panel and Help menus read from the command
// table, one menu per panel place of the layout ("Left", "Top Right", …) with that panel's
// Change Directory and operations, and the panel items of the "&Panel" menu. It runs the
// items' commands through their rows and keeps the items' labels, swatches and enabled states
// in step with the panels.
//
// Lifetime and threading: owned by the main window and used on the GUI thread only. The
// menus themselves belong to the window's menu bar; this keeps only pointers to them.
#pragma once

#include "app/command_table.h"

#include <wx/string.h>

#include <map>
#include <vector>

class wxCommandEvent;
class wxMenu;
class wxMenuEvent;
class wxMenuItem;
class wxUpdateUIEvent;

namespace tsl {

class MainFrame;

// An item of a panel's own menu: the operation it runs on the panel of that layout place.
struct PanelMenuItem {
  int layoutIndex = 0;
  PanelOperation operation = PanelOperation::Copy;
  wxString baseLabel;
};

// The two groups of panel places of a layout, the left column first: the per-panel menus
// stand in this order, titled "Left", "Top Right", ….
struct PanelPlace {
  int layoutIndex = 0;
  wxString title;
};
struct PanelPlaces {
  std::vector<PanelPlace> first;
  std::vector<PanelPlace> second;
};
PanelPlaces panelPlaces(int layoutKind);

class FrameMenus {
 public:
  // The window whose bar this fills: its panels, its commands and whether it takes keys.
  explicit FrameMenus(MainFrame& frame) : frame_(frame) {}
  FrameMenus(const FrameMenus&) = delete;
  FrameMenus& operator=(const FrameMenus&) = delete;

  // The menu bar with its menus' titles, and the handlers of every item; fill adds the items,
  // once (the bar's height is part of the window's first layout, the items are not).
  void build();
  void fill();

  // With every layout: the per-panel menus and the panel items of the "&Panel" menu.
  void rebuildPanelMenus();
  void rebuildPanelMenuItems();
  // The per-panel operation items' keys and swatches, which follow the active panel.
  void updatePanelOperationItems();
  // F3's item names the default text mode.
  void updateViewLabels();
  // The layout items show the layout in force (after a layout change was refused).
  void checkLayout(int layout);
  // The per-panel operation items by id.
  const std::map<int, PanelMenuItem>& panelOperationItems() const { return operationItems_; }

 private:
  // Appends the items of the command table's rows for that place, in table order.
  std::vector<wxMenuItem*> appendCommandItems(wxMenu* menu, MenuPlace place);
  void onPanelCommand(wxCommandEvent& event);
  void onChangeDirectoryCommand(wxCommandEvent& event);
  void onPanelOperation(wxCommandEvent& event);
  void onCommand(wxCommandEvent& event);
  void onPanelOperationUpdateUI(wxUpdateUIEvent& event);
  void onCommandUpdateUI(wxUpdateUIEvent& event);
  void onNavigationUpdateUI(wxUpdateUIEvent& event);
  void onMenuOpen(wxMenuEvent& event);

  MainFrame& frame_;
  wxMenu* commandsMenu_ = nullptr;
  wxMenu* layoutMenu_ = nullptr;
  wxMenu* panelMenu_ = nullptr;
  wxMenu* helpMenu_ = nullptr;
  wxMenuItem* nextPanelItem_ = nullptr;
  wxMenuItem* previousPanelItem_ = nullptr;
  std::vector<wxMenu*> panelMenus_;
  std::vector<wxMenuItem*> panelMenuItems_;
  std::map<int, int> panelItemIds_;
  std::map<int, int> changeDirectoryIds_;
  std::map<int, PanelMenuItem> operationItems_;
};

}  // namespace tsl
