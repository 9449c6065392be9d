#include "app/about_dialog.h"
#include "app/command_ids.h"
#include "app/key_input.h"
#include "app/main_frame.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "model/name_mask.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "ui/history_popup.h"
#include "ui/locator_popup.h"
#include "ui/locator_source.h"
#include "ui/popup_keys.h"
#include "ui/select_popup.h"
#include "ui/ui_fonts.h"
#include "views/listing_view.h"

#include <wx/utils.h>
#include <wx/weakref.h>

namespace tsl {

void MainFrame::onCharHook(wxKeyEvent& event) {
  // An open popup sees every key first; one that a key dismissed has cleared its member, and
  // the same key then goes on down the chain.
  if (locatorPopup_ && routeLocatorKey(event)) return;
  if (selectPopup_ && routeSelectPopupKey(event)) return;
  if (historyPopup_ && routeHistoryPopupKey(event)) return;

  // Keys typed into another window (a dialog, a viewer) are that window's.
  wxWindow* focus = wxWindow::FindFocus();
  if (focus && wxGetTopLevelParent(focus) != this) {
    event.Skip();
    return;
  }

  const KeyChord key = KeyChord::from(event);
  const int zoom = handleZoomKey(FontScope::Panels, event);
  if (zoom == kZoomUnchanged) return;
  if (zoom == kZoomChanged) {
    applyPanelFontScale();
    return;
  }
  const FrameKeyAction action = resolveFrameKey(key, activeWithoutPopup());
  if (action.handled() && runKeyCommand(action)) return;

  Panel* panel = activePanel();
  if (!locatorPopup_ && startsLocator(key) && panel && canLocate(panel)) {
    openLocator(panel, key.typed);
    return;
  }
  event.Skip();
}

bool MainFrame::runKeyCommand(const FrameKeyAction& action) {
  using C = FrameCommand;
  Panel* panel = activePanel();
  const bool listingShown = panel && !isContentPresentation(panel->presentation());
  switch (action.command) {
    case C::None:
      return false;
    case C::Swallow:
      return true;
    case C::NextPanel:
      if (panelManager_) panelManager_->focusNextPanel();
      return true;
    case C::PreviousPanel:
      if (panelManager_) panelManager_->focusPreviousPanel();
      return true;
    case C::FocusPanel:
      panelManager_->focusPanel(action.arg);
      return true;
    case C::SetPresentation:
      setActivePresentation(static_cast<Presentation>(action.arg));
      return true;
    case C::SwitchLayout:
      switchLayout(action.arg, panelManager_->activeIndex());
      return true;
    case C::LayoutMenuCommand:
      // The layout items act only when their window has the focus and no popup is open; their
      // keys are taken then too, so they never reach the control.
      if (!IsActive() || anyPopupOpen() || !panelManager_) return true;
      if (action.arg == kIdResetSplitters) {
        panelManager_->resetSplitters();
      } else {
        switchLayout(action.arg - kIdLayoutFirst, panelManager_->activeIndex());
      }
      return true;
    case C::Help:
      openHelpPage();
      return true;
    case C::Preferences:
      openPreferences();
      return true;
    case C::Escape:
      return handleEscape();
    case C::Slash:
      return false;  // no content view exists yet: '/' starts the locator
    case C::GoToRoot:
      if (listingShown) panel->goToRoot();
      return true;
    case C::Home:
      if (isListingPresentation(panel)) panel->navigateTo(wxGetHomeDir());
      return true;
    case C::Temporary:
      if (isListingPresentation(panel)) panel->navigateTo(temporaryDirectory());
      return true;
    case C::HistoryForward:
      if (listingShown) panel->historyForward();
      return true;
    case C::HistoryBack:
      if (listingShown) panel->historyBack();
      return true;
    case C::Terminal:
      if (listingShown) openTerminalHere(panel);
      return true;
    case C::Refresh:
      if (panel) panel->refresh();
      return true;
    case C::ShowDrives:
      if (panel) panel->showDrives();
      return true;
    case C::LeaveLevel:
      if (panel) panel->leaveLevel();
      return true;
    case C::HistoryPopup:
      if (listingShown) openHistoryPopup(panel, action.flag);
      return true;
    case C::GoToParent:
      if (!panel) return false;
      panel->goToParent();
      return true;
    case C::InvertMarks:
    case C::SelectPopup: {
      if (selectPopup_ || !panel || !panel->listingView() || !panel->source().marksRows()) {
        return false;
      }
      if (action.command == C::InvertMarks) {
        panel->invertMarks();
      } else {
        openSelectPopup(panel, action.flag);
      }
      return true;
    }
    case C::View:
      // F3 opens the default text mode, Shift+F3 the other one.
      openViewer(action.flag == richTextDefault ? TextMode::Rich : TextMode::Plain);
      return true;
    case C::HexViewer:
      openHexViewer();
      return true;
    case C::Editor:
      openEditor();
      return true;
    case C::Diff:
      openDiff();
      return true;
    case C::FindFiles:
      openFindFiles(action.flag);
      return true;
    case C::OpenAlternate:
      // Shift+Enter: a search hit in its directory, else the other way of opening the cursor
      // file, else what the cursor points at in the panel across.
      if (!panelManager_ || panelManager_->goToFoundEntry(false)) return true;
      if (panel && panel->openCursorAlternate()) return true;
      panelManager_->openBeside(kDirectionAcrossUpper);
      return true;
    case C::CopyOrMove:
      copyOrMove(panel, panelManager_ ? panelManager_->panelBesideActive(action.arg) : nullptr,
                 action.flag);
      return true;
    case C::DeleteIn: {
      // No modifier: the active panel; exactly one of Shift, Ctrl and Alt: the panel beside it.
      bool valid = false;
      Panel* target = panelManager_ ? panelManager_->destinationPanel(action.shift, action.ctrl,
                                                                      action.alt, &valid)
                                    : nullptr;
      if (valid) openDelete(target, !deleteToTrash);
      return true;
    }
    case C::NewFile:
      newFile(panel);
      return true;
    case C::MakeDirectoryIn:
      // With one modifier the folder is made in the panel beside; with more, nowhere.
      makeDirectory(panelManager_
                        ? panelManager_->destinationPanel(action.shift, action.ctrl, action.alt)
                        : nullptr);
      return true;
    case C::ChangeDirectory:
      changeDirectory(action.arg == 1 && panelManager_ ? panelManager_->panelBesideActive(0)
                                                       : panel);
      return true;
    case C::Delete:
      openDelete(panel, action.flag || !deleteToTrash);
      return true;
    case C::PermissionsIn:
      // Shift, Ctrl or Alt alone pick the panel beside the active one in that direction.
      openPermissions(panelManager_
                          ? panelManager_->destinationPanel(action.shift, action.ctrl, action.alt)
                          : nullptr);
      return true;
    case C::Rename:
      renameEntry(panel);
      return true;
    case C::CreateLink:
      createLink(panel);
      return true;
    case C::CycleTab:
      if (panel) panel->cycleTab(action.arg);
      return true;
    case C::LocalFilters:
    case C::GlobalFilters:
      onFilterCommand(action.command);
      return true;
    case C::About: {
      AboutDialog dialog(this);
      dialog.ShowModal();
      return true;
    }
    case C::FindEntryBeside:
      // Ctrl+Enter: a search hit in the local listing beside, else the tree follows the cursor.
      if (panelManager_ && !panelManager_->goToFoundEntry(true)) panelManager_->syncTreePanel();
      return true;
    case C::OpenBeside:
      if (panelManager_) panelManager_->openBeside(action.arg);
      return true;
    case C::CompareDirectories:
      if (panelManager_) panelManager_->compareDirectories();
      return true;
  }
  return false;
}

void MainFrame::applyPanelFontScale() {
  if (panelManager_) panelManager_->applyFontScale();
}

bool MainFrame::handleEscape() {
  Panel* panel = activePanel();
  if (!panel) return false;
  // A listing that is still being read is given up first: the panel stays where it was.
  if (panel->cancelLoading()) return true;
  return panel->clearMarks();
}

// --- the keyboard popups

bool MainFrame::canLocate(Panel* panel) const {
  return panel && panel->listingView() && panel->source().locates() &&
         !isContentPresentation(panel->presentation());
}

bool MainFrame::openHistoryPopup(Panel* panel, bool forward) {
  if (!panel) return false;
  if (historyPopup_) {
    if (forward) {
      historyPopup_->selectNext();
    } else {
      historyPopup_->selectPrevious();
    }
    return true;
  }
  const std::vector<wxString>& entries = panel->historyEntries();
  if (entries.size() < 2) return false;
  const int position = panel->historyPosition();
  const int count = static_cast<int>(entries.size());
  int highlight = position;
  if (panel->isAtHistoryPosition()) highlight = forward ? position + 1 : position - 1;
  highlight = highlight >= count ? count - 1 : (highlight < 0 ? 0 : highlight);

  wxWeakRef<Panel> weak(panel);
  historyPopup_ =
      new HistoryPopup(panel, entries, position, highlight, historyNewestTop,
                       panel->identityColour(), [this, weak](std::int32_t index, bool shift) {
                         wxWindow* finished = historyPopup_;
                         historyPopup_ = nullptr;
                         if (weak && index >= 0) weak->goToHistoryEntry(index, shift);
                         finishPopup(finished, weak.get());
                       });
  historyPopup_->popupAt(panel);
  return true;
}

void MainFrame::openLocator(Panel* panel, wxUniChar character) {
  wxWeakRef<Panel> weak(panel);
  locatorPopup_ = new LocatorPopup(
      panel, panel->makeLocatorSource(), panel->isTree(), panel->locatorNodes(),
      panel->isLocalListing(), panel->identityColour(),
      [this, weak](bool accepted, const wxString& directory, const wxString& name) {
        wxWindow* finished = locatorPopup_;
        locatorPopup_ = nullptr;
        if (weak && accepted) weak->openLocated(directory, name);
        finishPopup(finished, weak.get());
      });
  locatorPopup_->startQuery(character);
  if (locatorPopup_) locatorPopup_->popupAt(panel);
}

void MainFrame::openSelectPopup(Panel* panel, bool select) {
  wxWeakRef<Panel> weak(panel);
  auto names = [weak] {
    std::vector<wxString> all;
    // Every name the listing would try a matcher on, collected by a matcher that takes none.
    if (weak && weak->listingView()) {
      weak->countMatching([&all](const wxString& name) {
        all.push_back(name);
        return false;
      });
    }
    return all;
  };
  auto count = [weak](const NameMatcher& matcher) {
    return weak && weak->listingView() ? weak->countMatching(matcher) : 0;
  };
  selectPopup_ = new SelectPopup(
      panel, select ? SelectPopup::Mode::Select : SelectPopup::Mode::Unselect,
      panel->identityColour(), HistoryList::get(HistoryKind::SelectMask), names, count,
      [this, weak, select](bool accepted, const wxString&, const NameMatcher& matched) {
        wxWindow* finished = selectPopup_;
        selectPopup_ = nullptr;
        if (weak && accepted && matched && weak->listingView()) weak->markMatching(matched, select);
        finishPopup(finished, weak.get());
      });
  selectPopup_->popupAt(panel);
}

void MainFrame::finishPopup(wxWindow* popup, Panel* panel) {
  if (popup) {
    wxWeakRef<wxWindow> weakPopup(popup);
    CallAfter([weakPopup] {
      if (weakPopup) weakPopup->Destroy();
    });
  }
  if (panel) {
    wxWeakRef<Panel> weak(panel);
    panel->CallAfter([this, weak] {
      if (weak && IsActive()) weak->focusView();
    });
  }
}

bool MainFrame::routeLocatorKey(wxKeyEvent& event) {
  return popupKeys_->forward(event, operationsOf(*locatorPopup_));
}

bool MainFrame::routeSelectPopupKey(wxKeyEvent& event) {
  return popupKeys_->forward(event, operationsOf(*selectPopup_));
}

bool MainFrame::routeHistoryPopupKey(wxKeyEvent& event) {
  HistoryPopup* popup = historyPopup_;
  const int code = normalizedKeyCode(event);
  const bool ctrlShift = event.ControlDown() && event.ShiftDown() && !event.AltDown();
  switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      popup->choose(event.ShiftDown());
      return true;
    case WXK_ESCAPE:
      popup->dismiss();
      return true;
    case WXK_UP:
      popup->selectPrevious();
      return true;
    case WXK_DOWN:
      popup->selectNext();
      return true;
    case WXK_HOME:
      popup->selectFirst();
      return true;
    case WXK_END:
      popup->selectLast();
      return true;
    case WXK_PAGEUP:
      popup->pageUp();
      return true;
    case WXK_PAGEDOWN:
      popup->pageDown();
      return true;
    default:
      break;
  }
  if (ctrlShift && code == 'P') {
    popup->selectPrevious();
    return true;
  }
  if (ctrlShift && code == 'N') {
    popup->selectNext();
    return true;
  }
  if (isModifierKey(event.GetKeyCode()) || event.ControlDown() || event.AltDown()) return true;
  popup->dismiss();
  return false;
}

}  // namespace tsl
