// What a viewer, the editor or a content view shows: a file or folder on disk, or a member
// inside an archive, with the facts its listing had for it. One plain value names it wherever
// it travels (a panel's cursor, a content view, a viewer window), and one function opens its
// bytes, so no caller branches on where the content lives.
#pragma once

#include "archive/archive_location.h"
#include "core/byte_source.h"
#include "core/file_entry.h"
#include "core/job_control.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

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

struct ContentRef {
  bool valid = false;  // an invalid reference shows nothing
  bool isParent = false;
  bool isDirectory = false;
  // The entry's path on disk; the listing's parent location for the ".." row; empty for an
  // archive member.
  wxString localPath;
  ArchiveMember archive;  // set for an archive member only
  // The entry's name; for an archive member the last component of its member path.
  wxString name;
  EntryFacts facts;

  bool isArchiveMember() const { return valid && !archive.empty(); }

  // A file or folder on disk.
  static ContentRef local(const wxString& path, const EntryFacts& facts = {});
  // A member of an archive; its name is the last component of memberPath.
  static ContentRef member(const ArchiveLocation& location, const wxString& memberPath);

  // The name follows from the rest, so two references that differ only in it are the same
  // thing to show.
  friend bool operator==(const ContentRef& a, const ContentRef& b) {
    return a.valid == b.valid && a.isParent == b.isParent && a.isDirectory == b.isDirectory &&
           a.localPath == b.localPath && a.archive == b.archive && a.facts == b.facts;
  }
};

// The bytes of the referenced file or member, in the cheapest form they allow: a guarded
// mapping of a file on disk; a member read in place, held in memory, spilled to a private
// temporary file or decoded as a stream. Null when there are none to show (not valid, a
// folder, a file that is not regular, unreadable) or cancel asked to stop first. onProgress is
// called on a decoding thread whenever a streaming source has more bytes (it must only post
// work). Runs on a worker: it may read a whole member before it returns.
std::unique_ptr<ByteSource> openContentBytes(const ContentRef& content, const CancelToken& cancel,
                                             std::function<void()> onProgress = {});

}  // namespace tsl
