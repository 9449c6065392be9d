/*
 * Joins a panel's current model and place to the view that shows them, and passes events between
 * that view, the chrome around it and the outside hooks. The helpers built in the constructor
 * reach panel state through callbacks, because the view and the model are replaced while the panel
 * lives. A change of presentation runs through setPresentation into rebuildView, which takes the
 * old view out, makes the new one, wires it and only then gives it the model. A dormant panel
 * leaves its first load, or a held snapshot, until setDormant wakes it.
 */
#include "panel/panel.h"

#include "panel/archive_place.h"
#include "panel/drive_list_place.h"
#include "panel/panel_place_host.h"
#include "panel/search_results_place.h"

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
#include "views/content_view.h"
#include "views/drive_list_view.h"
#include "views/file_list_view.h"
#include "views/icon_grid_view.h"
#include "views/listing_view.h"
#include "views/tree_view.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

namespace tsl {

namespace {}  // namespace

// The callbacks read model_, listing_, place_ and presentation_ when they are called, so the
// helpers follow a replaced view or model without being told. A pointer copied here would dangle
// after the next rebuildView.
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
                           [this] { chrome_.alignHeaderToScrollBar(); },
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
                 // The step must run with the list or icons in force, so a tree or a content view
                 // gives way to the list first.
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
                 chrome_.applyHeaderColours();
               }}),
      search_({[this] { return model_.get(); }, [this] { return place_.get(); },
               [this]() -> ListingView* {
                 // Null in a tree as well, although listing_ is set there.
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
                             chrome_.showStatus(text);
                             chrome_.updateHeader();
                           },
                           [this] { activateThis(); },
                           [this](const wxString& path, bool intoDirectory) {
                             return hooks_.showPathBeside &&
                                    hooks_.showPathBeside(*this, path, intoDirectory);
                           }}),
      filters_({[this] { return model_.get(); }, [this] { return listing_; }}),
      chrome_(*this, {[this] { return headerTitle(); },
                      [this] {
                        // With the hook set, a changed path refreshes through it instead of
                        // through this panel's own update. The tab is synchronised on every call,
                        // whether or not the path changed.
                        if (freeSpace_.noteShownPath(freeSpacePath())) {
                          if (hooks_.updateFreeSpaceAll) {
                            hooks_.updateFreeSpaceAll();
                          } else {
                            updateFreeSpace();
                          }
                        }
                        tabBar_.syncActiveTab();
                      }}) {
  jobs_.onChanged = [this] { chrome_.updateOperationLabel(); };

  SetSizer(chrome_.buildColumn());

  // Needs the column from buildColumn, since it inserts the view there, and sets viewWindow_,
  // which buildStatusRows takes next.
  rebuildView();
  chrome_.buildStatusRows(viewWindow_);
  freeSpace_.setLabel(chrome_.freeSpaceLabel());
  tabBar_.buildTabStrip(chrome_.column());

  chrome_.showRowsForPresentation();
  Layout();
  chrome_.applyHeaderColours();

  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    chrome_.dpiChanged();
    event.Skip();
  });

  installSource(SourceKind::Local, std::make_unique<LocalFileSystemModel>());
  // While this is set, waking the panel with no held snapshot loads the home directory.
  needsFirstLocation_ = true;
}

// The order matters: the follower stops while listing_ is still valid, then the pointers are
// cleared so that a callback arriving during DestroyChildren finds null. Left to the base class,
// the child windows would be destroyed only after the panel's members.
Panel::~Panel() {
  // The views hold the model and call back into the panel: they go before any member does,
  // so no view can paint or tear down against a model that is already gone.
  jobs_.onChanged = nullptr;
  diskFollower_.stop();
  view_ = nullptr;
  listing_ = nullptr;
  contentViews_.release();
  viewWindow_ = nullptr;
  // The label is one of the windows about to be destroyed, so freeSpace_ must let go of it first.
  freeSpace_.setLabel(nullptr);
  DestroyChildren();
}

void Panel::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  chrome_.applyHeaderColours();
}

void Panel::setPanelColour(const wxColour& colour) {
  if (!colour.IsOk() || colour == identityColour_) return;
  identityColour_ = colour;
  chrome_.applyHeaderColours();
  tabBar_.colourTabStrip();
}

// dormant_ changes before updateDirWatch is called, because the follower asks for it through its
// callback. On waking, a held snapshot takes precedence over the first location, and the home
// directory is the last resort for a panel that was never given a place.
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
    // Cleared before the load, so waking again does not send the panel back to the home directory.
    needsFirstLocation_ = false;
    loadLocation(wxGetHomeDir());
    return;
  }
  diskFollower_.updateDirWatch();
}

// Null when the view is not a tree, and also when listing_ is null, as it is with a content view.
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
  // Checked before anything changes, so a refused presentation leaves the current view and its
  // sort order as they were.
  if (isContentPresentation(presentation) && !contentViews_.canMake(presentation)) {
    wxBell();
    return false;
  }
  // The next FileListView is a new window, so the sort order is carried over in these two members.
  // Going from the list to the tree and back therefore keeps the chosen column and direction.
  if (auto* list = dynamic_cast<FileListView*>(listing_)) {
    savedSortColumn_ = list->sortKey().key;
    savedSortAscending_ = list->sortKey().ascending;
  }
  presentation_ = presentation;
  if (leaveDrives) {
    // DriveListView serves both the list and icons, so it is kept when already in place. Coming
    // from a tree, the view is rebuilt for the new presentation before leave() moves on to a
    // directory.
    if (!dynamic_cast<DriveListView*>(listing_)) rebuildView();
    if (DriveListPlace* drives = drives_.shown()) drives->leave();
  } else {
    rebuildView();
  }
  chrome_.applyHeaderColours();
  chrome_.updateHeader();
  return true;
}

void Panel::onViewSize(wxSizeEvent& event) {
  event.Skip();
  // Queued so that the alignment runs after the view has handled its own size event and its scroll
  // bar has settled.
  CallAfter([this] { chrome_.alignHeaderToScrollBar(); });
}

// Replaces the view window with the one that presentation_ and the source call for. Callers set
// presentation_ first; this function may correct it to List when the wanted view cannot be had. On
// return view_ and viewWindow_ are set, while listing_ stays null for a content view. It also runs
// from the constructor, when there is no old view to remove.
void Panel::rebuildView() {
  bool hadFocus = false;
  if (viewWindow_) {
    // The old view may be the one whose handler asked for this: it goes after the event.
    wxWindow* old = viewWindow_;
    // The focus may be on a child inside the view, so the search climbs through the parents.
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
    chrome_.column()->Detach(old);
    old->Hide();
    // When putAway returns true the window is not destroyed. If it is shown again it gets bound
    // again below, and handlers left on it would then run twice for each event.
    old->Unbind(wxEVT_SIZE, &Panel::onViewSize, this);
    old->Unbind(wxEVT_LEFT_DOWN, &Panel::onViewMouseDown, this);
    old->Unbind(wxEVT_RIGHT_DOWN, &Panel::onViewMouseDown, this);
    if (!contentViews_.putAway()) old->CallAfter([old] { old->Destroy(); });
    view_ = nullptr;
    listing_ = nullptr;
    viewWindow_ = nullptr;
  }

  // A null result falls through to the branches below, which settle on a listing view.
  ContentView* content =
      isContentPresentation(presentation_) ? contentViews_.show(presentation_) : nullptr;
  if (content) {
    view_ = content;
    viewWindow_ = content->window();
  } else if (presentation_ == Presentation::Tree) {
    auto* tree = new TreeView(this, FontScope::Panels);
    // setDormant reaches only a tree that exists at that moment, so a new one has to be told here.
    tree->setDormant(dormant_);
    view_ = tree;
    listing_ = tree;
    viewWindow_ = tree;
  } else if (source().hasOwnListingView()) {
    // Icons is kept as the user's choice although the window is the same. Any other value reaching
    // this branch is a content presentation whose view could not be shown, and becomes List.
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
    // Set before the model goes in below, so the rows come up in the saved order at once.
    list->setSortKey(SortKey{savedSortColumn_, savedSortAscending_});
    view_ = list;
    listing_ = list;
    viewWindow_ = list;
  }

  // The new view takes the place in the column that the old one left when it was detached, and
  // receives the spare height.
  chrome_.column()->Insert(PanelChrome::viewPosition, viewWindow_, 1, wxEXPAND | wxLEFT | wxRIGHT,
                           FromDIP(4));
  viewWindow_->Bind(wxEVT_SIZE, &Panel::onViewSize, this);
  viewWindow_->Bind(wxEVT_LEFT_DOWN, &Panel::onViewMouseDown, this);
  viewWindow_->Bind(wxEVT_RIGHT_DOWN, &Panel::onViewMouseDown, this);
  view_->setAccentColour(identityColour_);
  drops_.install(viewWindow_);

  Layout();

  if (listing_) {
    // Wired before the model is set, so the status the view sends on receiving its rows already
    // reaches the chrome.
    wireListing();
    if (model_) listing_->setModel(model_.get());
    // A model whose loading was put off is loaded now that a listing view exists to show it.
    if (modelNotLoaded_) loadDeferredModel();
    // A drive list that was first shown as a tree gets its scans here, when the list or icons
    // appear. Later rebuilds ask again, and the place itself sees to it that each scan runs once.
    if (DriveListPlace* drives = drives_.shown()) {
      drives->startDriveScan();
      drives->startNetworkScan();
    }
  }
  chrome_.colourStatusRows(viewWindow_);
  chrome_.showRowsForPresentation();
  // Laid out a second time because the rows around the view may have been shown or hidden since
  // the first.
  Layout();
  chrome_.syncTreePath();
  // Comes after the new view is in place, since the follower reads the presentation and the
  // listing through its callbacks.
  diskFollower_.updateDirWatch();
  if (hooks_.commandFactsChanged) hooks_.commandFactsChanged();
  // Keys that arrived together with the one that switched the view must reach the new view,
  // so the focus cannot wait for a queued call.
  if (hadFocus && view_) view_->focusView();
}

// rebuildView empties these same callbacks on the outgoing view. One added here must be cleared
// there too, or a hidden view waiting to be destroyed would still call into the panel.
void Panel::wireListing() {
  listing_->setOnActivate([this](size_t row, bool alternate) { activateRow(row, alternate); });
  listing_->setOnCursor([this](size_t row) {
    // The destructor sets listing_ to null while the view still has its callbacks, so a late
    // cursor event has to be checked for.
    if (listing_) listing_->pruneMeasuredSizes();
    chrome_.syncTreePath();
    if (hooks_.commandFactsChanged) hooks_.commandFactsChanged();
    if (hooks_.cursorMoved) hooks_.cursorMoved(*this, row);
  });
  // The views send their status after every change of the marks or the rows.
  listing_->setOnStatus([this](const wxString& text) {
    if (hooks_.commandFactsChanged) hooks_.commandFactsChanged();
    // A tree's status text is not shown; the change only brings the path display up to date.
    if (presentation_ == Presentation::Tree) {
      chrome_.syncTreePath();
      return;
    }
    chrome_.showStatus(text);
  });
  listing_->setOnTitleChanged([this] { chrome_.updateHeader(); });
  listing_->onMarksChanged = [this] { measuring_.measureUnmeasuredMarked(); };
  listing_->onContextMenu = [this](wxPoint position) {
    if (hooks_.contextMenu && viewWindow_) hooks_.contextMenu(*this, viewWindow_, position);
  };
}

// Activates the panel before moving the focus, so the focus lands in a panel that is already the
// active one. Skipping the event lets the view handle the click itself; without it a click would
// never reach a row.
void Panel::onViewMouseDown(wxMouseEvent& event) {
  activateThis();
  if (view_) view_->focusView();
  event.Skip();
}

}  // namespace tsl
