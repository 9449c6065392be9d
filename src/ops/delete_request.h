// Turning the marked entries of a panel into what the delete confirmation and the delete job
// are given, the refusals made before anything is asked, and the job's result into the
// summary line the operation log ends with.
#pragma once

#include "jobs/delete_job.h"
#include "model/marked_set.h"
#include "ops/delete_confirm_dialog.h"

#include <wx/string.h>

#include <cstddef>
#include <vector>

namespace tsl {

// One confirmation target per item with a path, in the set's order. Only a real directory
// (not a link to one) counts as a directory: a link goes alone, never with what it leads to.
// A complete earlier measurement travels with its walk.
std::vector<DeleteConfirmDialog::Target> deleteTargets(const MarkedSet& set);

// The message that refuses the first path that must never be deleted: the root of a file
// system, the home directory or a mount point. Empty when every path may go.
wxString deleteRefusal(const std::vector<wxString>& paths);

// The job's targets for what the confirmation delivered: the walks it measured go with them.
std::vector<DeleteJob::Target> deleteJobTargets(const DeleteConfirmDialog::Outcome& outcome);

// "3 items in /place", "1 item in /place".
wxString deleteDetail(std::size_t count, const wxString& location);

// A single item moved to the Trash, or a single file deleted, is over before a progress
// dialog could be read.
bool deleteShowsProgress(const std::vector<DeleteJob::Target>& targets, bool toTrash);

// The summary of a delete. incomplete is set when the log must show itself even without
// entries: the job was cancelled, or it found nothing to handle.
wxString deleteSummary(const DeleteJob::Result& result, bool toTrash, bool& incomplete);

}  // namespace tsl
