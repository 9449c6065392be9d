/*
 * Decides whether a copy or move answer can be carried out and computes where each item would
 * land. copyCheckMessage walks the set and stops at the first refusal; for each item it takes the
 * base from copyBaseOf, rebases the item onto the target through copyDestinationOf and compares
 * the two places. Questions about the disk go through the probe, while the other tests use only
 * paths and the marked items' own facts.
 */
#include "ops/copy_checks.h"

#include "core/path_key.h"
#include "core/text.h"
#include "jobs/copy_job_paths.h"
#include "model/local_dir_reader.h"
#include "model/path_relations.h"
#include "platform/file_status.h"

#include <fmt/format.h>

namespace tsl {

namespace {

constexpr std::uint32_t kReparsePoint = 0x400;

wxString shown(const wxString& path) { return displayFileName(path); }

wxString message(const std::string& text) { return fromUtf8(text); }

}  // namespace

CopyCheckProbe fileSystemProbe() {
  return CopyCheckProbe{
      [](const wxString& path) { return fileIdentity(path); },
      [](const wxString& path) { return pathExists(path, 0); },
      [](const wxString& path) { return isDirectory(path, 1); },
  };
}

bool gathersFromSeveralDirectories(const MarkedSet& set) {
  return set.kind == MarkedSet::kSearchResults || set.kind == MarkedSet::kDroppedPaths ||
         set.kind == MarkedSet::kTree;
}

bool hasReparsePoint(const MarkedItem& item) { return (item.attributes & kReparsePoint) != 0; }

// The new-name case comes first: with the item as its own base, nothing of its path is left to
// append, so it lands exactly on the target. Otherwise /a/b/c.txt sent to /t becomes /t/c.txt from
// base /a/b, but /t/b/c.txt from base /a.
wxString copyBaseOf(const MarkedItem& item, const MarkedSet& set, const CopyChoice& answer) {
  if (answer.targetIsNewName) return item.path;
  if (gathersFromSeveralDirectories(set)) return parentDirectory(item.path);
  return answer.sourceDirectory;
}

wxString copyDestinationOf(const MarkedItem& item, const MarkedSet& set, const CopyChoice& answer) {
  return fromFileName(rebaseUtf8Path(
      toFileName(item.path), toFileName(copyBaseOf(item, set, answer)), toFileName(answer.target)));
}

wxString copyCheckMessage(const MarkedSet& set, const CopyChoice& answer,
                          const CopyCheckProbe& probe) {
  const char* verb = answer.move ? "moved" : "copied";
  for (const MarkedItem& item : set.items) {
    if (item.path.empty()) continue;
    if (item.isDirectory && pathContains(item.path, answer.target)) {
      return message(
          fmt::format("{} cannot be {} into a folder inside itself.", shown(item.path), verb));
    }
    const wxString destination = copyDestinationOf(item, set, answer);
    if (!answer.targetIsNewName) {
      if (samePath(destination, item.path))
        return message(fmt::format("{} is already there.", shown(item.path)));
      continue;
    }
    if (destination == item.path)
      return message(fmt::format("{} is already there.", shown(item.path)));
    // The identity catches two different spellings or links that lead to one file. Zero has to be
    // ruled out first, or two unreadable paths would count as the same file.
    const std::uint64_t identity = probe.identity(item.path);
    if (identity != 0 && identity == probe.identity(answer.target)) {
      return message(fmt::format("{} and {} are the same {}.", shown(item.path),
                                 shown(answer.target), item.isDirectory ? "folder" : "file"));
    }
    // A link counts as a folder only when links are followed and it leads to one; copied as a
    // link, it may meet an existing file without this refusal.
    const bool realDirectory = item.isDirectory && !item.isLink && !hasReparsePoint(item);
    const bool followedDirectory =
        answer.followLinks && item.isLink && probe.isDirectory(item.path);
    // A dangling link at the target exists but leads to no directory, so it blocks a folder just
    // as a plain file does.
    if ((realDirectory || followedDirectory) && probe.exists(answer.target) &&
        !probe.isDirectory(answer.target)) {
      return message(fmt::format("{} already exists, and a folder cannot be {} over it.",
                                 shown(answer.target), verb));
    }
  }
  return {};
}

}  // namespace tsl
