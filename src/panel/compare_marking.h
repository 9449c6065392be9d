// Compare Directories: which entries of two listings to mark so that copying the marks across
// would bring each side up to date. It looks only at the entries the two models already hold
// and reads no file, so it runs on the GUI thread.
#pragma once

#include "core/file_entry.h"

#include <wx/string.h>

#include <unordered_set>
#include <vector>

namespace tsl {

class FileSystemModel;

struct CompareMarks {
  std::unordered_set<wxString> active;
  std::unordered_set<wxString> other;
};

// Names are matched exactly (case-sensitive, no normalisation); when two rows carry the same
// name the first one counts, and the ".." row takes no part. An entry one side lacks is marked
// on its side; a pair that differs in kind (directory, link) or link target is marked on both
// sides; otherwise the newer entry is marked, else the larger file, else (with
// includePermissions) both when their permissions, owners or groups differ.
CompareMarks compareEntries(const std::vector<const FileEntry*>& active,
                            const std::vector<const FileEntry*>& other, bool includePermissions);

// The same over every row of two models.
CompareMarks compareModels(const FileSystemModel& active, const FileSystemModel& other,
                           bool includePermissions);

}  // namespace tsl
