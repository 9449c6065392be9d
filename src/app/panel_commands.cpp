// The panels and the layout: moving between panels and tabs, the layouts, the presentations,
// going places in the active panel, Enter with modifiers, and the marks.
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/content_panel_keys.h"
#include "app/key_input.h"
#include "app/keyboard_popups.h"
#include "app/main_frame.h"
#include "panel/layout.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "views/listing_view.h"

#include <wx/defs.h>
#include <wx/utils.h>

#include <string>

namespace tsl {

namespace {

using C = FrameCommand;
using S = KeyStage;
using M = MenuPlace;
using R = CommandRule;

// The active panel when it shows a listing or tree rather than content.
Panel* listingShown(const CommandCall& call) {
  Panel* panel = call.frame.activePanel();
  return panel && !isContentPresentation(panel->presentation()) ? panel : nullptr;
}

// The active panel when it shows the list or icons presentation.
Panel* fileListShown(const CommandCall& call) {
  Panel* panel = call.frame.activePanel();
  const bool list = panel && (panel->presentation() == Presentation::List ||
                              panel->presentation() == Presentation::Icons);
  return list ? panel : nullptr;
}

bool nextPanel(const CommandCall& call) {
  if (PanelManager* panels = call.frame.panels()) panels->focusNextPanel();
  return true;
}

bool previousPanel(const CommandCall& call) {
  if (PanelManager* panels = call.frame.panels()) panels->focusPreviousPanel();
  return true;
}

bool focusPanel(const CommandCall& call) {
  call.frame.panels()->focusPanel(call.action.arg);
  return true;
}

bool cycleTab(const CommandCall& call) {
  if (Panel* panel = call.frame.activePanel()) panel->tabBar().cycleTab(call.action.arg);
  return true;
}

bool setPresentation(const CommandCall& call) {
  call.frame.setActivePresentation(static_cast<Presentation>(call.action.arg));
  return true;
}

bool switchLayout(const CommandCall& call) {
  call.frame.switchLayout(call.action.arg, call.frame.panels()->activeIndex());
  return true;
}

bool layoutMenuCommand(const CommandCall& call) {
  // The layout items act only when their window has the focus and no popup is open; their
  // keys are taken then too, so they never reach the control.
  MainFrame& frame = call.frame;
  if (!frame.IsActive() || frame.popups().anyOpen() || !frame.panels()) return true;
  if (call.action.arg == kIdResetSplitters) {
    frame.panels()->resetSplitters();
  } else {
    frame.switchLayout(call.action.arg - kIdLayoutFirst, frame.panels()->activeIndex());
  }
  return true;
}

bool showDrives(const CommandCall& call) {
  if (Panel* panel = call.frame.activePanel()) panel->drives().show();
  return true;
}

bool refresh(const CommandCall& call) {
  if (Panel* panel = call.frame.activePanel()) panel->refresh();
  return true;
}

bool escape(const CommandCall& call) { return escapeInActivePanel(call.frame); }

// On a listing "/" starts the locator instead.
bool slash(const CommandCall& call) { return searchContentPanel(call.frame); }

// On a listing ":" starts the locator instead.
bool goToOffset(const CommandCall& call) { return goToOffsetInHexPanel(call.frame); }

bool goToRoot(const CommandCall& call) {
  if (Panel* panel = listingShown(call)) panel->goToRoot();
  return true;
}

bool home(const CommandCall& call) {
  if (Panel* panel = fileListShown(call)) panel->navigateTo(wxGetHomeDir());
  return true;
}

bool temporary(const CommandCall& call) {
  if (Panel* panel = fileListShown(call)) panel->navigateTo(temporaryDirectory());
  return true;
}

bool historyForward(const CommandCall& call) {
  if (Panel* panel = listingShown(call)) panel->history().forward();
  return true;
}

bool historyBack(const CommandCall& call) {
  if (Panel* panel = listingShown(call)) panel->history().back();
  return true;
}

bool historyPopup(const CommandCall& call) {
  if (Panel* panel = listingShown(call)) call.frame.popups().openHistory(panel, call.action.flag);
  return true;
}

bool leaveLevel(const CommandCall& call) {
  if (Panel* panel = call.frame.activePanel()) panel->leaveLevel();
  return true;
}

bool goToParent(const CommandCall& call) {
  Panel* panel = call.frame.activePanel();
  if (!panel) return false;
  panel->goToParent();
  return true;
}

bool changeDirectory(const CommandCall& call) {
  PanelManager* panels = call.frame.panels();
  call.frame.fileCommands().changeDirectory(
      call.action.arg == 1 && panels ? panels->panelBesideActive(0) : call.frame.activePanel());
  return true;
}

// The select keys act only on a listing whose rows take marks.
Panel* markable(const CommandCall& call) {
  Panel* panel = call.frame.activePanel();
  if (call.frame.popups().selectPopup() || !panel || !panel->listingView() ||
      !panel->source().marksRows())
    return nullptr;
  return panel;
}

bool invertMarks(const CommandCall& call) {
  Panel* panel = markable(call);
  if (!panel) return false;
  panel->marks().invert();
  return true;
}

bool selectPopup(const CommandCall& call) {
  Panel* panel = markable(call);
  if (!panel) return false;
  call.frame.popups().openSelect(panel, call.action.flag);
  return true;
}

bool findEntryBeside(const CommandCall& call) {
  // Ctrl+Enter: a search hit in the local listing beside, else the tree follows the cursor.
  PanelManager* panels = call.frame.panels();
  if (panels && !panels->goToFoundEntry(true)) panels->syncTreePanel();
  return true;
}

bool openAlternate(const CommandCall& call) {
  // Shift+Enter: a search hit in its directory, else the other way of opening the cursor
  // file, else what the cursor points at in the panel across.
  PanelManager* panels = call.frame.panels();
  if (!panels || panels->goToFoundEntry(false)) return true;
  Panel* panel = call.frame.activePanel();
  if (panel && panel->openCursorAlternate()) return true;
  panels->openBeside(kDirectionAcrossUpper);
  return true;
}

bool openBeside(const CommandCall& call) {
  if (PanelManager* panels = call.frame.panels()) panels->openBeside(call.action.arg);
  return true;
}

// The presentation letters, in code order, with their "&Panel" menu labels.
struct PresentationKey {
  const char* label;
  char letter;
};
constexpr PresentationKey kPresentationKeys[] = {
    {"File List", 'F'}, {"Icon List", 'I'}, {"Tree", 'T'},
    {"View", 'R'},      {"Glance", 'G'},    {"Hex", 'X'},
};

}  // namespace

std::vector<CommandRow> panelCommandRows() {
  constexpr unsigned kShift = kModifierShift, kCtrl = kModifierCtrl, kAlt = kModifierAlt;
  // clang-format off
  // The "&Panel" menu's first items.
  std::vector<CommandRow> rows = {
      {.command = C::NextPanel, .stage = S::Panel, .code = WXK_TAB, .modifiers = bare(0),
       .menu = M::Panel, .menuId = kIdNextPanel, .label = "Next Panel", .rule = R::Navigation,
       .handler = nextPanel},
      {.command = C::PreviousPanel, .stage = S::Panel, .code = WXK_TAB,
       .modifiers = bare(kShift), .menu = M::Panel, .menuId = kIdPreviousPanel,
       .label = "Previous Panel", .rule = R::Navigation, .handler = previousPanel},
  };

  // "Layout": a radio item per layout, then Reset Splitters. Their keys reach the layouts
  // through the items' own command, which refuses them while a popup is open.
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    rows.push_back({.command = C::LayoutMenuCommand, .arg = kIdLayoutFirst + kind,
                    .code = '1' + kind, .modifiers = exactly(kCtrl | kShift),
                    .menu = M::Layout, .menuId = kIdLayoutFirst + kind,
                    .label = std::string(layoutName(kind)), .radio = true,
                    .handler = layoutMenuCommand});
  }
  rows.push_back({.command = C::LayoutMenuCommand, .arg = kIdResetSplitters, .code = '9',
                  .modifiers = exactly(kCtrl | kShift), .menu = M::Layout,
                  .menuId = kIdResetSplitters, .label = "Reset Splitters",
                  .separatorBefore = true, .handler = layoutMenuCommand});

  // The presentations of the active panel, and the rest of the "&Panel" menu.
  for (int code = 0; code < 6; ++code) {
    const PresentationKey& key = kPresentationKeys[code];
    rows.push_back({.command = C::SetPresentation, .arg = code, .stage = S::Panel,
                    .code = key.letter, .modifiers = exactly(kAlt), .activeOnly = true,
                    .menu = M::PanelViews, .menuId = kIdPresentationFirst + code,
                    .label = key.label, .separatorBefore = code == 0, .radio = true,
                    .rule = R::Navigation, .handler = setPresentation});
  }
  rows.push_back({.command = C::ShowDrives, .code = 'D', .modifiers = exactly(kAlt),
                  .menu = M::PanelTail, .menuId = kIdDrives, .label = "Drives",
                  .keyText = "Ctrl+D", .separatorBefore = true, .rule = R::ActivePanel,
                  .handler = showDrives});
  rows.push_back({.command = C::Refresh, .code = 'R', .modifiers = exactly(kCtrl),
                  .menu = M::PanelTail, .menuId = kIdRefresh, .label = "Refresh",
                  .rule = R::Listing, .handler = refresh});

  // Keys without a menu item. The panel keys first: Tab moves wherever the focus is inside
  // the window, the others need it in the window with no popup open.
  rows.push_back({.command = C::CycleTab, .arg = 1, .stage = S::Panel, .code = WXK_TAB,
                  .modifiers = exactly(kCtrl), .handler = cycleTab});
  rows.push_back({.command = C::CycleTab, .arg = -1, .stage = S::Panel, .code = WXK_TAB,
                  .modifiers = exactly(kCtrl | kShift), .handler = cycleTab});
  for (int index = 0; index < 4; ++index) {
    rows.push_back({.command = C::FocusPanel, .arg = index, .stage = S::Panel,
                    .code = '1' + index, .modifiers = exactly(kAlt), .activeOnly = true,
                    .handler = focusPanel});
  }
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    rows.push_back({.command = C::SwitchLayout, .arg = kind, .stage = S::Panel,
                    .code = '1' + kind, .modifiers = exactly(kCtrl | kShift),
                    .activeOnly = true, .handler = switchLayout});
  }

  // Enter with modifiers; the keypad's Enter is the same key. Plain Enter goes on.
  for (int enter : {WXK_RETURN, WXK_NUMPAD_ENTER}) {
    const CommandRow enterRows[] = {
        {.command = C::FindEntryBeside, .modifiers = exactly(kCtrl), .handler = findEntryBeside},
        {.command = C::OpenAlternate, .modifiers = exactly(kShift), .handler = openAlternate},
        {.command = C::OpenBeside, .arg = 1, .modifiers = exactly(kCtrl | kShift),
         .handler = openBeside},
        {.command = C::OpenBeside, .arg = 2, .modifiers = exactly(kShift | kAlt),
         .handler = openBeside},
        {.command = C::Swallow,
         .modifiers = exactly(kAlt) | exactly(kCtrl | kAlt) | exactly(kCtrl | kShift | kAlt),
         .handler = swallowKey},
    };
    for (CommandRow row : enterRows) {
      row.stage = S::Enter;
      row.code = enter;
      rows.push_back(row);
    }
  }

  rows.push_back({.command = C::Escape, .stage = S::Function, .code = WXK_ESCAPE,
                  .modifiers = bare(0), .handler = escape});
  rows.push_back({.command = C::Slash, .stage = S::Function, .code = '/', .modifiers = bare(0),
                  .handler = slash});
  // ":" as the layout types it, and Shift+; where the layout gives no character for it.
  const CommandRow goToRows[] = {
      {.typed = ':', .modifiers = kNoCtrlNoAlt},
      {.code = ':', .modifiers = kNoCtrlNoAlt},
      {.typed = ';', .modifiers = exactly(kShift)},
      {.code = ';', .modifiers = exactly(kShift)},
  };
  for (CommandRow row : goToRows) {
    row.command = C::GoToOffset;
    row.stage = S::Function;
    row.handler = goToOffset;
    rows.push_back(row);
  }

  // The other command keys.
  const CommandRow otherRows[] = {
      {.command = C::GoToRoot, .code = '/', .modifiers = exactly(kCtrl), .handler = goToRoot},
      {.command = C::Home, .code = 'H', .modifiers = exactly(kCtrl), .handler = home},
      {.command = C::ChangeDirectory, .code = 'L', .modifiers = exactly(kCtrl),
       .handler = changeDirectory},
      {.command = C::HistoryForward, .code = 'N', .modifiers = exactly(kCtrl),
       .handler = historyForward},
      {.command = C::HistoryBack, .code = 'P', .modifiers = exactly(kCtrl),
       .handler = historyBack},
      {.command = C::Temporary, .code = 'T', .modifiers = exactly(kCtrl), .handler = temporary},
      {.command = C::LeaveLevel, .code = '[', .modifiers = exactly(kCtrl), .handler = leaveLevel},
      {.command = C::ChangeDirectory, .arg = 1, .code = 'L', .modifiers = exactly(kCtrl | kShift),
       .handler = changeDirectory},
      {.command = C::HistoryPopup, .flag = true, .code = 'N',
       .modifiers = exactly(kCtrl | kShift), .handler = historyPopup},
      {.command = C::HistoryPopup, .code = 'P', .modifiers = exactly(kCtrl | kShift),
       .handler = historyPopup},
      {.command = C::ChangeDirectory, .code = 'L', .modifiers = exactly(kAlt),
       .handler = changeDirectory},
      {.command = C::GoToParent, .code = WXK_BACK, .modifiers = bare(0), .handler = goToParent},
      {.command = C::InvertMarks, .code = WXK_NUMPAD_MULTIPLY, .modifiers = kNoCtrlNoAlt,
       .handler = invertMarks},
      {.command = C::InvertMarks, .typed = '*', .modifiers = kNoCtrlNoAlt,
       .handler = invertMarks},
      {.command = C::SelectPopup, .flag = true, .code = WXK_NUMPAD_ADD,
       .modifiers = kNoCtrlNoAlt, .handler = selectPopup},
      {.command = C::SelectPopup, .flag = true, .typed = '+', .modifiers = kNoCtrlNoAlt,
       .handler = selectPopup},
      {.command = C::SelectPopup, .code = WXK_NUMPAD_SUBTRACT, .modifiers = kNoCtrlNoAlt,
       .handler = selectPopup},
      {.command = C::SelectPopup, .typed = '-', .modifiers = kNoCtrlNoAlt,
       .handler = selectPopup},
  };
  // clang-format on
  rows.insert(rows.end(), std::begin(otherRows), std::end(otherRows));
  return rows;
}

}  // namespace tsl
