// An archive or disc image shown as a directory tree. The whole archive is indexed once (on
// a worker thread); browsing afterwards only looks directories up in the index, except for
// images that list one directory at a time, which are read when a directory is first shown.
#pragma once

#include "archive/archive_index.h"
#include "archive/archive_location.h"
#include "archive/container_reader.h"
#include "model/file_system_model.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

struct archive_entry;

namespace tsl {

class ArchiveFileSystemModel : public FileSystemModel {
 public:
  // One row found while an archive is being indexed.
  using DeltaItem = ArchiveDeltaItem;
  // A batch of rows found, compact until its items are read.
  using DeltaRows = ArchiveDeltaRows;
  using DeltaCallback = std::function<void(DeltaRows)>;
  using ProgressCallback = std::function<void(int percent)>;

  // How much of an image an open indexes: Browse lets an image that lists by directory
  // read each directory when it is first shown; WholeTree indexes everything at once.
  enum class OpenScope { Browse = 0, WholeTree = 1 };

  // An archive file compressed as a whole keeps the bytes of this many members at most while
  // it is listed, with no extraction plan past them. The store's record of each member it
  // keeps (its key, where its bytes wait, its plan entry) costs more than its row: an
  // archive of 100,000 small members would hold several times the memory of its listing.
  // The members past the first are reached again by reading the archive once more, which
  // for an archive just past this size takes a moment; kept members of a large archive
  // would take a fifth of the memory its listing may use.
  static constexpr std::uint64_t kMostMembersKeptWhileListing = 500;

  // Empty: no location, no rows, an empty path.
  ArchiveFileSystemModel();
  ~ArchiveFileSystemModel() override;
  ArchiveFileSystemModel(const ArchiveFileSystemModel&) = delete;
  ArchiveFileSystemModel& operator=(const ArchiveFileSystemModel&) = delete;

  // Milliseconds of a steady clock.
  using Clock = std::function<std::int64_t()>;
  // The clock that times the deliveries of rows while an archive is opened; empty: the
  // system's. Lets a test stand in for an archive that is read slowly.
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // The name order of the rows an open shows, for a model opened off the GUI thread (every
  // call made on the GUI thread that sorts takes the preference's order itself).
  void setCollation(int collation) { collation_ = collation; }

  // Indexes the archive in one pass and shows its root. True when the archive was read to
  // its end or stopped through cancel; false when it cannot be opened or a header cannot
  // be read. A header that fails its own check (a tar header's checksum) is passed over, as
  // the archive library finds the next good one, and the listing goes on; both it and a
  // header that cannot be read after members were listed leave the archive marked damaged.
  // Any callback may be empty; all are called on the calling thread.
  bool open(const ArchiveLocation& location, const CancelToken& cancel,
            const ProgressCallback& progress, const DeltaCallback& onDelta, OpenScope scope);
  // Makes an image reader the model's source and indexes it (whole, or its root only for
  // a by-directory image opened to browse). Always true.
  bool openContainerIndex(std::unique_ptr<ContainerReader> reader, const ArchiveLocation& location,
                          const CancelToken& cancel, const ProgressCallback& progress,
                          const DeltaCallback& onDelta, OpenScope scope);

  // FileSystemModel. Archive rows are never filtered or coloured, have no file-system
  // path, and can only be copied out.
  bool load(const wxString& dir) override;
  const wxString& path() const override { return pathText_; }
  size_t rowCount() const override { return rows_.size(); }
  void setSort(int key, bool ascending) override;
  // Made from the index the first time it is asked for, and kept until the rows are listed
  // again (another directory, more rows of an open), since callers hold on to it.
  const FileEntry& entry(size_t row) const override;
  // Compares the names where the index holds them, without making the rows' entries.
  int rowOfName(const wxString& name) const override;
  ModelCapabilities capabilities() const override;
  ArchiveFileSystemModel* archiveModel() const override {
    return const_cast<ArchiveFileSystemModel*>(this);
  }
  wxString fullPath(size_t row) const override;
  wxString enterPath(size_t row) const override;
  wxString parentPath() const override;

  // Where the last open found the archive damaged: the member path of the last member read
  // before the damage (empty when it came before the first). Unset when it found none.
  const std::optional<wxString>& damagedAfter() const { return damagedAfter_; }
  // For a staged listing, which has no open of its own: what the open found.
  void setDamagedAfter(std::optional<wxString> member) { damagedAfter_ = std::move(member); }

  // A staged listing, grown on the GUI thread from the batches of an open in progress.
  void setLocation(const ArchiveLocation& location);
  void applyDelta(const DeltaRows& batch);

  // Every member below dir (not dir itself), at any depth; the whole archive for the root.
  std::vector<ArchiveItem> itemsUnder(const wxString& dir) const;
  // The same items, each handed to visit (valid during the call only).
  void forEachItemUnder(const wxString& dir,
                        const std::function<void(const ArchiveItem&)>& visit) const {
    const auto held = lockIndex();
    index_->index.forEachItemUnder(dir, visit, visibleRows_);
  }

  // The directory index as it stands: whether it holds dir, and dir's rows (without the
  // ".." row) in the order they were indexed.
  bool hasDirectory(const wxString& dir) const {
    const auto held = lockIndex();
    return index_->index.hasDirectory(dir, visibleRows_);
  }
  void appendRowsOf(const wxString& dir, std::vector<FileEntry>& rows) const {
    const auto held = lockIndex();
    index_->index.appendRowsOf(dir, rows, visibleRows_);
  }

  // Further names of a file inside the archive -> the member holding its data.
  // A copy: an open may still be adding to them.
  ArchiveIndex::HardLinkMap hardLinks() const {
    const auto held = lockIndex();
    return index_->index.hardLinks();
  }
  // Every member of the archive is in the index, so the members below a directory can be
  // walked; false for an image opened to browse, which lists a directory only when shown.
  bool membersComplete() const { return wholeTreeIndexed_; }

  const ArchiveLocation& location() const { return location_; }
  const wxString& currentDir() const { return currentDir_; }
  int sortKey() const { return sortKey_; }
  bool sortAscending() const { return sortAscending_; }

  // --- Building the index in place (an open builds its index apart and takes it whole). ---

  // Forgets the index and starts an empty one (the root only) for location, at its root.
  void resetIndex(const ArchiveLocation& location);
  void indexEntry(archive_entry* entry) {
    const auto held = lockIndex();
    index_->index.indexEntry(entry);
  }
  // Ends adding rows: no pending batch, and the lookup tables of the pass are emptied.
  void finishIndex() {
    const auto held = lockIndex();
    index_->index.finish();
  }
  // Shows the root of what was indexed.
  void showRoot();
  // While set, every row that addDirectory or addFile creates is also appended here.
  void setPendingBatch(DeltaRows* batch) {
    const auto held = lockIndex();
    index_->index.setPendingBatch(batch);
  }

  // Adds a member by its raw path, creating the directories the path implies. Paths that
  // normalise to nothing (".." components, only separators) add nothing.
  void addMember(const wxString& memberPath, bool isDirectory, std::int64_t size,
                 std::int64_t mtime, const wxString& permissions, const wxString& owner,
                 const wxString& group, bool isLink, const wxString& linkTarget, bool isSpecial) {
    const auto held = lockIndex();
    index_->index.addMember(memberPath, isDirectory, size, mtime, permissions, owner, group, isLink,
                            linkTarget, isSpecial);
  }
  // Adds a directory row, or completes the one already there (time and non-empty texts).
  void addDirectory(const wxString& parent, const wxString& name, std::int64_t mtime,
                    const wxString& permissions, const wxString& owner, const wxString& group) {
    const auto held = lockIndex();
    index_->index.addDirectory(parent, name, mtime, permissions, owner, group);
  }
  // Adds a non-directory row; the first row of a name in a directory wins.
  void addFile(const wxString& parent, const FileEntry& entry) {
    const auto held = lockIndex();
    index_->index.addFile(parent, entry);
  }
  // Lists a directory of a by-directory image the first time it is asked for; nothing for
  // archives and images indexed whole.
  void ensureDirIndexed(const wxString& dir);
  // One item of a directory listing of an image.
  void addListedItem(const wxString& dir, const wxString& name, bool isDirectory, std::int64_t size,
                     std::int64_t mtime) {
    const auto held = lockIndex();
    index_->index.addListedItem(dir, name, isDirectory, size, mtime);
  }

 private:
  // Rebuilds the rows of currentDir_ (behind the ".." row, sorted) and the path text.
  void relist();
  // Gives the ".." row the facts of the place it leads to.
  void fillParentRow(FileEntry& row) const;
  // The index, held: a staged model shares the index of the open still adding to it.
  std::unique_lock<std::recursive_mutex> lockIndex() const {
    return std::unique_lock<std::recursive_mutex>(index_->lock);
  }
  // Starts an index of the model's own, holding the root only.
  void startIndex();

  // Sorts the rows after the ".." row.
  void sortRows();

  ArchiveLocation location_;
  wxString currentDir_;
  wxString pathText_;
  // Never null. A staged model shows the open's index as far as the rows handed out with
  // its batches go (visibleRows_); any other model sees every row.
  std::shared_ptr<SharedArchiveIndex> index_;
  std::uint32_t visibleRows_ = ArchiveIndex::kEveryRow;
  std::unique_ptr<ContainerReader> container_;
  std::set<wxString> listedDirectories_;
  bool wholeTreeIndexed_ = true;
  std::optional<wxString> damagedAfter_;
  Clock clock_;
  int sortKey_ = 0;
  bool sortAscending_ = true;
  int collation_ = 0;
  // The rows as shown, by their numbers in the index; the first is the ".." row (parentRow_).
  // A directory of 100,000 members keeps these alone, not an entry for each.
  std::vector<std::uint32_t> rows_;
  FileEntry parentRow_;
  // The entries made for the rows asked for, by their numbers in the index.
  mutable std::unordered_map<std::uint32_t, std::unique_ptr<FileEntry>> made_;
};

}  // namespace tsl
