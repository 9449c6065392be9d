// What a panel reports about the entry under its listing cursor: the facts shown about one
// entry, everything a viewer or a quick view needs to show it, and the short form that commands
// and menus test. All three are plain values, copied freely on the GUI thread.
#pragma once

#include "archive/archive_location.h"
#include "core/file_entry.h"

#include <wx/string.h>

#include <cstdint>

namespace tsl {

// The facts of one entry as information cards and content views show them. Archive members
// have none: their facts live in the archive, not on disk.
struct EntryFacts {
  bool valid = false;
  bool isDirectory = false;  // also for the ".." row
  bool notViewable = false;  // a FIFO, socket or device: never opened in a viewer
  std::uint64_t size = 0;
  wxString typeText;  // the extension, lower case, without the dot
  std::int64_t modified = kUnknownTime;
  std::uint64_t identity = 0;
  bool hasPosixFacts = false;
  wxString linkTarget;  // links only

  friend bool operator==(const EntryFacts&, const EntryFacts&) = default;
};

// A member inside an archive that may itself sit inside other archives.
struct ArchiveMember {
  ArchiveLocation location;
  wxString memberPath;  // "/"-separated, inside the innermost archive

  bool empty() const { return location.archivePath.empty(); }
  friend bool operator==(const ArchiveMember&, const ArchiveMember&) = default;
};

// What a viewer, the editor or a quick view is asked to show for a cursor entry.
struct CursorContent {
  bool valid = false;
  bool isParent = false;
  bool isDirectory = false;
  // The entry's path on disk; the listing's parent location for the ".." row; empty for an
  // archive member.
  wxString localPath;
  ArchiveMember archive;  // set for an archive member only
  // The entry's name; for an archive member the last component of its member path.
  wxString name;
  EntryFacts facts;

  // The name follows from the rest, so two contents that differ only in it are the same
  // thing to show.
  friend bool operator==(const CursorContent& a, const CursorContent& b) {
    return a.valid == b.valid && a.isParent == b.isParent && a.isDirectory == b.isDirectory &&
           a.localPath == b.localPath && a.archive == b.archive && a.facts == b.facts;
  }
};

// The short form of the cursor entry that commands, menus and the function bar test.
struct FocusedItem {
  bool valid = false;
  bool isDirectory = false;
  bool isParent = false;
  wxString name;
  wxString path;  // empty for rows without a path on disk
};

}  // namespace tsl
