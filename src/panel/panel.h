// One side of the file manager: a source (a local directory for now) shown through one view,
// with a header that names the place and its free space, status rows below, the shared
// directory history, and the background jobs that serve it. Everything runs on the GUI thread.
//
// The header deliberately names the view types only by declaration, so that code which also
// reads the function bar's interfaces can include it.
#pragma once

#include "archive/archive_location.h"
#include "panel/panel_archives.h"
#include "panel/panel_content_views.h"
#include "panel/panel_disk_follower.h"
#include "panel/panel_drives.h"
#include "panel/panel_drop_target.h"
#include "panel/panel_free_space.h"
#include "panel/panel_history.h"
#include "panel/panel_locator.h"
#include "panel/panel_marks.h"
#include "panel/panel_search.h"
#include "panel/panel_job_slot.h"
#include "panel/panel_measuring.h"
#include "panel/panel_queries.h"
#include "panel/panel_jobs.h"
#include "jobs/network_scan_job.h"
#include "panel/panel_snapshot.h"
#include "panel/panel_source.h"
#include "panel/panel_chrome.h"
#include "panel/panel_filters.h"
#include "panel/panel_tab_bar.h"
#include "panel/panel_tabs.h"
#include "model/filter.h"
#include "model/marked_set.h"
#include "model/network_host.h"
#include "ui/presentation.h"
#include "archive/content_ref.h"

#include <wx/arrstr.h>
#include <wx/colour.h>
#include <wx/dnd.h>
#include <wx/hashmap.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tsl {

class ArchiveFileSystemModel;
class ArchiveOpenJob;
class FileSystemModel;
class LoadJob;
class SearchResultsModel;
class SearchResultsPlace;
struct SearchCriteria;
class ContentView;
class ContentViewFactory;
class DriveListModel;
class DriveListPlace;
class ArchivePlace;
class Place;
class ListingView;
class LocatorSource;
class PanelManager;
class PanelView;
class TreeView;
struct ArchiveItem;
struct ArchiveDeltaItem;
class ArchiveDeltaRows;
struct CursorEntry;
struct FileEntry;
struct LocatorNode;
struct LocationRead;
using LocationReader = std::function<LocationRead(const CancelToken&)>;
using NameMatcher = std::function<bool(const wxString&)>;

class Panel : public wxPanel {
 public:
  // What the panel asks of the panel area. The panel manager sets them; each may stay empty,
  // and a panel without them works on its own (it then asks for its own free space).
  struct Hooks {
    // A click into the header or the view: make this the active panel.
    std::function<void(Panel&)> activatePanel;
    // The shown directory changed: refresh the free space of every panel.
    std::function<void()> updateFreeSpaceAll;
    // The listing asked for its context menu at a position in the given window.
    std::function<void(Panel&, wxWindow*, wxPoint)> contextMenu;
    // Open the viewer for this panel's cursor entry, as F3 does.
    std::function<void(Panel&)> openViewer;
    // The listing cursor moved to a row.
    std::function<void(Panel&, std::size_t)> cursorMoved;
    // A content view chose a path: show it in the panel beside this one.
    std::function<bool(Panel&, const wxString& path, bool intoDirectory)> showPathBeside;
    // The cursor, the marks, the rows, the source or the view changed: what the commands can
    // act on here may differ. Readers of the command facts read them again only then.
    std::function<void()> commandFactsChanged;
  };

  // slot: the layout slot (0..7) the panel stands in.
  Panel(wxWindow* parent, PanelManager* manager, int slot = 0);
  ~Panel() override;

  PanelManager* manager() const { return manager_; }
  Hooks& hooks() { return hooks_; }
  int slot() const { return slot_; }
  void setSlot(int slot) { slot_ = slot; }

  // --- state the panel area drives
  bool isActive() const { return active_; }
  void setActive(bool active);
  const wxColour& identityColour() const { return identityColour_; }
  void setPanelColour(const wxColour& colour);
  bool isDormant() const { return dormant_; }
  // A dormant panel watches and lists nothing; the first wake-up loads the home directory.
  void setDormant(bool dormant);
  // A file operation runs on this panel.
  bool isBusy() const { return jobs_.busy(); }
  PanelJobs& jobs() { return jobs_; }

  // --- the tabs, the filters, and the header and status rows
  PanelTabBar& tabBar() { return tabBar_; }
  const PanelTabBar& tabBar() const { return tabBar_; }
  PanelFilters& filters() { return filters_; }
  const PanelFilters& filters() const { return filters_; }
  PanelChrome& chrome() { return chrome_; }
  const PanelChrome& chrome() const { return chrome_; }
  // A click or a command on a part of the panel makes it the active panel.
  void activateThis();

  // --- the view
  PanelView* view() const { return view_; }
  ListingView* listingView() const { return listing_; }
  // The current view when it is the directory tree.
  TreeView* treeView() const;
  Presentation presentation() const { return presentation_; }
  // Presentations whose views do not exist yet are refused with a beep (false).
  bool setPresentation(Presentation presentation);
  void focusView();

  // --- the source and navigation
  SourceKind sourceKind() const { return sourceKind_; }
  // What sets the shown kind of source apart.
  const PanelSource& source() const { return panelSource(sourceKind_); }
  FileSystemModel* model() const { return model_.get(); }
  wxString modelPath() const;
  void installSource(SourceKind kind, std::unique_ptr<FileSystemModel> model);
  void switchSource(SourceKind kind);

  // Locations are read off the GUI thread. Until the listing arrives the panel keeps showing
  // what it showed, its header names the place being read, and cancelLoading (Esc) gives the
  // read up; a read that fails leaves everything as it was and calls onFailed.
  using LoadFailed = std::function<void()>;
  // Reads path as the current source, the cursor on cursorName when it is listed. False when
  // the source reads no locations (nothing started).
  bool loadLocation(const wxString& path, const wxString& cursorName = wxString(),
                    LoadFailed onFailed = {});
  // Shows a local directory; from another source, the source becomes local once the
  // directory is listed (nothing else is listed on the way).
  bool navigateTo(const wxString& directory, const wxString& cursorName = wxString(),
                  LoadFailed onFailed = {});
  bool isLoading() const { return pending_.has_value(); }
  // The place being read; empty when nothing is.
  wxString loadingPath() const;
  // Gives up the read under way; false when there was none.
  bool cancelLoading();
  int rowOfName(const wxString& name) const;
  wxString currentDirectoryName() const;

  // The shared directory history.
  PanelHistory& history() { return history_; }
  const PanelHistory& history() const { return history_; }

  // One level up, the cursor on the directory left.
  void goToParent();
  void leaveLevel();
  void goToRoot();
  // In the tree presentation: root the tree at path; root it and select a path once listed.
  void revealInTree(const wxString& path);
  void showTreeAt(const wxString& root, const wxString& selectPath);
  // Lists the shown directory again in the background, keeping cursor and marks.
  void refresh();
  void revealEntry(const wxString& path);
  void reportOpenFailure(const wxString& path, const wxString& shownName);

  // --- the locator popup over this panel
  PanelLocator& locator() { return locator_; }
  const PanelLocator& locator() const { return locator_; }

  // --- archives in the panel: opening, entering and leaving them, and what is asked of one
  PanelArchives& archives() { return archives_; }
  const PanelArchives& archives() const { return archives_; }

  // --- search results: the hits of a Find Files search, listed as they are found
  PanelSearch& search() { return search_; }
  const PanelSearch& search() const { return search_; }

  // --- activating entries
  void activateRow(std::size_t row, bool alternate);
  void openCursorEntry();
  void openFile(std::size_t row, bool alternate);
  void openInternally(std::size_t row);
  int cursorFileRow() const;
  bool hasAlternateOpen() const;
  // Shift+Enter: the other way of opening the cursor file; false when there is none.
  bool openCursorAlternate();

  // --- free space
  void updateFreeSpace();

  // --- following the preferences and the system's colours; the panel manager calls these
  // when a preference changes, so the panel shows the new value at once
  // New font sizes or zoom: header, status rows, tab strip and view take them.
  void applyFontScale();
  // The display preferences: the view's columns and cells, and which status rows show.
  void applyPreferences();
  // The system's colours changed (a theme switch): header, status rows and tab strip.
  void applySystemColours();
  void applySelectionMode();
  // The sort mode changed: the view sorts again, cursor and marks kept by name.
  void resort();

  // --- what commands, menus, the function bar and viewers ask of the panel
  PanelQueries& queries() { return queries_; }
  const PanelQueries& queries() const { return queries_; }

  // --- the attributes command: the last run's choice of recursion, offered again only for
  // exactly the same marked paths in the same order; forgotten when another location loads
  struct LastAttributes {
    int kind = 0;  // 0 none, 1 set by the attributes command
    std::vector<wxString> paths;
    bool recursive = false;
  };
  LastAttributes lastAttributes;

  // --- the snapshot: what a session or a layout change brings the panel back to
  using Snapshot = PanelSnapshot;
  // A dormant panel still holding a snapshot answers with it, with the tabs it has now.
  Snapshot snapshot() const;
  // A dormant panel only keeps the snapshot, listing nothing, and applies it when it wakes; an
  // awake one shows it at once. A folder that is gone falls back to its nearest existing
  // ancestor, then to the home directory.
  void restoreSnapshot(const Snapshot& snapshot);
  bool holdsSnapshot() const { return heldSnapshot_.has_value(); }
  void restoreLocalPath(const wxString& path);
  // A content presentation restored on a folder has the folder's model without its listing,
  // which is read once a listing view is wired.
  void loadDeferredModel();
  bool isModelNotLoaded() const { return modelNotLoaded_; }

  // --- drops on the listing
  PanelDrops& drops() { return drops_; }
  const PanelDrops& drops() const { return drops_; }

  // The marks, each a no-op without a listing.
  PanelMarks& marks() { return marks_; }

  // The views of the content presentations, the one shown and the content it follows.
  PanelContentViews& contentViews() { return contentViews_; }
  const PanelContentViews& contentViews() const { return contentViews_; }

  // --- the drive list: the mounted drives with their usage, the computers of the network and
  // the shares of one computer; its place lives while the panel shows it
  PanelDrives& drives() { return drives_; }
  const PanelDrives& drives() const { return drives_; }
  const wxString& lastLocalDirectory() const { return lastLocalDirectory_; }

  // --- following the disk: watching the shown directory, relisting it in the background and
  // measuring marked directories
  PanelDiskFollower& diskFollower() { return diskFollower_; }
  const PanelDiskFollower& diskFollower() const { return diskFollower_; }
  // Sizes of marked directories, for the size column and the marked totals.
  PanelMeasuring& measuring() { return measuring_; }
  const PanelMeasuring& measuring() const { return measuring_; }

 private:
  void rebuildView();
  void onViewSize(wxSizeEvent& event);
  void wireListing();
  // A read under way and what to do with it once it arrives.
  struct PendingLoad {
    wxString path;
    wxString cursorName;
    SourceKind kind = SourceKind::Local;
    bool record = true;
    LoadFailed onFailed;
    // The read is for another source than the one shown, which it replaces once it arrives.
    // Any change of source gives a read under way up, so this holds until it arrives.
    bool switchesSource = false;
  };
  void beginLoad(PendingLoad load, LocationReader reader);
  void onLoaded(LocationRead read);
  // A model read for kind takes the current one's place.
  void takeModel(SourceKind kind, std::unique_ptr<FileSystemModel> next, bool switchesSource);
  void putCursorOn(const wxString& name);
  void resetSourceState();
  // Reading a location of a source whose model lists from what it already holds.
  bool loadInPlace(const wxString& path, const wxString& cursorName);
  // Gives up a local read under way; false when there was none.
  bool cancelPendingRead();
  // A model of kind (an archive) takes the model's place without a reset. entering: it is the
  // model of the place being opened, which becomes the shown one, and a shown place that
  // stays below archives is kept to come back to. Gives back the model replaced, for the
  // caller to drop once the view has let go of it.
  std::unique_ptr<FileSystemModel> swapModel(SourceKind kind,
                                             std::unique_ptr<FileSystemModel> model, bool entering);
  wxString freeSpacePath() const;
  void onViewMouseDown(wxMouseEvent& event);
  // What the header names the place by now.
  wxString headerTitle() const;
  void destroyView();

  // What a place shown here asks of the panel: only the calls it needs (panel_place_host.h).
  class Host;
  Host& placeHost();
  std::unique_ptr<Host> placeHost_;

  PanelManager* manager_;
  Hooks hooks_;
  int slot_;
  PanelDrops drops_{*this};

  // The snapshot given while dormant and the id of its active tab in the panel's tabs.
  void applyHeldSnapshot();
  std::optional<Snapshot> heldSnapshot_;

  // Declared first so it goes last: every job and view has let go of it by then.
  std::unique_ptr<FileSystemModel> model_;
  PanelDiskFollower diskFollower_;
  // The directory the drive list was opened from, and keeping the one being left.
  wxString lastLocalDirectory_;
  void rememberLocalDirectory();
  // The shown place when it is an archive; null otherwise.
  ArchivePlace* archivePlace() const;
  // The archive place being opened, before it is the one shown; null for none.
  ArchivePlace* comingArchivePlace() const;
  // The shown place follows the shown source: the place made for it beforehand, the one
  // already shown, or a new one its source opens.
  void syncPlaces();
  PanelJobSlot<LoadJob> loadSlot_;
  PanelArchives archives_;
  PanelDrives drives_;
  PanelSearch search_;
  PanelLocator locator_;
  PanelMarks marks_{[this] { return listing_; }};
  // The place shown, and one made before its model is shown: an archive still opening (the
  // shown place stays until its first rows arrive) or a drive list about to be listed.
  std::unique_ptr<Place> place_;
  std::unique_ptr<Place> comingPlace_;
  // The places below the one shown, the nearest last: leaving the shown one at its top comes
  // back to the nearest as it was left (search results or the archive around a nested one
  // below an archive opened from them). Any other change of source drops them.
  struct PlaceBelow {
    SourceKind kind = SourceKind::Local;
    std::unique_ptr<FileSystemModel> model;
    std::unique_ptr<Place> place;
    // The row it was left from, where the cursor comes back to.
    wxString leftFrom;
  };
  std::vector<PlaceBelow> placesBelow_;
  // Shows the nearest place below again, as it was left; false when there is none.
  bool comeBackBelow();
  PanelMeasuring measuring_;
  std::optional<PendingLoad> pending_;
  PanelJobs jobs_;
  PanelQueries queries_{*this};

  SourceKind sourceKind_ = SourceKind::Local;
  Presentation presentation_ = Presentation::List;
  int savedSortColumn_ = 0;
  bool savedSortAscending_ = true;
  bool active_ = false;
  bool dormant_ = true;
  bool needsFirstLocation_ = false;
  PanelHistory history_{*this};
  bool modelNotLoaded_ = false;
  wxColour identityColour_;

  PanelFreeSpace freeSpace_;

  // The view: one facet set while a view exists.
  PanelView* view_ = nullptr;
  ListingView* listing_ = nullptr;
  wxWindow* viewWindow_ = nullptr;
  PanelContentViews contentViews_;

  // Declared last so they are made once the rest of the panel is.
  PanelFilters filters_;
  PanelChrome chrome_;
  PanelTabBar tabBar_{*this};
};

}  // namespace tsl
