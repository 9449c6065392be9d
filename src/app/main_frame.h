// The program's one main window: the panel area with its panel manager, the function-key bar
// below it and the menu bar. It routes every menu command and main-window key, opens the
// keyboard popups over a panel, and saves the session when it closes.
#pragma once

#include "app/command_table.h"
#include "app/key_table.h"
#include "app/launched_windows.h"
#include "model/listing_cache.h"
#include "ops/operation_log_window.h"

#include <wx/frame.h>
#include <wx/string.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxMenu;
class wxMenuItem;
class wxTimer;
class wxUpdateUIEvent;

namespace tsl {

class FunctionBar;
class HistoryPopup;
class LocatorPopup;
class Panel;
class PanelManager;
class PopupKeyRouter;
class SelectPopup;
enum class MenuPlace : std::uint8_t;
enum class Presentation : int;

class MainFrame : public wxFrame {
 public:
  using PanelOperation = tsl::PanelOperation;
  struct PanelMenuItem {
    int layoutIndex = 0;
    PanelOperation operation = PanelOperation::Copy;
    wxString baseLabel;
  };

  MainFrame();
  ~MainFrame() override;

  PanelManager* panels() const { return panelManager_; }
  FunctionBar* bar() const { return functionBar_; }

  // --- commands
  void switchLayout(int kind, int previousActive);
  void setActivePresentation(Presentation presentation);
  void openPreferences();
  void warnIfElevated();
  void showUncleanExitNotice();
  // Tells the user, once, that the settings file could not be read and where its copy is;
  // nothing when it read well.
  void showUnreadableSessionNotice();

  // --- the session: read at construction, written on close and after the warnings
  void restoreSession();
  // Writes the session when it changed since it was last read or written.
  void saveSession();
  // The same, on the error path: never shows anything.
  void flushSession();
  // The document this window would write now.
  nlohmann::json captureSession();

  // --- the key hook and its stages
  void onCharHook(wxKeyEvent& event);
  bool routeLocatorKey(wxKeyEvent& event);
  bool routeSelectPopupKey(wxKeyEvent& event);
  bool routeHistoryPopupKey(wxKeyEvent& event);
  // Runs a main-window command, from its key or its menu item; false when the command did not
  // apply and the key must go on.
  bool runKeyCommand(const FrameKeyAction& action);

  // --- the keyboard popups
  bool openHistoryPopup(Panel* panel, bool forward);
  void openLocator(Panel* panel, wxUniChar character);
  void openSelectPopup(Panel* panel, bool select);
  bool anyPopupOpen() const { return historyPopup_ || locatorPopup_ || selectPopup_; }
  HistoryPopup* openHistory() const { return historyPopup_; }
  LocatorPopup* openLocatorPopup() const { return locatorPopup_; }
  SelectPopup* openSelect() const { return selectPopup_; }

  // --- menus
  void rebuildPanelMenus();
  void rebuildPanelMenuItems();
  void updatePanelOperationItems();
  void updateViewLabels();
  const std::map<int, PanelMenuItem>& panelOperationItems() const { return operationItems_; }

  // The focus is in this window and none of the keyboard popups is open.
  bool activeWithoutPopup();
  Panel* activePanel() const;
  // --- the separate windows and dialogs opened on the active panel; each does nothing when
  // the panel offers nothing to open
  void openViewer(TextMode mode);
  void openHexViewer();
  void openEditor();
  // The two panels' entries of the same name, else their folders.
  void openDiff();
  void openFindFiles(bool searchInFiles);
  // Where Open Terminal Here starts for the panel: the cursor directory, else the panel's.
  wxString terminalDirectory(Panel* panel) const;
  void openTerminalHere(Panel* panel);

  // --- the operation-log window: at most one, made when a log first has something to show;
  // a later log replaces what the open window shows
  void showOperationLog(const OperationLog& log, const wxString& title, const wxString& directory,
                        const wxString& name);
  OperationLogWindow* operationLogWindow() const { return operationLogWindow_.get(); }

 private:
  void buildMenuBar();
  // Appends the items of the command table's rows for that place, in table order.
  std::vector<wxMenuItem*> appendCommandItems(wxMenu* menu, MenuPlace place);
  void bindEvents();
  void wirePanelManager();
  void onPanelCommand(wxCommandEvent& event);
  void onChangeDirectoryCommand(wxCommandEvent& event);
  void onPanelOperation(wxCommandEvent& event);
  void handleCommandsMenu(wxCommandEvent& event);
  void onPanelOperationUpdateUI(wxUpdateUIEvent& event);
  void updateCommandsMenu(wxUpdateUIEvent& event);
  void onNavigationUpdateUI(wxUpdateUIEvent& event);
  void onMenuOpen(wxMenuEvent& event);
  void onClose(wxCloseEvent& event);
  void onActivate(wxActivateEvent& event);
  void onAppActivate(wxActivateEvent& event);
  void onSysColourChanged(wxSysColourChangedEvent& event);
  void openHelpPage();
  bool handleEscape();
  void restoreWindowGeometry(const nlohmann::json& window);
  void finishPopup(wxWindow* popup, Panel* panel);
  // At the first paint of the active panel's listing: writes the start-up time to the debug
  // log (once per process) and then wakes the other panels.
  void watchFirstPaint();
  bool canLocate(Panel* panel) const;
  void applyPanelFontScale();
  void focusActivePanelNow();
  static bool isListingPresentation(const Panel* panel);

  // Preferences from and to the settings document.
  void applyStoredPreferences();
  void writeStoredPreferences(nlohmann::json& document) const;
  // Ends the start-up reading: the text read is the base of the next save.
  void finishSessionRead();
  static nlohmann::json snapshotOf(Panel* panel);
  static void applySnapshot(Panel* panel, const nlohmann::json& snapshot);
  // Snapshots read at start-up wait, by slot, until their panel is shown and awake, so a
  // hidden panel lists nothing before a layout shows it.
  void applyPendingSnapshots();
  void applyPendingSnapshot(Panel* panel);
  // The directory the active panel will show first, read from the session document.
  static wxString firstDirectory();
  // Ends the start-up: the panels other than the active one wake, once.
  void loadRemainingPanels();
  static int readInt(const nlohmann::json& object, const char* key, int fallback);

  wxWindow* panelArea_ = nullptr;
  std::unique_ptr<PanelManager> manager_;
  PanelManager* panelManager_ = nullptr;
  FunctionBar* functionBar_ = nullptr;
  ListingCache listingCache_;
  bool fullDiskAccessAdvised_ = false;
  bool windowSizeRestored_ = false;
  wxPoint windowPosition_ = wxDefaultPosition;
  bool frameActivatedOnce_ = false;
  bool appActivatedOnce_ = false;
  HistoryPopup* historyPopup_ = nullptr;
  LocatorPopup* locatorPopup_ = nullptr;
  SelectPopup* selectPopup_ = nullptr;
  std::unique_ptr<PopupKeyRouter> popupKeys_;
  wxMenuItem* nextPanelItem_ = nullptr;
  wxMenuItem* previousPanelItem_ = nullptr;
  std::vector<wxMenu*> panelMenus_;
  wxMenu* panelMenu_ = nullptr;
  std::vector<wxMenuItem*> panelMenuItems_;
  std::map<int, int> panelItemIds_;
  std::map<int, int> changeDirectoryIds_;
  std::map<int, PanelMenuItem> operationItems_;
  std::map<int, nlohmann::json> pendingSnapshots_;
  std::unique_ptr<wxTimer> startupTimer_;
  bool firstPaintSeen_ = false;
  // The remembered sizes of the separate windows, kept in the session.
  LaunchedWindowSizes windowSizes_;
  LaunchedWindow<OperationLogWindow> operationLogWindow_;
};

// Where F1 and the Help menu go.
inline constexpr const char* kHelpPageAddress = "https://tessaline.example/help";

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

}  // namespace tsl
