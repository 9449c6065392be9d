// The directory index of ArchiveFileSystemModel: how members become directories and rows.
#include "archive/archive_entry.h"
#include "archive/archive_model.h"
#include "archive/index_pipeline.h"

#include "core/text.h"
#include "platform/file_status.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>

namespace tsl {

namespace {

wxString childPath(const wxString& parent, const wxString& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// The key of a normalised member path in the size table: its bytes when it is ASCII, as
// nearly every path is, else a 0xFF byte and the bytes of its wide characters. No two paths
// share a key, and no conversion can fail.
std::string memberSizeKey(const wxString& path) {
  const wchar_t* const wide = path.wc_str();
  const size_t length = path.length();
  std::string key;
  for (size_t i = 0; i < length; ++i)
    if (static_cast<std::uint32_t>(wide[i]) >= 0x80) {
      key.reserve(1 + length * sizeof(wchar_t));
      key += '\xff';
      key.append(reinterpret_cast<const char*>(wide), length * sizeof(wchar_t));
      return key;
    }
  key.resize(length);
  for (size_t i = 0; i < length; ++i) key[i] = static_cast<char>(wide[i]);
  return key;
}

}  // namespace

void ArchiveFileSystemModel::resetIndex(const ArchiveLocation& location) {
  dirEntries_.clear();
  dirNames_.clear();
  fileNames_.clear();
  memberSizes_.clear();
  forgetIndexedParent();
  modeSeen_.clear();
  permissionsSeen_ = RowText();
  ownerSeen_.clear();
  ownerText_ = RowText();
  groupSeen_.clear();
  groupText_ = RowText();
  dirEntries_[wxString()];
  location_ = location;
  currentDir_.clear();
}

void ArchiveFileSystemModel::finishIndex() {
  pendingBatch_ = nullptr;
  forgetIndexedParent();
  dirNames_.clear();
  fileNames_.clear();
  memberSizes_.clear();
}

void ArchiveFileSystemModel::showRoot() {
  currentDir_.clear();
  relist();
}

void ArchiveFileSystemModel::indexEntry(archive_entry* entry) {
  const wxString path = archiveEntryPath(entry);
  if (path.empty()) return;
  ArchiveEntryFacts facts;
  facts.setPaths(path, normalizeMemberPath(path));
  facts.read(entry);
  indexFacts(facts);
}

void ArchiveFileSystemModel::indexFacts(const ArchiveEntryFacts& facts) {
  const wxString& path = facts.storedPath;
  if (path.empty()) return;
  const unsigned type = facts.type;
  const bool isDirectory = type == AE_IFDIR || path.Last() == L'/';

  std::int64_t size = 0;
  if (!facts.hardlink.empty()) {
    const auto found = memberSizes_.find(memberSizeKey(normalizeMemberPath(facts.hardlink)));
    if (found != memberSizes_.end()) size = found->second;
  } else if (!isDirectory && facts.sizeSet && facts.size >= 1) {
    size = facts.size;
  }

  std::int64_t mtime = kUnknownTime;
  if (facts.mtimeSet && facts.mtime != -1) mtime = facts.mtime * 1000;

  // Members of one archive share a handful of modes: convert each mode text once.
  if (modeSeen_ != facts.mode) {
    modeSeen_ = facts.mode;
    wxString permissions = wxString::FromUTF8(facts.mode.c_str());
    permissions.Trim(true);
    permissionsSeen_ = permissions;
  }
  const RowText& owner = nameText(facts.owner.c_str(), ownerSeen_, ownerText_);
  const RowText& group = nameText(facts.group.c_str(), groupSeen_, groupText_);

  const bool isLink = type == AE_IFLNK;
  const bool isSpecial =
      type == AE_IFIFO || type == AE_IFCHR || type == AE_IFBLK || type == AE_IFSOCK;

  const wxString& normalized = facts.normalizedPath();
  if (normalized.empty()) return;
  if (!isDirectory) {
    // The size table doubles as the pass's record of the files it has rows for: a later
    // member of the same path only updates the size a hard link to it would take.
    const auto [known, added] = memberSizes_.try_emplace(memberSizeKey(normalized), size);
    if (!added) {
      known->second = size;
      return;
    }
  }
  addMemberRow(normalized, isDirectory, size, mtime, permissionsSeen_, owner, group, isLink,
               isLink ? facts.symlink : wxString(), isSpecial, /*unique=*/true);
}

const ArchiveFileSystemModel::RowText& ArchiveFileSystemModel::nameText(const char* utf8,
                                                                        std::string& seen,
                                                                        RowText& text) {
  // Absent and empty names are both no name; the seen bytes are empty exactly then.
  if (utf8 == nullptr) utf8 = "";
  if (seen != utf8) {
    seen = utf8;
    text = fromUtf8Chars(utf8);
  }
  return text;
}

const ArchiveFileSystemModel::RowText& ArchiveFileSystemModel::defaultOwnerText() {
  if (!defaultOwner_) defaultOwner_ = RowText(defaultOwnership().owner);
  return *defaultOwner_;
}

const ArchiveFileSystemModel::RowText& ArchiveFileSystemModel::defaultGroupText() {
  if (!defaultGroup_) defaultGroup_ = RowText(defaultOwnership().group);
  return *defaultGroup_;
}

void ArchiveFileSystemModel::addMember(const wxString& memberPath, bool isDirectory,
                                       std::int64_t size, std::int64_t mtime,
                                       const wxString& permissions, const wxString& owner,
                                       const wxString& group, bool isLink,
                                       const wxString& linkTarget, bool isSpecial) {
  const wxString normalized = normalizeMemberPath(memberPath);
  if (normalized.empty()) return;
  addNormalizedMember(normalized, isDirectory, size, mtime, permissions, owner, group, isLink,
                      linkTarget, isSpecial, false);
}

void ArchiveFileSystemModel::addNormalizedMember(const wxString& normalized, bool isDirectory,
                                                 std::int64_t size, std::int64_t mtime,
                                                 const wxString& permissions, const wxString& owner,
                                                 const wxString& group, bool isLink,
                                                 const wxString& linkTarget, bool isSpecial,
                                                 bool unique) {
  addMemberRow(normalized, isDirectory, size, mtime, RowText(permissions), RowText(owner),
               RowText(group), isLink, linkTarget, isSpecial, unique);
}

void ArchiveFileSystemModel::addMemberRow(const wxString& normalized, bool isDirectory,
                                          std::int64_t size, std::int64_t mtime,
                                          const RowText& permissions, const RowText& owner,
                                          const RowText& group, bool isLink,
                                          const wxString& linkTarget, bool isSpecial, bool unique) {
  const size_t slash = normalized.rfind('/');
  const size_t parentLength = slash == wxString::npos ? 0 : slash;
  const wxString name = slash == wxString::npos ? normalized : normalized.substr(slash + 1);
  if (!indexedParent_ || indexedParent_->length() != parentLength ||
      indexedParent_->compare(0, parentLength, normalized, 0, parentLength) != 0) {
    const wxString parent = normalized.substr(0, parentLength);
    wxString built;
    size_t start = 0;
    while (start < parent.length()) {
      size_t end = parent.find('/', start);
      if (end == wxString::npos) end = parent.length();
      const wxString component = parent.substr(start, end - start);
      addDirectoryRow(built, component, kUnknownTime, RowText(), RowText(), RowText());
      built = childPath(built, component);
      start = end + 1;
    }
    indexedParent_ = parent;
    indexedRows_ = &dirEntries_[parent];
    indexedFiles_ = &fileNames_[parent];
  }
  const wxString& parent = *indexedParent_;
  if (isDirectory) {
    addDirectoryRow(parent, name, mtime, permissions, owner, group);
    return;
  }
  FileEntry row;
  row.name = name;
  row.extension = entryExtension(name);
  row.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  row.modified = mtime;
  row.permissions = permissions;
  row.isLink = isLink;
  row.notViewable = isSpecial;
  row.linkTarget = linkTarget;
  row.owner = owner.empty() ? defaultOwnerText() : owner;
  row.group = group.empty() ? defaultGroupText() : group;
  appendFile(*indexedRows_, unique ? nullptr : indexedFiles_, parent, std::move(row));
}

void ArchiveFileSystemModel::addDirectory(const wxString& parent, const wxString& name,
                                          std::int64_t mtime, const wxString& permissions,
                                          const wxString& owner, const wxString& group) {
  addDirectoryRow(parent, name, mtime, RowText(permissions), RowText(owner), RowText(group));
}

void ArchiveFileSystemModel::addDirectoryRow(const wxString& parent, const wxString& name,
                                             std::int64_t mtime, const RowText& permissions,
                                             const RowText& owner, const RowText& group) {
  dirEntries_[childPath(parent, name)];
  std::vector<FileEntry>& rows = dirEntries_[parent];
  NamePositions& positions = dirNames_[parent];
  const auto known = positions.find(name);
  if (known != positions.end()) {
    FileEntry& row = rows[known->second];
    if (mtime != kUnknownTime) row.modified = mtime;
    if (!permissions.empty()) row.permissions = permissions;
    if (!owner.empty()) row.owner = owner;
    if (!group.empty()) row.group = group;
    return;
  }
  positions.emplace(name, rows.size());
  FileEntry row;
  row.name = name;
  row.isDirectory = true;
  row.modified = mtime;
  row.permissions = permissions;
  row.owner = owner.empty() ? defaultOwnerText() : owner;
  row.group = group.empty() ? defaultGroupText() : group;
  rows.push_back(row);
  if (pendingBatch_ != nullptr) pendingBatch_->emplace_back(parent, std::move(row));
}

void ArchiveFileSystemModel::addFile(const wxString& parent, FileEntry entry) {
  appendFile(dirEntries_[parent], &fileNames_[parent], parent, std::move(entry));
}

void ArchiveFileSystemModel::appendFile(std::vector<FileEntry>& rows, NamePositions* positions,
                                        const wxString& parent, FileEntry entry) {
  if (positions != nullptr && !positions->emplace(entry.name, rows.size()).second) return;
  if (pendingBatch_ != nullptr) pendingBatch_->emplace_back(parent, entry);
  rows.push_back(std::move(entry));
}

void ArchiveFileSystemModel::ensureDirIndexed(const wxString& dir) {
  if (!container_ || wholeTreeIndexed_ || listedDirectories_.count(dir) != 0) return;

  NamePositions& directories = dirNames_[dir];
  NamePositions& files = fileNames_[dir];
  directories.clear();
  files.clear();
  const bool known = dirEntries_.count(dir) != 0;
  const std::vector<FileEntry>& present = dirEntries_[dir];
  for (size_t i = 0; i < present.size(); ++i)
    (present[i].isDirectory ? directories : files).emplace(present[i].name, i);

  // Marked first: a listing that fails is not tried again.
  listedDirectories_.insert(dir);
  const bool listed = container_->listDir(dir, [&](const ContainerReader::Item& item) {
    const size_t slash = item.path.rfind('/');
    const wxString name = slash == wxString::npos ? item.path : item.path.substr(slash + 1);
    addListedItem(dir, name, item.isDirectory, item.size, item.mtime);
  });
  // A path the image does not have must not turn into an empty directory that can be shown.
  forgetIndexedParent();
  if (!listed && !known && dirEntries_[dir].empty()) dirEntries_.erase(dir);
  dirNames_.erase(dir);
  fileNames_.erase(dir);
}

void ArchiveFileSystemModel::addListedItem(const wxString& dir, const wxString& name,
                                           bool isDirectory, std::int64_t size,
                                           std::int64_t mtime) {
  if (isDirectory) {
    addDirectory(dir, name, mtime, wxString(), wxString(), wxString());
    return;
  }
  FileEntry row;
  row.name = name;
  row.extension = entryExtension(name);
  row.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  row.modified = mtime;
  row.owner = defaultOwnerText();
  row.group = defaultGroupText();
  addFile(dir, std::move(row));
}

void ArchiveFileSystemModel::forgetIndexedParent() {
  indexedParent_.reset();
  indexedRows_ = nullptr;
  indexedFiles_ = nullptr;
}

bool DeltaBatch::due() const { return !pending.empty() && watch.Time() - lastFlush >= kInterval; }

void DeltaBatch::flush() {
  if (!onDelta || pending.empty()) return;
  lastFlush = watch.Time();
  std::vector<ArchiveFileSystemModel::DeltaItem> rows = std::move(pending);
  pending.clear();
  onDelta(std::move(rows));
}

}  // namespace tsl
