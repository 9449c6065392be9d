// What is known of one archive member when deciding what to do with it: the record kept per
// member in extraction plans and shown to per-member callbacks, and the correction of the
// permission bits of ZIP members that stored none.
#pragma once

#include "archive/archive_location.h"
#include "archive/container_reader.h"

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

struct archive;
struct archive_entry;

namespace tsl {

struct ArchiveMemberHeader {
  ArchiveMemberHeader() = default;
  ArchiveMemberHeader(const ArchiveMemberHeader&) = default;
  ArchiveMemberHeader& operator=(const ArchiveMemberHeader&) = default;
  // The toolkit's strings have no move of their own; swapping them keeps a growing list of
  // headers (an extraction plan of 100,000 members) from copying every text on each growth.
  ArchiveMemberHeader(ArchiveMemberHeader&& other) noexcept { *this = std::move(other); }
  ArchiveMemberHeader& operator=(ArchiveMemberHeader&& other) noexcept;

  wxString path;            // normalised; empty when the stored name has a ".." component
  wxString storedPath;      // the name as stored, less one leading "./"
  bool unsafePath = false;  // the stored name is absolute or climbs with ".."
  bool isDirectory = false;
  bool isSymlink = false;
  // What a member is that is neither a file, a directory nor a link.
  enum class Special : std::uint8_t { None = 0, Fifo = 1, Device = 2, Socket = 3 };
  Special special = Special::None;
  wxString linkTarget;  // symbolic links only
  // Normalised name of the member this one is a hard link to; the name as stored when it is
  // absolute or climbs with ".." (hardlinkOutside), since no member can be meant by it.
  wxString hardlinkTarget;
  bool hardlinkOutside = false;
  std::int32_t mode = 0;   // permission bits (07777); 0 when none are recorded
  std::int64_t mtime = 0;  // seconds since 1970; 0 when none is recorded
  std::int64_t size = 0;   // 0 for directories and when none is recorded
  // The archive records the size (0 included): an empty copy of a member whose size is not
  // recorded proves nothing about the member.
  bool sizeKnown = false;
  // The member's data is encrypted: it cannot be read without a password.
  bool encrypted = false;
};

// The header of the archive library's current entry.
ArchiveMemberHeader memberHeaderFromEntry(archive_entry* entry);
// The same, taking over (and leaving empty) the entry's path (archiveEntryPath) and its
// normalised form from a caller that already made them.
ArchiveMemberHeader memberHeaderFromEntry(archive_entry* entry, wxString& storedPath,
                                          wxString& normalizedPath);
// The same facts for an entry whose path (archiveEntryPath) the caller keeps: the header's
// two paths are left empty.
ArchiveMemberHeader memberHeaderWithoutPaths(archive_entry* entry, const wxString& storedPath);
// The header of a member of a disc or system image.
ArchiveMemberHeader memberHeaderFromItem(const ContainerReader::Item& item);

// Kept over one walk of an archive read by the archive library. ZIP members made on systems
// without Unix permissions get default permission bits from the library; for a top-level ZIP
// those members are found in the central directory (once, on the first header) and shown
// with no permission bits instead.
class ZipModeFixup {
 public:
  explicit ZipModeFixup(const ArchiveLocation& location)
      : archivePath_(location.archivePath), members_(location.members) {}

  // May clear header.mode for the current entry of handle.
  void apply(archive* handle, archive_entry* entry, ArchiveMemberHeader& header);

 private:
  wxString archivePath_;
  std::vector<wxString> members_;
  bool examined_ = false;
  std::optional<std::unordered_set<std::string>> names_;
};

}  // namespace tsl
