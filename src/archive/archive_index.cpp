/*
 * Keeps the members of an archive as compact rows grouped by directory, and turns them back into
 * file entries, items or batches on request. Paths come in as wide text, are brought to normal
 * form and encoded to a byte form; names and link targets then go into an arena, while modes,
 * owners and groups are stored once and referred to by number. A row joins its directory's chain
 * and, during a building pass, a shared hash table that finds duplicates; finish drops that table,
 * and a later look-up rebuilds it directory by directory. Row numbers grow in order of arrival, so
 * a reader can limit itself to the rows below a given number. Sorted orders are made apart from
 * the index, handed back to be kept, and dropped by changes such as a new row or a new size.
 */
#include "archive/archive_index.h"

#include "archive/archive_entry.h"
#include "core/entry_name_order.h"
#include "core/text.h"
#include "model/entry_order.h"
#include "platform/file_status.h"

#include <archive.h>
#include <archive_entry.h>

#include <wx/stopwatch.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <utility>

namespace tsl {

namespace {

// Longer names are decoded through the heap.
constexpr size_t kShortText = 256;

// Any wide character survives a round trip through textOf, surrogates included, which strict UTF-8
// would refuse. U+20AC takes a tail of 2: the lead is 0xe0 | 2 = 0xe2, then 0x82 and 0xac follow.
void appendBytes(std::string& out, const wchar_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // The top bit is masked off because six bytes carry 31 bits; with it set, the shifted lead
    // bits would run into the marker bits of 0xfc.
    const auto c = static_cast<std::uint32_t>(text[i]) & 0x7fffffffu;
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // The original, variable-length form of UTF-8: up to 31 bits in up to six bytes.
    int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : 5;
    // Indexed by the number of tail bytes; slot 0 is a filler, since a character below 0x80 has
    // already been written as a single byte.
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

// The inverse of appendBytes. It expects bytes that function made, so it does not check that a
// tail byte really is one.
wxString textOf(std::string_view bytes) {
  wchar_t shortBuffer[kShortText];
  std::vector<wchar_t> longBuffer;
  wchar_t* wide = shortBuffer;
  // Each character takes at least one byte, so a buffer of as many wide characters as there are
  // bytes cannot overflow.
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
    // The mask leaves just the payload of the lead: 0x1f for one tail byte, 0x0f for two, down to
    // 0x01 for five.
    std::uint32_t c = lead & (0x3fu >> tail);
    // The second test stops a sequence cut short by the end of the text from reading past it.
    for (int k = 0; k < tail && i < bytes.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(bytes[i++]) & 0x3f);
    wide[count++] = static_cast<wchar_t>(c);
  }
  return wxString(wide, count);
}

// A null becomes an empty text, because std::string must not be assigned from a null pointer.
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
  // The UTF-8 getter is called only when the raw text is missing or has a byte above 0x7f, which
  // saves the conversion for ordinary names.
  const char* const ascii = plainAscii(raw);
  assignChars(target, ascii != nullptr ? ascii : utf8(entry));
}

// The parent part and the last component of a path in normal form.
std::pair<std::string_view, std::string_view> splitLast(std::string_view path) {
  // "a/b/c" gives "a/b" and "c"; a path without a slash gives an empty parent, which stands for
  // the root. Both parts are views into the argument, so its bytes must outlive them.
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string childOf(std::string_view parent, std::string_view name) {
  std::string child;
  child.reserve(parent.size() + 1 + name.size());
  child.append(parent);
  // The root is the empty path, so its children get no slash: "" and "a" give "a", not "/a".
  if (!parent.empty()) child += '/';
  child.append(name);
  return child;
}

// A hard link stored as an absolute path or one that climbs with ".." names no member: its
// normal form could name an unrelated one.
bool pointsOutside(const wxString& stored) {
  // The caller has made sure the text is not empty before this first character is read.
  if (stored[0] == L'/') return true;
  size_t start = 0;
  while (start <= stored.length()) {
    size_t end = stored.find(L'/', start);
    if (end == wxString::npos) end = stored.length();
    // The component must be exactly two dots: "a/../b" matches at its second component, while
    // "a..b" is one component of four characters and does not.
    if (end - start == 2 && stored[start] == L'.' && stored[start + 1] == L'.') return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void ArchiveEntryFacts::setPaths(archive_entry* entry) {
  // As archiveEntryPath reads it, without the conversion for a name of plain ASCII.
  const char* ascii = plainAscii(archive_entry_pathname(entry));
  // Skips one leading "./" just as archiveEntryPath does, so both ways of reading a name give the
  // same stored path.
  if (ascii != nullptr && ascii[0] == '.' && ascii[1] == '/') ascii += 2;
  wxString path = ascii != nullptr ? decodeMemberName(ascii) : archiveEntryPath(entry);
  storedPath.swap(path);
  // The normalized form is worked out and stored only when it differs from the stored path. When
  // normal is true, normalizedForm is left as it was and may belong to an earlier entry, so the
  // flag has to be consulted first.
  normal = isNormalMemberPath(storedPath);
  if (!normal) {
    wxString form = normalizeMemberPath(storedPath);
    normalizedForm.swap(form);
  }
}

void ArchiveEntryFacts::setPaths(const wxString& path, const wxString& normalized) {
  storedPath = path;
  // Comparing addresses first spares the text comparison when the caller passes one string for
  // both arguments.
  normal = &path == &normalized || path == normalized;
  if (!normal) normalizedForm = normalized;
}

// Copies everything but the paths, which setPaths takes, out of the library's entry. Each field is
// set or cleared on every call, so one object can serve a run of entries without keeping a value
// from the one before.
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
  // An empty hardlink is how indexFacts recognises a member that is not a hard link, so an entry
  // without one must leave the text empty.
  if (hardlinkUtf8 == nullptr && hardlinkRaw == nullptr)
    hardlink.clear();
  else
    hardlink = entryText(hardlinkUtf8, hardlinkRaw);
  if (type == AE_IFLNK)
    symlink = entryText(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
  else
    symlink.clear();
}

// Slot 0 of both tables is filled from the start: number 0 means no text in texts_, and no
// permissions, owner or group in facts_. Readers can therefore index either table with 0 without
// testing for it.
ArchiveIndex::ArchiveIndex() : texts_(1), facts_(1) {}

void ArchiveIndex::start() {
  *this = ArchiveIndex();
  // The root is made at once, so it exists even if the archive turns out to have no members.
  directoryAt({});
}

ArchiveIndex::~ArchiveIndex() = default;

// Moving a map hands its nodes over without relocating them, so the key addresses in
// directoryPaths_ and the references to directories remain good in the index that receives them.
ArchiveIndex::ArchiveIndex(ArchiveIndex&&) noexcept = default;

ArchiveIndex& ArchiveIndex::operator=(ArchiveIndex&&) noexcept = default;

// --- Building. ---

void ArchiveIndex::indexEntry(archive_entry* entry) {
  const wxString path = archiveEntryPath(entry);
  if (path.empty()) return;
  // The facts are read in full before indexing, so a single entry and facts gathered elsewhere go
  // through the same code in indexFacts.
  ArchiveEntryFacts facts;
  facts.setPaths(path, normalizeMemberPath(path));
  facts.read(entry);
  indexFacts(facts);
}

// Turns one member's facts into a row: it settles the size, converts the time to milliseconds,
// replaces texts by numbers, and leaves placing the row to addMemberRow. The member order of the
// archive matters, because a hard link takes its size from what came before it.
void ArchiveIndex::indexFacts(const ArchiveEntryFacts& facts) {
  // Cleared first, so that after an entry that adds no file row, such as a directory or a repeated
  // path, setLastFileSize changes nothing instead of an earlier row.
  lastFileRow_ = kNoRow;
  const wxString& path = facts.storedPath;
  if (path.empty()) return;
  const unsigned type = facts.type;
  // A trailing slash marks a directory too, whatever type is recorded; this has to be read from
  // the stored path, since the normal form has no trailing slash.
  const bool isDirectory = type == AE_IFDIR || path.Last() == L'/';

  std::int64_t size = 0;
  if (!facts.hardlink.empty()) {
    // The size recorded for the target, when it came first.
    const Bytes target = bytesOf(normalizeMemberPath(facts.hardlink));
    // A repeated path keeps its first row, while the size of its last member is noted here, and a
    // link wants the latter. With "a" of 10 bytes and then "a" of 20, the row of "a" says 10 and a
    // later hard link to "a" gets 20.
    const auto replaced = sizeOverrides_.find(target);
    if (replaced != sizeOverrides_.end()) {
      size = replaced->second;
    } else {
      const auto [parent, name] = splitLast(target);
      const auto dir = directories_.find(parent);
      // The look-up is limited to directories already in the name table, which is where
      // addMemberRow puts a directory when it adds a file to it. If the target is not found, the
      // size stays 0.
      if (dir != directories_.end() && dir->second.named) {
        const std::uint32_t at = findName(dir->second, name, false);
        if (at != kNoRow) {
          const std::uint64_t held = sizeOf(rowAt(at));
          // The row marks an unknown size with kUnknownSize, while the building methods pass it as
          // a negative number, so it is translated here and back again in addMemberRow.
          size = held == kUnknownSize ? -1 : static_cast<std::int64_t>(held);
        }
      }
    }
  } else if (!isDirectory && facts.sizeSet && facts.size >= 1) {
    // Sizes below 1 fall through and leave 0, so a negative recorded size is not mistaken for the
    // -1 that means unknown.
    size = facts.size;
  } else if (!isDirectory && !facts.sizeSet && type == AE_IFREG) {
    size = -1;  // not recorded: unknown, not empty
  }

  std::int64_t mtime = kUnknownTime;
  // A recorded time of -1 second counts as unknown. Other times go from seconds to milliseconds:
  // 1700000000 becomes 1700000000000.
  if (facts.mtimeSet && facts.mtime != -1) mtime = facts.mtime * 1000;

  // Members of one archive share a handful of modes, owners and groups: each is converted
  // once.
  if (modeSeen_ != facts.mode) {
    modeSeen_ = facts.mode;
    wxString permissions = wxString::FromUTF8(facts.mode.c_str());
    // The library's mode text ends in a blank or a mark for access lists; trimming removes the
    // blank from the shown text.
    permissions.Trim(true);
    modeNumber_ = textNumber(permissions);
  }
  // Owner and group each have their own remembered name, so members with owner "root" and group
  // "wheel" do not push each other's value out.
  const std::uint32_t owner = nameNumber(facts.owner, ownerSeen_, ownerSeenNumber_);
  const std::uint32_t group = nameNumber(facts.group, groupSeen_, groupSeenNumber_);

  const bool isLink = type == AE_IFLNK;
  const bool isSpecial =
      type == AE_IFIFO || type == AE_IFCHR || type == AE_IFBLK || type == AE_IFSOCK;

  const wxString& normalized = facts.normalizedPath();
  // The root itself and a path with a ".." component both come out empty, and neither gets a row.
  if (normalized.empty()) return;
  if (!facts.hardlink.empty() && !pointsOutside(facts.hardlink)) {
    wxString holder = normalizeMemberPath(facts.hardlink);
    // A link to its own path is left out, and a path linked more than once keeps the last holder.
    // The row below is added whether or not a holder was noted.
    if (!holder.empty() && holder != normalized) hardLinks_[normalized] = std::move(holder);
  }
  addMemberRow(bytesOf(normalized), isDirectory, size, mtime, modeNumber_, owner, group, isLink,
               isLink ? facts.symlink : wxString(), isSpecial, /*recordSize=*/true);
}

// Adds a member whose facts the caller already holds. Unlike indexFacts it passes false for
// recordSize, so a repeated path leaves no trace at all.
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
  // Makes the directories the path implies before the member itself: "a/b/c.txt" gives a row for
  // "a" in the root, one for "b" in "a", and then the file in "a/b". The reference stays good
  // although more directories may be added below, because the map does not move them.
  Directory& dir = enterParent(parent);
  // A directory is merged into the row it may already have, rather than being turned away as a
  // repeated file is.
  if (isDirectory) {
    addDirectoryRow(parent, name, mtime, permissions, owner, group);
    return;
  }
  // The search is for files alone: a directory of the same name is a different key, so the two can
  // stand side by side.
  if (findName(dir, name, false) != kNoRow) {
    // The first member of a path keeps the row; a hard link to the path takes the size of
    // the last.
    if (recordSize) sizeOverrides_[Bytes(normalized)] = size;
    return;
  }
  const std::uint64_t held = size < 0 ? kUnknownSize : static_cast<std::uint64_t>(size);
  const std::optional<Row> row =
      makeRow(name, false, held, mtime, permissions, ownerOrDefault(owner), groupOrDefault(group),
              isLink, linkTarget, isSpecial);
  // No row is made when the texts cannot be stored; the member is then passed over.
  if (row) lastFileRow_ = addRow(dir, parent, *row);
}

// Corrects the size of the file row added last, for a size that becomes known after the row was
// made.
void ArchiveIndex::setLastFileSize(std::uint64_t size) {
  if (lastFileRow_ == kNoRow || lastFileRow_ >= rowCount_) return;
  // An order kept by size would be wrong after the change.
  dropOrders();
  setSize(rowAt(lastFileRow_), size);
}

void ArchiveIndex::addDirectory(const wxString& parent, const wxString& name, std::int64_t mtime,
                                const wxString& permissions, const wxString& owner,
                                const wxString& group) {
  addDirectoryRow(bytesOf(parent), bytesOf(name), mtime, textNumber(permissions), textNumber(owner),
                  textNumber(group));
}

// Adds a directory's row or completes the one it has. For permissions, owner and group a 0 means
// not given, and so does kUnknownTime for the time; on an existing row such values leave what is
// there. Rows for the directories above parent are not made here, which is enterParent's task.
void ArchiveIndex::addDirectoryRow(std::string_view parent, std::string_view name,
                                   std::int64_t mtime, std::uint32_t permissions,
                                   std::uint32_t owner, std::uint32_t group) {
  // The directory itself is entered as well as its row in the parent, so it can be listed even if
  // nothing ever comes inside it.
  directoryAt(childOf(parent, name));
  Directory& dir = directoryAt(parent);
  const std::uint32_t known = findName(dir, name, true);
  if (known != kNoRow) {
    // A new time can move the row within a kept order, so the orders go before the row changes.
    dropOrders();
    Row& row = rowAt(known);
    if (mtime != kUnknownTime) setModified(row, mtime);
    // A copy, not a reference: factsNumber may append to facts_ and move its elements. The shared
    // record itself must not be edited either, since other rows can point at it; the row gets
    // another number instead.
    RowFacts facts = facts_[row.facts];
    if (permissions != 0) facts.permissions = permissions;
    if (owner != 0) facts.owner = owner;
    if (group != 0) facts.group = group;
    row.facts = factsNumber(facts.permissions, facts.owner, facts.group);
    return;
  }
  // Defaults are filled in only for a new row. Were they applied above as well, an entry without
  // an owner would overwrite a real owner with the default.
  const std::optional<Row> row = makeRow(name, true, 0, mtime, permissions, ownerOrDefault(owner),
                                         groupOrDefault(group), false, {}, false);
  if (row) addRow(dir, parent, *row);
}

void ArchiveIndex::addFile(const wxString& parent, const FileEntry& entry) {
  const Bytes parentBytes = bytesOf(parent);
  const Bytes name = bytesOf(entry.name);
  Directory& dir = directoryAt(parentBytes);
  if (findName(dir, name, false) != kNoRow) return;
  // Owner and group are taken as the entry has them; an empty one stays empty here instead of
  // getting the default.
  std::optional<Row> row =
      makeRow(name, entry.isDirectory, entry.sizeUnknown ? kUnknownSize : entry.size,
              entry.modified, textNumber(entry.permissions), textNumber(entry.owner),
              textNumber(entry.group), entry.isLink, entry.linkTarget, entry.notViewable);
  if (row) addRow(dir, parentBytes, *row);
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
  if (findName(parent, nameBytes, false) != kNoRow) return;
  // A negative size is stored as 0 here, not as unknown the way addMemberRow treats it.
  const std::optional<Row> row =
      makeRow(nameBytes, false, size > 0 ? static_cast<std::uint64_t>(size) : 0, mtime, 0,
              ownerOrDefault(0), groupOrDefault(0), false, {}, false);
  if (row) addRow(parent, parentBytes, *row);
}

// Copies a batch from another listing into this index, translating its private text and parent
// numbers. Rows are neither checked for duplicates nor passed on to a pending batch, so the batch
// must not repeat what is already held.
void ArchiveIndex::appendRows(const ArchiveDeltaRows& rows) {
  // The batch's texts by their numbers here.
  std::vector<std::uint32_t> texts(std::max<size_t>(1, rows.texts_.size()), 0);
  // Each distinct text is looked up once for the whole batch rather than once per row. Slot 0 is
  // skipped and keeps 0, which means no text on both sides.
  for (size_t i = 1; i < rows.texts_.size(); ++i) texts[i] = textNumber(rows.texts_[i].str());
  Directory* dir = nullptr;
  std::uint32_t dirParent = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ArchiveDeltaRows::Row& in = rows.row(i);
    const std::string& parent = rows.parents_[in.parent];
    // The directory is looked up again only when the parent number changes, which pays off because
    // rows come grouped by directory.
    if (dir == nullptr || dirParent != in.parent) {
      dir = &directoryAt(parent);
      dirParent = in.parent;
    }
    const std::string_view name(rows.names_.data() + in.text, in.nameLength);
    // A staged listing copies rows as they come, defaults and all.
    Row row;
    if (!storeTexts(row, name,
                    std::string_view(rows.names_.data() + in.text + in.nameLength, in.linkLength)))
      continue;
    setSize(row, in.size);
    setModified(row, in.modified);
    row.facts = factsNumber(texts[in.permissions], texts[in.owner], texts[in.group]);
    row.isDirectory = in.isDirectory;
    row.isLink = in.isLink;
    row.notViewable = in.notViewable;
    const std::uint32_t number = appendRow(*dir, row);
    // A directory not yet in the name table needs nothing here: its first look-up enters its whole
    // chain, these rows included.
    if (dir->named) nameRow(*dir, number);
    if (row.isDirectory) {
      // Adding the directory's own path may add to the map, which moves no directory.
      directoryAt(childOf(parent, name));
    }
  }
}

std::optional<ArchiveIndex::Row> ArchiveIndex::makeRow(std::string_view name, bool isDirectory,
                                                       std::uint64_t size, std::int64_t modified,
                                                       std::uint32_t permissions,
                                                       std::uint32_t owner, std::uint32_t group,
                                                       bool isLink, const wxString& linkTarget,
                                                       bool notViewable) {
  Row row;
  // The texts go first because they are the one part that can fail; nothing has been added to a
  // directory yet at that point.
  if (!storeTexts(row, name, linkTarget.empty() ? Bytes() : bytesOf(linkTarget)))
    return std::nullopt;
  row.isDirectory = isDirectory;
  setSize(row, size);
  setModified(row, modified);
  row.facts = factsNumber(permissions, owner, group);
  row.isLink = isLink;
  row.notViewable = notViewable;
  return row;
}

// Writes a row's texts into the arena as one run: the name, then, for a link, four bytes of length
// and the target. A link "ln" to "a/b" takes 2 + 4 + 3 = 9 bytes. The row keeps only the position,
// the name's length and a flag, and is left untouched on failure.
bool ArchiveIndex::storeTexts(Row& row, std::string_view name, std::string_view link) {
  if (name.size() > kLongestName || link.size() > 0xffffffffu) return false;
  std::optional<std::uint32_t> text;
  if (link.empty()) {
    text = store(name, {});
  } else {
    const auto length = static_cast<std::uint32_t>(link.size());
    Bytes stored(sizeof length, '\0');
    // Copied byte by byte because the length follows the name directly and can lie at any address;
    // a reader must copy it out the same way.
    std::memcpy(stored.data(), &length, sizeof length);
    stored.append(link);
    text = store(name, stored);
  }
  if (!text) return false;
  row.text = *text;
  row.nameLength = static_cast<std::uint32_t>(name.size());
  row.hasLinkTarget = !link.empty();
  return true;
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

std::uint32_t ArchiveIndex::addRow(Directory& dir, std::string_view parent, const Row& row) {
  // The caller looked the name up, so the directory's rows are in the name table.
  const std::uint32_t number = appendRow(dir, row);
  // Entering the row at once lets the next findName see it, which is what keeps a repeated member
  // from getting a second row.
  nameRow(dir, number);
  if (pendingBatch_ == nullptr) return number;
  // The batch receives its own copy of the row and its texts, with its own numbering, so it can be
  // read without this index.
  ArchiveDeltaRows& batch = *pendingBatch_;
  ArchiveDeltaRows::Row& out = batch.appendRow();
  out.size = sizeOf(row);
  out.modified = modifiedOf(row);
  out.parent = batch.parentNumber(parent);
  // The position has to be taken before the name is appended. Name and link target follow each
  // other here without the length bytes of the arena, since the batch row has a field for each
  // length.
  out.text = batch.names_.size();
  const std::string_view link = linkOf(row);
  batch.names_.append(nameOf(row));
  batch.names_.append(link);
  out.nameLength = row.nameLength;
  out.linkLength = static_cast<std::uint32_t>(link.size());
  // Maps a text number of this index to the batch's own, adding the text on first use. A 0 in
  // fromIndex_ can mean not taken yet, because addText keeps slot 0 for the empty text and gives
  // out numbers from 1.
  const auto taken = [&](std::uint32_t number) -> std::uint32_t {
    if (number == 0) return 0;
    if (batch.fromIndex_.size() <= number) batch.fromIndex_.resize(number + 1, 0);
    std::uint32_t& mine = batch.fromIndex_[number];
    if (mine == 0) mine = batch.addText(texts_[number]);
    return mine;
  };
  out.extension = row.isDirectory ? 0 : taken(extensionNumber(nameOf(row)));
  const RowFacts& facts = facts_[row.facts];
  out.permissions = taken(facts.permissions);
  out.owner = taken(facts.owner);
  out.group = taken(facts.group);
  out.isDirectory = row.isDirectory;
  out.isLink = row.isLink;
  out.notViewable = row.notViewable;
  return number;
}

// Returns the directory for a path in normal form, making it and those above it if needed. Members
// of one directory usually follow each other, so the last one is remembered and the chain is
// walked only on a change.
ArchiveIndex::Directory& ArchiveIndex::enterParent(std::string_view parent) {
  // The pointer has to be tested as well as the path: with nothing remembered the path is empty,
  // which is also the path of the root.
  if (parent_ != nullptr && parentPath_ == parent) return *parent_;
  // A new directory: the chain of directories its path implies, with no facts of their
  // own until their own members come.
  size_t start = 0;
  while (start < parent.size()) {
    size_t end = parent.find('/', start);
    if (end == std::string_view::npos) end = parent.size();
    // For "a/bc" the first turn adds "a" to the root; the second starts at 2 and adds "bc" to "a",
    // cutting the slash off the parent part by taking start - 1 characters. Passing no facts
    // leaves an existing row's facts alone.
    addDirectoryRow(parent.substr(0, start == 0 ? 0 : start - 1), parent.substr(start, end - start),
                    kUnknownTime, 0, 0, 0);
    start = end + 1;
  }
  parent_ = &directoryAt(parent);
  parentPath_.assign(parent);
  return *parent_;
}

// Opens the listing of one directory; endListing closes it. Whether the directory is new is held
// in a single flag, so listings must not overlap.
void ArchiveIndex::beginListing(const wxString& dir) {
  const Bytes key = bytesOf(dir);
  // This must be asked before directoryAt, which makes the directory if it is not there.
  listingNew_ = directories_.find(key) == directories_.end();
  Directory& listed = directoryAt(key);
  // Its rows are looked up by name while it is listed.
  findName(listed, {}, false);
}

void ArchiveIndex::endListing(const wxString& dir, bool listed) {
  // The remembered parent may be the very directory erased below, and its pointer would then
  // dangle.
  forgetParent();
  const auto found = directories_.find(bytesOf(dir));
  if (found == directories_.end()) return;
  // A path the image does not have must not turn into an empty directory that can be shown.
  if (!listed && listingNew_ && found->second.count == 0) {
    // The slot points at the key inside the map node, so it is emptied before the node goes. It is
    // kept rather than removed because directory numbers are positions in this list, and rows
    // refer to them.
    directoryPaths_[found->second.number] = nullptr;
    directories_.erase(found);
  }
}

// Ends a building pass and gives back the memory that only building needs. Adding rows afterwards
// still works, at the cost of entering the directories concerned into the name table again.
void ArchiveIndex::finish() {
  pendingBatch_ = nullptr;
  forgetParent();
  // The flags must be reset together with the table. Otherwise findName would take a directory for
  // entered, miss its rows and let duplicates in.
  for (auto& [path, dir] : directories_) dir.named = false;
  // Swapping with an empty vector releases the storage, which clear would keep.
  std::vector<std::uint32_t>().swap(names_);
  namesUsed_ = 0;
  std::unordered_map<Bytes, std::int64_t>().swap(sizeOverrides_);
}

// Finds a directory or makes an empty one with the next number. No row is added in the parent;
// that is left to the callers. References and key addresses stay good as the map grows.
ArchiveIndex::Directory& ArchiveIndex::directoryAt(std::string_view path) {
  const auto found = directories_.find(path);
  if (found != directories_.end()) return found->second;
  const auto placed = directories_.emplace(Bytes(path), Directory()).first;
  Directory& made = placed->second;
  made.number = directoryCount_++;
  directoryPaths_.push_back(&placed->first);
  // Records how many rows there were when the directory was made, which places it in the same
  // sequence as the row numbers.
  made.madeAt = rowCount_;
  return made;
}

std::uint32_t ArchiveIndex::appendRow(Directory& dir, const Row& row) {
  // kNoRow marks the end of a chain and an empty table slot, so it can never be a row's number;
  // the index is full when the count reaches it.
  if (rowCount_ == kNoRow) return kNoRow;
  dropOrders();
  // Rows live in blocks of fixed size that are never moved, so a reference to a row survives later
  // additions.
  if ((rowCount_ >> kBlockRowShift) == rowBlocks_.size())
    rowBlocks_.push_back(std::make_unique<Row[]>(kBlockRowCount));
  const std::uint32_t number = rowCount_++;
  Row& placed = rowAt(number);
  placed = row;
  // The chain fields are set here, whatever the passed row held. Appending at the tail keeps a
  // directory's rows in order of arrival, with rising numbers, and readers rely on that.
  placed.next = kNoRow;
  placed.directory = dir.number;
  if (dir.last == kNoRow)
    dir.first = number;
  else
    rowAt(dir.last).next = number;
  dir.last = number;
  ++dir.count;
  return number;
}

size_t ArchiveIndex::nameHash(std::uint32_t directory, std::string_view name, bool isDirectory) {
  size_t hash = std::hash<std::string_view>()(name);
  // Directory number and kind share one value: directory 3 gives 6 for a file and 7 for a
  // directory, so equal names in different places or of different kinds spread apart.
  hash ^= (static_cast<size_t>(directory) * 2 + (isDirectory ? 1 : 0)) * 0x9e3779b97f4a7c15ull;
  // The table uses only the low bits of the hash, so the high bits are folded down into them.
  return hash ^ (hash >> 29);
}

// Looks up a file or a directory by name among the rows of one directory, and returns kNoRow if
// there is none. The table stores row numbers alone; the names compared are read from the arena.
std::uint32_t ArchiveIndex::findName(Directory& dir, std::string_view name, bool isDirectory) {
  if (!dir.named) {
    // The directory's rows enter the table on its first look-up in a pass.
    dir.named = true;
    for (std::uint32_t i = dir.first; i != kNoRow; i = rowAt(i).next) nameRow(dir, i);
  }
  // Without a table the mask would wrap round to the largest value. This happens when the first
  // directories looked up have no rows.
  if (names_.empty()) return kNoRow;
  const size_t mask = names_.size() - 1;
  // Steps to the next slot on a collision. The loop ends because nameRow keeps at least half of
  // the slots empty.
  for (size_t at = nameHash(dir.number, name, isDirectory) & mask;; at = (at + 1) & mask) {
    const std::uint32_t found = names_[at];
    if (found == kNoRow) return kNoRow;
    const Row& row = rowAt(found);
    if (row.directory == dir.number && static_cast<bool>(row.isDirectory) == isDirectory &&
        nameOf(row) == name)
      return found;
  }
}

void ArchiveIndex::nameRow(const Directory& dir, std::uint32_t row) {
  if (row == kNoRow) return;
  // Grows before the table would be more than half full: 64 slots hold 32 rows, and the 33rd gives
  // 66 > 64 and doubles the table. It also makes the first table, when the size is still 0.
  if ((namesUsed_ + 1) * 2 > names_.size()) growNames();
  const Row& placed = rowAt(row);
  const size_t mask = names_.size() - 1;
  size_t at = nameHash(dir.number, nameOf(placed), placed.isDirectory) & mask;
  while (names_[at] != kNoRow) {
    // The first row of a name keeps it.
    const Row& other = rowAt(names_[at]);
    if (other.directory == placed.directory && other.isDirectory == placed.isDirectory &&
        nameOf(other) == nameOf(placed))
      return;
    at = (at + 1) & mask;
  }
  names_[at] = row;
  ++namesUsed_;
}

void ArchiveIndex::growNames() {
  // The size starts at 64 and doubles, so it stays a power of two, as the masks used for probing
  // require.
  std::vector<std::uint32_t> old(std::max<size_t>(64, names_.size() * 2), kNoRow);
  old.swap(names_);
  const size_t mask = names_.size() - 1;
  for (const std::uint32_t number : old) {
    if (number == kNoRow) continue;
    // Entries are known to differ from each other, so they are placed in the first empty slot
    // without comparing names.
    const Row& row = rowAt(number);
    size_t at = nameHash(row.directory, nameOf(row), row.isDirectory) & mask;
    while (names_[at] != kNoRow) at = (at + 1) & mask;
    names_[at] = number;
  }
}

// Puts two texts next to each other in the arena and returns their position, or nothing when
// positions run out. A position is a slot number in the high bits and an offset in the low
// kArenaShift bits.
std::optional<std::uint32_t> ArchiveIndex::store(std::string_view first, std::string_view second) {
  const size_t length = first.size() + second.size();
  // A text must lie in one piece, so if it does not fit, the rest of the block stays unused. The
  // second test makes the first slot exist even for an empty text, so that position 0 refers to
  // something.
  if (length > room_ || arenaSlots_.empty()) {
    // A new block: one slot, or the run of slots a long text needs.
    const size_t slots = std::max<size_t>(1, (length + kArenaSlot - 1) >> kArenaShift);
    // Position numbers have 32 bits, so slots beyond that range are refused instead of wrapping
    // round onto earlier texts.
    if (arenaSlots_.size() + slots > (size_t{1} << (32 - kArenaShift))) return std::nullopt;
    const size_t size = slots << kArenaShift;
    blocks_.push_back(std::make_unique<char[]>(length > kArenaSlot ? length : size));
    char* const block = blocks_.back().get();
    freePosition_ = static_cast<std::uint32_t>(arenaSlots_.size() << kArenaShift);
    // Each slot of a long run gets an entry of its own, so a position in the middle of the run
    // still leads to the right address.
    for (size_t k = 0; k < slots; ++k) arenaSlots_.push_back(block + (k << kArenaShift));
    free_ = block;
    // The end of a long text's last slot is not its block's: nothing else goes there.
    room_ = length > kArenaSlot ? length : size;
  }
  // An empty text takes no room; its position is never used to read anything, since its length is
  // 0.
  if (length == 0) return 0;
  const std::uint32_t at = freePosition_;
  if (!first.empty()) std::memcpy(free_, first.data(), first.size());
  if (!second.empty()) std::memcpy(free_ + first.size(), second.data(), second.size());
  free_ += length;
  freePosition_ += static_cast<std::uint32_t>(length);
  room_ -= length;
  return at;
}

// Gives equal sets of permissions, owner and group one number, so a row holds a single number
// instead of three. The last set is remembered, as neighbouring members tend to share it.
std::uint32_t ArchiveIndex::factsNumber(std::uint32_t permissions, std::uint32_t owner,
                                        std::uint32_t group) {
  const RowFacts facts{permissions, owner, group};
  if (facts == factsSeen_) return factsSeenNumber_;
  std::uint32_t number = 0;
  // The empty set is number 0, the slot the constructor filled, and is not entered in the map.
  if (facts != RowFacts()) {
    const auto found = factsNumbers_.find(facts);
    if (found != factsNumbers_.end()) {
      number = found->second;
    } else {
      number = static_cast<std::uint32_t>(facts_.size());
      facts_.push_back(facts);
      factsNumbers_.emplace(facts, number);
    }
  }
  factsSeen_ = facts;
  factsSeenNumber_ = number;
  return number;
}

// Gives equal texts one number, with 0 kept for the empty text. Numbers are positions in texts_
// and are never reassigned, so rows and batches can hold on to them.
std::uint32_t ArchiveIndex::textNumber(const wxString& text) {
  if (text.empty()) return 0;
  const auto found = textNumbers_.find(text);
  if (found != textNumbers_.end()) return found->second;
  const auto number = static_cast<std::uint32_t>(texts_.size());
  texts_.emplace_back(text);
  textNumbers_.emplace(text, number);
  return number;
}

// Remembers the last name in variables the caller supplies; seen and number belong together and
// must not be shared between owner and group.
std::uint32_t ArchiveIndex::nameNumber(const std::string& utf8, std::string& seen,
                                       std::uint32_t& number) {
  // Absent and empty names are both no name; the seen bytes are empty exactly then.
  if (seen != utf8) {
    seen = utf8;
    number = textNumber(fromUtf8Chars(utf8.c_str()));
  }
  return number;
}

std::string_view ArchiveIndex::extensionOf(std::string_view name) {
  // The byte of a dot cannot occur inside a longer character, whose bytes are all 0x80 or above,
  // so the search works on bytes. "a.tar.gz" gives "gz"; ".bashrc" and "name" give nothing.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::uint32_t ArchiveIndex::extensionNumber(std::string_view name) {
  const std::string_view tail = extensionOf(name);
  if (tail.empty()) return 0;
  // The raw extension is remembered, so a run of equal ones is lower-cased once; "JPG" and "jpg"
  // are converted separately but end up with the same number.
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
  entry.name = textOf(nameOf(row));
  if (!row.isDirectory) {
    const std::string_view extension = extensionOf(nameOf(row));
    if (!extension.empty()) entry.extension = textOf(extension).Lower();
  }
  const RowFacts& facts = facts_[row.facts];
  entry.permissions = texts_[facts.permissions];
  entry.owner = texts_[facts.owner];
  entry.group = texts_[facts.group];
  entry.isDirectory = row.isDirectory;
  entry.isLink = row.isLink;
  entry.notViewable = row.notViewable;
  if (row.hasLinkTarget) entry.linkTarget = textOf(linkOf(row));
  // Size and sizeUnknown are filled separately, so a reader of the size alone gets a usable number
  // while the flag tells that it was not recorded.
  entry.size = knownSizeOf(row);
  entry.sizeUnknown = sizeOf(row) == kUnknownSize;
  entry.modified = modifiedOf(row);
  return entry;
}

ArchiveDeltaItem ArchiveIndex::deltaItem(std::uint32_t row) const {
  const Row& placed = rowAt(row);
  // The slot is null once endListing has removed a directory.
  const Bytes* parent = directoryPaths_[placed.directory];
  return {parent != nullptr ? textOf(*parent) : wxString(), entryOf(placed)};
}

bool ArchiveIndex::hasDirectory(const wxString& dir, std::uint32_t visible) const {
  const auto found = directories_.find(bytesOf(dir));
  return found != directories_.end() && isVisible(found->first, found->second, visible);
}

void ArchiveIndex::appendRowsOf(const wxString& dir, std::vector<FileEntry>& rows,
                                std::uint32_t visible) const {
  const auto found = directories_.find(bytesOf(dir));
  if (found == directories_.end() || !isVisible(found->first, found->second, visible)) return;
  rows.reserve(rows.size() + found->second.count);
  // Rows are added behind what the vector already holds; nothing is cleared first.
  forRowsOf(found->second, visible, [&](const Row& row) { rows.push_back(entryOf(row)); });
}

void ArchiveIndex::appendRowNumbersOf(const wxString& dir, std::vector<std::uint32_t>& rows,
                                      std::uint32_t visible) const {
  const auto found = directories_.find(bytesOf(dir));
  if (found == directories_.end() || !isVisible(found->first, found->second, visible)) return;
  rows.reserve(rows.size() + found->second.count);
  // Numbers rise along the chain, so the first one at or past the limit ends the walk.
  for (std::uint32_t i = found->second.first; i != kNoRow && i < visible; i = rowAt(i).next)
    rows.push_back(i);
}

// Sorts the rows of all directories into one list without changing the index; keepOrders installs
// the result. With 3 rows in the root and 2 in "a", the list has 5 numbers, and orderAt gives 0
// and 3 as the starts.
ArchiveIndex::DirectoryOrders ArchiveIndex::sortDirectories(int key, bool ascending,
                                                            int collation) const {
  DirectoryOrders made;
  made.sort = {key, ascending, collation};
  // Noted so that keepOrders can tell whether rows were added after the sort.
  made.rows = rowCount_;
  made.orderAt.assign(directoryCount_, 0);
  made.orders.reserve(rowCount_);
  for (const auto& [path, dir] : directories_) {
    const size_t first = made.orders.size();
    made.orderAt[dir.number] = static_cast<std::uint32_t>(first);
    for (std::uint32_t i = dir.first; i != kNoRow; i = rowAt(i).next) made.orders.push_back(i);
    sortRowNumbers(made.orders.data() + first, made.orders.size() - first, key, ascending,
                   collation);
  }
  return made;
}

void ArchiveIndex::keepOrders(DirectoryOrders orders) {
  // An order made for another number of rows or directories would miss some or point to wrong
  // places, so it is dropped.
  if (orders.rows != rowCount_ || orders.orderAt.size() != directoryCount_) return;
  orders_ = std::move(orders);
  ordersKept_ = true;
}

bool ArchiveIndex::appendSortedRowNumbersOf(const wxString& dir, std::vector<std::uint32_t>& rows,
                                            int key, bool ascending, int collation,
                                            std::uint32_t visible) const {
  // Kept orders cover all rows, so they cannot serve a reader with a lower limit. False means that
  // nothing was appended and the caller has to sort for itself.
  if (!ordersKept_ || visible < rowCount_ ||
      !(orders_.sort == DirectoryOrders::Sort{key, ascending, collation}))
    return false;
  const auto found = directories_.find(bytesOf(dir));
  if (found == directories_.end()) return false;
  const auto first = orders_.orders.begin() + orders_.orderAt[found->second.number];
  rows.insert(rows.end(), first, first + found->second.count);
  return true;
}

void ArchiveIndex::dropOrders() {
  // The early return keeps this cheap, since it runs for each row added.
  if (!ordersKept_) return;
  ordersKept_ = false;
  orders_ = DirectoryOrders();
}

size_t ArchiveIndex::findNamed(const std::uint32_t* rows, size_t count,
                               const wxString& name) const {
  const Bytes key = bytesOf(name);
  // Returns the position in the given list, not the row number, and count when the name is
  // missing. A file and a directory of one name are not told apart; the first in the list wins.
  for (size_t i = 0; i < count; ++i)
    if (nameOf(rowAt(rows[i])) == key) return i;
  return count;
}

namespace {

// The next character of a text held in the index's byte form, as textOf reads it.
std::uint32_t nextChar(std::string_view bytes, size_t& i) {
  // The caller must make sure that i is inside the text; i is left at the start of the next
  // character.
  const auto lead = static_cast<unsigned char>(bytes[i++]);
  if (lead < 0x80) return lead;
  const int tail = lead >= 0xfc ? 5 : lead >= 0xf8 ? 4 : lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
  std::uint32_t c = lead & (0x3fu >> tail);
  for (int k = 0; k < tail && i < bytes.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(bytes[i++]) & 0x3f);
  return c;
}

// Lower-cases characters as the toolkit's case-insensitive comparison does, one at a time;
// ASCII through a table made once per sort from the current locale.
class CaseFold {
 public:
  CaseFold() {
    // The table is filled in the constructor, so an object keeps the ASCII rules of the locale in
    // force when it was made.
    for (wchar_t c = 0; c < 128; ++c) ascii_[c] = static_cast<std::uint32_t>(std::towlower(c));
  }
  std::uint32_t operator()(std::uint32_t c) const {
    return c < 128 ? ascii_[c] : static_cast<std::uint32_t>(std::towlower(static_cast<wint_t>(c)));
  }
  // Compares the two texts folded, character by character, then by length.
  int compare(std::string_view a, std::string_view b, bool foldTwice) const {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
      std::uint32_t ca = (*this)(nextChar(a, i));
      std::uint32_t cb = (*this)(nextChar(b, j));
      // Folding twice matches a comparison of texts that were lower-cased when stored and are
      // folded again when compared.
      if (foldTwice) {
        ca = (*this)(ca);
        cb = (*this)(cb);
      }
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With all shared characters equal, the longer text comes last: "ab" before "abc".
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
  }

 private:
  std::uint32_t ascii_[128];
};

}  // namespace

// Sorts row numbers in place by the given key. Directories come first, and equal keys fall back to
// the name under the chosen collation: 0 puts dot names and upper-case initials first, 2 folds
// case only, 1 uses the locale, and other values treat names as equal.
void ArchiveIndex::sortRowNumbers(std::uint32_t* rows, size_t count, int key, bool ascending,
                                  int collation) const {
  if (count < 2) return;
  // A stand-in for each row, made once, so that nearly every comparison reads integers: the
  // first sixteen folded characters of an ASCII name, a byte each, first character highest,
  // order names as their whole folded texts do.
  struct Item {
    std::uint64_t prefix[2];
    std::uint64_t value;  // size, or the time shifted so unsigned order is signed order
    std::uint32_t row;
    std::uint32_t at;    // its place among rows, for the names of a locale order
    std::uint8_t group;  // 0 directories, 1 the rest
    std::uint8_t rank;   // upper-first classes: dot names, then upper-case initials
    bool timeKnown;
    bool prefixExact;  // prefix holds every folded character up to sixteen exactly
    bool shortName;    // sixteen characters or fewer
  };
  const bool foldNames = collation == 0 || collation == 2;
  const CaseFold fold;
  std::vector<Item> items(count);
  // A locale order compares whole texts through the toolkit: only it makes the names.
  std::vector<wxString> names(collation == 1 ? count : 0);
  for (size_t k = 0; k < count; ++k) {
    const Row& row = rowAt(rows[k]);
    Item& item = items[k];
    item = Item{};
    item.row = rows[k];
    item.at = static_cast<std::uint32_t>(k);
    item.group = row.isDirectory ? 0 : 1;
    const std::int64_t modified = modifiedOf(row);
    item.timeKnown = modified != kUnknownTime;
    // For times, flipping the top bit makes unsigned comparison follow signed order: -1 becomes
    // 0x7fffffffffffffff and 0 becomes 0x8000000000000000, so -1 still sorts first.
    if (key == kSortBySize)
      item.value = knownSizeOf(row);
    else if (key == kSortByModified)
      item.value = static_cast<std::uint64_t>(modified) ^ (std::uint64_t{1} << 63);
    const std::string_view name = nameOf(row);
    if (collation == 1) names[k] = textOf(name);
    if (!foldNames) continue;
    item.prefixExact = true;
    size_t i = 0;
    std::uint32_t chars = 0;
    for (; chars < 16 && i < name.size(); ++chars) {
      const std::uint32_t c = fold(nextChar(name, i));
      // A zero character would look like the padding of a shorter name, and one of 128 or more
      // does not fit its byte faithfully, so either sends the comparison to the full texts.
      if (c == 0 || c >= 128) item.prefixExact = false;
      // The first character lands in the top byte: "ab" gives 0x6162000000000000. The tenth goes
      // into the second number, shifted by 48.
      item.prefix[chars / 8] |= std::uint64_t{c & 0xff} << (8 * (7 - chars % 8));
    }
    item.shortName = i == name.size();
    if (collation == 0) {
      // Dot names first, then names whose first character after the dots is upper case.
      size_t at = 0;
      const bool dotName = !name.empty() && name[0] == '.';
      while (at < name.size() && name[at] == '.') ++at;
      bool upperInitial = false;
      if (at < name.size()) {
        const auto c = static_cast<wint_t>(static_cast<wchar_t>(nextChar(name, at)));
        // Both tests are needed: a digit equals its own upper case but also its own lower case,
        // and so does not count as upper case.
        upperInitial = std::towupper(c) == c && std::towlower(c) != c;
      }
      // Gives 0 to ".Xorg", 1 to ".bashrc", 2 to "Makefile" and 3 to "main.c"; a lower rank sorts
      // first.
      item.rank = static_cast<std::uint8_t>((dotName ? 0 : 2) + (upperInitial ? 0 : 1));
    }
  }

  const auto compareNames = [&](const Item& a, const Item& b) -> int {
    switch (collation) {
      case 0:
        if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
        [[fallthrough]];
      case 2:
        if (a.prefixExact && b.prefixExact) {
          if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0] ? -1 : 1;
          if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1] ? -1 : 1;
          // Equal prefixes settle the matter only if both names end within them; otherwise the
          // rest has to be compared in full.
          if (a.shortName && b.shortName) return 0;
        }
        return fold.compare(nameOf(rowAt(a.row)), nameOf(rowAt(b.row)), false);
      case 1:
        return compareEntryNames(names[a.at], names[b.at], 1);
      default:
        return 0;
    }
  };
  // The same stable sort over the same decisions as the entries' own, in the order the rows
  // were added: the same result, also where a time unknown leaves the decisions without a
  // consistent order.
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    // Tested before the direction is applied, so directories stay on top in descending order too.
    if (a.group != b.group) return a.group < b.group;
    int r = 0;
    switch (key) {
      case kSortByName:
        break;
      case kSortByExtension: {
        // Extensions are lower-cased as entries are made, then folded as they are compared.
        const Row& ra = rowAt(a.row);
        const Row& rb = rowAt(b.row);
        r = fold.compare(ra.isDirectory ? std::string_view() : extensionOf(nameOf(ra)),
                         rb.isDirectory ? std::string_view() : extensionOf(nameOf(rb)), true);
        break;
      }
      case kSortBySize:
      case kSortByModified:
        // If either time is unknown, the pair is ordered by name instead.
        if (key == kSortByModified && !(a.timeKnown && b.timeKnown)) break;
        r = a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
        break;
      default:
        return false;
    }
    // The direction applies to this tie-break as well, so a descending sort by size lists equal
    // sizes with their names reversed.
    if (r == 0) r = compareNames(a, b);
    return ascending ? r < 0 : r > 0;
  });
  for (size_t k = 0; k < count; ++k) rows[k] = items[k].row;
}

std::optional<FileEntry> ArchiveIndex::directoryRow(const wxString& parent, const wxString& name,
                                                    std::uint32_t visible) const {
  const auto found = directories_.find(bytesOf(parent));
  if (found == directories_.end()) return std::nullopt;
  const Bytes key = bytesOf(name);
  std::optional<FileEntry> row;
  forRowsOf(found->second, visible, [&](const Row& candidate) {
    // The first match is kept, and the walk goes on to the end without replacing it.
    if (!row && candidate.isDirectory && nameOf(candidate) == key) row = entryOf(candidate);
  });
  return row;
}

template <typename Visit>
void ArchiveIndex::walkUnder(const wxString& dir, std::uint32_t visible, Visit&& visit) const {
  // Visits the rows of a directory and of those below it without recursion: each directory has a
  // key of its own, and sorted keys put a subtree in one stretch. For the root, prefix and path
  // are empty and no key is turned away.
  const Bytes d = bytesOf(normalizeMemberPath(dir));
  const Bytes prefix = d.empty() ? Bytes() : d + "/";
  for (auto found = directories_.lower_bound(d); found != directories_.end(); ++found) {
    const Bytes& key = found->first;
    // Keys below d sort right after it; the first key that is neither d nor below it ends
    // the run, except that keys such as "d-x" sort between "d" and "d/".
    if (!d.empty() && key != d && key.compare(0, prefix.size(), prefix) != 0) {
      // For "d", the keys "d-x" and "da" are passed over because they start with "d", while "e"
      // ends the walk.
      if (key.compare(0, d.size(), d) == 0) continue;
      break;
    }
    if (!isVisible(key, found->second, visible)) continue;
    forRowsOf(found->second, visible, [&](const Row& row) { visit(key, row); });
  }
}

std::vector<ArchiveItem> ArchiveIndex::itemsUnder(const wxString& dir,
                                                  std::uint32_t visible) const {
  std::vector<ArchiveItem> items;
  size_t total = 0;
  // The first walk only counts, so that the vector is sized once and no item has to be copied as
  // it grows.
  walkUnder(dir, visible, [&total](const Bytes&, const Row&) { ++total; });
  items.reserve(total);
  Bytes path;
  walkUnder(dir, visible, [&](const Bytes& key, const Row& row) {
    path.assign(key);
    if (!key.empty()) path += '/';
    path.append(nameOf(row));
    // Filled in place: the toolkit's strings copy when moved.
    ArchiveItem& item = items.emplace_back();
    item.path = textOf(path);
    item.isDirectory = row.isDirectory;
    item.isLink = row.isLink;
    if (row.hasLinkTarget) item.linkTarget = textOf(linkOf(row));
    item.size = static_cast<std::int64_t>(knownSizeOf(row));
  });
  return items;
}

void ArchiveIndex::forEachItemUnder(const wxString& dir,
                                    const std::function<void(const ArchiveItem&)>& visit,
                                    std::uint32_t visible) const {
  // One item serves the whole walk, so a visitor has to copy what it wants to keep; the reference
  // changes with the next row.
  ArchiveItem item;
  Bytes path;
  walkUnder(dir, visible, [&](const Bytes& key, const Row& row) {
    path.assign(key);
    if (!key.empty()) path += '/';
    path.append(nameOf(row));
    item.path = textOf(path);
    item.isDirectory = row.isDirectory;
    item.isLink = row.isLink;
    // The reused item still has the target of an earlier link, so it must be cleared for a row
    // without one.
    if (row.hasLinkTarget)
      item.linkTarget = textOf(linkOf(row));
    else
      item.linkTarget.clear();
    item.size = static_cast<std::int64_t>(knownSizeOf(row));
    visit(item);
  });
}

// --- Batches. ---

ArchiveDeltaRows::ArchiveDeltaRows(std::initializer_list<ArchiveDeltaItem> items) {
  for (const ArchiveDeltaItem& item : items) push_back(item);
}

// Written out because the row blocks have single owners and need a deep copy. A member added to
// the class must be added to this list too. Copies that have a source share it and read the same
// index.
ArchiveDeltaRows::ArchiveDeltaRows(const ArchiveDeltaRows& other)
    : count_(other.count_),
      names_(other.names_),
      parents_(other.parents_),
      texts_(other.texts_),
      fromIndex_(other.fromIndex_),
      source_(other.source_),
      firstRow_(other.firstRow_),
      visibleRows_(other.visibleRows_) {
  for (const auto& block : other.blocks_) {
    blocks_.push_back(std::make_unique<Row[]>(kBlockRows));
    std::copy(block.get(), block.get() + kBlockRows, blocks_.back().get());
  }
}

ArchiveDeltaRows& ArchiveDeltaRows::operator=(const ArchiveDeltaRows& other) {
  // Copies first and moves the copy in, so the target stays as it was if copying fails. The
  // temporary must reach the move assignment; without one this line would call itself.
  if (this != &other) *this = ArchiveDeltaRows(other);
  return *this;
}

ArchiveDeltaRows::~ArchiveDeltaRows() = default;

ArchiveDeltaRows::Row& ArchiveDeltaRows::appendRow() {
  // A new block is added when the others are exactly full. Existing blocks stay in place, so
  // references to earlier rows remain good.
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
  // Only the last directory is compared, so one that comes back later is entered again under a new
  // number; both numbers lead to the same path.
  parents_.emplace_back(parent);
  return static_cast<std::uint32_t>(parents_.size() - 1);
}

std::uint32_t ArchiveDeltaRows::addText(const SharedText& text) {
  // Slot 0 is filled with an empty text before the first real one, so that 0 can stand for no
  // text.
  if (texts_.empty()) texts_.emplace_back();
  texts_.push_back(text);
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

std::uint32_t ArchiveDeltaRows::textNumber(const wxString& text) {
  if (text.empty()) return 0;
  // A plain search from the start suits a list with few distinct texts; rows copied from an index
  // avoid it by using fromIndex_.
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
  row.size = entry.sizeUnknown ? ArchiveIndex::kUnknownSize : entry.size;
  row.modified = entry.modified;
  // Must be read before the name is appended, as it is where the name begins.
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
  // A batch with a source holds no texts for its rows: with firstRow_ at 100, item 5 is row 105 of
  // the shared index. The lock is held while the item is built, and the result is a separate
  // object.
  if (source_) {
    const std::lock_guard<std::recursive_mutex> held(source_->lock);
    return source_->index.deltaItem(firstRow_ + static_cast<std::uint32_t>(i));
  }
  const Row& in = row(i);
  ArchiveDeltaItem item;
  item.parentDir = textOf(parents_[in.parent]);
  FileEntry& entry = item.entry;
  entry.name = textOf(std::string_view(names_.data() + in.text, in.nameLength));
  if (in.linkLength != 0)
    entry.linkTarget =
        textOf(std::string_view(names_.data() + in.text + in.nameLength, in.linkLength));
  // Zero numbers are skipped rather than looked up, because texts_ is still empty in a batch to
  // which no text was ever added.
  if (in.extension != 0) entry.extension = texts_[in.extension].str();
  if (in.permissions != 0) entry.permissions = texts_[in.permissions];
  if (in.owner != 0) entry.owner = texts_[in.owner];
  if (in.group != 0) entry.group = texts_[in.group];
  entry.isDirectory = in.isDirectory;
  entry.isLink = in.isLink;
  entry.notViewable = in.notViewable;
  entry.sizeUnknown = in.size == ArchiveIndex::kUnknownSize;
  entry.size = entry.sizeUnknown ? 0 : in.size;
  entry.modified = in.modified;
  return item;
}

// Time is in milliseconds, counted from the last flush. An empty batch is never due, however long
// ago that was.
bool DeltaBatch::due() const { return !pending.empty() && watch.Time() - lastFlush >= kInterval; }

void DeltaBatch::flush() {
  // With no receiver set, the rows stay pending.
  if (!onDelta || pending.empty()) return;
  lastFlush = watch.Time();
  // The rows leave pending before the callback runs, so rows added during the call go into a new
  // batch and are not lost.
  ArchiveDeltaRows rows = std::move(pending);
  // Moving can leave plain counters at their old values while the blocks are gone, so the batch is
  // reset before it is filled again.
  pending.clear();
  onDelta(std::move(rows));
}

}  // namespace tsl
