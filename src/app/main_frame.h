// The program's one main window: the panel area with its panel manager, the function-key bar
// below it and the menu bar. It routes every main-window key to its command row and owns the
// parts that do the rest: the menus, the keyboard popups over a panel, the session, the
// commands on a panel's entries and the runner of their long operations.
#pragma once

#include "app/command_table.h"
#include "app/content_views.h"
#include "app/file_commands.h"
#include "app/frame_menus.h"
#include "app/frame_session.h"
#include "app/keyboard_popups.h"
#include "app/key_table.h"
#include "app/launched_windows.h"
#include "app/operation_runner.h"
#include "core/text_mode.h"
#include "model/listing_cache.h"
#include "ui/dialog_header.h"

#include <wx/frame.h>
#include <wx/string.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class wxTimer;

namespace tsl {

class FindFilesDialog;
class FunctionBar;
class OperationLog;
class Panel;
class PanelManager;
enum class Presentation : int;

class MainFrame : public wxFrame {
 public:
  using PanelOperation = tsl::PanelOperation;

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

  // --- the session: read at construction, written on close and after the warnings, and the
  // start-up notices
  FrameSession& session() { return session_; }

  // --- the key hook and its stages
  void onCharHook(wxKeyEvent& event);
  // Whether a key was typed into this window rather than handed on from another one.
  bool typedHere(const wxKeyEvent& event);
  // Runs a main-window command, from its key or its menu item, through its row's handler;
  // false when the command did not apply and the key must go on.
  bool runKeyCommand(const FrameKeyAction& action);
  void openHelpPage();

  // --- the keyboard popups over a panel
  KeyboardPopups& popups() { return popups_; }

  // --- the menu bar and the per-panel menus
  FrameMenus& menus() { return menus_; }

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

  // --- the commands on a panel's entries: copy, move, link, rename, create, attributes,
  // delete and the context menu
  FileCommands& fileCommands() { return fileCommands_; }

 private:
  void bindEvents();
  void wirePanelManager();
  void onClose(wxCloseEvent& event);
  void onActivate(wxActivateEvent& event);
  void onAppActivate(wxActivateEvent& event);
  void onSysColourChanged(wxSysColourChangedEvent& event);
  // At the first paint of the active panel's listing: writes the start-up time to the debug
  // log (once per process) and then wakes the other panels.
  void watchFirstPaint();
  void focusActivePanelNow();

  // Ends the start-up: the panels other than the active one wake, once.
  void loadRemainingPanels();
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
  bool frameActivatedOnce_ = false;
  bool appActivatedOnce_ = false;
  FrameSession session_{*this};
  FileCommands fileCommands_{*this};
  KeyboardPopups popups_{*this};
  FrameMenus menus_{*this};
  std::unique_ptr<wxTimer> startupTimer_;
  bool firstPaintSeen_ = false;
  // The separate windows, one per registered kind, and their remembered sizes, kept in the
  // session.
  LaunchedWindows windows_{this, programWindowKinds()};
  OperationRunner operations_{*this};
  // The Find Files dialogs, one per mode, made at their first use and kept hidden between
  // searches; the window takes them down with itself.
  std::array<FindFilesDialog*, 2> findDialogs_{};
};

}  // namespace tsl
