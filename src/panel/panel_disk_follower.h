// How a panel's listing follows the disk while other programs and operations change it: the
// watcher's reports on the shown local directory are queued by name and applied at most once a
// second, the directory is listed again in the background where that is cheaper or the queue
// cannot be trusted (the watcher holding the rest of such a burst back unread until it has
// passed), and a directory that vanished gives way to its nearest existing ancestor.
// GUI thread only; owned by the panel, whose listing and model it reaches only through Hooks.
#pragma once

#include "panel/change_queue.h"
#include "panel/panel_job_slot.h"
#include "platform/dir_watcher.h"
#include "ui/presentation.h"

#include <wx/string.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class wxEvtHandler;

namespace tsl {

class FileSystemModel;
class ListingView;
class RelistJob;
struct FileEntry;
struct FolderStamp;
struct ListingSort;

class PanelDiskFollower {
 public:
  struct Hooks {
    // The shown model when its source follows changes on disk; null otherwise.
    std::function<FileSystemModel*()> followedModel;
    std::function<Presentation()> presentation;
    // The listing shown now; null in a presentation without one.
    std::function<ListingView*()> listing;
    // The panel is awake and its model listed: a dormant panel or a listing still to be read
    // watches nothing.
    std::function<bool()> awake;
    // The shown place catches up with an operation's changed paths itself (search results);
    // false when it leaves that to the listing.
    std::function<bool(const std::vector<wxString>& changedPaths)> placeCatchesUp;
    // Rows came or went: the header lines up with the listing's scroll bar again.
    std::function<void()> rowsChanged;
    // The shown directory is gone for good: the panel shows this one instead.
    std::function<void(const wxString& directory)> showDirectory;
  };
  // owner receives the relists' deliveries; it must outlive this.
  PanelDiskFollower(wxEvtHandler* owner, Hooks hooks);
  ~PanelDiskFollower();
  PanelDiskFollower(const PanelDiskFollower&) = delete;
  PanelDiskFollower& operator=(const PanelDiskFollower&) = delete;

  // Points the watcher at the shown directory, or at nothing where the panel does not follow
  // the disk. A directory not watched before is relisted unless skipRelist (it was just read).
  void updateDirWatch(bool skipRelist = false);
  // As updateDirWatch(true) for a folder just read, relisting it when the folder changed
  // between its read (stamp) and the watch, which the watch cannot report.
  void watchAfterRead(const std::optional<FolderStamp>& stamp);
  // The live-update preference changed.
  void rewatch() { updateDirWatch(false); }
  // Lists the shown local directory again on a worker; cursor, marks and scrolling stay.
  void startBackgroundRelist();
  // The same, the cursor then going to name once it is listed (an entry just made there).
  void relistOnto(const wxString& name);
  // An operation changed these paths: the listing catches up with them.
  void refreshAfterOperation(const std::vector<wxString>& changedPaths);
  // Another place is shown: a cursor name waiting for a relist is no business of it.
  void forgetCursorName() { cursorName_.clear(); }
  // An archive takes the listing's place: changes queued for the folder left are dropped.
  void dropQueuedChanges();
  // The panel goes: no timer fires and the watcher reports nothing from now on.
  void stop();

  const DirWatcher& dirWatcher() const { return *watcher_; }
  const wxString& watchedDirectory() const { return lastWatched_; }
  const ChangeQueue& changeQueue() const { return changes_; }
  // How many whole-directory relists the panel has started.
  int relistsStarted() const { return relistsStarted_; }
  // A relist is under way and its result has not been posted yet.
  bool isRelisting() const;

 private:
  class Timer final : public wxTimer {
   public:
    explicit Timer(std::function<void()> fire) : fire_(std::move(fire)) {}
    void Notify() override { fire_(); }

   private:
    std::function<void()> fire_;
  };

  // The model of a local list or icon grid: the only listing that follows the disk.
  FileSystemModel* listedFolder() const;
  // That folder, shown in a listing.
  bool followsDisk() const;
  void onDirectoryChange(const DirWatcher::Change& change);
  void onChangeTimer();
  void applyQueuedChanges();
  void onRelistDone(const wxString& path, bool ok, std::vector<FileEntry> entries,
                    std::uint64_t hash, const ListingSort& sortedBy);
  void onRelistTimer();
  void goToExistingAncestor();

  Hooks hooks_;
  std::unique_ptr<DirWatcher> watcher_;
  wxString lastWatched_;
  ChangeQueue changes_;
  Timer changeTimer_;
  Timer relistTimer_;
  PanelJobSlot<RelistJob> relistSlot_;
  int relistsStarted_ = 0;
  // Where the cursor goes once the relist under way arrives; empty for nowhere.
  wxString cursorName_;
};

}  // namespace tsl
