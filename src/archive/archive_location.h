// The address of an archive that may sit inside other archives: the file on disk and the
// chain of members leading from it, level by level, to the archive shown.
#pragma once

#include <wx/string.h>

#include <string>
#include <utility>
#include <vector>

namespace tsl {

struct ArchiveLocation {
  // The empty location: no archive at all.
  ArchiveLocation() = default;
  // A top-level archive: the file itself.
  explicit ArchiveLocation(wxString path) : archivePath(std::move(path)) {}

  // The location of the archive stored as memberPath inside this one.
  ArchiveLocation child(const wxString& memberPath) const;
  // The archive that holds this one; the empty location for a top-level archive.
  ArchiveLocation parent() const;
  // The last member of the chain; empty for a top-level archive.
  wxString innermostMember() const;
  // The name shown in titles: the last component of the innermost member, else the
  // archive file's name.
  wxString leafName() const;
  // For display only: the archive path, then "/" and each member. Not reversible.
  wxString joinedPath() const;
  // The identity of the location in every archive cache: the archive path's bytes, then a
  // NUL byte before each member's UTF-8 path. Unlike joinedPath it is never ambiguous.
  std::string cacheKey() const;

  bool operator==(const ArchiveLocation&) const = default;

  wxString archivePath;           // the outermost file on disk, as the caller gave it
  std::vector<wxString> members;  // normalised member paths, outermost first
};

}  // namespace tsl
