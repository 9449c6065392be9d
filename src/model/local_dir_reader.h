// Local paths turned into listing entries: a whole directory, one name in a directory, or
// the facts of any path. Stateless; callable from any thread.
#pragma once

#include "core/file_entry.h"
#include "core/job_control.h"

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

namespace tsl {

// Lists a directory: the ".." row first (describing the parent, or "/" itself at the root),
// then every entry in the order the system delivers them, hidden ones included. On success
// the output is replaced; on failure (cannot be opened, failed part-way, cancelled) it is
// left untouched. The token is asked every 64 entries. The output has room for an eighth more
// entries than it holds.
bool listDirectory(const wxString& directory, std::vector<FileEntry>* out,
                   const CancelToken& cancel);

// Called by listDirectory before it opens a directory, on the listing thread, with the
// directory and the read's cancel token. Tests use it to stand in for a file
// system that does not answer; an empty hook removes it.
using ListingHook = std::function<void(const wxString& directory, const CancelToken& cancel)>;
void setListingHook(ListingHook hook);

// Fills the facts of a path (never following a final link for the entry itself). What
// cannot be read keeps the value the entry had.
void fillEntryFacts(const wxString& path, FileEntry& entry);
// The same for the entry name inside the open directory dirFd, whose full path (file-system
// bytes) is path: the directory's path is not walked again.
void fillEntryFactsAt(int dirFd, const std::string& name, const std::string& path,
                      FileEntry& entry);

// Resets the entry and fills it for name inside directory.
void fillListedEntry(const wxString& directory, const wxString& name, FileEntry& entry);

// Fills the entry when directory/name exists (a dangling link exists); false and the entry
// untouched otherwise.
bool loadEntry(const wxString& directory, const wxString& name, FileEntry& entry);

// The directory above a path; "/" is its own parent, and a path without any directory
// component comes back unchanged.
wxString parentDirectory(const wxString& path);

// directory and name with exactly one "/" between them.
wxString joinPath(const wxString& directory, const wxString& name);

}  // namespace tsl
