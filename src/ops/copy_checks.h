// The checks a copy or move answer must pass before anything is started: the four refusals the
// user can meet (a folder into itself, an item onto its own place, two names of one file, a
// folder over a file), and where each marked item would land.
#pragma once

#include "model/marked_set.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>

namespace tsl {

// What the checks ask of the file system, so that a table of cases can answer for it.
struct CopyCheckProbe {
  // A non-zero identity of the file the path names (links followed); 0 when unreadable.
  std::function<std::uint64_t(const wxString&)> identity;
  // Something stands at the path; a link is not followed, so a dangling one exists.
  std::function<bool(const wxString&)> exists;
  // The path leads to a directory, links followed.
  std::function<bool(const wxString&)> isDirectory;
};

// The probe over the real file system.
CopyCheckProbe fileSystemProbe();

// What the copy dialog answered, with what the command knew when it opened it.
struct CopyChoice {
  wxString target;  // the resolved path of the dialog's field
  bool targetIsNewName = false;
  bool followLinks = false;
  bool move = false;
  wxString sourceDirectory;  // the source panel's directory; empty for dropped files
};

// Search results, a tree's marks and dropped files come from several directories: each item
// is then taken relative to its own parent.
bool gathersFromSeveralDirectories(const MarkedSet& set);

// The directory an item is taken relative to: the item itself when the target names its
// copy, its own parent when the set gathers items from several directories (search results,
// a tree, dropped files), else the source directory.
wxString copyBaseOf(const MarkedItem& item, const MarkedSet& set, const CopyChoice& answer);

// Where the item lands for this answer.
wxString copyDestinationOf(const MarkedItem& item, const MarkedSet& set, const CopyChoice& answer);

// A symbolic link (or a junction on platforms that have them): the entry's attribute word
// carries the reparse-point bit.
bool hasReparsePoint(const MarkedItem& item);

// The message for the first item of the set, in order, that the answer cannot be carried out
// for; empty when every item passes. Items without a path are not looked at.
wxString copyCheckMessage(const MarkedSet& set, const CopyChoice& answer,
                          const CopyCheckProbe& probe);

}  // namespace tsl
