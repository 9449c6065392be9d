/*
 * Builds the main window's menu bar from the command tables and keeps its labels, swatches and
 * enabled states in step with the panels. Menus are created empty and their handlers bound by id
 * first; the fixed items and the per-panel menus come later, and a new layout rebuilds the latter.
 * Items that belong to a panel are recorded in maps from menu id to layout index, and the handlers
 * look the panel up through these at the moment of the click. Whatever depends on the active panel
 * is worked out again each time a menu opens.
 */
#include "app/frame_menus.h"

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "core/preferences.h"
#include "model/file_system_model.h"
#include "panel/layout.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "ui/confirm_dialog.h"
#include "ui/swatch_bundle.h"
#include "ui/window_helpers.h"
#include "views/listing_view.h"

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

// Coloured and blank swatches share this size, so an item can change between them without its
// bitmap changing size.
constexpr int kSwatchSize = 12;

wxBitmapBundle swatch(const wxColour& colour) {
  return SwatchBundleImpl::make(colour, *wxBLACK, kSwatchSize);
}

// The tab starts the accelerator column, so a label without a key must go without one.
wxString itemText(const wxString& label, const wxString& keyText) {
  return keyText.empty() ? label : label + "\t" + keyText;
}

// A place with no panel counts as showing neither, so callers may pass the result of panelAt
// unchecked.
bool showsListingOrTree(const Panel* panel) {
  return panel && !isContentPresentation(panel->presentation());
}

// Whether a menu item whose command acts on that panel is enabled: its rule answers from what
// the panel answers for every command and, where the rule asks, the window's own facts.
bool menuItemEnabled(MainFrame& frame, const CommandRow* row, Panel* panel) {
  // The order of these tests matters: an id without a row is disabled, an Unbound row stays
  // enabled even while a popup is open or the window is inactive, and just the remaining rules
  // depend on the window and the panel.
  if (!row) return false;
  if (row->rule == CommandRule::Unbound) return true;
  if (!frame.activeWithoutPopup()) return false;
  // Without a panel the facts are built from null and the rule still decides, so a command that
  // needs no panel is not ruled out here.
  CommandFacts facts = panelCommandFacts(panel ? panel->queries().functionBarPanel() : nullptr);
  if (panel) {
    facts.searchesFiles = panel->source().searchesFiles();
    // Finding the folder reads the cursor entry; only the terminal's item asks.
    if (row->rule == CommandRule::Terminal) {
      facts.terminalDirectory = !frame.terminalDirectory(panel).empty();
    }
  }
  return commandEnabled(row->rule, facts);
}

}  // namespace

// The two groups are the panel menus in the order they take in the bar, each place pairing a
// layout index with a title. That order need not follow the indexes: kLayoutThreeRightWide gives
// Top Left (0), Bottom Left (2), then Right (1). Callers must therefore go by layoutIndex and not
// by position.
PanelPlaces panelPlaces(int layoutKind) {
  // A number that names no layout has the first layout's places.
  if (!isValidLayout(layoutKind)) layoutKind = kLayoutTwoLeftRight;
  switch (static_cast<LayoutKind>(layoutKind)) {
    case kLayoutTwoLeftRight:
      return {{{0, "Left"}}, {{1, "Right"}}};
    case kLayoutTwoTopBottom:
      return {{{0, "Top"}}, {{1, "Bottom"}}};
    case kLayoutThreeLeftWide:
      return {{{0, "Left"}}, {{1, "Top Right"}, {2, "Bottom Right"}}};
    case kLayoutThreeRightWide:
      return {{{0, "Top Left"}, {2, "Bottom Left"}}, {{1, "Right"}}};
    case kLayoutThreeTopWide:
      return {{{0, "Top"}, {1, "Bottom Left"}}, {{2, "Bottom Right"}}};
    case kLayoutThreeBottomWide:
      return {{{0, "Top Left"}, {2, "Bottom"}}, {{1, "Top Right"}}};
    case kLayoutFourQuadrants:
      return {{{0, "Top Left"}, {2, "Bottom Left"}}, {{1, "Top Right"}, {3, "Bottom Right"}}};
  }
  // Reached just for a layout the switch does not name; it gives the same places as
  // kLayoutTwoLeftRight.
  return {{{0, "Left"}}, {{1, "Right"}}};
}

// Appends the rows of one place in table order and returns what it added, so that a caller can
// later take exactly those items out again.
std::vector<wxMenuItem*> FrameMenus::appendCommandItems(wxMenu* menu, MenuPlace place) {
  std::vector<wxMenuItem*> items;
  for (const CommandRow& row : commandTable()) {
    if (row.menu != place) continue;
    // Separators are returned too; left out, they would stay behind and pile up each time
    // rebuildPanelMenuItems replaces its items.
    if (row.separatorBefore) items.push_back(menu->AppendSeparator());
    const wxString text = menuItemText(row);
    if (row.radio) {
      items.push_back(menu->AppendRadioItem(row.menuId, text));
    } else if (place == MenuPlace::Panel) {
      // These items carry the colour of the panel they lead to.
      auto* item = new wxMenuItem(menu, row.menuId, text);
      // Blank for now: the next and previous panel change with the active one, so onMenuOpen fills
      // in their colours.
      item->SetBitmap(blankSwatch(kSwatchSize));
      items.push_back(menu->Append(item));
      setMenuItemBitmap(item, blankSwatch(kSwatchSize));
    } else {
      items.push_back(menu->Append(row.menuId, text));
    }
  }
  return items;
}

// Must run before the other methods have anything to work on. The bar takes ownership of the four
// menus and the frame of the bar, so the member pointers are just references to them.
void FrameMenus::build() {
  commandsMenu_ = new wxMenu;
  layoutMenu_ = new wxMenu;
  panelMenu_ = new wxMenu;
  helpMenu_ = new wxMenu;

  auto* bar = new wxMenuBar;
  bar->Append(commandsMenu_, "Commands");
  bar->Append(layoutMenu_, "Layout");
  bar->Append(panelMenu_, "&Panel");
  bar->Append(helpMenu_, "&Help");
  frame_.SetMenuBar(bar);

  // Binding goes by id, so it can precede the items themselves and survives their being destroyed
  // and appended again. Unbound rows get no update handler, since they are always enabled.
  for (const CommandRow& row : commandTable()) {
    if (row.menu == MenuPlace::None) continue;
    frame_.Bind(wxEVT_MENU, &FrameMenus::onCommand, this, row.menuId);
    if (row.rule != CommandRule::Unbound) {
      frame_.Bind(wxEVT_UPDATE_UI, &FrameMenus::onCommandUpdateUI, this, row.menuId);
    }
  }
  // Whole id ranges are bound once here; the rebuilds hand out ids from the same ranges and need
  // no binding of their own.
  frame_.Bind(wxEVT_MENU, &FrameMenus::onPanelCommand, this, kIdPanelItemFirst, kIdPanelItemLast);
  frame_.Bind(wxEVT_MENU, &FrameMenus::onChangeDirectoryCommand, this, kIdChangeDirectoryFirst,
              kIdChangeDirectoryLast);
  frame_.Bind(wxEVT_MENU, &FrameMenus::onPanelOperation, this, kIdPanelOperationFirst,
              kIdPanelOperationLast);
  frame_.Bind(wxEVT_UPDATE_UI, &FrameMenus::onPanelOperationUpdateUI, this, kIdPanelOperationFirst,
              kIdPanelOperationLast);
  frame_.Bind(wxEVT_UPDATE_UI, &FrameMenus::onNavigationUpdateUI, this, kIdPanelItemFirst,
              kIdPanelItemLast);
  frame_.Bind(wxEVT_MENU_OPEN, &FrameMenus::onMenuOpen, this);
  // These handlers are asked as a menu opens, which is all the toolkit does for menus here; no
  // other window of the program takes update-UI events. Sent at every idle time to every
  // window, each passed up to the frame and matched there against all of the handlers above,
  // they cost each wake of the event loop (a search's batches, a burst's reports, a timer)
  // more than the work that woke it.
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}

// Fills the menus once: a Panel menu with items in it marks the work as done. It therefore has to
// run after build and before rebuildPanelMenuItems, whose items would trip this test and leave the
// fixed items out.
void FrameMenus::fill() {
  if (!panelMenu_ || panelMenu_->GetMenuItemCount() > 0) return;
  appendCommandItems(commandsMenu_, MenuPlace::Commands);
  appendCommandItems(layoutMenu_, MenuPlace::Layout);
  appendCommandItems(panelMenu_, MenuPlace::Panel);
  // These two pointers stay valid because rebuildPanelMenuItems destroys just the items it
  // appended itself, never those added here.
  nextPanelItem_ = panelMenu_->FindItem(kIdNextPanel);
  previousPanelItem_ = panelMenu_->FindItem(kIdPreviousPanel);
  appendCommandItems(helpMenu_, MenuPlace::Help);
}

// Replaces the panel menus after a change of layout, then the Panel menu's own list, whose titles
// come from the same places.
void FrameMenus::rebuildPanelMenus() {
  PanelManager* manager = frame_.panels();
  wxMenuBar* bar = frame_.GetMenuBar();
  if (!bar || !manager) return;
  for (wxMenu* menu : panelMenus_) {
    for (size_t position = 0; position < bar->GetMenuCount(); ++position) {
      if (bar->GetMenu(position) == menu) {
        // Remove hands the menu back to the caller, hence the delete below; deleting it while
        // attached would leave the bar with a dangling pointer. The search is by pointer because
        // each removal shifts the positions.
        bar->Remove(position);
        break;
      }
    }
    delete menu;
  }
  // Ids are handed out afresh from the start of each range, so records of the old layout must go:
  // with fewer panels, leftover ids would still lead to a place that no longer exists.
  panelMenus_.clear();
  changeDirectoryIds_.clear();
  operationItems_.clear();

  const PanelPlaces places = panelPlaces(manager->layout());
  int nextChangeDirectory = kIdChangeDirectoryFirst;
  int nextOperation = kIdPanelOperationFirst;
  // Inserting from position 0 puts the panel menus ahead of the fixed ones: kLayoutThreeLeftWide
  // makes the bar read Left, Top Right, Bottom Right, Commands, Layout, Panel, Help.
  size_t insertAt = 0;
  for (const auto* group : {&places.first, &places.second}) {
    for (const PanelPlace& place : *group) {
      auto* menu = new wxMenu;
      const wxBitmapBundle own = swatch(manager->panelColour(place.layoutIndex));
      if (nextChangeDirectory <= kIdChangeDirectoryLast) {
        auto* item = new wxMenuItem(menu, nextChangeDirectory, "Change Directory…");
        item->SetBitmap(own);
        menu->Append(item);
        setMenuItemBitmap(item, own);
        changeDirectoryIds_[nextChangeDirectory++] = place.layoutIndex;
      }
      menu->AppendSeparator();
      for (const PanelOperationRow& row : panelOperationTable()) {
        // When the range is used up the remaining operations get no item, as an id beyond it would
        // have no handler bound here.
        if (nextOperation > kIdPanelOperationLast) break;
        auto* item = new wxMenuItem(menu, nextOperation, wxString::FromUTF8(row.label));
        if (row.showsTarget) {
          Panel* target = manager->panelInDirection(place.layoutIndex, 0);
          item->SetBitmap(target ? swatch(target->identityColour()) : blankSwatch(kSwatchSize));
        } else {
          item->SetBitmap(own);
        }
        menu->Append(item);
        // The label is stored without a key, so updatePanelOperationItems can compose the full
        // text anew each time.
        operationItems_[nextOperation++] =
            PanelMenuItem{place.layoutIndex, row.operation, wxString::FromUTF8(row.label)};
      }
      bar->Insert(insertAt++, menu, place.title);
      panelMenus_.push_back(menu);
    }
  }
  rebuildPanelMenuItems();
  updatePanelOperationItems();
}

// Replaces the changing part of the Panel menu: a separator, one item per panel, then the view and
// tail rows. Those rows are table items like the fixed ones, but appending puts items at the end,
// so they must be redone to stay below the panels.
void FrameMenus::rebuildPanelMenuItems() {
  PanelManager* manager = frame_.panels();
  if (!panelMenu_ || !manager) return;
  for (wxMenuItem* item : panelMenuItems_) panelMenu_->Destroy(item);
  panelMenuItems_.clear();
  panelItemIds_.clear();
  const int count = manager->panelCount();
  // With no panels the whole part is left out, the view and tail rows included.
  if (count == 0) return;

  std::map<int, wxString> titles;
  const PanelPlaces places = panelPlaces(manager->layout());
  for (const auto* group : {&places.first, &places.second}) {
    for (const PanelPlace& place : *group) titles[place.layoutIndex] = place.title;
  }
  std::vector<std::pair<int, int>> order;
  for (int index = 0; index < count; ++index) {
    order.emplace_back(manager->panelNumber(index), index);
  }
  // Sorts by panel number, then index. If index 0 has number 2 and index 1 has number 1, the pairs
  // (2,0) and (1,1) become (1,1), (2,0): index 1 takes the first id and Alt+1, index 0 the next id
  // and Alt+2.
  std::sort(order.begin(), order.end());

  panelMenuItems_.push_back(panelMenu_->AppendSeparator());
  int id = kIdPanelItemFirst;
  for (const auto& [number, index] : order) {
    if (id > kIdPanelItemLast) break;
    // An index the layout has no place for gets a title counted from one, so index 2 in a layout
    // of two becomes "Panel 3".
    wxString label = titles.count(index) ? titles[index] : wxString::Format("Panel %d", index + 1);
    if (number > 0) label += wxString::Format("\tAlt+%d", number);
    auto* item = new wxMenuItem(panelMenu_, id, label);
    item->SetBitmap(swatch(manager->panelColour(index)));
    panelMenuItems_.push_back(panelMenu_->Append(item));
    setMenuItemBitmap(item, swatch(manager->panelColour(index)));
    panelItemIds_[id++] = index;
  }
  for (MenuPlace place : {MenuPlace::PanelViews, MenuPlace::PanelTail}) {
    const std::vector<wxMenuItem*> items = appendCommandItems(panelMenu_, place);
    panelMenuItems_.insert(panelMenuItems_.end(), items.begin(), items.end());
  }
}

// Works out each operation's key and swatch again, since both depend on which panel is active and
// how the panels lie.
void FrameMenus::updatePanelOperationItems() {
  PanelManager* manager = frame_.panels();
  wxMenuBar* bar = frame_.GetMenuBar();
  if (!bar || !manager) return;
  Panel* active = manager->activePanel();
  for (const auto& [id, record] : operationItems_) {
    wxMenuItem* item = bar->FindItem(id);
    if (!item) continue;
    Panel* own = manager->panelAt(record.layoutIndex);
    wxString keyText;
    const PanelOperationRow* operation = panelOperationRow(record.operation);
    const CommandRow* key = operation ? commandOfOperation(*operation) : nullptr;
    // Such a command's key acts on the active panel, so it is shown in that panel's menu alone;
    // elsewhere it would promise the wrong target.
    if (key && own && !key->carriesModifiers) {
      if (own == active) keyText = keyName(*key);
    } else if (key && own) {
      // The first of no modifier, Shift, Ctrl and Alt that sends the command to this panel.
      for (unsigned combination : {0u, kModifierShift, kModifierCtrl, kModifierAlt}) {
        bool valid = false;
        Panel* target =
            manager->destinationPanel(combination == kModifierShift, combination == kModifierCtrl,
                                      combination == kModifierAlt, &valid);
        // With no modifier the destination is the active panel, so its menu shows the bare key. A
        // panel that Shift reaches shows the Shift form, and one that none of the four reaches
        // shows no key.
        if (valid && target == own) {
          keyText = keyName(*key, combination);
          break;
        }
      }
    }
    item->SetItemLabel(itemText(record.baseLabel, keyText));
    if (operation && operation->showsTarget) {
      Panel* target = manager->panelInDirection(record.layoutIndex, 0);
      setMenuItemBitmap(item, target ? swatch(target->identityColour()) : blankSwatch(kSwatchSize));
    } else {
      setMenuItemBitmap(item, swatch(manager->panelColour(record.layoutIndex)));
    }
  }
}

void FrameMenus::updateViewLabels() {
  wxMenuBar* bar = frame_.GetMenuBar();
  if (!bar) return;
  const CommandRow* view = commandOfMenuId(kIdView);
  const CommandRow* plain = commandOfMenuId(kIdPlainView);
  if (!view || !plain) return;
  // F3 opens the default text mode, so the two items trade labels and keep their keys.
  const wxString viewLabel = wxString::FromUTF8(view->label);
  // Both labels are read from the table and not from the items, so repeated calls do not swap them
  // back. With richTextDefault off, the kIdView item shows the plain row's label beside its own
  // key.
  const wxString plainLabel = wxString::FromUTF8(plain->label);
  if (wxMenuItem* item = bar->FindItem(kIdView)) {
    item->SetItemLabel(itemText(richTextDefault ? viewLabel : plainLabel, keyName(*view)));
  }
  if (wxMenuItem* item = bar->FindItem(kIdPlainView)) {
    item->SetItemLabel(itemText(richTextDefault ? plainLabel : viewLabel, keyName(*plain)));
  }
}

void FrameMenus::onMenuOpen(wxMenuEvent& event) {
  PanelManager* manager = frame_.panels();
  // Skipped ahead of the early return, so other handlers of the event run in either case.
  event.Skip();
  wxMenuBar* bar = frame_.GetMenuBar();
  if (!bar || !manager) return;
  const int layout = manager->layout();
  // A number that names no layout checks the first item, in line with the fallback in panelPlaces.
  bar->Check(kIdLayoutFirst + (isValidLayout(layout) ? layout : 0), true);
  for (const auto& [id, index] : changeDirectoryIds_) {
    if (wxMenuItem* item = bar->FindItem(id)) {
      Panel* panel = manager->panelAt(index);
      // Enabled here because build binds no update handler for the Change Directory ids.
      item->Enable(showsListingOrTree(panel));
      setMenuItemBitmap(item, swatch(manager->panelColour(index)));
    }
  }
  setMenuItemBitmap(nextPanelItem_, swatch(manager->panelColour(manager->nextPanelIndex())));
  setMenuItemBitmap(previousPanelItem_,
                    swatch(manager->panelColour(manager->previousPanelIndex())));
  for (const auto& [id, index] : panelItemIds_) {
    if (wxMenuItem* item = panelMenu_->FindItem(id)) {
      setMenuItemBitmap(item, swatch(manager->panelColour(index)));
    }
  }
  if (Panel* panel = manager->activePanel()) {
    const int code = static_cast<int>(panel->presentation());
    if (wxMenuItem* item = bar->FindItem(kIdPresentationFirst + code)) item->Check(true);
  }
  updatePanelOperationItems();
  updateViewLabels();
}

// Serves the panel list, whose items have no command row; whether the window can act is the whole
// test.
void FrameMenus::onNavigationUpdateUI(wxUpdateUIEvent& event) {
  event.Enable(frame_.activeWithoutPopup());
}

void FrameMenus::onCommandUpdateUI(wxUpdateUIEvent& event) {
  const CommandRow* row = commandOfMenuId(event.GetId());
  event.Enable(menuItemEnabled(frame_, row, frame_.activePanel()));
}

void FrameMenus::onPanelOperationUpdateUI(wxUpdateUIEvent& event) {
  PanelManager* manager = frame_.panels();
  const auto found = operationItems_.find(event.GetId());
  const PanelOperationRow* operation =
      found == operationItems_.end() ? nullptr : panelOperationRow(found->second.operation);
  const CommandRow* row = operation ? commandOfOperation(*operation) : nullptr;
  // The record is read only when row is set, which requires that the id was found. An unknown id
  // leaves row null and the item disabled.
  Panel* panel = !row || !manager ? nullptr : manager->panelAt(found->second.layoutIndex);
  event.Enable(menuItemEnabled(frame_, row, panel));
}

void FrameMenus::onPanelCommand(wxCommandEvent& event) {
  PanelManager* manager = frame_.panels();
  const auto found = panelItemIds_.find(event.GetId());
  if (found != panelItemIds_.end() && manager) manager->focusPanel(found->second);
}

// Calls the handler with this menu's panel instead of going by the active one. The handlers put
// that panel first: destination in file_commands.cpp returns it before it looks at a modifier, so
// Delete from the Right menu acts on the right panel whichever is active.
void FrameMenus::onPanelOperation(wxCommandEvent& event) {
  PanelManager* manager = frame_.panels();
  const auto found = operationItems_.find(event.GetId());
  if (found == operationItems_.end() || !manager) return;
  Panel* panel = manager->panelAt(found->second.layoutIndex);
  if (!panel) return;
  const PanelOperationRow* operation = panelOperationRow(found->second.operation);
  const CommandRow* row = operation ? commandOfOperation(*operation) : nullptr;
  if (!row || !row->handler) {
    wxBell();
    return;
  }
  const FrameKeyAction action = actionOfRow(*row);
  row->handler(CommandCall{frame_, action, panel});
}

// Passes the row's action on as a key command and names no panel, unlike onPanelOperation.
void FrameMenus::onCommand(wxCommandEvent& event) {
  if (const CommandRow* row = commandOfMenuId(event.GetId()))
    frame_.runKeyCommand(actionOfRow(*row));
}

void FrameMenus::onChangeDirectoryCommand(wxCommandEvent& event) {
  const auto found = changeDirectoryIds_.find(event.GetId());
  PanelManager* manager = frame_.panels();
  if (found == changeDirectoryIds_.end() || !manager) return;
  // The panel is looked up at the click, as the map holds indexes and not pointers;
  // changeDirectory beeps if there is none.
  frame_.fileCommands().changeDirectory(manager->panelAt(found->second));
}

// Comparing within the id range means a layout number outside it checks nothing, where onMenuOpen
// would fall back to the first item.
void FrameMenus::checkLayout(int layout) {
  if (wxMenuBar* bar = frame_.GetMenuBar()) {
    for (int id = kIdLayoutFirst; id <= kIdLayoutLast; ++id) {
      if (id - kIdLayoutFirst == layout) bar->Check(id, true);
    }
  }
}

}  // namespace tsl
