// What the attributes command shows its dialog and how it sums up the job's result: the
// permission bits the marked entries start from, which of them differ among the entries, and
// the one-line summary the operation log ends with.
#pragma once

#include "jobs/permissions_job.h"
#include "model/marked_set.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace tsl {

// The permission bits of a path by its own status (a link is not followed); none when the
// path cannot be read.
using PermissionReader = std::function<std::optional<std::uint32_t>(const wxString& path)>;
std::optional<std::uint32_t> permissionBitsOf(const wxString& path);

struct AttributesStart {
  std::uint32_t reference = 0;  // the bits of the first entry that has any
  std::uint32_t mixed = 0;      // the bits in which some entry differs from the reference
};

// An entry's bits come from the mode it carries, else from reading its path. Entries whose bits
// cannot be read, and symbolic links (a permission change never touches them), take no part:
// they would only make every box half-checked.
AttributesStart attributesStart(const MarkedSet& set, const PermissionReader& read);

// One job target per entry with a path that the dialog was asked about, in the set's order.
// Only a real directory is walked into, with the measured walk when that ran to its end.
std::vector<PermissionsJob::Target> permissionsTargets(const MarkedSet& set,
                                                       const std::vector<wxString>& asked);

// "Changed 4 of 10 entries; 6 already had it." and the clauses for a cancelled run and for
// directories that could not be read. incomplete is set when the log must show itself even
// without entries: the run was cancelled, or there was nothing to handle.
wxString attributesSummary(const PermissionsJob::Result& result, bool& incomplete);

}  // namespace tsl
