#include "app/main_frame.h"

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/config_dialog.h"
#include "app/tab_dialog_runner.h"
#include "core/elevation.h"
#include "core/format.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "core/text.h"
#include "ops/run_output_window.h"
#include "panel/file_opening.h"
#include "panel/layout.h"
#include "panel/listing_ahead.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "platform/launch.h"
#include "preview/file_view.h"
#include "preview/web_page_loader.h"
#include "session/appearance.h"
#include "session/preference_section.h"
#include "session/session_store.h"
#include "ui/confirm_dialog.h"
#include "ui/function_bar.h"
#include "ui/open_help_page.h"
#include "ui/window_helpers.h"
#include "viewerwindows/viewer_window.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace tsl {

namespace {

wxString frameTitle() {
  wxString title = "Tessaline";
  if (isProcessElevated())
    title += fromUtf8(fmt::format(" — running as {}", elevatedAccountName()));
  return title;
}

// The part of the screen windows may take (without the desktop's own panels) on the display the
// window is on, else on the first.
wxRect workArea(const wxWindow* window) {
  int index = wxDisplay::GetFromWindow(window);
  if (index == wxNOT_FOUND) index = 0;
  return wxDisplay(static_cast<unsigned>(index)).GetClientArea();
}

wxSize smallerOf(wxSize size, const wxSize& bound) {
  size.DecTo(bound);
  return size;
}

}  // namespace

MainFrame::MainFrame(std::shared_ptr<const ContentViewFactory> contentViews, Showing showing)
    : wxFrame(nullptr, wxID_ANY, frameTitle(), wxDefaultPosition, wxSize(1200, 700),
              wxDEFAULT_FRAME_STYLE, "frame"),
      showing_(showing),
      contentViews_(std::move(contentViews)) {
  // On a small screen the window starts no larger than the work area, its frame included, so
  // every bar shows; nor may its minimum keep a maximized window from fitting there.
  const wxSize room = workArea(this).GetSize() - uncountedFrame(this);
  SetSize(smallerOf(FromDIP(wxSize(1200, 700)), room));
  // Only the menu titles: the bar's height is part of the window's first layout, the items
  // are not (see buildPanels).
  menus_.build();
  // Below the first size: a minimum equal to it is taken by the toolkit for the inside to keep
  // once the frame is known, and the window could not shrink.
  SetMinSize(smallerOf(FromDIP(wxSize(800, 600)), room * 9 / 10));
  session_.readPreferences();
  // The first listing is the longest step of the start: it runs beside the building of the
  // window, once the sort preference it reads is in force.
  listAhead(FrameSession::firstDirectory());

  panelArea_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
  panelArea_->SetSizer(new wxBoxSizer(wxVERTICAL));
  // The panels give up height before the function-key bar is pushed out of the window: the
  // lists scroll, the bar has nowhere else to go.
  panelArea_->SetMinSize(wxSize(1, 1));
  // Each repaint of anything in the window also repaints the frame and the panel area beneath
  // it; drawn by the theme, their background needs no drawing context made, with the frame's
  // colours asked of the theme, every time.
  SetBackgroundStyle(wxBG_STYLE_SYSTEM);
  panelArea_->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
  // The function-key bar goes below the panel area (see addFunctionBar).
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(panelArea_, 1, wxEXPAND);
  SetSizer(column);

  bindEvents();

  // The session's window sections come first; the panels are built right after them (see
  // FrameSession::restore), or here when the session named no window or could not be read.
  try {
    session_.restore([this] { buildPanels(); });
  } catch (const std::exception& error) {
    logDebug("session ignored: {}", error.what());
  }
  buildPanels();
  session_.finishRead();

  // Only the active panel lists before the window first shows it; the others wake after that
  // first paint (see watchFirstPaint).
  panelManager_->loadActivePanel();
  watchFirstPaint();
  CallAfter([this] { focusActivePanelNow(); });

  Bind(wxEVT_ACTIVATE, &MainFrame::onActivate, this);
  wxTheApp->Bind(wxEVT_ACTIVATE_APP, &MainFrame::onAppActivate, this);
  Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == this) {
      wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &MainFrame::onAppActivate, this);
    }
    event.Skip();
  });
}

void MainFrame::addFunctionBar() {
  if (functionBar_) return;
  // Made before the panels, which it learns of once they exist.
  functionBar_ = new FunctionBar(this, nullptr, functionBarRows());
  GetSizer()->Add(functionBar_, 0, wxEXPAND);
}

void MainFrame::widenForFunctionBar(int needed) {
  if (session_.windowSizeRestored()) return;
  const wxSize client = GetClientSize();
  const int frameWidth = GetSize().GetWidth() - client.GetWidth() + uncountedFrame(this).GetWidth();
  const int widest = workArea(this).GetWidth() - frameWidth;
  if (client.GetWidth() < needed && client.GetWidth() < widest) {
    SetClientSize(std::min(needed, widest), client.GetHeight());
    Centre(wxBOTH);
  }
}

void MainFrame::buildPanels() {
  if (manager_) return;
  // The bar's width decides the window's first width, but measuring the bar itself loads its
  // fonts, which takes milliseconds: a safe estimate sizes the window, the bar is made once the
  // window is on screen and widens it only should the estimate fall short. A restored window
  // keeps its saved width, so the estimate (a text layout of the frame) would be thrown away.
  if (!session_.windowSizeRestored()) {
    widenForFunctionBar(FunctionBar::estimatedNeededWidth(this));
    // The toolkit keeps a client size set before the window is shown and adds the frame
    // around it; an outer size it would keep by shrinking the inside once the frame is known,
    // which first gave the window an inside of a pixel and sent it off to where a window of
    // that size is centred.
    SetClientSize(GetClientSize());
  }
  if (showing_ == Showing::AtOnce) {
    // Mapped now, not when the start-up returns to the loop: the window system has the window
    // on screen while the panels are made, and the first paint finds them all there.
    Show();
    gdk_display_flush(gdk_display_get_default());
  }
  // Nothing of this is drawn before the start-up returns to the loop, and no key is read
  // before then either: the window icons (loading the icon theme takes milliseconds) and the
  // menu items with their accelerators come after the window is mapped.
  setAppIcons(this);
  menus_.fill();
  addFunctionBar();
  widenForFunctionBar(functionBar_->neededWidth());
  manager_ = std::make_unique<PanelManager>(panelArea_);
  panelManager_ = manager_.get();
  panelManager_->setContentViewFactory(std::move(contentViews_));
  menus_.rebuildPanelMenus();
  functionBar_->setPanels(panelManager_->functionBarPanels());
  wirePanelManager();
  Layout();
}

MainFrame::~MainFrame() {
  // The panels and the function bar read the panel manager until they are gone, so those
  // windows go first and the manager after them.
  popups_.forget();
  delete functionBar_;
  functionBar_ = nullptr;
  delete panelArea_;
  panelArea_ = nullptr;
  panelManager_ = nullptr;
  manager_.reset();
}

void MainFrame::bindEvents() {
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { Close(false); }, wxID_EXIT);
  Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& event) {
    if (panelManager_) panelManager_->activateForWindow(event.GetWindow());
    event.Skip();
  });
  Bind(wxEVT_CHAR_HOOK, &MainFrame::onCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, &MainFrame::onSysColourChanged, this);
}

void MainFrame::wirePanelManager() {
  installTabDialog();
  // Program files opened from a panel run with their output in a window of their own.
  setProgramRunner([](wxWindow* parent, const wxString& program, const wxString& directory) {
    (new RunOutputWindow(parent))->run(program, directory);
  });
  panelManager_->onActivePanelChanged = [this] { menus_.updatePanelOperationItems(); };
  panelManager_->onContextMenu = [this](Panel* panel, wxWindow* window, wxPoint position) {
    fileCommands_.showContextMenu(panel, window, position);
  };
  panelManager_->onCopyOrMove = [this](Panel* source, Panel* target, bool move) {
    fileCommands_.copyOrMove(source, target, move);
  };
  panelManager_->onMarkedSetDropped = [this](Panel* panel, MarkedSet set) {
    if (!panel || set.items.empty() || operationRunning()) {
      wxBell();
      return;
    }
    Raise();
    fileCommands_.runCopy(nullptr, panel, false, set);
  };
  panelManager_->onOpenViewer = [this](Panel* panel) {
    if (panel && panel != panelManager_->activePanel()) panelManager_->activatePanel(panel);
    openViewer(richTextDefault ? TextMode::Rich : TextMode::Plain);
  };
  // A page the file view would show is made ready while the cursor rests on its file.
  panelManager_->onCursorMoved = [](Panel* panel) {
    const ContentRef entry = panel ? panel->queries().cursorContent() : ContentRef();
    const bool file = entry.valid && !entry.isParent && !entry.isDirectory &&
                      !entry.isArchiveMember() && !entry.localPath.empty();
    webPageMayBeWanted(file ? entry.localPath : wxString());
  };
  setPanelFilterHooks();
}

Panel* MainFrame::activePanel() const {
  return panelManager_ ? panelManager_->activePanel() : nullptr;
}

bool MainFrame::activeWithoutPopup() { return IsActive() && !popups_.anyOpen(); }

void MainFrame::focusActivePanelNow() {
  if (Panel* panel = activePanel()) panel->focusView();
}

void MainFrame::onActivate(wxActivateEvent& event) {
  if (event.GetActive() && !frameActivatedOnce_) {
    frameActivatedOnce_ = true;
    if (Panel* panel = activePanel()) {
      wxWeakRef<Panel> weak(panel);
      panel->CallAfter([weak] {
        if (weak) weak->focusView();
      });
    }
  }
  event.Skip();
}

void MainFrame::onAppActivate(wxActivateEvent& event) {
  if (event.GetActive() && panelManager_) {
    const bool first = !appActivatedOnce_;
    appActivatedOnce_ = true;
    // Start-up measures every panel's free space as it wakes them; the first activation
    // follows it.
    const bool measured = panelManager_->startupDeferred() || panelManager_->refreshedWithin(2000);
    if (!(first && measured)) panelManager_->updateFreeSpaceAll();
  }
  event.Skip();
}

void MainFrame::onSysColourChanged(wxSysColourChangedEvent& event) {
  if (panelManager_) panelManager_->applySystemColours();
  refreshWindowTree(this);
  event.Skip();
}

void MainFrame::onClose(wxCloseEvent& event) {
  if (event.CanVeto() && !windows_.mayAllLetGo()) {
    event.Veto();
    return;
  }
  session_.save();
  event.Skip();
}

void MainFrame::openPreferences() {
  {
    ConfigDialog dialog(this, panelManager_);
    dialog.ShowModal();
  }
  // The panels took the tool-bar place as it was chosen; the viewer window takes it now.
  if (ViewerWindow* viewer = windows_.find<ViewerWindow>(); viewer && viewer->fileView())
    viewer->fileView()->applyToolbarPlacement();
  // The controls changed the preferences as they were used, so however the dialog ended, what
  // it shows now is what the user chose.
  session_.save();
}

void MainFrame::switchLayout(int kind, int previousActive) {
  if (!panelManager_ || !isValidLayout(kind)) return;
  wxString why;
  if (panelManager_->setLayout(static_cast<LayoutKind>(kind), &why)) {
    menus_.rebuildPanelMenus();
    panelManager_->focusAfterLayoutChange(previousActive);
    return;
  }
  ConfirmDialog::ask(this, why, {"OK"}, 0, 0);
  menus_.checkLayout(panelManager_->layout());
}

void MainFrame::setActivePresentation(Presentation presentation) {
  if (!panelManager_ || !panelManager_->activePanel()) return;
  if (!panelManager_->setPanelPresentation(panelManager_->activeIndex(), presentation)) {
    ConfirmDialog::ask(this, "At least one panel must be a file list, icon list or tree.", {"OK"},
                       0, 0);
  }
}

void MainFrame::openHelpPage() { showHelpPage(this); }

}  // namespace tsl
