// Browsing the directory index of ArchiveFileSystemModel: the rows of one directory, the
// ".." row, paths, sorting, staged listings and member lists.
#include "archive/archive_model.h"

#include "archive/archive_entry.h"
#include "model/entry_order.h"
#include "model/local_dir_reader.h"

#include <optional>
#include <utility>

namespace tsl {

ArchiveFileSystemModel::ArchiveFileSystemModel() : index_(std::make_shared<SharedArchiveIndex>()) {}

// Puts a new index in place instead of emptying the old one, which another model may still share.
// rows_ and made_ keep numbers of the old index until relist runs, so no row may be read in
// between.
void ArchiveFileSystemModel::startIndex() {
  index_ = std::make_shared<SharedArchiveIndex>();
  index_->index.start();
  visibleRows_ = ArchiveIndex::kEveryRow;
}

ArchiveFileSystemModel::~ArchiveFileSystemModel() = default;

// Trailing slashes go first, so "a/b//" loads "a/b" and "/" the root. When the directory is not in
// the index, false is returned and the current directory and rows stay as they were.
bool ArchiveFileSystemModel::load(const wxString& dir) {
  wxString target = dir;
  while (target.EndsWith("/")) target.RemoveLast();
  ensureDirIndexed(target);
  if (!hasDirectory(target)) return false;
  currentDir_ = target;
  collation_ = collationInForce();
  relist();
  return true;
}

void ArchiveFileSystemModel::setSort(int key, bool ascending) {
  sortKey_ = key;
  sortAscending_ = ascending;
  collation_ = collationInForce();
  sortRows();
}

void ArchiveFileSystemModel::sortRows() {
  // With the ".." row and at most one member there is nothing to order; this also keeps an empty
  // rows_ from being offset by one below.
  if (rows_.size() < 3) return;
  const auto held = lockIndex();
  index_->index.sortRowNumbers(rows_.data() + 1, rows_.size() - 1, sortKey_, sortAscending_,
                               collation_);
}

const FileEntry& ArchiveFileSystemModel::entry(size_t row) const {
  if (row == 0) return parentRow_;
  // Keyed by index number, not by row position, so an entry already handed out stays right after a
  // re-sort. The row is not checked here: it must be below rowCount().
  std::unique_ptr<FileEntry>& made = made_[rows_[row]];
  if (!made) {
    const auto held = lockIndex();
    made = std::make_unique<FileEntry>(index_->index.entryAt(rows_[row]));
  }
  return *made;
}

int ArchiveFileSystemModel::rowOfName(const wxString& name) const {
  if (rows_.empty()) return -1;
  if (name.length() == parentRow_.name.length() && name == parentRow_.name) return 0;
  const auto held = lockIndex();
  const size_t found = index_->index.findNamed(rows_.data() + 1, rows_.size() - 1, name);
  // The search counts from the row after "..", and a result equal to the number of members means
  // not found: with 4 rows, 2 becomes row 3 and 3 becomes -1.
  return found < rows_.size() - 1 ? static_cast<int>(found + 1) : -1;
}

ModelCapabilities ArchiveFileSystemModel::capabilities() const {
  ModelCapabilities caps;
  caps.copyOut = true;
  return caps;
}

wxString ArchiveFileSystemModel::fullPath(size_t) const { return {}; }

wxString ArchiveFileSystemModel::enterPath(size_t row) const {
  if (row >= rows_.size()) return currentDir_;
  const wxString& name = entry(row).name;
  return currentDir_.empty() ? name : currentDir_ + "/" + name;
}

wxString ArchiveFileSystemModel::parentPath() const {
  // "a/b/c" gives "a/b"; "a" and the root both give the empty path, which is the root.
  const size_t slash = currentDir_.rfind('/');
  return slash == wxString::npos ? wxString() : currentDir_.substr(0, slash);
}

void ArchiveFileSystemModel::setLocation(const ArchiveLocation& location) {
  startIndex();
  location_.archivePath = location.archivePath;
  location_.members = location.members;
  currentDir_.clear();
  collation_ = collationInForce();
  relist();
}

void ArchiveFileSystemModel::applyDelta(const DeltaRows& batch) {
  if (batch.source()) {
    // The rows are in the open's index already: it is shown as far as they go, and nothing
    // is copied.
    index_ = batch.source();
    visibleRows_ = batch.visibleRows();
  } else {
    const auto held = lockIndex();
    index_->index.appendRows(batch);
  }
  collation_ = collationInForce();
  relist();
}

std::vector<ArchiveItem> ArchiveFileSystemModel::itemsUnder(const wxString& dir) const {
  const auto held = lockIndex();
  return index_->index.itemsUnder(dir, visibleRows_);
}

void ArchiveFileSystemModel::resetIndex(const ArchiveLocation& location) {
  // The rows are not rebuilt here; showRoot does that once the new index has been filled.
  startIndex();
  location_ = location;
  currentDir_.clear();
}

void ArchiveFileSystemModel::showRoot() {
  currentDir_.clear();
  relist();
}

void ArchiveFileSystemModel::ensureDirIndexed(const wxString& dir) {
  if (!container_ || wholeTreeIndexed_ || listedDirectories_.count(dir) != 0) return;
  const auto held = lockIndex();
  index_->index.beginListing(dir);
  // Marked first: a listing that fails is not tried again.
  listedDirectories_.insert(dir);
  // Only the last part of each item's path is kept as its name, "x/y.txt" giving "y.txt", since
  // dir already says where it belongs.
  const bool listed = container_->listDir(dir, [&](const ContainerReader::Item& item) {
    const size_t slash = item.path.rfind('/');
    const wxString name = slash == wxString::npos ? item.path : item.path.substr(slash + 1);
    index_->index.addListedItem(dir, name, item.isDirectory, item.size, item.mtime);
  });
  index_->index.endListing(dir, listed);
}

void ArchiveFileSystemModel::relist() {
  // Ends the life of every reference entry() gave out for a member row.
  made_.clear();
  FileEntry parent;
  parent.name = "..";
  parent.isDirectory = true;
  parent.isParent = true;
  fillParentRow(parent);
  parentRow_ = std::move(parent);

  // The 0 only holds the place of the ".." row: entry() answers row 0 from parentRow_, and sorting
  // and name search start behind it.
  rows_.assign(1, 0);
  bool sorted = false;
  {
    const auto held = lockIndex();
    sorted = index_->index.appendSortedRowNumbersOf(currentDir_, rows_, sortKey_, sortAscending_,
                                                    collation_, visibleRows_);
    // Appends the whole directory in index order, so a false answer above must have left rows_
    // untouched, or members would show twice.
    if (!sorted) index_->index.appendRowNumbersOf(currentDir_, rows_, visibleRows_);
  }
  if (!sorted) sortRows();

  pathText_ = location_.joinedPath();
  if (!currentDir_.empty()) pathText_ += "/" + currentDir_;
}

void ArchiveFileSystemModel::fillParentRow(FileEntry& row) const {
  if (!currentDir_.empty()) {
    const wxString p = parentPath();
    if (p.empty()) {
      // A top-level directory: ".." leads to the archive's root, which has the facts of
      // the archive file itself.
      FileEntry scratch;
      // Filled apart, so that only the time and the owners reach the ".." row.
      fillEntryFacts(location_.archivePath, scratch);
      row.modified = scratch.modified;
      row.owner = scratch.owner;
      row.group = scratch.group;
      return;
    }
    // The parent's own row is listed in the directory above it: from "a/b/c", p is "a/b", looked
    // up as "b" in "a".
    const size_t slash = p.rfind('/');
    const wxString dir = slash == wxString::npos ? wxString() : p.substr(0, slash);
    const wxString name = slash == wxString::npos ? p : p.substr(slash + 1);
    std::optional<FileEntry> found;
    {
      const auto held = lockIndex();
      found = index_->index.directoryRow(dir, name, visibleRows_);
    }
    if (!found) return;
    row.size = found->size;
    row.modified = found->modified;
    row.permissions = found->permissions;
    row.owner = found->owner;
    row.group = found->group;
    row.linkCount = found->linkCount;
    return;
  }
  // At the root of an archive on disk, ".." leads to the folder holding it; inside a nested
  // archive the row keeps its blank facts.
  if (location_.members.empty() && !location_.archivePath.empty()) {
    fillEntryFacts(parentDirectory(location_.archivePath), row);
    row.isDirectory = true;
  }
}

}  // namespace tsl
