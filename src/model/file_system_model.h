// The listing source behind a panel: one location turned into numbered rows of FileEntry,
// kept sorted and filtered, with the paths and permissions the panel and operations ask for.
// Every call arrives on the GUI thread.
#pragma once

#include "core/file_entry.h"
#include "core/job_control.h"
#include "core/rgb.h"

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tsl {

struct CompiledFilter;
class ArchiveFileSystemModel;
class DriveListModel;
class FileSystemModel;
class LocalFileSystemModel;
class SearchResultsModel;

// A local folder's modification time just before it was read and the wall clock then, both in
// nanoseconds since 1970: a watch begun after the read compares them to catch what changed
// between the read and the watch.
struct FolderStamp {
  std::int64_t modified = 0;
  std::int64_t taken = 0;
};

// What reading a location off the GUI thread gives back: a new model of the reading model's
// kind, loaded and sorted; null when the location cannot be read or the read was cancelled.
struct LocationRead {
  std::unique_ptr<FileSystemModel> model;
  // The listing's hash (listingHash), when it was asked for; 0 otherwise.
  std::uint64_t listingHash = 0;
  // Set by local folders only.
  std::optional<FolderStamp> folderStamp;
};

// Runs on a worker thread and owns everything it reads (no reference back into the model that
// made it). It stops early, with nothing read, once cancel is set.
using LocationReader = std::function<LocationRead(const CancelToken& cancel)>;

// The order a listing was sorted in where it was made, off the GUI thread: a model whose own
// order is the same takes the listing as it comes.
struct ListingSort {
  int key = 0;  // as FileSystemModel::setSort
  bool ascending = true;
  int collation = 0;  // the sortMode name order the sort used
  bool operator==(const ListingSort&) const = default;
};

// What operations may do with a model's source. modify and create travel with the marked
// set; the panel itself consults only copyOut, remove and acceptNew.
struct ModelCapabilities {
  bool copyOut = false;  // Copy (and, with remove, Move) may take entries out
  bool remove = false;   // Delete may remove entries
  bool modify = false;
  bool create = false;
  bool acceptNew = false;  // dropped files may be put into this location
};

class FileSystemModel {
 public:
  virtual ~FileSystemModel() = default;

  // Lists the location; on success it becomes the model's location and rows. False leaves
  // the model as it was. Blocks for as long as the file system takes: panels read through
  // reader() instead.
  virtual bool load(const wxString& path) = 0;
  // A reader of path for a worker thread, sorted as this model is; empty when this kind of
  // source cannot read locations. withHash asks for the listing's hash too.
  virtual LocationReader reader(const wxString& path, bool withHash) const;
  // The GUI thread's part of a read: what this model holds beyond its rows (its filters) goes
  // to the model that takes its place.
  virtual void passOnTo(FileSystemModel& next) const;
  virtual const wxString& path() const = 0;
  virtual size_t rowCount() const = 0;
  // key: 0 name, 1 extension, 2 size, 3 modification time.
  virtual void setSort(int key, bool ascending) = 0;
  // The order the rows are in now.
  virtual int sortKey() const { return 0; }
  virtual bool sortAscending() const { return true; }
  // The caller guarantees row < rowCount().
  virtual const FileEntry& entry(size_t row) const = 0;
  // The first row whose name is exactly name (same length, same characters); -1 when none.
  virtual int rowOfName(const wxString& name) const;
  virtual void setLocalFilter(std::shared_ptr<const CompiledFilter> filter);
  virtual void setGlobalFilters(std::shared_ptr<const CompiledFilter> filters);
  virtual bool appliesFilters() const;
  virtual size_t totalEntries() const;
  // Changes whenever the set of visible entries changes, so a filter change that keeps it
  // only needs a repaint.
  virtual std::uint64_t viewSignature() const;
  // The colour a filter gave the row; none means the view's normal colours.
  virtual std::optional<Rgb> rowColour(size_t row) const;
  virtual ModelCapabilities capabilities() const = 0;
  // The row's file-system path; empty when it has none (the ".." row, a row past the end).
  virtual wxString fullPath(size_t row) const = 0;
  // The location to load when the user enters a directory row.
  virtual wxString enterPath(size_t row) const = 0;
  // The location to load when the user goes up.
  virtual wxString parentPath() const = 0;
  // A fresh listing of the same location; the model owns it afterwards.
  virtual void replaceEntries(std::vector<FileEntry> entries);
  // The same, for a listing already sorted as sortedBy says and hashed (listingHash) where it
  // was made: a model in that order takes it without sorting or hashing on the GUI thread.
  virtual void adoptListing(std::vector<FileEntry> entries, const ListingSort& sortedBy,
                            std::uint64_t hash);
  // listingHash of every entry the model holds, hidden ones included: a relist that delivers
  // the same hash changed nothing. Models that keep it current answer at once; the others sum
  // their rows.
  virtual std::uint64_t entriesHash() const;
  // Queued directory changes: entries named in either list go, the changed ones come in.
  virtual void applyChanges(const std::vector<wxString>& removedNames,
                            std::vector<FileEntry> changed);
  // Whether applyChanges can take this many changed entries without moving every entry it
  // holds (a large listing grown past its room); otherwise a fresh listing made on a worker
  // costs the GUI thread less.
  virtual bool takesChangesInPlace(std::size_t changed) const {
    (void)changed;
    return true;
  }

  // The name order the sortMode preference asks for now. GUI thread only: a sort on a worker
  // uses the collation its starter took here.
  static int collationInForce();

  // The interface of the kinds of model whose own facts a panel reads (an archive's location
  // and folder, the drive list's rows, the hits of a search, a folder on disk); null for every
  // other kind. Each model says for itself what it is, so nothing above tests its type.
  virtual ArchiveFileSystemModel* archiveModel() const { return nullptr; }
  virtual DriveListModel* driveList() const { return nullptr; }
  virtual SearchResultsModel* searchResults() const { return nullptr; }
  virtual LocalFileSystemModel* localFolder() const { return nullptr; }
};

}  // namespace tsl
