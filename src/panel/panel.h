// One side of the file manager: a source (a local directory for now) shown through one view,
// with a header that names the place and its free space, status rows below, the shared
// directory history, and the background jobs that serve it. Everything runs on the GUI thread.
//
// The header deliberately names the view types only by declaration, so that code which also
// reads the function bar's interfaces can include it.
#pragma once

#include "archive/archive_location.h"
#include "panel/change_throttle.h"
#include "panel/panel_job_slot.h"
#include "panel/panel_jobs.h"
#include "panel/panel_source.h"
#include "ui/presentation.h"

#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class wxBoxSizer;
class wxMenu;
class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxSizerItem;

namespace tsl {

class ArchiveFileSystemModel;
class ArchiveOpenJob;
class DirWatcher;
class FileSystemModel;
class FreeSpaceJob;
class LoadJob;
class FunctionBarPanel;
class ListingView;
class LocatorSource;
class PanelManager;
class PanelView;
class TreeView;
struct ArchiveDeltaItem;
struct CursorEntry;
struct FileEntry;
struct LocatorNode;
struct LocationRead;
using LocationReader = std::function<LocationRead(const CancelToken&)>;

// Which part of the header path a copy takes.
enum class PathPart : int { Name = 0, FullPath = 1, ParentPath = 2 };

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

  // --- the view
  PanelView* view() const { return view_; }
  ListingView* listingView() const { return listing_; }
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
  // Watches the shown location while the panel is awake and its source follows changes;
  // stops watching otherwise.
  void updateDirWatch();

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
  wxString historyLocation() const;
  void recordLocation();
  const std::vector<wxString>& historyEntries() const;
  int historyPosition() const;
  bool isAtHistoryPosition() const;
  void historyBack();
  void historyForward();
  void goToHistoryEntry(int index, bool rootFlag);
  void goToHistoryLocation(const wxString& text, bool rootFlag, bool insideOnly);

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
  // A printable key may open the locator here.
  bool canLocate() const;
  bool isTree() const;
  bool isLocalListing() const;
  // What the popup completes typed paths against; null where it completes from tree nodes or
  // cannot complete.
  std::unique_ptr<LocatorSource> makeLocatorSource() const;
  // The tree's directory nodes; empty unless the tree is shown.
  std::vector<LocatorNode> locatorNodes() const;
  // The popup's choice: the cursor moves when the directory is already shown, else it loads.
  void openLocated(const wxString& directory, const wxString& name);

  // --- archives in the panel
  // An archive opens on a worker; its first rows show at once and the listing grows while the
  // rest is read. Until the first rows arrive the panel keeps showing what it showed.
  void enterArchive(const ArchiveLocation& location);
  // Back to where the archive was opened from: the enclosing archive or the folder that holds
  // it, the cursor on what was left.
  void leaveArchive();
  // Enters the archive member in row when it is itself an archive; false otherwise.
  bool enterArchiveMember(std::size_t row);
  // An archive is being read: nothing shown of it yet, or its rows still arriving.
  bool isOpeningArchive() const { return archiveOpening_ || archiveStaged_; }
  bool isArchiveStaged() const { return archiveStaged_; }
  // The model when the panel shows an archive; null otherwise.
  ArchiveFileSystemModel* archiveModel() const;
  // The header while an archive is being opened and nothing of it is shown yet.
  wxString archiveOpeningText() const;
  // Where an opening was stopped, in percent; -1 when it was not.
  int archiveStoppedAt() const { return archiveStoppedAt_; }

  // --- activating entries
  void activateRow(std::size_t row, bool alternate);
  void openCursorEntry();
  void openFile(std::size_t row, bool alternate);
  void openInternally(std::size_t row);
  int cursorFileRow() const;
  bool hasAlternateOpen() const;
  // Shift+Enter: the other way of opening the cursor file; false when there is none.
  bool openCursorAlternate();

  // --- header, status rows and free space
  void updateHeader();
  void applyHeaderColours();
  void updateStatusLine();
  void updateOperationLabel();
  void alignHeaderToScrollBar();
  void copyHeaderPath(PathPart part, bool spelledOut);
  // The header's copy menu for the shown path; nothing without a path.
  void fillHeaderMenu(wxMenu& menu);
  void updateFreeSpace();
  void setFreeSpaceText(const wxString& text, const wxString& path);
  // A notice above the listing; empty hides the strip.
  void showNotice(const wxString& text);

  // What the header and status rows show now.
  wxString headerText() const;
  wxString freeSpaceText() const;
  const wxString& statusText() const { return statusText_; }
  const wxString& noticeText() const { return noticeText_; }
  wxWindow* headerWindow() const { return header_; }

  // --- what the function bar and commands read
  // The panel as the function bar sees it; owned by the panel.
  FunctionBarPanel* functionBarPanel();
  // The listing's cursor entry; invalid without a listing.
  CursorEntry cursorEntry() const;
  struct CursorFacts {
    bool valid = false;
    bool directory = false;
    bool parentRow = false;
  };
  CursorFacts cursorFacts() const;
  bool canCopy() const;
  bool canRemoveEntries() const;
  bool hasActionableEntries() const;
  bool hasCursorEntry() const;
  bool canViewCursorEntry() const;
  bool canEditCursorEntry() const;

 private:
  void buildHeader(wxBoxSizer* column);
  void buildStatusRows(wxBoxSizer* column);
  void rebuildView();
  void wireListing();
  void showRowsForPresentation();
  void colourStatusRows();
  void startBackgroundRelist();
  void onDirectoryChanged();
  void onRelisted(const wxString& path, LocationRead read);
  // A read under way and what to do with it once it arrives.
  struct PendingLoad {
    wxString path;
    wxString cursorName;
    SourceKind kind = SourceKind::Local;
    bool record = true;
    LoadFailed onFailed;
  };
  void beginLoad(PendingLoad load, LocationReader reader);
  void onLoaded(LocationRead read);
  // A model read for kind takes the current one's place.
  void takeModel(SourceKind kind, std::unique_ptr<FileSystemModel> next);
  void putCursorOn(const wxString& name);
  void resetSourceState();
  // Reading a location of a source whose model lists from what it already holds.
  bool loadInPlace(const wxString& path, const wxString& cursorName);
  // Gives up a local read under way; false when there was none.
  bool cancelPendingRead();
  // Archives: the steps of an opening and what is left of it.
  bool stopArchiveOpening();
  void onArchiveProgress(int percent);
  void onArchiveDelta(std::vector<ArchiveDeltaItem> batch);
  void onArchiveDone(bool ok, bool cancelled);
  void finishArchiveOpen(std::unique_ptr<FileSystemModel> model, bool fresh);
  void selectPendingArchiveMember();
  // The archive model takes the model's place without a reset; search results shown are kept
  // to return to. Gives back the model replaced, for the caller to drop once the view has let
  // go of it.
  std::unique_ptr<FileSystemModel> installArchiveModel(std::unique_ptr<FileSystemModel> model);
  wxString archiveHeaderSuffix() const;
  void syncTreePath();
  wxString freeSpacePath() const;
  void onFreeSpace(const wxString& path, bool ok, std::int64_t bytes);
  void onHeaderLeftDown(wxMouseEvent& event);
  void onHeaderContextMenu(wxContextMenuEvent& event);
  void onViewMouseDown(wxMouseEvent& event);
  void onNoticePaint(wxPaintEvent& event);
  void sizeNoticeStrip();
  void activateThis();
  // The current view when it is the directory tree.
  TreeView* treeView() const;
  void destroyView();

  PanelManager* manager_;
  Hooks hooks_;
  int slot_;

  // Declared first so it goes last: every job and view has let go of it by then.
  std::unique_ptr<FileSystemModel> model_;
  std::unique_ptr<DirWatcher> watcher_;
  PanelJobSlot<FreeSpaceJob> freeSpaceSlot_;
  PanelJobSlot<LoadJob> loadSlot_;
  PanelJobSlot<LoadJob> relistSlot_;
  std::optional<PendingLoad> pending_;
  // Archives: the job that reads one, what it reads and how far it got.
  PanelJobSlot<ArchiveOpenJob> archiveSlot_;
  std::uint64_t archiveGeneration_ = 0;
  bool archiveOpening_ = false;
  bool archiveStaged_ = false;
  ArchiveLocation archiveOpened_;
  wxString archiveOpeningName_;
  int archiveProgress_ = -1;
  int archiveStoppedAt_ = -1;
  wxString pendingArchiveMember_;
  std::unique_ptr<FileSystemModel> stashedSearchResults_;
  wxString stashedHitName_;
  wxTimer changeTimer_;
  ChangeThrottle changeThrottle_;
  wxString pendingCursorName_;
  wxTimer freeSpaceTimer_;
  PanelJobs jobs_;
  std::shared_ptr<FunctionBarPanel> barFacet_;

  SourceKind sourceKind_ = SourceKind::Local;
  Presentation presentation_ = Presentation::List;
  int savedSortColumn_ = 0;
  bool savedSortAscending_ = true;
  bool active_ = false;
  bool dormant_ = true;
  bool needsFirstLocation_ = false;
  bool noHistory_ = false;
  bool modelNotLoaded_ = false;
  wxColour identityColour_;
  wxColour initialBackground_;
  wxString statusText_;
  wxString noticeText_;

  // Free space.
  wxString requestedFreePath_;
  wxString shownFreePath_;
  wxString inFlightFreePath_;
  bool freeInFlight_ = false;
  bool freeQueryAgain_ = false;

  // The view: one facet set while a view exists.
  PanelView* view_ = nullptr;
  ListingView* listing_ = nullptr;
  wxWindow* viewWindow_ = nullptr;

  // Child windows, owned by the toolkit's window tree.
  wxBoxSizer* column_ = nullptr;
  wxWindow* header_ = nullptr;
  wxStaticText* pathLabel_ = nullptr;
  wxButton* expandButton_ = nullptr;
  wxButton* collapseButton_ = nullptr;
  wxStaticText* filterLabel_ = nullptr;
  wxStaticText* operationLabel_ = nullptr;
  wxWindow* notice_ = nullptr;
  wxWindow* separator_ = nullptr;
  wxWindow* statusPanel_ = nullptr;
  wxStaticText* statusLabel_ = nullptr;
  wxStaticText* freeLabel_ = nullptr;
  wxWindow* treeStatusPanel_ = nullptr;
  wxTextCtrl* treeStatusField_ = nullptr;
  wxWindow* tabRule_ = nullptr;
  wxSizer* separatorRow_ = nullptr;
  wxSizer* statusRow_ = nullptr;
  wxSizer* treeStatusRow_ = nullptr;
  std::vector<wxSizerItem*> spacers_;
  int lastMargin_ = -1;
  wxPoint treeFieldPress_;
};

}  // namespace tsl
