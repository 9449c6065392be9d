#include "archive/archive_index.h"

#include "archive/archive_entry.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <archive.h>
#include <archive_entry.h>

#include <wx/stopwatch.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tsl {

namespace {

// Arena blocks: large enough that their bookkeeping costs nothing per row, small enough that
// the unused end of the last one does not matter.
constexpr size_t kBlockBytes = 65536;
// Longer names are decoded through the heap.
constexpr size_t kShortText = 256;

void appendBytes(std::string& out, const wchar_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<std::uint32_t>(text[i]) & 0x7fffffffu;
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // The original, variable-length form of UTF-8: up to 31 bits in up to six bytes.
    int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : 5;
    static constexpr unsigned char kLead[] = {0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
    out += static_cast<char>(kLead[tail] | (c >> (6 * tail)));
    while (tail-- > 0) out += static_cast<char>(0x80 | ((c >> (6 * tail)) & 0x3f));
  }
}

std::string bytesOf(const wxString& text) {
  std::string out;
  out.reserve(text.length());
  appendBytes(out, text.wc_str(), text.length());
  return out;
}

wxString textOf(std::string_view bytes) {
  wchar_t shortBuffer[kShortText];
  std::vector<wchar_t> longBuffer;
  wchar_t* wide = shortBuffer;
  if (bytes.size() > kShortText) {
    longBuffer.resize(bytes.size());
    wide = longBuffer.data();
  }
  size_t count = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i++]);
    if (lead < 0x80) {
      wide[count++] = static_cast<wchar_t>(lead);
      continue;
    }
    const int tail = lead >= 0xfc ? 5 : lead >= 0xf8 ? 4 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    std::uint32_t c = lead & (0x3fu >> tail);
    for (int k = 0; k < tail && i < bytes.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(bytes[i++]) & 0x3f);
    wide[count++] = static_cast<wchar_t>(c);
  }
  return wxString(wide, count);
}

void assignChars(std::string& target, const char* text) {
  if (text == nullptr)
    target.clear();
  else
    target.assign(text);
}

// The library keeps most formats' texts in the locale's multibyte form and makes their UTF-8
// form by converting them, over again for every entry. A text of plain ASCII, as nearly every
// member name, owner and group is, reads the same in both: it is taken as it is. Null when
// the text is missing or is not plain ASCII.
const char* plainAscii(const char* text) {
  if (text == nullptr) return nullptr;
  for (const char* c = text; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) >= 0x80) return nullptr;
  return text;
}

// An owner or group name: the library's UTF-8 form, or its own form when that is plain ASCII.
void assignName(std::string& target, const char* raw, const char* (*utf8)(archive_entry*),
                archive_entry* entry) {
  const char* const ascii = plainAscii(raw);
  assignChars(target, ascii != nullptr ? ascii : utf8(entry));
}

// The parent part and the last component of a path in normal form.
std::pair<std::string_view, std::string_view> splitLast(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string childOf(std::string_view parent, std::string_view name) {
  std::string child;
  child.reserve(parent.size() + 1 + name.size());
  child.append(parent);
  if (!parent.empty()) child += '/';
  child.append(name);
  return child;
}

// A hard link stored as an absolute path or one that climbs with ".." names no member: its
// normal form could name an unrelated one.
bool pointsOutside(const wxString& stored) {
  if (stored[0] == L'/') return true;
  size_t start = 0;
  while (start <= stored.length()) {
    size_t end = stored.find(L'/', start);
    if (end == wxString::npos) end = stored.length();
    if (end - start == 2 && stored[start] == L'.' && stored[start + 1] == L'.') return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void ArchiveEntryFacts::setPaths(archive_entry* entry) {
  // As archiveEntryPath reads it, without the conversion for a name of plain ASCII.
  const char* ascii = plainAscii(archive_entry_pathname(entry));
  if (ascii != nullptr && ascii[0] == '.' && ascii[1] == '/') ascii += 2;
  wxString path = ascii != nullptr ? decodeMemberName(ascii) : archiveEntryPath(entry);
  storedPath.swap(path);
  normal = isNormalMemberPath(storedPath);
  if (!normal) {
    wxString form = normalizeMemberPath(storedPath);
    normalizedForm.swap(form);
  }
}

void ArchiveEntryFacts::setPaths(const wxString& path, const wxString& normalized) {
  storedPath = path;
  normal = &path == &normalized || path == normalized;
  if (!normal) normalizedForm = normalized;
}

void ArchiveEntryFacts::read(archive_entry* entry) {
  type = static_cast<unsigned>(archive_entry_filetype(entry)) & AE_IFMT;
  sizeSet = archive_entry_size_is_set(entry) != 0;
  size = archive_entry_size(entry);
  mtimeSet = archive_entry_mtime_is_set(entry) != 0;
  mtime = static_cast<std::int64_t>(archive_entry_mtime(entry));
  assignChars(mode, archive_entry_strmode(entry));
  assignName(owner, archive_entry_uname(entry), archive_entry_uname_utf8, entry);
  assignName(group, archive_entry_gname(entry), archive_entry_gname_utf8, entry);
  const char* const hardlinkUtf8 = archive_entry_hardlink_utf8(entry);
  const char* const hardlinkRaw = archive_entry_hardlink(entry);
  if (hardlinkUtf8 == nullptr && hardlinkRaw == nullptr)
    hardlink.clear();
  else
    hardlink = entryText(hardlinkUtf8, hardlinkRaw);
  if (type == AE_IFLNK)
    symlink = entryText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
  else
    symlink.clear();
}

ArchiveIndex::ArchiveIndex() : texts_(1) {}

void ArchiveIndex::start() {
  *this = ArchiveIndex();
  directories_[Bytes()];
}

ArchiveIndex::~ArchiveIndex() = default;

ArchiveIndex::ArchiveIndex(ArchiveIndex&&) noexcept = default;

ArchiveIndex& ArchiveIndex::operator=(ArchiveIndex&&) noexcept = default;

// --- Building. ---

void ArchiveIndex::indexEntry(archive_entry* entry) {
  const wxString path = archiveEntryPath(entry);
  if (path.empty()) return;
  ArchiveEntryFacts facts;
  facts.setPaths(path, normalizeMemberPath(path));
  facts.read(entry);
  indexFacts(facts);
}

void ArchiveIndex::indexFacts(const ArchiveEntryFacts& facts) {
  const wxString& path = facts.storedPath;
  if (path.empty()) return;
  const unsigned type = facts.type;
  const bool isDirectory = type == AE_IFDIR || path.Last() == L'/';

  std::int64_t size = 0;
  if (!facts.hardlink.empty()) {
    // The size recorded for the target, when it came first.
    const Bytes target = bytesOf(normalizeMemberPath(facts.hardlink));
    const auto replaced = sizeOverrides_.find(target);
    if (replaced != sizeOverrides_.end()) {
      size = replaced->second;
    } else {
      const auto [parent, name] = splitLast(target);
      const auto dir = directories_.find(parent);
      if (dir != directories_.end() && dir->second.files) {
        const auto at = dir->second.files->find(name);
        if (at != dir->second.files->end())
          size = static_cast<std::int64_t>(dir->second.rows[at->second].size);
      }
    }
  } else if (!isDirectory && facts.sizeSet && facts.size >= 1) {
    size = facts.size;
  }

  std::int64_t mtime = kUnknownTime;
  if (facts.mtimeSet && facts.mtime != -1) mtime = facts.mtime * 1000;

  // Members of one archive share a handful of modes, owners and groups: each is converted
  // once.
  if (modeSeen_ != facts.mode) {
    modeSeen_ = facts.mode;
    wxString permissions = wxString::FromUTF8(facts.mode.c_str());
    permissions.Trim(true);
    modeNumber_ = textNumber(permissions);
  }
  const std::uint32_t owner = nameNumber(facts.owner, ownerSeen_, ownerSeenNumber_);
  const std::uint32_t group = nameNumber(facts.group, groupSeen_, groupSeenNumber_);

  const bool isLink = type == AE_IFLNK;
  const bool isSpecial =
      type == AE_IFIFO || type == AE_IFCHR || type == AE_IFBLK || type == AE_IFSOCK;

  const wxString& normalized = facts.normalizedPath();
  if (normalized.empty()) return;
  if (!facts.hardlink.empty() && !pointsOutside(facts.hardlink)) {
    wxString holder = normalizeMemberPath(facts.hardlink);
    if (!holder.empty() && holder != normalized) hardLinks_[normalized] = std::move(holder);
  }
  addMemberRow(bytesOf(normalized), isDirectory, size, mtime, modeNumber_, owner, group, isLink,
               isLink ? facts.symlink : wxString(), isSpecial, /*recordSize=*/true);
}

void ArchiveIndex::addMember(const wxString& memberPath, bool isDirectory, std::int64_t size,
                             std::int64_t mtime, const wxString& permissions, const wxString& owner,
                             const wxString& group, bool isLink, const wxString& linkTarget,
                             bool isSpecial) {
  const wxString normalized = normalizeMemberPath(memberPath);
  if (normalized.empty()) return;
  addMemberRow(bytesOf(normalized), isDirectory, size, mtime, textNumber(permissions),
               textNumber(owner), textNumber(group), isLink, linkTarget, isSpecial, false);
}

void ArchiveIndex::addMemberRow(std::string_view normalized, bool isDirectory, std::int64_t size,
                                std::int64_t mtime, std::uint32_t permissions, std::uint32_t owner,
                                std::uint32_t group, bool isLink, const wxString& linkTarget,
                                bool isSpecial, bool recordSize) {
  const auto [parent, name] = splitLast(normalized);
  Directory& dir = enterParent(parent);
  if (isDirectory) {
    addDirectoryRow(parent, name, mtime, permissions, owner, group);
    return;
  }
  NamePositions& files = fileNames(dir);
  if (files.find(name) != files.end()) {
    // The first member of a path keeps the row; a hard link to the path takes the size of
    // the last.
    if (recordSize) sizeOverrides_[Bytes(normalized)] = size;
    return;
  }
  addRow(dir, parent,
         makeRow(name, false, size > 0 ? static_cast<std::uint64_t>(size) : 0, mtime, permissions,
                 ownerOrDefault(owner), groupOrDefault(group), isLink, linkTarget, isSpecial));
}

void ArchiveIndex::addDirectory(const wxString& parent, const wxString& name, std::int64_t mtime,
                                const wxString& permissions, const wxString& owner,
                                const wxString& group) {
  addDirectoryRow(bytesOf(parent), bytesOf(name), mtime, textNumber(permissions), textNumber(owner),
                  textNumber(group));
}

void ArchiveIndex::addDirectoryRow(std::string_view parent, std::string_view name,
                                   std::int64_t mtime, std::uint32_t permissions,
                                   std::uint32_t owner, std::uint32_t group) {
  directoryAt(childOf(parent, name));
  Directory& dir = directoryAt(parent);
  NamePositions& names = directoryNames(dir);
  const auto known = names.find(name);
  if (known != names.end()) {
    Row& row = dir.rows[known->second];
    if (mtime != kUnknownTime) row.modified = mtime;
    if (permissions != 0) row.permissions = permissions;
    if (owner != 0) row.owner = owner;
    if (group != 0) row.group = group;
    return;
  }
  addRow(dir, parent,
         makeRow(name, true, 0, mtime, permissions, ownerOrDefault(owner), groupOrDefault(group),
                 false, {}, false));
}

void ArchiveIndex::addFile(const wxString& parent, const FileEntry& entry) {
  const Bytes parentBytes = bytesOf(parent);
  const Bytes name = bytesOf(entry.name);
  Directory& dir = directoryAt(parentBytes);
  NamePositions& files = fileNames(dir);
  if (files.find(name) != files.end()) return;
  Row row = makeRow(name, entry.isDirectory, entry.size, entry.modified,
                    textNumber(entry.permissions), textNumber(entry.owner), textNumber(entry.group),
                    entry.isLink, entry.linkTarget, entry.notViewable);
  row.extension = textNumber(entry.extension);
  addRow(dir, parentBytes, row);
}

void ArchiveIndex::addListedItem(const wxString& dir, const wxString& name, bool isDirectory,
                                 std::int64_t size, std::int64_t mtime) {
  const Bytes parentBytes = bytesOf(dir);
  const Bytes nameBytes = bytesOf(name);
  if (isDirectory) {
    addDirectoryRow(parentBytes, nameBytes, mtime, 0, 0, 0);
    return;
  }
  Directory& parent = directoryAt(parentBytes);
  NamePositions& files = fileNames(parent);
  if (files.find(nameBytes) != files.end()) return;
  addRow(parent, parentBytes,
         makeRow(nameBytes, false, size > 0 ? static_cast<std::uint64_t>(size) : 0, mtime, 0,
                 ownerOrDefault(0), groupOrDefault(0), false, {}, false));
}

void ArchiveIndex::appendRows(const ArchiveDeltaRows& rows) {
  // The batch's texts by their numbers here.
  std::vector<std::uint32_t> texts(std::max<size_t>(1, rows.texts_.size()), 0);
  for (size_t i = 1; i < rows.texts_.size(); ++i) texts[i] = textNumber(rows.texts_[i].str());
  Directory* dir = nullptr;
  std::uint32_t dirParent = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ArchiveDeltaRows::Row& in = rows.row(i);
    const std::string& parent = rows.parents_[in.parent];
    if (dir == nullptr || dirParent != in.parent) {
      dir = &directoryAt(parent);
      dirParent = in.parent;
    }
    const std::string_view name(rows.names_.data() + in.text, in.nameLength);
    // A staged listing copies rows as they come, defaults and all.
    Row row;
    row.text =
        store(name, std::string_view(rows.names_.data() + in.text + in.nameLength, in.linkLength));
    row.nameLength = in.nameLength;
    row.linkLength = in.linkLength;
    row.size = in.size;
    row.modified = in.modified;
    row.extension = texts[in.extension];
    row.permissions = texts[in.permissions];
    row.owner = texts[in.owner];
    row.group = texts[in.group];
    row.isDirectory = in.isDirectory;
    row.isLink = in.isLink;
    row.notViewable = in.notViewable;
    dir->rows.push_back(row);
    if (row.isDirectory) {
      // Adding the directory's own path may add to the map, which moves no directory.
      directoryAt(childOf(parent, name));
    }
  }
}

ArchiveIndex::Row ArchiveIndex::makeRow(std::string_view name, bool isDirectory, std::uint64_t size,
                                        std::int64_t modified, std::uint32_t permissions,
                                        std::uint32_t owner, std::uint32_t group, bool isLink,
                                        const wxString& linkTarget, bool notViewable) {
  Row row;
  if (linkTarget.empty()) {
    row.text = store(name, {});
  } else {
    const Bytes link = bytesOf(linkTarget);
    row.text = store(name, link);
    row.linkLength = static_cast<std::uint32_t>(link.size());
  }
  row.nameLength = static_cast<std::uint32_t>(name.size());
  row.isDirectory = isDirectory;
  row.size = size;
  row.modified = modified;
  row.extension = isDirectory ? 0 : extensionNumber(name);
  row.permissions = permissions;
  row.owner = owner;
  row.group = group;
  row.isLink = isLink;
  row.notViewable = notViewable;
  return row;
}

std::uint32_t ArchiveIndex::ownerOrDefault(std::uint32_t owner) {
  if (owner != 0) return owner;
  // Rows without an owner show the user who browses.
  if (!defaultOwner_) defaultOwner_ = textNumber(defaultOwnership().owner);
  return *defaultOwner_;
}

std::uint32_t ArchiveIndex::groupOrDefault(std::uint32_t group) {
  if (group != 0) return group;
  if (!defaultGroup_) defaultGroup_ = textNumber(defaultOwnership().group);
  return *defaultGroup_;
}

void ArchiveIndex::addRow(Directory& dir, std::string_view parent, const Row& row) {
  auto& names = row.isDirectory ? directoryNames(dir) : fileNames(dir);
  names.emplace(row.name(), static_cast<std::uint32_t>(dir.rows.size()));
  dir.rows.push_back(row);
  if (pendingBatch_ == nullptr) return;
  ArchiveDeltaRows& batch = *pendingBatch_;
  ArchiveDeltaRows::Row& out = batch.appendRow();
  out.size = row.size;
  out.modified = row.modified;
  out.parent = batch.parentNumber(parent);
  out.text = batch.names_.size();
  batch.names_.append(row.text, row.nameLength + row.linkLength);
  out.nameLength = row.nameLength;
  out.linkLength = row.linkLength;
  const auto taken = [&](std::uint32_t number) -> std::uint32_t {
    if (number == 0) return 0;
    if (batch.fromIndex_.size() <= number) batch.fromIndex_.resize(number + 1, 0);
    std::uint32_t& mine = batch.fromIndex_[number];
    if (mine == 0) mine = batch.addText(texts_[number]);
    return mine;
  };
  out.extension = taken(row.extension);
  out.permissions = taken(row.permissions);
  out.owner = taken(row.owner);
  out.group = taken(row.group);
  out.isDirectory = row.isDirectory;
  out.isLink = row.isLink;
  out.notViewable = row.notViewable;
}

ArchiveIndex::Directory& ArchiveIndex::enterParent(std::string_view parent) {
  if (parent_ != nullptr && parentPath_ == parent) return *parent_;
  // A new directory: the chain of directories its path implies, with no facts of their
  // own until their own members come.
  size_t start = 0;
  while (start < parent.size()) {
    size_t end = parent.find('/', start);
    if (end == std::string_view::npos) end = parent.size();
    addDirectoryRow(parent.substr(0, start == 0 ? 0 : start - 1), parent.substr(start, end - start),
                    kUnknownTime, 0, 0, 0);
    start = end + 1;
  }
  parent_ = &directoryAt(parent);
  parentPath_.assign(parent);
  return *parent_;
}

void ArchiveIndex::beginListing(const wxString& dir) {
  const Bytes key = bytesOf(dir);
  listingNew_ = directories_.find(key) == directories_.end();
  Directory& listed = directoryAt(key);
  listed.directories.reset();
  listed.files.reset();
  directoryNames(listed);
  fileNames(listed);
}

void ArchiveIndex::endListing(const wxString& dir, bool listed) {
  forgetParent();
  const auto found = directories_.find(bytesOf(dir));
  if (found == directories_.end()) return;
  // A path the image does not have must not turn into an empty directory that can be shown.
  if (!listed && listingNew_ && found->second.rows.empty()) {
    directories_.erase(found);
    return;
  }
  found->second.directories.reset();
  found->second.files.reset();
}

void ArchiveIndex::finish() {
  pendingBatch_ = nullptr;
  forgetParent();
  for (auto& [path, dir] : directories_) {
    dir.directories.reset();
    dir.files.reset();
    dir.rows.shrink_to_fit();
  }
  std::unordered_map<Bytes, std::int64_t>().swap(sizeOverrides_);
}

ArchiveIndex::Directory& ArchiveIndex::directoryAt(std::string_view path) {
  const auto found = directories_.find(path);
  if (found != directories_.end()) return found->second;
  return directories_.emplace(Bytes(path), Directory()).first->second;
}

ArchiveIndex::NamePositions& ArchiveIndex::directoryNames(Directory& dir) {
  if (!dir.directories) {
    dir.directories = std::make_unique<NamePositions>();
    for (size_t i = 0; i < dir.rows.size(); ++i)
      if (dir.rows[i].isDirectory)
        dir.directories->emplace(dir.rows[i].name(), static_cast<std::uint32_t>(i));
  }
  return *dir.directories;
}

ArchiveIndex::NamePositions& ArchiveIndex::fileNames(Directory& dir) {
  if (!dir.files) {
    dir.files = std::make_unique<NamePositions>();
    for (size_t i = 0; i < dir.rows.size(); ++i)
      if (!dir.rows[i].isDirectory)
        dir.files->emplace(dir.rows[i].name(), static_cast<std::uint32_t>(i));
  }
  return *dir.files;
}

const char* ArchiveIndex::store(std::string_view first, std::string_view second) {
  const size_t length = first.size() + second.size();
  if (length > room_) {
    const size_t size = std::max(kBlockBytes, length);
    blocks_.push_back(std::make_unique<char[]>(size));
    free_ = blocks_.back().get();
    room_ = size;
  }
  char* const at = free_;
  if (!first.empty()) std::memcpy(at, first.data(), first.size());
  if (!second.empty()) std::memcpy(at + first.size(), second.data(), second.size());
  free_ += length;
  room_ -= length;
  return at;
}

std::uint32_t ArchiveIndex::textNumber(const wxString& text) {
  if (text.empty()) return 0;
  const auto found = textNumbers_.find(text);
  if (found != textNumbers_.end()) return found->second;
  const auto number = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text);
  textNumbers_.emplace(text, number);
  return number;
}

std::uint32_t ArchiveIndex::nameNumber(const std::string& utf8, std::string& seen,
                                       std::uint32_t& number) {
  // Absent and empty names are both no name; the seen bytes are empty exactly then.
  if (seen != utf8) {
    seen = utf8;
    number = textNumber(fromUtf8Chars(utf8.c_str()));
  }
  return number;
}

std::uint32_t ArchiveIndex::extensionNumber(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return 0;
  const std::string_view tail = name.substr(dot + 1);
  if (tail != extensionSeen_) {
    extensionSeen_.assign(tail);
    extensionSeenNumber_ = textNumber(textOf(tail).Lower());
  }
  return extensionSeenNumber_;
}

void ArchiveIndex::forgetParent() {
  parent_ = nullptr;
  parentPath_.clear();
}

// --- Reading. ---

FileEntry ArchiveIndex::entryOf(const Row& row) const {
  FileEntry entry;
  entry.name = textOf(row.name());
  if (row.extension != 0) entry.extension = texts_[row.extension].str();
  entry.permissions = texts_[row.permissions];
  entry.owner = texts_[row.owner];
  entry.group = texts_[row.group];
  entry.isDirectory = row.isDirectory;
  entry.isLink = row.isLink;
  entry.notViewable = row.notViewable;
  if (row.linkLength != 0) entry.linkTarget = textOf(row.link());
  entry.size = row.size;
  entry.modified = row.modified;
  return entry;
}

bool ArchiveIndex::hasDirectory(const wxString& dir) const {
  return directories_.find(bytesOf(dir)) != directories_.end();
}

void ArchiveIndex::appendRowsOf(const wxString& dir, std::vector<FileEntry>& rows) const {
  const auto found = directories_.find(bytesOf(dir));
  if (found == directories_.end()) return;
  rows.reserve(rows.size() + found->second.rows.size());
  for (const Row& row : found->second.rows) rows.push_back(entryOf(row));
}

std::optional<FileEntry> ArchiveIndex::directoryRow(const wxString& parent,
                                                    const wxString& name) const {
  const auto found = directories_.find(bytesOf(parent));
  if (found == directories_.end()) return std::nullopt;
  const Bytes key = bytesOf(name);
  for (const Row& row : found->second.rows)
    if (row.isDirectory && row.name() == key) return entryOf(row);
  return std::nullopt;
}

template <typename Visit>
void ArchiveIndex::walkUnder(const wxString& dir, Visit&& visit) const {
  const Bytes d = bytesOf(normalizeMemberPath(dir));
  const Bytes prefix = d.empty() ? Bytes() : d + "/";
  for (auto found = directories_.lower_bound(d); found != directories_.end(); ++found) {
    const Bytes& key = found->first;
    // Keys below d sort right after it; the first key that is neither d nor below it ends
    // the run, except that keys such as "d-x" sort between "d" and "d/".
    if (!d.empty() && key != d && key.compare(0, prefix.size(), prefix) != 0) {
      if (key.compare(0, d.size(), d) == 0) continue;
      break;
    }
    for (const Row& row : found->second.rows) visit(key, row);
  }
}

std::vector<ArchiveItem> ArchiveIndex::itemsUnder(const wxString& dir) const {
  std::vector<ArchiveItem> items;
  size_t total = 0;
  walkUnder(dir, [&total](const Bytes&, const Row&) { ++total; });
  items.reserve(total);
  Bytes path;
  walkUnder(dir, [&](const Bytes& key, const Row& row) {
    path.assign(key);
    if (!key.empty()) path += '/';
    path.append(row.name());
    // Filled in place: the toolkit's strings copy when moved.
    ArchiveItem& item = items.emplace_back();
    item.path = textOf(path);
    item.isDirectory = row.isDirectory;
    item.isLink = row.isLink;
    if (row.linkLength != 0) item.linkTarget = textOf(row.link());
    item.size = static_cast<std::int64_t>(row.size);
  });
  return items;
}

void ArchiveIndex::forEachItemUnder(const wxString& dir,
                                    const std::function<void(const ArchiveItem&)>& visit) const {
  ArchiveItem item;
  Bytes path;
  walkUnder(dir, [&](const Bytes& key, const Row& row) {
    path.assign(key);
    if (!key.empty()) path += '/';
    path.append(row.name());
    item.path = textOf(path);
    item.isDirectory = row.isDirectory;
    item.isLink = row.isLink;
    if (row.linkLength != 0)
      item.linkTarget = textOf(row.link());
    else
      item.linkTarget.clear();
    item.size = static_cast<std::int64_t>(row.size);
    visit(item);
  });
}

// --- Batches. ---

ArchiveDeltaRows::ArchiveDeltaRows(std::initializer_list<ArchiveDeltaItem> items) {
  for (const ArchiveDeltaItem& item : items) push_back(item);
}

ArchiveDeltaRows::ArchiveDeltaRows(const ArchiveDeltaRows& other)
    : count_(other.count_),
      names_(other.names_),
      parents_(other.parents_),
      texts_(other.texts_),
      fromIndex_(other.fromIndex_) {
  for (const auto& block : other.blocks_) {
    blocks_.push_back(std::make_unique<Row[]>(kBlockRows));
    std::copy(block.get(), block.get() + kBlockRows, blocks_.back().get());
  }
}

ArchiveDeltaRows& ArchiveDeltaRows::operator=(const ArchiveDeltaRows& other) {
  if (this != &other) *this = ArchiveDeltaRows(other);
  return *this;
}

ArchiveDeltaRows::~ArchiveDeltaRows() = default;

ArchiveDeltaRows::Row& ArchiveDeltaRows::appendRow() {
  if (count_ == blocks_.size() * kBlockRows) blocks_.push_back(std::make_unique<Row[]>(kBlockRows));
  Row& row = blocks_[count_ / kBlockRows][count_ % kBlockRows];
  row = Row();
  ++count_;
  return row;
}

std::uint32_t ArchiveDeltaRows::parentNumber(std::string_view parent) {
  // Rows come grouped by directory: the last directory is nearly always the one.
  if (!parents_.empty() && parents_.back() == parent)
    return static_cast<std::uint32_t>(parents_.size() - 1);
  parents_.emplace_back(parent);
  return static_cast<std::uint32_t>(parents_.size() - 1);
}

std::uint32_t ArchiveDeltaRows::addText(const SharedText& text) {
  if (texts_.empty()) texts_.emplace_back();
  texts_.push_back(text);
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

std::uint32_t ArchiveDeltaRows::textNumber(const wxString& text) {
  if (text.empty()) return 0;
  for (size_t i = 1; i < texts_.size(); ++i)
    if (texts_[i] == text) return static_cast<std::uint32_t>(i);
  return addText(SharedText(text));
}

void ArchiveDeltaRows::push_back(const ArchiveDeltaItem& item) {
  const FileEntry& entry = item.entry;
  const std::string name = bytesOf(entry.name);
  const std::string link = bytesOf(entry.linkTarget);
  const std::uint32_t parent = parentNumber(bytesOf(item.parentDir));
  Row& row = appendRow();
  row.parent = parent;
  row.size = entry.size;
  row.modified = entry.modified;
  row.text = names_.size();
  names_ += name;
  names_ += link;
  row.nameLength = static_cast<std::uint32_t>(name.size());
  row.linkLength = static_cast<std::uint32_t>(link.size());
  row.extension = textNumber(entry.extension);
  row.permissions = textNumber(entry.permissions);
  row.owner = textNumber(entry.owner);
  row.group = textNumber(entry.group);
  row.isDirectory = entry.isDirectory;
  row.isLink = entry.isLink;
  row.notViewable = entry.notViewable;
}

void ArchiveDeltaRows::clear() { *this = ArchiveDeltaRows(); }

ArchiveDeltaItem ArchiveDeltaRows::operator[](size_t i) const {
  const Row& in = row(i);
  ArchiveDeltaItem item;
  item.parentDir = textOf(parents_[in.parent]);
  FileEntry& entry = item.entry;
  entry.name = textOf(std::string_view(names_.data() + in.text, in.nameLength));
  if (in.linkLength != 0)
    entry.linkTarget =
        textOf(std::string_view(names_.data() + in.text + in.nameLength, in.linkLength));
  if (in.extension != 0) entry.extension = texts_[in.extension].str();
  if (in.permissions != 0) entry.permissions = texts_[in.permissions];
  if (in.owner != 0) entry.owner = texts_[in.owner];
  if (in.group != 0) entry.group = texts_[in.group];
  entry.isDirectory = in.isDirectory;
  entry.isLink = in.isLink;
  entry.notViewable = in.notViewable;
  entry.size = in.size;
  entry.modified = in.modified;
  return item;
}

bool DeltaBatch::due() const { return !pending.empty() && watch.Time() - lastFlush >= kInterval; }

void DeltaBatch::flush() {
  if (!onDelta || pending.empty()) return;
  lastFlush = watch.Time();
  ArchiveDeltaRows rows = std::move(pending);
  pending.clear();
  onDelta(std::move(rows));
}

}  // namespace tsl
