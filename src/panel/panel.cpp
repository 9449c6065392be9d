#include "panel/panel.h"

#include "panel/archive_place.h"
#include "panel/drive_list_place.h"
#include "panel/panel_place_host.h"
#include "panel/search_results_place.h"

#include "panel/elide.h"

#include "archive/archive_open_job.h"
#include "core/preferences.h"
#include "core/text.h"
#include "jobs/drive_scan_job.h"
#include "jobs/free_space_job.h"
#include "jobs/load_job.h"
#include "search/search_job.h"
#include "search/search_results_model.h"
#include "model/local_file_system_model.h"
#include "platform/mount_monitor.h"
#include "ui/colours.h"
#include "ui/ui_fonts.h"
#include "views/content_view.h"
#include "views/drive_list_view.h"
#include "views/file_list_view.h"
#include "views/icon_grid_view.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tsl {

namespace {

wxPanel* makeChromePanel(wxWindow* parent) {
  return new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
}

wxStaticText* makeLabel(wxWindow* parent, long style) {
  return new wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style,
                          "staticText");
}

// The thin rules scale with whole multiples of the resolution, never thinner than a pixel.
int ruleUnit(const wxWindow* window) {
  const double scale = window->GetDPI().y / 96.0;
  const int q = static_cast<int>(std::floor(scale + 0.000001) / window->GetContentScaleFactor());
  return std::max(1, q);
}

}  // namespace

Panel::Panel(wxWindow* parent, PanelManager* manager, int slot)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      manager_(manager),
      slot_(slot),
      diskFollower_(this, {[this] { return source().followsChanges() ? model_.get() : nullptr; },
                           [this] { return presentation_; }, [this] { return listing_; },
                           [this] { return !dormant_ && !modelNotLoaded_; },
                           [this](const std::vector<wxString>& changedPaths) {
                             SearchResultsPlace* search = search_.place();
                             if (search) search->refreshHits(changedPaths);
                             return search != nullptr;
                           },
                           [this] { alignHeaderToScrollBar(); },
                           [this](const wxString& directory) { loadLocation(directory); }}),
      loadSlot_(this),
      archives_(this, {[this] { return model_.get(); }, [this] { return archivePlace(); },
                       [this] { return comingArchivePlace(); },
                       [this](std::unique_ptr<Place> place) { comingPlace_ = std::move(place); },
                       [this]() -> PlaceHost& { return placeHost(); }}),
      drives_({[this] { return model_.get(); }, [this] { return place_.get(); },
               [this] { return comingPlace_.get(); },
               [this](std::unique_ptr<Place> place) { comingPlace_ = std::move(place); },
               [this]() -> PlaceHost& { return placeHost(); },
               [this](const std::function<void()>& step) {
                 if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) {
                   if (source().hasOwnListingView()) {
                     // Choosing the list here would leave the drive list instead of showing it.
                     presentation_ = Presentation::List;
                     rebuildView();
                   } else {
                     setPresentation(Presentation::List);
                   }
                 }
                 step();
                 applyHeaderColours();
               }}),
      search_({[this] { return model_.get(); }, [this] { return place_.get(); },
               [this]() -> ListingView* {
                 const bool listed =
                     presentation_ == Presentation::List || presentation_ == Presentation::Icons;
                 return listed ? listing_ : nullptr;
               },
               [this]() -> std::optional<wxString> {
                 if (!source().listsDirectory() || !model_) return std::nullopt;
                 return model_->path();
               },
               [this](std::unique_ptr<SearchResultsModel> results) {
                 installSource(SourceKind::SearchResults, std::move(results));
               }}),
      locator_({[this] { return presentation_; },
                [this]() -> const PanelSource& { return source(); },
                [this] { return model_.get(); }, [this] { return place_.get(); },
                [this] { return listing_; }, [this] { return treeView(); },
                [this](const wxString& path, const wxString& cursorName) {
                  loadLocation(path, cursorName);
                }}),
      measuring_(this, {[this] { return listing_; }, [this] { return source().filesOnDisk(); }}),
      identityColour_(toWxColour(defaultPanelColours()[0])),
      freeSpace_(this, [this] { return freeSpacePath(); }),
      contentViews_(this, {[this](const wxString& text) {
                             statusText_ = text;
                             updateStatusLine();
                             updateHeader();
                           },
                           [this] { activateThis(); },
                           [this](const wxString& path, bool intoDirectory) {
                             return hooks_.showPathBeside &&
                                    hooks_.showPathBeside(*this, path, intoDirectory);
                           }}) {
  jobs_.onChanged = [this] { updateOperationLabel(); };

  column_ = new wxBoxSizer(wxVERTICAL);
  buildHeader(column_);

  notice_ = makeChromePanel(this);
  notice_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  notice_->SetBackgroundColour(blendColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                                           wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                                           0.08));
  sizeNoticeStrip();
  notice_->Bind(wxEVT_PAINT, &Panel::onNoticePaint, this);
  column_->Add(notice_, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(4));
  notice_->Hide();
  column_->Hide(notice_);
  SetSizer(column_);

  rebuildView();
  buildStatusRows(column_);
  buildTabStrip(column_);

  showRowsForPresentation();
  Layout();
  applyHeaderColours();

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    sizeNoticeStrip();
    applyHeaderColours();
    separator_->SetMinSize(wxSize(-1, 2 * ruleUnit(this)));
    tabRule_->SetMinSize(wxSize(-1, ruleUnit(this)));
    lastMargin_ = -1;
    CallAfter([this] { alignHeaderToScrollBar(); });
    event.Skip();
  });

  installSource(SourceKind::Local, std::make_unique<LocalFileSystemModel>());
  needsFirstLocation_ = true;
}

Panel::~Panel() {
  // The views hold the model and call back into the panel: they go before any member does,
  // so no view can paint or tear down against a model that is already gone.
  jobs_.onChanged = nullptr;
  diskFollower_.stop();
  view_ = nullptr;
  listing_ = nullptr;
  contentViews_.release();
  viewWindow_ = nullptr;
  freeSpace_.setLabel(nullptr);
  DestroyChildren();
}

void Panel::buildHeader(wxBoxSizer* column) {
  header_ = makeChromePanel(this);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  pathLabel_ = makeLabel(header_, wxST_ELLIPSIZE_START);
  row->Add(pathLabel_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, FromDIP(6));
  expandButton_ = new wxButton(header_, wxID_ANY, "Expand All", wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT);
  collapseButton_ = new wxButton(header_, wxID_ANY, "Collapse All", wxDefaultPosition,
                                 wxDefaultSize, wxBU_EXACTFIT);
  filterLabel_ = makeLabel(header_, 0);
  operationLabel_ = makeLabel(header_, 0);
  for (wxWindow* w : std::initializer_list<wxWindow*>{expandButton_, collapseButton_, filterLabel_,
                                                      operationLabel_}) {
    row->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(6));
    w->Hide();
  }
  expandButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    activateThis();
    TreeView* tree = treeView();
    if (!tree) return;
    if (wxGetKeyState(WXK_CONTROL)) {
      tree->expandThroughLevel();
    } else if (wxGetKeyState(WXK_SHIFT)) {
      tree->expandLevel();
    } else {
      tree->expandBranch();
    }
  });
  collapseButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    activateThis();
    TreeView* tree = treeView();
    if (!tree) return;
    if (wxGetKeyState(WXK_CONTROL)) {
      tree->collapseFromLevel();
    } else if (wxGetKeyState(WXK_SHIFT)) {
      tree->collapseLevel();
    } else {
      tree->collapseBranch();
    }
  });
  header_->SetSizer(row);
  for (wxWindow* w : std::initializer_list<wxWindow*>{header_, pathLabel_}) {
    w->Bind(wxEVT_LEFT_DOWN, &Panel::onHeaderLeftDown, this);
    w->Bind(wxEVT_CONTEXT_MENU, &Panel::onHeaderContextMenu, this);
  }

  auto* headerRow = new wxBoxSizer(wxHORIZONTAL);
  headerRow->Add(header_, 1, wxEXPAND);
  spacers_.push_back(headerRow->Add(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 0));
  column->Add(headerRow, 0, wxEXPAND | wxALL, FromDIP(4));
}

void Panel::buildStatusRows(wxBoxSizer* column) {
  const wxColour listText = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const int scrollWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  auto addRow = [&](wxWindow* window, int flags) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(window, 1, wxEXPAND);
    spacers_.push_back(row->Add(scrollWidth, 0));
    column->Add(row, 0, wxEXPAND | flags, FromDIP(4));
    return row;
  };

  separator_ = makeChromePanel(this);
  separator_->SetMinSize(wxSize(-1, 2 * ruleUnit(this)));
  separator_->SetBackgroundColour(wxColour(128, 128, 128));
  separatorRow_ = addRow(separator_, wxLEFT | wxRIGHT);

  statusPanel_ = makeChromePanel(this);
  auto* statusSizer = new wxBoxSizer(wxHORIZONTAL);
  statusLabel_ = makeLabel(statusPanel_, wxST_ELLIPSIZE_MIDDLE);
  freeLabel_ = makeLabel(statusPanel_, 0);
  freeSpace_.setLabel(freeLabel_);
  statusLabel_->SetForegroundColour(listText);
  freeLabel_->SetForegroundColour(listText);
  statusSizer->Add(statusLabel_, 1, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(4));
  statusSizer->Add(freeLabel_, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(4));
  statusPanel_->SetSizer(statusSizer);
  statusRow_ = addRow(statusPanel_, wxLEFT | wxRIGHT | wxBOTTOM);

  treeStatusPanel_ = makeChromePanel(this);
  auto* treeSizer = new wxBoxSizer(wxHORIZONTAL);
  treeStatusField_ =
      new wxTextCtrl(treeStatusPanel_, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                     wxTE_READONLY | wxBORDER_NONE, wxDefaultValidator, "text");
  treeStatusField_->SetForegroundColour(listText);
  treeStatusField_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      focusView();
      return;
    }
    const int form = event.GetKeyCode() == 'E'   ? 0
                     : event.GetKeyCode() == 'F' ? 1
                     : event.GetKeyCode() == 'U' ? 2
                                                 : -1;
    if (form >= 0 && event.ControlDown() && !event.ShiftDown()) {
      if (TreeView* tree = treeView()) {
        tree->copyMarkedText(form, event.AltDown());
        return;
      }
    }
    event.Skip();
  });
  treeStatusField_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    activateThis();
    treeFieldPress_ = event.GetPosition();
    event.Skip();
  });
  treeStatusField_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    const wxPoint moved = event.GetPosition() - treeFieldPress_;
    // A click without a drag selects the whole path, ready to copy.
    if (std::abs(moved.x) <= FromDIP(3) && std::abs(moved.y) <= FromDIP(3)) {
      CallAfter([this] { treeStatusField_->SelectAll(); });
    }
    event.Skip();
  });
  treeSizer->Add(treeStatusField_, 1, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(4));
  treeStatusPanel_->SetSizer(treeSizer);
  treeStatusRow_ = addRow(treeStatusPanel_, wxLEFT | wxRIGHT | wxBOTTOM);

  tabRule_ = new wxWindow(this, wxID_ANY);
  tabRule_->SetMinSize(wxSize(-1, ruleUnit(this)));
  tabRule_->SetBackgroundColour(wxColour(128, 128, 128));
  addRow(tabRule_, wxLEFT | wxRIGHT | wxBOTTOM);
  colourStatusRows();
}

void Panel::colourStatusRows() {
  wxColour back = viewWindow_ ? viewWindow_->GetBackgroundColour() : wxColour();
  if (!back.IsOk()) back = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  for (wxWindow* w :
       std::initializer_list<wxWindow*>{statusPanel_, treeStatusPanel_, treeStatusField_}) {
    if (w) w->SetBackgroundColour(back);
  }
}

void Panel::showRowsForPresentation() {
  const bool tree = presentation_ == Presentation::Tree;
  if (separatorRow_) column_->Show(separatorRow_, tree || summaryLine, true);
  if (statusRow_) column_->Show(statusRow_, !tree && summaryLine, true);
  if (treeStatusRow_) column_->Show(treeStatusRow_, tree, true);
}

void Panel::sizeNoticeStrip() {
  if (!notice_) return;
  const int charHeight = notice_->GetCharHeight();
  notice_->SetMinSize(wxSize(-1, 3 * charHeight + 3 * FromDIP(2) + 2 * FromDIP(6)));
}

void Panel::onNoticePaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(notice_);
  dc.SetBackground(wxBrush(notice_->GetBackgroundColour()));
  dc.Clear();
  if (noticeText_.empty()) return;
  dc.SetFont(makeMonoFont(notice_->GetFont().GetPointSize()));
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
  const wxArrayString lines = wxSplit(noticeText_, '\n');
  const wxSize client = notice_->GetClientSize();
  const int lineHeight = dc.GetCharHeight() + FromDIP(2);
  const int room = client.x - FromDIP(16);
  int y = (client.y - static_cast<int>(lines.size()) * lineHeight) / 2;
  const auto measure = [&dc](const wxString& text) { return dc.GetTextExtent(text).x; };
  for (const wxString& whole : lines) {
    const wxString line = elideFromStart(whole, room, measure);
    const int width = dc.GetTextExtent(line).x;
    dc.DrawText(line, (client.x - width) / 2, y);
    y += lineHeight;
  }
}

void Panel::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  applyHeaderColours();
}

void Panel::setPanelColour(const wxColour& colour) {
  if (!colour.IsOk() || colour == identityColour_) return;
  identityColour_ = colour;
  applyHeaderColours();
  colourTabStrip();
}

void Panel::applyHeaderColours() {
  if (!header_ || !pathLabel_) return;
  const wxColour back =
      active_ ? blendColour(identityColour_, wxColour(255, 255, 255), 0.15)
              : blendColour(identityColour_, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW), 0.5);
  const wxColour text = contrastingTextColour(back);
  const wxColour labelColour = active_ ? text : blendColour(text, back, 0.4);
  const int points = scaledPointSize(FontScope::Panels, primaryFontSize);

  header_->SetBackgroundColour(back);
  wxFont font = pathLabel_->GetFont();
  font.SetPointSize(points);
  font.SetWeight(active_ ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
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
  if (view_) view_->setAccentColour(identityColour_);
  // No colour of its own: the panel's ground follows the theme in force, where a colour taken
  // from it once would keep the old theme's after a switch.
  SetBackgroundColour(wxNullColour);
  Refresh();
}

void Panel::updateStatusLine() {
  if (!statusLabel_) return;
  const wxString text = statusText_;
  // As text, not as a label: a name's "&" is no keyboard mnemonic.
  if (statusLabel_->GetLabelText() != text) statusLabel_->SetLabelText(text);
  updateFilterStatus();
}

void Panel::syncTreePath() {
  if (!treeStatusField_) return;
  const TreeView* tree = treeView();
  const wxString text = tree ? displayFileName(tree->statusText()) : wxString();
  if (treeStatusField_->GetValue() != text) treeStatusField_->ChangeValue(text);
}

void Panel::updateOperationLabel() {
  if (!operationLabel_ || !header_) return;
  const wxString text = jobs_.busy() ? jobs_.label() : wxString();
  operationLabel_->SetLabel(text);
  operationLabel_->Show(!text.empty());
  header_->Layout();
  header_->Refresh();
}

void Panel::alignHeaderToScrollBar() {
  const int margin = listing_ && listing_->overflowsPage()
                         ? wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this)
                         : 0;
  if (margin == lastMargin_) return;
  lastMargin_ = margin;
  for (wxSizerItem* spacer : spacers_) spacer->AssignSpacer(wxSize(margin, 0));
  Layout();
}

void Panel::setDormant(bool dormant) {
  if (dormant_ == dormant) return;
  dormant_ = dormant;
  if (TreeView* tree = treeView()) tree->setDormant(dormant);
  if (dormant) {
    diskFollower_.updateDirWatch();
    return;
  }
  if (heldSnapshot_) {
    applyHeldSnapshot();
    return;
  }
  if (needsFirstLocation_) {
    needsFirstLocation_ = false;
    loadLocation(wxGetHomeDir());
    return;
  }
  diskFollower_.updateDirWatch();
}

TreeView* Panel::treeView() const { return dynamic_cast<TreeView*>(listing_); }

void Panel::activateThis() {
  if (hooks_.activatePanel) hooks_.activatePanel(*this);
}

void Panel::focusView() {
  if (view_) view_->focusView();
}

// --- views

bool Panel::setPresentation(Presentation presentation) {
  // Choosing the list or icons on the drive list, even the one in force, goes back to a
  // directory.
  const bool leaveDrives =
      (presentation == Presentation::List || presentation == Presentation::Icons) &&
      source().hasOwnListingView();
  if (presentation == presentation_ && !leaveDrives) return true;
  if (isContentPresentation(presentation) && !contentViews_.canMake(presentation)) {
    wxBell();
    return false;
  }
  if (auto* list = dynamic_cast<FileListView*>(listing_)) {
    savedSortColumn_ = list->sortKey().key;
    savedSortAscending_ = list->sortKey().ascending;
  }
  presentation_ = presentation;
  if (leaveDrives) {
    if (!dynamic_cast<DriveListView*>(listing_)) rebuildView();
    if (DriveListPlace* drives = drives_.shown()) drives->leave();
  } else {
    rebuildView();
  }
  applyHeaderColours();
  updateHeader();
  return true;
}

void Panel::onViewSize(wxSizeEvent& event) {
  event.Skip();
  CallAfter([this] { alignHeaderToScrollBar(); });
}

void Panel::rebuildView() {
  bool hadFocus = false;
  if (viewWindow_) {
    // The old view may be the one whose handler asked for this: it goes after the event.
    wxWindow* old = viewWindow_;
    for (wxWindow* focus = wxWindow::FindFocus(); focus; focus = focus->GetParent()) {
      if (focus == old) hadFocus = true;
    }
    if (listing_) {
      // Until it goes, the hidden view must neither call back nor hold a model that a new
      // source may replace at once.
      listing_->setOnActivate({});
      listing_->setOnCursor({});
      listing_->setOnStatus({});
      listing_->setOnTitleChanged({});
      listing_->onMarksChanged = nullptr;
      listing_->onContextMenu = nullptr;
      listing_->setModel(nullptr);
    }
    column_->Detach(old);
    old->Hide();
    old->Unbind(wxEVT_SIZE, &Panel::onViewSize, this);
    old->Unbind(wxEVT_LEFT_DOWN, &Panel::onViewMouseDown, this);
    old->Unbind(wxEVT_RIGHT_DOWN, &Panel::onViewMouseDown, this);
    if (!contentViews_.putAway()) old->CallAfter([old] { old->Destroy(); });
    view_ = nullptr;
    listing_ = nullptr;
    viewWindow_ = nullptr;
  }

  ContentView* content =
      isContentPresentation(presentation_) ? contentViews_.show(presentation_) : nullptr;
  if (content) {
    view_ = content;
    viewWindow_ = content->window();
  } else if (presentation_ == Presentation::Tree) {
    auto* tree = new TreeView(this, FontScope::Panels);
    tree->setDormant(dormant_);
    view_ = tree;
    listing_ = tree;
    viewWindow_ = tree;
  } else if (source().hasOwnListingView()) {
    if (presentation_ != Presentation::Icons) presentation_ = Presentation::List;
    auto* drives = new DriveListView(this, FontScope::Panels);
    view_ = drives;
    listing_ = drives;
    viewWindow_ = drives;
  } else if (presentation_ == Presentation::Icons) {
    auto* grid = new IconGridView(this, FontScope::Panels);
    view_ = grid;
    listing_ = grid;
    viewWindow_ = grid;
  } else {
    presentation_ = Presentation::List;
    auto* list = new FileListView(this, FontScope::Panels);
    list->setSortKey(SortKey{savedSortColumn_, savedSortAscending_});
    view_ = list;
    listing_ = list;
    viewWindow_ = list;
  }

  column_->Insert(2, viewWindow_, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(4));
  viewWindow_->Bind(wxEVT_SIZE, &Panel::onViewSize, this);
  viewWindow_->Bind(wxEVT_LEFT_DOWN, &Panel::onViewMouseDown, this);
  viewWindow_->Bind(wxEVT_RIGHT_DOWN, &Panel::onViewMouseDown, this);
  view_->setAccentColour(identityColour_);
  drops_.install(viewWindow_);

  const bool tree = presentation_ == Presentation::Tree;
  expandButton_->Show(tree);
  collapseButton_->Show(tree);
  header_->Layout();
  Layout();

  if (listing_) {
    wireListing();
    if (model_) listing_->setModel(model_.get());
    if (modelNotLoaded_) loadDeferredModel();
    if (DriveListPlace* drives = drives_.shown()) {
      drives->startDriveScan();
      drives->startNetworkScan();
    }
  }
  colourStatusRows();
  showRowsForPresentation();
  Layout();
  syncTreePath();
  diskFollower_.updateDirWatch();
  // Keys that arrived together with the one that switched the view must reach the new view,
  // so the focus cannot wait for a queued call.
  if (hadFocus && view_) view_->focusView();
}

void Panel::wireListing() {
  listing_->setOnActivate([this](size_t row, bool alternate) { activateRow(row, alternate); });
  listing_->setOnCursor([this](size_t row) { onListingCursor(row); });
  listing_->setOnStatus([this](const wxString& text) {
    if (presentation_ == Presentation::Tree) {
      syncTreePath();
      return;
    }
    statusText_ = text;
    updateStatusLine();
  });
  listing_->setOnTitleChanged([this] { updateHeader(); });
  listing_->onMarksChanged = [this] { measuring_.measureUnmeasuredMarked(); };
  listing_->onContextMenu = [this](wxPoint position) {
    if (hooks_.contextMenu && viewWindow_) hooks_.contextMenu(*this, viewWindow_, position);
  };
}

void Panel::onViewMouseDown(wxMouseEvent& event) {
  activateThis();
  if (view_) view_->focusView();
  event.Skip();
}

}  // namespace tsl
