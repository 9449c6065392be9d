// Browsing the directory index of ArchiveFileSystemModel: the rows of one directory, the
// ".." row, paths, sorting, staged listings and member lists.
#include "archive/archive_model.h"

#include "archive/archive_entry.h"
#include "model/entry_order.h"
#include "model/local_dir_reader.h"

namespace tsl {

ArchiveFileSystemModel::ArchiveFileSystemModel() = default;

ArchiveFileSystemModel::~ArchiveFileSystemModel() = default;

bool ArchiveFileSystemModel::load(const wxString& dir) {
  wxString target = dir;
  while (target.EndsWith("/")) target.RemoveLast();
  ensureDirIndexed(target);
  if (dirEntries_.find(target) == dirEntries_.end()) return false;
  currentDir_ = target;
  relist();
  return true;
}

void ArchiveFileSystemModel::setSort(int key, bool ascending) {
  sortKey_ = key;
  sortAscending_ = ascending;
  sortEntries(rows_, sortKey_, sortAscending_);
}

ModelCapabilities ArchiveFileSystemModel::capabilities() const {
  ModelCapabilities caps;
  caps.copyOut = true;
  return caps;
}

wxString ArchiveFileSystemModel::fullPath(size_t) const { return {}; }

wxString ArchiveFileSystemModel::enterPath(size_t row) const {
  if (row >= rows_.size()) return currentDir_;
  const wxString& name = rows_[row].name;
  return currentDir_.empty() ? name : currentDir_ + "/" + name;
}

wxString ArchiveFileSystemModel::parentPath() const {
  const size_t slash = currentDir_.rfind('/');
  return slash == wxString::npos ? wxString() : currentDir_.substr(0, slash);
}

void ArchiveFileSystemModel::setLocation(const ArchiveLocation& location) {
  forgetIndexedParent();
  dirEntries_.clear();
  dirEntries_[wxString()];
  location_.archivePath = location.archivePath;
  location_.members = location.members;
  currentDir_.clear();
  relist();
}

void ArchiveFileSystemModel::applyDelta(const std::vector<DeltaItem>& batch) {
  for (const DeltaItem& item : batch) {
    dirEntries_[item.parentDir].push_back(item.entry);
    if (item.entry.isDirectory) {
      const wxString own =
          item.parentDir.empty() ? item.entry.name : item.parentDir + "/" + item.entry.name;
      dirEntries_[own];
    }
  }
  relist();
}

std::vector<ArchiveItem> ArchiveFileSystemModel::itemsUnder(const wxString& dir) const {
  const wxString d = normalizeMemberPath(dir);
  const wxString prefix = d.empty() ? wxString() : d + "/";
  std::vector<ArchiveItem> items;
  size_t total = 0;
  for (const auto& [key, entries] : dirEntries_)
    if (d.empty() || key == d || key.StartsWith(prefix)) total += entries.size();
  items.reserve(total);
  for (const auto& [key, entries] : dirEntries_) {
    if (!d.empty() && key != d && !key.StartsWith(prefix)) continue;
    for (const FileEntry& entry : entries) {
      if (entry.isParent) continue;
      // Filled in place: the toolkit's strings copy when moved.
      ArchiveItem& item = items.emplace_back();
      if (key.empty()) {
        item.path = entry.name;
      } else {
        item.path.reserve(key.length() + 1 + entry.name.length());
        item.path += key;
        item.path += L'/';
        item.path += entry.name;
      }
      item.isDirectory = entry.isDirectory;
      item.isLink = entry.isLink;
      item.linkTarget = entry.linkTarget;
      item.size = static_cast<std::int64_t>(entry.size);
    }
  }
  return items;
}

void ArchiveFileSystemModel::relist() {
  rows_.clear();
  FileEntry parent;
  parent.name = "..";
  parent.isDirectory = true;
  parent.isParent = true;
  fillParentRow(parent);
  rows_.push_back(std::move(parent));

  const auto found = dirEntries_.find(currentDir_);
  if (found != dirEntries_.end())
    rows_.insert(rows_.end(), found->second.begin(), found->second.end());
  sortEntries(rows_, sortKey_, sortAscending_);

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
      fillEntryFacts(location_.archivePath, scratch);
      row.modified = scratch.modified;
      row.owner = scratch.owner;
      row.group = scratch.group;
      return;
    }
    const size_t slash = p.rfind('/');
    const wxString dir = slash == wxString::npos ? wxString() : p.substr(0, slash);
    const wxString name = slash == wxString::npos ? p : p.substr(slash + 1);
    const auto found = dirEntries_.find(dir);
    if (found == dirEntries_.end()) return;
    for (const FileEntry& entry : found->second) {
      if (!entry.isDirectory || entry.name != name) continue;
      row.size = entry.size;
      row.modified = entry.modified;
      row.permissions = entry.permissions;
      row.owner = entry.owner;
      row.group = entry.group;
      row.linkCount = entry.linkCount;
      return;
    }
    return;
  }
  if (location_.members.empty() && !location_.archivePath.empty()) {
    fillEntryFacts(parentDirectory(location_.archivePath), row);
    row.isDirectory = true;
  }
}

}  // namespace tsl
