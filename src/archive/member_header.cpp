/*
 * Turns what the archive library's entry, or an item of a disc image, says about a member into one
 * ArchiveMemberHeader. Both entry overloads go through memberHeaderWithoutPaths, which judges the
 * path as stored rather than its normalised form; the two paths are swapped in afterwards.
 * ZipModeFixup::apply then works on the finished header, one call per entry of a walk, and may
 * take its permission bits away.
 */
#include "archive/member_header.h"

#include "archive/archive_entry.h"
#include "archive/zip_central_directory.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>

namespace tsl {

namespace {

// The library gives null for a UTF-8 form it cannot make; the raw bytes then stand in. Null when
// both are null.
const char* preferUtf8(const char* utf8, const char* raw) { return utf8 != nullptr ? utf8 : raw; }

bool isAbsolute(const wxString& path) { return !path.empty() && path[0] == L'/'; }

// True when one whole component is "..": "a/../b" climbs, "a..b" does not.
bool climbs(const wxString& path) {
  const wchar_t* const text = path.wc_str();
  const size_t length = path.length();
  size_t start = 0;
  while (start <= length) {
    size_t end = start;
    while (end < length && text[end] != L'/') ++end;
    if (end - start == 2 && text[start] == L'.' && text[start + 1] == L'.') return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The source is left with this object's former texts, so it stays valid but is not always empty.
ArchiveMemberHeader& ArchiveMemberHeader::operator=(ArchiveMemberHeader&& other) noexcept {
  path.swap(other.path);
  storedPath.swap(other.storedPath);
  linkTarget.swap(other.linkTarget);
  hardlinkTarget.swap(other.hardlinkTarget);
  unsafePath = other.unsafePath;
  isDirectory = other.isDirectory;
  isSymlink = other.isSymlink;
  special = other.special;
  hardlinkOutside = other.hardlinkOutside;
  mode = other.mode;
  mtime = other.mtime;
  size = other.size;
  sizeKnown = other.sizeKnown;
  encrypted = other.encrypted;
  return *this;
}

ArchiveMemberHeader memberHeaderFromEntry(archive_entry* entry) {
  wxString storedPath = archiveEntryPath(entry);
  wxString normalizedPath = normalizeMemberPath(storedPath);
  return memberHeaderFromEntry(entry, storedPath, normalizedPath);
}

ArchiveMemberHeader memberHeaderFromEntry(archive_entry* entry, wxString& storedPath,
                                          wxString& normalizedPath) {
  // Has to run before the swaps: it reads storedPath, which is empty after them.
  ArchiveMemberHeader header = memberHeaderWithoutPaths(entry, storedPath);
  header.storedPath.swap(storedPath);
  header.path.swap(normalizedPath);
  return header;
}

ArchiveMemberHeader memberHeaderWithoutPaths(archive_entry* entry, const wxString& storedPath) {
  ArchiveMemberHeader header;
  header.unsafePath = isAbsolute(storedPath) || climbs(storedPath);
  const unsigned type = static_cast<unsigned>(archive_entry_filetype(entry)) & AE_IFMT;
  // A trailing slash alone makes a directory, whatever type the entry gives, and such a member is
  // never marked special below.
  header.isDirectory = type == AE_IFDIR || (!storedPath.empty() && storedPath.Last() == L'/');
  header.isSymlink = type == AE_IFLNK;
  if (!header.isDirectory) {
    if (type == AE_IFIFO)
      header.special = ArchiveMemberHeader::Special::Fifo;
    else if (type == AE_IFCHR || type == AE_IFBLK)
      header.special = ArchiveMemberHeader::Special::Device;
    else if (type == AE_IFSOCK)
      header.special = ArchiveMemberHeader::Special::Socket;
  }
  if (header.isSymlink)
    header.linkTarget =
        fromUtf8Chars(preferUtf8(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry)));
  const char* hardlink =
      preferUtf8(archive_entry_hardlink_utf8(entry), archive_entry_hardlink(entry));
  if (hardlink != nullptr && *hardlink != '\0') {
    wxString stored = fromUtf8Chars(hardlink);
    header.hardlinkOutside = isAbsolute(stored) || climbs(stored);
    // An outside target keeps its stored form so that it can still be shown.
    header.hardlinkTarget = header.hardlinkOutside ? stored : normalizeMemberPath(stored);
  }
  header.mode = static_cast<std::int32_t>(archive_entry_mode(entry) & 07777);
  if (archive_entry_mtime_is_set(entry) != 0) header.mtime = archive_entry_mtime(entry);
  // A size of 0 or less leaves header.size at 0; sizeKnown tells a recorded 0 from none.
  if (!header.isDirectory && archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0)
    header.size = archive_entry_size(entry);
  header.sizeKnown = header.isDirectory || archive_entry_size_is_set(entry) != 0;
  header.encrypted = archive_entry_is_data_encrypted(entry) != 0;
  return header;
}

ArchiveMemberHeader memberHeaderFromItem(const ContainerReader::Item& item) {
  ArchiveMemberHeader header;
  header.path = item.path;
  header.isDirectory = item.isDirectory;
  // Milliseconds become seconds: 1500 gives 1. Times before 1970 all become -1, since -500 / 1000
  // would give 0, which means no time recorded.
  if (item.mtime != kUnknownTime) header.mtime = item.mtime < 0 ? -1 : item.mtime / 1000;
  header.size = item.isDirectory ? 0 : item.size;
  header.sizeKnown = true;
  return header;
}

void ZipModeFixup::apply(archive* handle, archive_entry* entry, ArchiveMemberHeader& header) {
  // The format is known only once a header has been read, so the check waits for the first call.
  if (!examined_) {
    examined_ = true;
    // Only a ZIP on disk has a central directory we can read on our own; a ZIP inside
    // another archive keeps the modes the library gives.
    if (members_.empty() &&
        (archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP)
      names_ = readZipNamesWithoutPermissions(archivePath_);
  }
  if (!names_) return;
  // Looked up by the name's bytes as the library gives them, not by the normalised path.
  const char* raw = archive_entry_pathname(entry);
  if (raw != nullptr && names_->count(raw) != 0) header.mode = 0;
}

}  // namespace tsl
