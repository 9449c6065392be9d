// The header row: the path text with its copy menu, the tree's expand and collapse buttons,
// the tab filter's count and the running operation, in the panel's colour.
#include "panel/panel_chrome.h"

#include "panel/panel.h"
#include "panel/panel_chrome_rows.h"
#include "panel/panel_filters.h"

#include "core/font_zoom.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/text.h"
#include "ui/clipboard.h"
#include "ui/colours.h"
#include "views/listing_view.h"
#include "views/panel_view.h"
#include "views/tree_model.h"
#include "views/tree_view.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <initializer_list>
#include <utility>

namespace tsl {

PanelChrome::PanelChrome(Panel& panel, Hooks hooks) : panel_(panel), hooks_(std::move(hooks)) {}

void PanelChrome::buildHeader() {
  header_ = makeChromePanel(&panel_);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The path changes with every folder and every step of a search: measured again each time,
  // it would lay its whole text out only to learn a width the row overrides anyway. Its height
  // is measured when its font changes; its width is the row's, down to the ellipsis.
  pathLabel_ = makeChromeLabel(header_, wxST_ELLIPSIZE_START | wxST_NO_AUTORESIZE);
  pathLabel_->SetMinSize(wxSize(panel_.FromDIP(16), -1));
  row->Add(pathLabel_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, panel_.FromDIP(6));
  expandButton_ = new wxButton(header_, wxID_ANY, "Expand All", wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT);
  collapseButton_ = new wxButton(header_, wxID_ANY, "Collapse All", wxDefaultPosition,
                                 wxDefaultSize, wxBU_EXACTFIT);
  filterLabel_ = makeChromeLabel(header_, 0);
  operationLabel_ = makeChromeLabel(header_, 0);
  for (wxWindow* w : std::initializer_list<wxWindow*>{expandButton_, collapseButton_, filterLabel_,
                                                      operationLabel_}) {
    row->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, panel_.FromDIP(6));
    w->Hide();
  }
  // A click acts on the cursor's branch; with Shift, on its level; with Ctrl, on every level
  // down to it (expanding) or from it on (collapsing).
  using TreeStep = void (TreeModel::*)();
  const auto bindTreeButton = [this](wxButton* button, TreeStep withCtrl, TreeStep withShift,
                                     TreeStep plain) {
    button->Bind(wxEVT_BUTTON, [this, withCtrl, withShift, plain](wxCommandEvent&) {
      panel_.activateThis();
      TreeView* tree = panel_.treeView();
      if (!tree) return;
      const TreeStep step = wxGetKeyState(WXK_CONTROL) ? withCtrl
                            : wxGetKeyState(WXK_SHIFT) ? withShift
                                                       : plain;
      (tree->*step)();
    });
  };
  bindTreeButton(expandButton_, &TreeModel::expandThroughLevel, &TreeModel::expandLevel,
                 &TreeModel::expandBranch);
  bindTreeButton(collapseButton_, &TreeModel::collapseFromLevel, &TreeModel::collapseLevel,
                 &TreeModel::collapseBranch);
  header_->SetSizer(row);
  for (wxWindow* w : std::initializer_list<wxWindow*>{header_, pathLabel_}) {
    w->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { onHeaderLeftDown(event); });
    w->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) { onHeaderContextMenu(event); });
  }

  addChromeRow(panel_, *column_, spacers_, header_, wxALL);
}

wxString PanelChrome::headerText() const {
  return pathLabel_ ? pathLabel_->GetLabel() : wxString();
}

void PanelChrome::updateHeader() {
  const wxString text = hooks_.title();
  if (pathLabel_ && pathLabel_->GetLabel() != text) {
    pathLabel_->SetLabel(text);
    header_->Layout();
  }
  hooks_.headerUpdated();
}

void PanelChrome::applyHeaderColours() {
  if (!header_ || !pathLabel_) return;
  const bool active = panel_.isActive();
  const wxColour& identity = panel_.identityColour();
  const wxColour back =
      active ? blendColour(identity, wxColour(255, 255, 255), 0.15)
             : blendColour(identity, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), 0.5);
  const wxColour text = contrastingTextColour(back);
  const wxColour labelColour = active ? text : blendColour(text, back, 0.4);
  const int points = scaledPointSize(FontScope::Panels, primaryFontSize);

  header_->SetBackgroundColour(back);
  wxFont font = pathLabel_->GetFont();
  font.SetPointSize(points);
  font.SetWeight(active ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  pathLabel_->SetForegroundColour(labelColour);
  pathLabel_->SetFont(font);
  for (wxButton* button : {expandButton_, collapseButton_}) {
    button->SetBackgroundColour(back);
    button->SetForegroundColour(labelColour);
    wxFont f = button->GetFont();
    f.SetPointSize(points);
    button->SetFont(f);
  }
  wxFont opFont = operationLabel_->GetFont();
  opFont.SetPointSize(points);
  opFont.SetWeight(wxFONTWEIGHT_BOLD);
  operationLabel_->SetForegroundColour(text);
  operationLabel_->SetFont(opFont);
  wxFont filterFont = filterLabel_->GetFont();
  filterFont.SetPointSize(points);
  filterLabel_->SetForegroundColour(text);
  filterLabel_->SetFont(filterFont);

  header_->Layout();
  header_->Refresh();
  if (PanelView* view = panel_.view()) view->setAccentColour(identity);
  // No colour of its own: the panel's ground follows the theme in force, where a colour taken
  // from it once would keep the old theme's after a switch.
  panel_.SetBackgroundColour(wxNullColour);
  panel_.Refresh();
}

wxString PanelChrome::filterStatusText() const {
  return filterLabel_ ? filterLabel_->GetLabel() : wxString();
}

void PanelChrome::updateFilterStatus() {
  if (!header_ || !filterLabel_) return;
  const wxString text = panel_.filters().statusText();
  if (text == filterLabel_->GetLabel()) return;
  filterLabel_->SetLabel(text);
  filterLabel_->Show(!text.empty());
  header_->Layout();
  header_->Refresh();
}

void PanelChrome::updateOperationLabel() {
  if (!operationLabel_ || !header_) return;
  const PanelJobs& jobs = panel_.jobs();
  const wxString text = jobs.busy() ? jobs.label() : wxString();
  operationLabel_->SetLabel(text);
  operationLabel_->Show(!text.empty());
  header_->Layout();
  header_->Refresh();
}

void PanelChrome::alignHeaderToScrollBar() {
  const ListingView* listing = panel_.listingView();
  const int margin = listing && listing->overflowsPage()
                         ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &panel_)
                         : 0;
  if (margin == lastMargin_) return;
  lastMargin_ = margin;
  for (wxSizerItem* spacer : spacers_) spacer->AssignSpacer(wxSize(margin, 0));
  panel_.Layout();
}

void PanelChrome::onHeaderLeftDown(wxMouseEvent& event) {
  panel_.activateThis();
  if (event.AltDown()) {
    copyHeaderPath(event.ControlDown() ? PathPart::Name : PathPart::FullPath, false);
    return;
  }
  event.Skip();
}

void PanelChrome::onHeaderContextMenu(wxContextMenuEvent& event) {
  panel_.activateThis();
  const wxString path = panel_.modelPath();
  if (path.empty()) {
    event.Skip();
    return;
  }
  wxMenu menu;
  fillHeaderMenu(menu);
  panel_.PopupMenu(&menu);
  // The item ids come from the toolkit's limited pool of automatic ids: give them back, or
  // enough right clicks would use it up.
  for (const wxMenuItem* item : menu.GetMenuItems())
    if (!item->IsSeparator()) wxWindow::UnreserveControlId(item->GetId());
}

void PanelChrome::fillHeaderMenu(wxMenu& menu) {
  const wxString path = panel_.modelPath();
  if (path.empty()) return;
  auto addItem = [&](const char* label, PathPart part, bool spelledOut) {
    const int id = wxWindow::NewControlId();
    wxString copied = displayFileName(displayPath(path, static_cast<int>(part), spelledOut));
    // GTK shows only real key names in a menu's accelerator column, so the text that will be
    // copied follows the label instead; "&" would otherwise turn into a mnemonic.
    copied.Replace("&", "&&");
    menu.Append(id, wxString::FromUTF8(label) + ": " + copied, wxString(), wxITEM_NORMAL);
    menu.Bind(
        wxEVT_MENU, [this, part, spelledOut](wxCommandEvent&) { copyHeaderPath(part, spelledOut); },
        id);
  };
  addItem("Copy Name", PathPart::Name, false);
  addItem("Copy Full Path", PathPart::FullPath, false);
  addItem("Copy Parent Path", PathPart::ParentPath, false);
  if (displayPath(path, kDisplayWholePath, true) != displayPath(path, kDisplayWholePath, false)) {
    menu.AppendSeparator();
    addItem("Copy Full Path, spelled out", PathPart::FullPath, true);
    addItem("Copy Parent Path, spelled out", PathPart::ParentPath, true);
  }
}

void PanelChrome::copyHeaderPath(PathPart part, bool spelledOut) {
  const wxString path = panel_.modelPath();
  if (path.empty()) return;
  copyTextToClipboard(displayPath(path, static_cast<int>(part), spelledOut));
}

}  // namespace tsl
