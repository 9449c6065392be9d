/*
 * Builds the main window's menu bar, keeps its labels, keys and colour swatches in step with the
 * panels, and answers its commands. buildMenuBar has to run first, because rebuildPanelMenus
 * returns early without a bar; the latter then puts one menu per panel place in front of the fixed
 * ones. While it does so it fills maps from command id to panel index, and the update and command
 * handlers look ids up there. A successful layout change runs the rebuild again, since places, ids
 * and maps depend on the layout. Labels, key texts and swatches are brought up to date when a menu
 * opens.
 */
#include "app/command_ids.h"
#include "app/main_frame.h"
#include "core/preferences.h"
#include "panel/layout.h"
#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "ui/confirm_dialog.h"
#include "ui/swatch_bundle.h"
#include "ui/window_helpers.h"
#include "views/listing_view.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

constexpr int kSwatchSize = 12;

wxBitmapBundle swatch(const wxColour& colour) {
  return SwatchBundleImpl::make(colour, *wxBLACK, kSwatchSize);
}

wxBitmapBundle blankSwatch() { return SwatchBundleImpl::make(wxColour(), wxColour(), kSwatchSize); }

// The letter becomes the Alt shortcut, so the Tree row reads Alt+T.
struct PresentationRow {
  const char* label;
  char letter;
};
// Row order is part of the contract: row n gets the id kIdPresentationFirst + n, and
// onPresentationItem casts n straight back to Presentation. Moving a row without the enum would
// make an item select a different presentation. The loop that builds the items and the range check
// in the handler both use the count 6.
constexpr PresentationRow kPresentations[] = {
    {"File List", 'F'}, {"Icon List", 'I'}, {"Tree", 'T'},
    {"View", 'R'},      {"Glance", 'G'},    {"Hex", 'X'},
};

struct OperationRow {
  const char* label;
  MainFrame::PanelOperation operation;
};
// Ids are handed out in this order, menu after menu. With eight rows the first panel's menu takes
// offsets 0 to 7 from kIdPanelOperationFirst and the second takes 8 to 15.
constexpr OperationRow kOperations[] = {
    {"New File…", MainFrame::PanelOperation::NewFile},
    {"Copy…", MainFrame::PanelOperation::Copy},
    {"Link…", MainFrame::PanelOperation::Link},
    {"Move…", MainFrame::PanelOperation::Move},
    {"Rename…", MainFrame::PanelOperation::Rename},
    {"Make Directory…", MainFrame::PanelOperation::MakeDirectory},
    {"Delete…", MainFrame::PanelOperation::Delete},
    {"Attributes…", MainFrame::PanelOperation::Attributes},
};

// wxWidgets reads what follows a tab in an item's label as its accelerator. Without a key the tab
// is left out too, so the item has no accelerator.
wxString itemText(const wxString& label, const wxString& keyText) {
  return keyText.empty() ? label : label + "\t" + keyText;
}

bool showsListingOrTree(const Panel* panel) {
  return panel && !isContentPresentation(panel->presentation());
}

}  // namespace

// The two groups are joined in order to give the menu order, which need not be index order. Layout
// 3 gives Top Left (0), Bottom Left (2), then Right (1), so the menu for index 2 stands before
// that for index 1. Layout 0 and unknown values take the two-panel default.
PanelPlaces panelPlaces(int layoutKind) {
  switch (layoutKind) {
    case 1:
      return {{{0, "Top"}}, {{1, "Bottom"}}};
    case 2:
      return {{{0, "Left"}}, {{1, "Top Right"}, {2, "Bottom Right"}}};
    case 3:
      return {{{0, "Top Left"}, {2, "Bottom Left"}}, {{1, "Right"}}};
    case 4:
      return {{{0, "Top"}, {1, "Bottom Left"}}, {{2, "Bottom Right"}}};
    case 5:
      return {{{0, "Top Left"}, {2, "Bottom"}}, {{1, "Top Right"}}};
    case 6:
      return {{{0, "Top Left"}, {2, "Bottom Left"}}, {{1, "Top Right"}, {3, "Bottom Right"}}};
    default:
      return {{{0, "Left"}}, {{1, "Right"}}};
  }
}

// An empty result stands for no usable entry: a null panel, a content presentation, an invalid
// cursor or the parent row. onPanelOperationUpdateUI relies on this to disable Link and Rename.
wxString cursorEntryPath(Panel* panel) {
  if (!panel || isContentPresentation(panel->presentation())) return {};
  const CursorEntry entry = panel->cursorEntry();
  if (!entry.valid || entry.isParent) return {};
  return entry.path;
}

// panelMenu and its first two items are kept in members because later calls change them; the other
// fixed items are found again by id. The frame takes over the bar, and the bar its menus, so
// nothing is deleted here.
void MainFrame::buildMenuBar() {
  auto* commands = new wxMenu;
  commands->Append(kIdView, itemText("View…", "F3"));
  commands->Append(kIdPlainView, itemText("Plain View…", "Shift+F3"));
  commands->Append(kIdHexView, itemText("Hex View…", "Alt+F3"));
  commands->Append(kIdEdit, itemText("Edit…", "F4"));
  commands->AppendSeparator();
  commands->Append(kIdFindFiles, itemText("Find Files…", "Ctrl+Shift+F"));
  commands->Append(kIdSearchInFiles, itemText("Search in Files…", "Ctrl+Shift+S"));
  commands->AppendSeparator();
  commands->Append(kIdCompareDirectories, itemText("Compare Directories", "F12"));
  commands->Append(kIdDiff, itemText("Diff…", "Shift+F12"));
  commands->AppendSeparator();
  commands->Append(kIdLocalFilters, "Local Filters…");
  commands->Append(kIdGlobalFilters, "Global Filters…");
  commands->AppendSeparator();
  commands->Append(kIdOpenTerminal, itemText("Open Terminal Here", "Ctrl+O"));
  commands->AppendSeparator();
  commands->Append(wxID_PREFERENCES, itemText("Preferences…", "F9"));

  auto* layouts = new wxMenu;
  // Ids follow the layout number so that onLayoutCommand can get it back by subtraction. The key
  // digit is one higher: layout 3 has the id kIdLayoutFirst + 3 and the key Ctrl+Shift+4. The
  // separator after the loop ends the radio group.
  for (int kind = 0; kind < kLayoutCount; ++kind) {
    layouts->AppendRadioItem(kIdLayoutFirst + kind,
                             itemText(wxString::FromUTF8(std::string(layoutName(kind))),
                                      wxString::Format("Ctrl+Shift+%d", kind + 1)));
  }
  layouts->AppendSeparator();
  layouts->Append(kIdResetSplitters, itemText("Reset Splitters", "Ctrl+Shift+9"));

  panelMenu = new wxMenu;
  nextPanelItem = new wxMenuItem(panelMenu, kIdNextPanel, itemText("Next Panel", "Tab"));
  // wxWidgets wants an item's bitmap set before the item is appended. The blank one holds the
  // place until onMenuOpen puts in the neighbouring panel's colour.
  nextPanelItem->SetBitmap(blankSwatch());
  panelMenu->Append(nextPanelItem);
  previousPanelItem =
      new wxMenuItem(panelMenu, kIdPreviousPanel, itemText("Previous Panel", "Shift+Tab"));
  previousPanelItem->SetBitmap(blankSwatch());
  panelMenu->Append(previousPanelItem);

  auto* help = new wxMenu;
  help->Append(wxID_HELP, itemText("Tessaline Help", "F1"));
  help->AppendSeparator();
  help->Append(wxID_ABOUT, "About Tessaline");

  auto* bar = new wxMenuBar;
  bar->Append(commands, "Commands");
  bar->Append(layouts, "Layout");
  bar->Append(panelMenu, "&Panel");
  bar->Append(help, "&Help");
  SetMenuBar(bar);
}

// Throws away the panel menus and makes them anew for the current layout. Ids start again from the
// beginning of their ranges, so the maps must be emptied together with the menus, or an id could
// still lead to a panel of the former layout.
void MainFrame::rebuildPanelMenus() {
  wxMenuBar* bar = GetMenuBar();
  if (!bar || !panelManager) return;
  for (wxMenu* menu : panelMenus) {
    // The position is searched afresh for each menu because a removal shifts those behind it.
    // Remove hands ownership back to the caller, hence the delete; deleting a menu still attached
    // would leave the bar with a dangling pointer.
    for (size_t position = 0; position < bar->GetMenuCount(); ++position) {
      if (bar->GetMenu(position) == menu) {
        bar->Remove(position);
        break;
      }
    }
    delete menu;
  }
  panelMenus.clear();
  changeDirectoryIds.clear();
  operationItems.clear();

  const PanelPlaces places = panelPlaces(panelManager->layout());
  int nextChangeDirectory = kIdChangeDirectoryFirst;
  int nextOperation = kIdPanelOperationFirst;
  // Counting up from 0 puts the panel menus in place order ahead of Commands.
  size_t insertAt = 0;
  for (const auto* group : {&places.first, &places.second}) {
    for (const PanelPlace& place : *group) {
      auto* menu = new wxMenu;
      const wxBitmapBundle own = swatch(panelManager->panelColour(place.layoutIndex));
      // Once the id range is used up, further menus go without this item rather than run into ids
      // that belong to other commands. The operations below stop in the same way.
      if (nextChangeDirectory <= kIdChangeDirectoryLast) {
        auto* item = new wxMenuItem(menu, nextChangeDirectory, "Change Directory…");
        item->SetBitmap(own);
        menu->Append(item);
        changeDirectoryIds[nextChangeDirectory++] = place.layoutIndex;
      }
      menu->AppendSeparator();
      for (const OperationRow& row : kOperations) {
        if (nextOperation > kIdPanelOperationLast) break;
        auto* item = new wxMenuItem(menu, nextOperation, wxString::FromUTF8(row.label));
        // Copy and Move involve a second panel, so their swatch has the colour of the panel found
        // by panelInDirection, or is blank when there is none. The other operations show the
        // menu's own panel.
        if (row.operation == PanelOperation::Copy || row.operation == PanelOperation::Move) {
          Panel* target = panelManager->panelInDirection(place.layoutIndex, 0);
          item->SetBitmap(target ? swatch(target->identityColour()) : blankSwatch());
        } else {
          item->SetBitmap(own);
        }
        menu->Append(item);
        // The label is stored without a key so that updatePanelOperationItems can build the full
        // text from it again and again.
        operationItems[nextOperation++] =
            PanelMenuItem{place.layoutIndex, row.operation, wxString::FromUTF8(row.label)};
      }
      bar->Insert(insertAt++, menu, place.title);
      panelMenus.push_back(menu);
    }
  }
  rebuildPanelMenuItems();
  updatePanelOperationItems();
}

// Replaces what follows Next Panel and Previous Panel in the Panel menu. Whatever is appended
// here, separators included, must also go into panelMenuItems, because that list is what the next
// call destroys; an item left out would appear twice after a rebuild. With no panels the two fixed
// items stand alone.
void MainFrame::rebuildPanelMenuItems() {
  if (!panelMenu || !panelManager) return;
  for (wxMenuItem* item : panelMenuItems) panelMenu->Destroy(item);
  panelMenuItems.clear();
  panelItemIds.clear();
  const int count = panelManager->panelCount();
  if (count == 0) return;

  std::map<int, wxString> titles;
  const PanelPlaces places = panelPlaces(panelManager->layout());
  for (const auto* group : {&places.first, &places.second}) {
    for (const PanelPlace& place : *group) titles[place.layoutIndex] = place.title;
  }
  std::vector<std::pair<int, int>> order;
  for (int index = 0; index < count; ++index) {
    order.emplace_back(panelManager->panelNumber(index), index);
  }
  // Pairs sort by panel number, then by index. Numbers 2, 0 and 1 for the indexes 0, 1 and 2 give
  // the index order 1, 2, 0; the panel numbered 0 comes first and gets no Alt key.
  std::sort(order.begin(), order.end());

  panelMenuItems.push_back(panelMenu->AppendSeparator());
  int id = kIdPanelItemFirst;
  for (const auto& [number, index] : order) {
    if (id > kIdPanelItemLast) break;
    // A panel without a place in this layout gets a title counted from one: index 2 becomes "Panel
    // 3".
    wxString label = titles.count(index) ? titles[index] : wxString::Format("Panel %d", index + 1);
    if (number > 0) label += wxString::Format("\tAlt+%d", number);
    auto* item = new wxMenuItem(panelMenu, id, label);
    item->SetBitmap(swatch(panelManager->panelColour(index)));
    panelMenuItems.push_back(panelMenu->Append(item));
    panelItemIds[id++] = index;
  }
  panelMenuItems.push_back(panelMenu->AppendSeparator());
  for (int code = 0; code < 6; ++code) {
    const PresentationRow& row = kPresentations[code];
    panelMenuItems.push_back(panelMenu->AppendRadioItem(
        kIdPresentationFirst + code, wxString::Format("%s\tAlt+%c", row.label, row.letter)));
  }
  panelMenuItems.push_back(panelMenu->AppendSeparator());
  panelMenuItems.push_back(panelMenu->Append(kIdDrives, itemText("Drives", "Ctrl+D")));
  panelMenuItems.push_back(panelMenu->Append(kIdRefresh, itemText("Refresh", "Ctrl+R")));
}

// Gives a key to the menu whose panel the key would act on, so the same accelerator does not stand
// in several panel menus. New File, Copy, Link, Move and Rename follow the active panel. Make
// Directory, Delete and Attributes follow destinationPanel, which is asked once per modifier.
void MainFrame::updatePanelOperationItems() {
  wxMenuBar* bar = GetMenuBar();
  if (!bar || !panelManager) return;
  Panel* active = panelManager->activePanel();
  for (const auto& [id, record] : operationItems) {
    wxMenuItem* item = bar->FindItem(id);
    if (!item) continue;
    Panel* own = panelManager->panelAt(record.layoutIndex);
    wxString keyText;
    switch (record.operation) {
      case PanelOperation::Copy:
        // The test on own matters when there is no active panel: two null pointers would compare
        // equal and the key would be shown.
        keyText = own && own == active ? "F5" : "";
        break;
      case PanelOperation::Move:
        keyText = own && own == active ? "F6" : "";
        break;
      case PanelOperation::NewFile:
        keyText = own && own == active ? "Shift+F2" : "";
        break;
      case PanelOperation::Link:
        keyText = own && own == active ? "Shift+F5" : "";
        break;
      case PanelOperation::Rename:
        keyText = own && own == active ? "Shift+F6" : "";
        break;
      case PanelOperation::MakeDirectory:
      case PanelOperation::Delete:
      case PanelOperation::Attributes: {
        const char* key = record.operation == PanelOperation::MakeDirectory ? "F7"
                          : record.operation == PanelOperation::Delete      ? "F8"
                                                                            : "F11";
        const std::pair<const char*, int> prefixes[] = {
            {"", 0}, {"Shift+", 1}, {"Ctrl+", 2}, {"Alt+", 3}};
        // The first modifier that leads to this menu's panel wins, and the plain key is tried
        // first. If the plain key and Shift lead elsewhere but Ctrl leads here, Delete reads
        // Ctrl+F8. If none does, the item has no key.
        for (const auto& [prefix, which] : prefixes) {
          bool valid = false;
          Panel* target =
              panelManager->destinationPanel(which == 1, which == 2, which == 3, &valid);
          if (own && valid && target == own) {
            keyText = wxString(prefix) + key;
            break;
          }
        }
        break;
      }
    }
    // Starting from the base label drops the key left from the last update.
    item->SetItemLabel(itemText(record.baseLabel, keyText));
    if (record.operation == PanelOperation::Copy || record.operation == PanelOperation::Move) {
      Panel* target = panelManager->panelInDirection(record.layoutIndex, 0);
      setMenuItemBitmap(item, target ? swatch(target->identityColour()) : blankSwatch());
    } else {
      setMenuItemBitmap(item, swatch(panelManager->panelColour(record.layoutIndex)));
    }
  }
}

// The two items keep their ids and keys and swap their names: with richTextDefault off, F3 reads
// "Plain View…" and Shift+F3 reads "View…".
void MainFrame::updateViewLabels() {
  wxMenuBar* bar = GetMenuBar();
  if (!bar) return;
  if (wxMenuItem* item = bar->FindItem(kIdView)) {
    item->SetItemLabel(itemText(richTextDefault ? "View…" : "Plain View…", "F3"));
  }
  if (wxMenuItem* item = bar->FindItem(kIdPlainView)) {
    item->SetItemLabel(itemText(richTextDefault ? "Plain View…" : "View…", "Shift+F3"));
  }
}

// Colours, the active panel and its presentation can change between openings without a rebuild, so
// they are read again here. Skip lets other handlers see the event as well.
void MainFrame::onMenuOpen(wxMenuEvent& event) {
  event.Skip();
  wxMenuBar* bar = GetMenuBar();
  if (!bar || !panelManager) return;
  const int layout = panelManager->layout();
  // A layout number out of range marks the first item.
  bar->Check(kIdLayoutFirst + (isValidLayout(layout) ? layout : 0), true);
  for (const auto& [id, index] : changeDirectoryIds) {
    if (wxMenuItem* item = bar->FindItem(id)) {
      Panel* panel = panelManager->panelAt(index);
      item->Enable(showsListingOrTree(panel));
      setMenuItemBitmap(item, swatch(panelManager->panelColour(index)));
    }
  }
  setMenuItemBitmap(nextPanelItem,
                    swatch(panelManager->panelColour(panelManager->nextPanelIndex())));
  setMenuItemBitmap(previousPanelItem,
                    swatch(panelManager->panelColour(panelManager->previousPanelIndex())));
  for (const auto& [id, index] : panelItemIds) {
    if (wxMenuItem* item = panelMenu->FindItem(id)) {
      setMenuItemBitmap(item, swatch(panelManager->panelColour(index)));
    }
  }
  if (Panel* panel = panelManager->activePanel()) {
    const int code = static_cast<int>(panel->presentation());
    if (wxMenuItem* item = bar->FindItem(kIdPresentationFirst + code)) item->Check(true);
  }
  updatePanelOperationItems();
  updateViewLabels();
}

void MainFrame::onNavigationUpdateUI(wxUpdateUIEvent& event) { event.Enable(activeWithoutPopup()); }

// The active panel decides for the whole menu; without one, or when activeWithoutPopup says no,
// the item is disabled before its own rule is looked at. An id without a case below is disabled
// too, so a new command routed here needs its own case.
void MainFrame::updateCommandsMenu(wxUpdateUIEvent& event) {
  Panel* panel = activePanel();
  if (!activeWithoutPopup() || !panel) {
    event.Enable(false);
    return;
  }
  switch (event.GetId()) {
    case kIdFindFiles:
    case kIdSearchInFiles:
      event.Enable(isListingPresentation(panel) && panel->sourceKind() == SourceKind::Local);
      break;
    case kIdView:
    case kIdPlainView:
      event.Enable(panel->canViewCursorEntry());
      break;
    case kIdHexView:
    case kIdEdit:
      event.Enable(panel->canEditCursorEntry());
      break;
    case kIdCompareDirectories:
    case kIdDiff:
      event.Enable(isListingPresentation(panel));
      break;
    case kIdLocalFilters:
    case kIdGlobalFilters:
      event.Enable(true);
      break;
    case kIdOpenTerminal:
      // terminalDirectory does not look at the presentation itself, so content panels are ruled
      // out first.
      event.Enable(!isContentPresentation(panel->presentation()) &&
                   !terminalDirectory(panel).empty());
      break;
    default:
      event.Enable(false);
      break;
  }
}

// Judges the panel that the menu belongs to, which need not be the active one. A panel that is not
// null implies that the id was found, and the switch depends on that when it reads the record.
void MainFrame::onPanelOperationUpdateUI(wxUpdateUIEvent& event) {
  const auto found = operationItems.find(event.GetId());
  Panel* panel = found == operationItems.end() || !panelManager
                     ? nullptr
                     : panelManager->panelAt(found->second.layoutIndex);
  if (!activeWithoutPopup() || !panel) {
    event.Enable(false);
    return;
  }
  switch (found->second.operation) {
    case PanelOperation::MakeDirectory:
    case PanelOperation::NewFile:
      event.Enable(showsListingOrTree(panel));
      break;
    case PanelOperation::Copy:
      event.Enable(panel->canCopy());
      break;
    case PanelOperation::Move:
      // A move also takes the entries away from their source, so being able to copy them is not
      // enough.
      event.Enable(panel->canCopy() && panel->canRemoveEntries());
      break;
    case PanelOperation::Link:
    case PanelOperation::Rename:
      event.Enable(!cursorEntryPath(panel).empty());
      break;
    case PanelOperation::Delete:
      event.Enable(panel->canRemoveEntries());
      break;
    case PanelOperation::Attributes:
      event.Enable(panel->hasActionableEntries());
      break;
  }
}

// A directory under the cursor comes before the directory shown, except for the parent row. A
// source that is not local has no fallback, and the empty result disables Open Terminal Here.
wxString MainFrame::terminalDirectory(Panel* panel) const {
  if (!panel) return {};
  const CursorEntry entry = panel->cursorEntry();
  if (entry.valid && entry.isDirectory && !entry.isParent && !entry.path.empty()) return entry.path;
  return panel->sourceKind() == SourceKind::Local ? panel->modelPath() : wxString();
}

void MainFrame::onLayoutCommand(wxCommandEvent& event) {
  if (!IsActive() || anyPopupOpen() || !panelManager) return;
  // The active index is read before the switch, because switchLayout needs it afterwards to place
  // the focus.
  switchLayout(event.GetId() - kIdLayoutFirst, panelManager->activeIndex());
}

void MainFrame::onPanelCommand(wxCommandEvent& event) {
  const auto found = panelItemIds.find(event.GetId());
  // The map is needed because ids follow the sorted panel numbers, so an id's offset is not the
  // panel index.
  if (found != panelItemIds.end() && panelManager) panelManager->focusPanel(found->second);
}

void MainFrame::onChangeDirectoryCommand(wxCommandEvent& event) {
  // The Change Directory dialog is not part of this program yet.
  if (changeDirectoryIds.count(event.GetId())) wxBell();
}

void MainFrame::onPanelOperation(wxCommandEvent& event) {
  const auto found = operationItems.find(event.GetId());
  if (found == operationItems.end() || !panelManager) return;
  if (!panelManager->panelAt(found->second.layoutIndex)) return;
  // The file operations are not part of this program yet.
  wxBell();
}

void MainFrame::handleCommandsMenu(wxCommandEvent& event) {
  if (event.GetId() == kIdOpenTerminal) {
    openTerminalHere(activePanel());
    return;
  }
  // Viewers, Find Files, comparisons and the filter dialogs are not part of this program yet.
  wxBell();
}

void MainFrame::onPresentationItem(wxCommandEvent& event) {
  const int code = event.GetId() - kIdPresentationFirst;
  if (code >= 0 && code < 6) setActivePresentation(static_cast<Presentation>(code));
}

// On success the order matters: the menus are rebuilt once the new layout is in force, since their
// places and colours come from it. On refusal, setLayout's reason is shown and the panels' menus
// stay as they are.
void MainFrame::switchLayout(int kind, int previousActive) {
  if (!panelManager || !isValidLayout(kind)) return;
  wxString why;
  if (panelManager->setLayout(static_cast<LayoutKind>(kind), &why)) {
    applyPendingSnapshots();
    rebuildPanelMenus();
    panelManager->focusAfterLayoutChange(previousActive);
    return;
  }
  ConfirmDialog::ask(this, why, {"OK"}, 0, 0);
  // Choosing a radio item has already moved its mark, so a refused switch must put it back. If
  // layout 2 stays in force, the item kIdLayoutFirst + 2 is checked again, which clears the other
  // marks in the group.
  if (wxMenuBar* bar = GetMenuBar()) {
    for (int id = kIdLayoutFirst; id <= kIdLayoutLast; ++id) {
      if (id - kIdLayoutFirst == panelManager->layout()) bar->Check(id, true);
    }
  }
}

// Does nothing without an active panel, and refuses a content presentation when no other panel is
// navigable. With an active Tree beside a Hex panel, asking for View brings up the message and the
// tree stays.
void MainFrame::setActivePresentation(Presentation presentation) {
  if (!panelManager) return;
  Panel* panel = panelManager->activePanel();
  if (!panel) return;
  // At least one panel keeps a listing, or there would be nothing left to navigate.
  if (isContentPresentation(presentation)) {
    bool otherListing = false;
    for (int index = 0; index < panelManager->panelCount(); ++index) {
      Panel* other = panelManager->panelAt(index);
      // The active panel is left out because it is the one about to stop being a listing.
      if (other && other != panel && !isContentPresentation(other->presentation())) {
        otherListing = true;
      }
    }
    if (!otherListing) {
      ConfirmDialog::ask(this, "At least one panel must be a file list, icon list or tree.", {"OK"},
                         0, 0);
      return;
    }
  }
  // Asking for the presentation already shown changes nothing and leaves the focus alone; the
  // focus is also left alone when setPresentation returns false.
  if (panel->presentation() != presentation && panel->setPresentation(presentation)) {
    focusActivePanelNow();
  }
}

}  // namespace tsl
