#include "ops/delete_request.h"

#include "core/format_size.h"
#include "core/text.h"
#include "model/path_relations.h"
#include "ops/copy_checks.h"
#include "platform/delete.h"
#include "views/mark_state.h"

#include <wx/filename.h>

#include <fmt/format.h>

namespace tsl {

namespace {

// On Linux the Recycle Bin is the freedesktop Trash, and every text says so.
constexpr const char* kDeleteBinName = "Trash";

// A path whose directory part has no components after the volume: "/" here.
bool isFileSystemRoot(const wxString& path) {
  wxFileName name;
  name.AssignDir(path);
  return name.GetDirCount() == 0;
}

}  // namespace

std::vector<DeleteConfirmDialog::Target> deleteTargets(const MarkedSet& set) {
  std::vector<DeleteConfirmDialog::Target> targets;
  for (const MarkedItem& item : set.items) {
    if (item.path.empty()) continue;
    DeleteConfirmDialog::Target target;
    target.path = item.path;
    target.isDirectory = item.isDirectory && !item.isLink && !hasReparsePoint(item);
    target.size = static_cast<std::int64_t>(item.size);
    if (target.isDirectory && item.measurement && item.measurement->complete) {
      target.measuredFiles = static_cast<std::int64_t>(item.measuredFiles);
      target.measuredDirectories = static_cast<std::int64_t>(item.measuredDirectories);
      target.measuredBytes = static_cast<std::int64_t>(item.measuredBytes);
      target.measured = true;
      target.walk = item.measurement->records;
    }
    targets.push_back(std::move(target));
  }
  // A search's results can hold a folder and entries inside it, both marked: they go with the
  // folder, and counting them again would ask about more than the delete removes.
  std::vector<DeleteConfirmDialog::Target> outermost;
  for (std::size_t index : outermostTargets(targets))
    outermost.push_back(std::move(targets[index]));
  return outermost;
}

wxString deleteRefusal(const std::vector<wxString>& paths) {
  for (const wxString& path : paths) {
    if (isFileSystemRoot(path)) {
      return fromUtf8(fmt::format("\"{}\" is the root of a filesystem and cannot be deleted.",
                                  toUtf8(displayFileName(path))));
    }
    // The home directory and mount points are refused by every deleting call too; saying so
    // here keeps the user from confirming a delete that could only fail.
    if (const std::string reason = protectedDeleteReason(toFileName(path)); !reason.empty())
      return fromUtf8(fmt::format("\"{}\" {}.", toUtf8(displayFileName(path)), reason));
  }
  return {};
}

std::vector<DeleteJob::Target> deleteJobTargets(const DeleteConfirmDialog::Outcome& outcome) {
  std::vector<DeleteJob::Target> targets;
  for (const DeleteConfirmDialog::Target& from : outcome.targets) {
    DeleteJob::Target target;
    target.path = from.path;
    target.isDirectory = from.isDirectory;
    target.size = from.size;
    if (const auto walk = outcome.walks.find(from.path); walk != outcome.walks.end())
      target.records = walk->second;
    targets.push_back(std::move(target));
  }
  return targets;
}

wxString deleteDetail(std::size_t count, const wxString& location) {
  const auto n = static_cast<std::int64_t>(count);
  return fromUtf8(fmt::format("{} item{} in {}", toUtf8(formatCount(n)), n == 1 ? "" : "s",
                              toUtf8(displayFileName(location))));
}

bool deleteShowsProgress(const std::vector<DeleteJob::Target>& targets, bool toTrash) {
  if (targets.size() >= 2) return true;
  return !toTrash && !targets.empty() && targets.front().isDirectory;
}

wxString deleteSummary(const DeleteJob::Result& result, bool toTrash, bool& incomplete) {
  incomplete = false;
  std::string text;
  if (toTrash) {
    text = fmt::format("Moved {} of {} item{} to the {}.", toUtf8(formatCount(result.done)),
                       toUtf8(formatCount(result.total)), result.total == 1 ? "" : "s",
                       kDeleteBinName);
  } else {
    text = fmt::format("Deleted {} entr{}", toUtf8(formatCount(result.done)),
                       result.done == 1 ? "y" : "ies");
    if (result.bytes > 0) text += " (" + toUtf8(formatByteSize(result.bytes)) + ")";
    text += ".";
  }
  if (result.cancelled) {
    text += " Cancelled before finishing.";
    incomplete = true;
  }
  if (result.total == 0) incomplete = true;
  if (result.unreadable > 0) {
    text +=
        fmt::format(" {} director{} could not be read, so their contents were not deleted.",
                    toUtf8(formatCount(result.unreadable)), result.unreadable == 1 ? "y" : "ies");
  }
  return fromUtf8(text);
}

}  // namespace tsl
