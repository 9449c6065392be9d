// The program's one main window: the panel area with its panel manager, the function-key bar
// below it and the menu bar. It routes every menu command and main-window key, opens the
// keyboard popups over a panel, and saves the session when it closes.
#pragma once

#include "app/command_table.h"
#include "app/content_views.h"
#include "app/key_table.h"
#include "app/launched_windows.h"
#include "app/operation_runner.h"
#include "core/text_mode.h"
#include "model/listing_cache.h"
#include "ops/delete_confirm_dialog.h"
#include "ui/dialog_header.h"

#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxMenu;
class wxMenuItem;
class wxTimer;
class wxUpdateUIEvent;

namespace tsl {

class FunctionBar;
class HistoryPopup;
class LocatorPopup;
class OperationLog;
class Panel;
class PanelManager;
class PermissionFixer;
class PopupKeyRouter;
class SelectPopup;
class SessionRestore;
struct MarkedSet;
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

  // How the window comes on screen: Hidden leaves the showing to the caller; AtOnce shows it as
  // soon as its saved place and size are in force, before its panels are built, so the window
  // is on screen while they are made.
  enum class Showing { Hidden, AtOnce };

  // contentViews: the views panels show in their content presentations (the program's own
  // unless a test hands others); the panels refuse those presentations without one.
  explicit MainFrame(
      std::shared_ptr<const ContentViewFactory> contentViews = makeProgramContentViews(),
      Showing showing = Showing::Hidden);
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
  // Applies the settings document read at start-up, section by section in a fixed order; true
  // when it named at least one panel. A damaged section costs that section only.
  bool restoreSession();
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
  // Runs a main-window command, from its key or its menu item, through its row's handler;
  // false when the command did not apply and the key must go on.
  bool runKeyCommand(const FrameKeyAction& action);
  // Esc: stops a byte search in the active panel's hex view, else gives up a listing still
  // being read, else clears the marks; false when none of them.
  bool handleEscape();
  // The keys of a panel that shows bytes; each is false when the active panel shows none, so
  // the key goes on. "/" searches, F3 and Shift+F3 search again (false also when nothing was
  // found before), ":" goes to an offset.
  bool searchHexPanel();
  bool searchHexPanelAgain(bool forward);
  // The same keys on a panel that shows a file's content: "/" searches its text (or its hex
  // view's bytes), F3 and Shift+F3 repeat the last search of either.
  bool searchContentPanel();
  bool searchContentPanelAgain(bool forward);
  bool goToOffsetInHexPanel();
  void openHelpPage();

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

  // --- the long file operations (copy, move, copy out of an archive, delete, attributes):
  // each command launches its job through the runner, which keeps the gate, the progress
  // dialog, the log and the steps that close a run
  OperationRunner& operations() { return operations_; }
  // After an operation changed these paths: free space once, then every panel of the layout
  // catches up. Nothing for an empty list.
  void refreshAfterOperation(const std::vector<wxString>& affected);

  // One swatch per panel of the layout, in layout order, with the directory an operation
  // dialog takes from it (empty for a content presentation).
  std::vector<HeaderSwatch> panelSwatches() const;
  // Queues giving the keyboard focus back to the active panel's view.
  void focusActivePanel();
  // After a move or rename: every local list or icons panel that stood in an old path, or
  // below it, goes to the same place under the new path. Pairs (old, new) whose old path
  // still exists, or whose new path is no directory, move nothing, so a copy's pairs are
  // harmless.
  void followMovedDirectories(const std::vector<std::pair<wxString, wxString>>& moves);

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

  // --- the filter dialogs: "Local Filters…" lists the saved filters, "Global Filters…" edits
  // the global filter; a panel's tab menu opens the same two through the hooks set here
  void onFilterCommand(FrameCommand command);
  void setPanelFilterHooks();

  // --- the operation-log window: at most one, made when a log first has something to show;
  // a later log replaces what the open window shows
  void showOperationLog(const OperationLog& log, const wxString& title, const wxString& directory,
                        const wxString& name);
  // The separate windows open now, by kind (windows().find<ViewerWindow>()), and the sizes
  // their kinds remember.
  LaunchedWindows& windows() { return windows_; }

  // --- copy and move of marked entries, and copy out of an archive
  // F5, F6, the panel menus and a drag between panels: beeps when nothing can be copied.
  void copyOrMove(Panel* source, Panel* destination, bool move);
  // Asks in the copy dialog and starts the job; source is null for files dropped from outside.
  void runCopy(Panel* source, Panel* destination, bool move, const MarkedSet& set);
  void openArchiveCopy(Panel* source, Panel* destination, const MarkedSet& set);

  // --- Change Directory
  // Asks for a directory in the Change Directory dialog and sends panel there; beeps for no
  // panel or one that shows no listing or tree.
  void changeDirectory(Panel* panel);

  // --- link and rename of the cursor entry: Shift+F5, F2 and Shift+F6 and the panel menus;
  // both beep when the panel has no local cursor entry, ask in their dialog and act at once
  void createLink(Panel* panel);
  void renameEntry(Panel* panel);

  // --- make directory and new file: asked in a dialog, done at once on the GUI thread; the
  // new entry comes under the panel's cursor. Beeps for a panel without a folder to create in.
  void makeDirectory(Panel* panel);
  void newFile(Panel* panel);

  // --- the context menu of a panel's entries (a right click in its view): the program's
  // commands for them and the desktop's applications; window is the clicked view and
  // position lies in its coordinates. Shown modally; the choice runs before this returns.
  void showFileContextMenu(Panel* panel, wxWindow* window, wxPoint position);

  // --- attributes: the permission bits of the panel's marked entries, through the attributes
  // dialog to a permissions job owned by the panel; beeps when nothing can be changed
  void openPermissions(Panel* panel);
  // Delete refuses what must never go, then opens the confirmation without blocking the window
  // (or raises the one already open); permanent only chooses the button that starts focused.
  void openDelete(Panel* panel, bool permanent);

 private:
  // One item of that menu under a fresh id: "label<tab>accelerator", its action kept in
  // actions by the id when it is enabled.
  static void appendMenuItem(wxMenu& menu, int id, const wxString& label,
                             const wxString& accelerator, bool enabled,
                             std::function<void()> action,
                             std::map<int, std::function<void()>>& actions);
  // The menu bar with its menus' titles; fillMenuBar adds their items, once.
  void buildMenuBar();
  void fillMenuBar();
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
  void restoreWindowGeometry(const nlohmann::json& window);
  bool restoreSections(SessionRestore& restore);
  void restoreHistorySections(SessionRestore& restore);
  // Follows the window's place and size while it is neither maximized nor full screen.
  void trackNormalGeometry();
  void finishPopup(wxWindow* popup, Panel* panel);
  // At the first paint of the active panel's listing: writes the start-up time to the debug
  // log (once per process) and then wakes the other panels.
  void watchFirstPaint();
  bool canLocate(Panel* panel) const;
  void applyPanelFontScale();
  void focusActivePanelNow();
  // After a modal dialog of a hex panel: the keyboard back on the view before the next key.
  void refocusHexPanel();

  // --- delete of marked entries, to the Trash or permanently
  // Starts the job for the confirmation's answer; called only when the confirmation ends.
  void launchDelete(DeleteConfirmDialog::Outcome outcome, const wxColour& colour,
                    const wxString& location, wxWeakRef<Panel> panel,
                    std::shared_ptr<PermissionFixer> fixer);
  wxWeakRef<DeleteConfirmDialog> deleteDialog_;

  // Preferences from and to the settings document.
  void applyStoredPreferences();
  void writeStoredPreferences(nlohmann::json& document) const;
  // Ends the start-up reading: the text read is the base of the next save.
  void finishSessionRead();
  // The directory the active panel will show first, read from the session document.
  static wxString firstDirectory();
  // Ends the start-up: the panels other than the active one wake, once.
  void loadRemainingPanels();
  static int readInt(const nlohmann::json& object, const char* key, int fallback);
  // Once the window's place and size are settled: widens the window for the function bar when
  // no saved size says otherwise, shows it when asked to, then makes what the first paint
  // shows (icons, menu items, the function bar, the panels). Once only.
  void buildPanels();
  // Widens the window to needed, the function bar's width, when no saved size was applied and
  // the screen allows.
  void widenForFunctionBar(int needed);
  // Makes the function-key bar below the panel area, once.
  void addFunctionBar();

  Showing showing_ = Showing::Hidden;
  std::shared_ptr<const ContentViewFactory> contentViews_;
  wxWindow* panelArea_ = nullptr;
  std::unique_ptr<PanelManager> manager_;
  PanelManager* panelManager_ = nullptr;
  FunctionBar* functionBar_ = nullptr;
  ListingCache listingCache_;
  bool fullDiskAccessAdvised_ = false;
  bool windowSizeRestored_ = false;
  wxPoint windowPosition_ = wxDefaultPosition;
  // The place and size (without the frame, independent pixels) the window had when it was last
  // neither maximized nor full screen: a maximized window saves these, so un-maximizing after
  // the next start gives them back.
  std::optional<wxRect> normalGeometry_;
  bool frameActivatedOnce_ = false;
  bool appActivatedOnce_ = false;
  HistoryPopup* historyPopup_ = nullptr;
  LocatorPopup* locatorPopup_ = nullptr;
  SelectPopup* selectPopup_ = nullptr;
  std::unique_ptr<PopupKeyRouter> popupKeys_;
  wxMenuItem* nextPanelItem_ = nullptr;
  wxMenuItem* previousPanelItem_ = nullptr;
  std::vector<wxMenu*> panelMenus_;
  wxMenu* commandsMenu_ = nullptr;
  wxMenu* layoutMenu_ = nullptr;
  wxMenu* panelMenu_ = nullptr;
  wxMenu* helpMenu_ = nullptr;
  std::vector<wxMenuItem*> panelMenuItems_;
  std::map<int, int> panelItemIds_;
  std::map<int, int> changeDirectoryIds_;
  std::map<int, PanelMenuItem> operationItems_;
  std::unique_ptr<wxTimer> startupTimer_;
  bool firstPaintSeen_ = false;
  // The separate windows, one per registered kind, and their remembered sizes, kept in the
  // session.
  LaunchedWindows windows_{this, programWindowKinds()};
  OperationRunner operations_{*this};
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

}  // namespace tsl
