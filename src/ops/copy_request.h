// Turning a confirmed copy, move or copy out of an archive into what its job is started with,
// and its result into the one-line summary the operation log ends with.
#pragma once

#include "jobs/archive_copy_job.h"
#include "jobs/copy_job.h"
#include "model/marked_set.h"
#include "ops/copy_checks.h"

#include <wx/string.h>

#include <utility>
#include <vector>

namespace tsl {

// One job target per item with a path, in the set's order. An item is walked into when it is
// a real directory, or a link that leads to one while links are followed; a measured walk
// travels with it unless it is a link that is not followed.
std::vector<CopyJob::Target> copyTargets(const MarkedSet& set, const CopyChoice& answer,
                                         const CopyCheckProbe& probe);

// "3 items to /dest", "1 item to /dest".
wxString operationDetail(std::size_t count, const wxString& target);

// The paths the panels must catch up with: the target, then every item.
std::vector<wxString> copyAffectedPaths(const std::vector<CopyJob::Target>& targets,
                                        const wxString& target);

// For a move: where each moved directory ends up, so panels that show it can follow.
std::vector<std::pair<wxString, wxString>> movedDirectoryPairs(
    const std::vector<CopyJob::Target>& targets, const wxString& target, bool targetIsNewName);

// The summary of a copy or move. incomplete is set when the log must show itself even
// without entries: something was left undone, or there was nothing to do.
wxString copySummary(const CopyJob::Result& result, bool move, bool& incomplete);

// Member paths inside the archive of the set's items, in order: the bare name at the
// archive's root, else the directory, "/" and the name.
std::vector<wxString> archiveMemberPaths(const MarkedSet& set);

// Whether some further name of the archive's hard-link map is one of the members or lies
// inside one of them.
bool membersHoldHardLinks(const ArchiveCopyJob::PathMap& hardLinks,
                          const std::vector<wxString>& members);

// The summary of a copy out of an archive; incomplete as above, but a copy that found
// nothing to do is not incomplete.
wxString archiveCopySummary(const ArchiveCopyJob::Result& result, bool& incomplete);

}  // namespace tsl
