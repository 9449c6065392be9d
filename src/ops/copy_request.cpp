/*
 * Turns the marked items and the confirmed answer into job targets, and words a finished job's
 * counters as one line for the log. The list made by copyTargets also feeds copyAffectedPaths and
 * movedDirectoryPairs, which read the targets and not the marked set. The archive functions work
 * on member names as plain strings and never ask the file system. No state is kept between calls:
 * a summary reports through its text and the incomplete flag, which it clears first and then only
 * raises.
 */
#include "ops/copy_request.h"

#include "core/format_size.h"
#include "core/paths.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "views/mark_state.h"

#include <fmt/format.h>

namespace tsl {

namespace {

// How a copy ended, the last sentence of both copy summaries; either ending opens the log.
template <typename Result>
void appendCopyEnding(std::string& text, const Result& result, bool& incomplete) {
  // A stop takes precedence: when a result is both stopped and cancelled, only the stop and its
  // reason are told.
  if (result.stopped) {
    text += fmt::format(" Stopped: {}", result.stopReason);
    incomplete = true;
  } else if (result.cancelled) {
    text += " Cancelled before finishing.";
    incomplete = true;
  }
}

// Zero takes the "s" too, as in "0 items". Words that change their stem, such as "directory", are
// handled where they are used.
const char* plural(std::int64_t count) { return count == 1 ? "" : "s"; }

// "/" and "usr" give "/usr", not "//usr"; "/home" and "a" give "/home/a".
wxString joined(const wxString& directory, const wxString& name) {
  if (directory.empty()) return name;
  return directory.Last() == '/' ? directory + name : directory + "/" + name;
}

}  // namespace

std::vector<CopyJob::Target> copyTargets(const MarkedSet& set, const CopyChoice& answer,
                                         const CopyCheckProbe& probe) {
  std::vector<CopyJob::Target> targets;
  for (const MarkedItem& item : set.items) {
    if (item.path.empty()) continue;
    CopyJob::Target target;
    target.path = item.path;
    if (item.isDirectory && !item.isLink) {
      target.isDirectory = !hasReparsePoint(item);
    } else {
      // The order of the tests matters for cost: the probe is asked only about a link, and only
      // while links are followed, so a plain file never causes a lookup.
      target.isDirectory = answer.followLinks && item.isLink && probe.isDirectory(item.path);
    }
    // Only a walk that ran to its end may stand in for the copy's own: a partial one would
    // leave the rest of the directory behind without a word.
    const bool linkNotFollowed = item.isLink && !answer.followLinks;
    if (item.measurement && item.measurement->complete && !linkNotFollowed)
      target.plan = item.measurement->records;
    // With a new name the item is its own source root. Otherwise items gathered from several
    // directories each get their own parent: "/a/x" gets "/a" and "/b/y" gets "/b". In the
    // remaining case sourceRoot keeps its default.
    if (answer.targetIsNewName) {
      target.sourceRoot = item.path;
    } else if (gathersFromSeveralDirectories(set)) {
      target.sourceRoot = parentDirectory(item.path);
    }
    targets.push_back(std::move(target));
  }
  return targets;
}

wxString operationDetail(std::size_t count, const wxString& target) {
  const auto n = static_cast<std::int64_t>(count);
  return fromUtf8(
      fmt::format("{} item{} to {}", formatCount(n), plural(n), displayFileName(target)));
}

std::vector<wxString> copyAffectedPaths(const std::vector<CopyJob::Target>& targets,
                                        const wxString& target) {
  std::vector<wxString> paths{target};
  for (const CopyJob::Target& t : targets) paths.push_back(t.path);
  return paths;
}

std::vector<std::pair<wxString, wxString>> movedDirectoryPairs(
    const std::vector<CopyJob::Target>& targets, const wxString& target, bool targetIsNewName) {
  std::vector<std::pair<wxString, wxString>> pairs;
  for (const CopyJob::Target& t : targets) {
    if (!t.isDirectory) continue;
    // Moving "/a/docs" to "/b" yields "/a/docs" with "/b/docs"; with the new name "/b/papers" it
    // yields "/a/docs" with "/b/papers". A new name maps every directory to the same target, so it
    // suits a single item only.
    pairs.emplace_back(t.path,
                       targetIsNewName ? target : joined(target, lastPathComponent(t.path)));
  }
  return pairs;
}

wxString copySummary(const CopyJob::Result& result, bool move, bool& incomplete) {
  incomplete = false;
  std::string text =
      fmt::format("{} {} of {} item{}", move ? "Moved" : "Copied", formatCount(result.done),
                  formatCount(result.total), plural(result.total));
  // From here on a clause appears only when its counter is above zero, so a plain run stays as
  // short as "Copied 5 of 5 items."
  if (result.bytesDone > 0) text += fmt::format(", {}", formatByteSize(result.bytesDone));
  if (result.hardLinksKept > 0) {
    text += fmt::format("; {} hard link{} preserved", formatCount(result.hardLinksKept),
                        plural(result.hardLinksKept));
  }
  // The contents did arrive, but as separate files, so losing the link still counts as incomplete.
  if (result.hardLinksCopied > 0) {
    text += fmt::format("; {} hard link{} could not be made, so the bytes were copied",
                        formatCount(result.hardLinksCopied), plural(result.hardLinksCopied));
    incomplete = true;
  }
  if (result.symlinksNotCreated > 0) {
    text += fmt::format("; {} symbolic link{} could not be created",
                        formatCount(result.symlinksNotCreated), plural(result.symlinksNotCreated));
    incomplete = true;
  }
  // Skipped items are mentioned without raising incomplete, here and in the archive summary.
  if (result.skipped > 0) text += fmt::format("; {} skipped", formatCount(result.skipped));
  if (result.sourcesNotRemoved > 0) {
    text += fmt::format("; {} source{} could not be removed", formatCount(result.sourcesNotRemoved),
                        plural(result.sourcesNotRemoved));
    incomplete = true;
  }
  if (result.unreadableDirs > 0) {
    text +=
        fmt::format("; {} director{} could not be read, so their contents were skipped",
                    formatCount(result.unreadableDirs), result.unreadableDirs == 1 ? "y" : "ies");
    incomplete = true;
  }
  // The full stop closes the clauses first, because the ending brings its own leading space and
  // starts a new sentence.
  text += ".";
  appendCopyEnding(text, result, incomplete);
  if (result.total == 0) incomplete = true;
  return fromUtf8(text);
}

std::vector<wxString> archiveMemberPaths(const MarkedSet& set) {
  std::vector<wxString> members;
  members.reserve(set.items.size());
  for (const MarkedItem& item : set.items) {
    members.push_back(set.directory.empty() ? item.name : set.directory + "/" + item.name);
  }
  return members;
}

bool membersHoldHardLinks(const ArchiveCopyJob::PathMap& hardLinks,
                          const std::vector<wxString>& members) {
  for (const auto& [name, holder] : hardLinks) {
    for (const wxString& member : members) {
      // Member "docs" matches "docs" and "docs/a.txt" but not "docs2/a.txt", because the character
      // after the prefix must be "/". The length test comes first and keeps that index inside the
      // name.
      if (name == member || (name.length() > member.length() && name[member.length()] == '/' &&
                             name.StartsWith(member)))
        return true;
    }
  }
  return false;
}

wxString archiveCopySummary(const ArchiveCopyJob::Result& result, bool& incomplete) {
  incomplete = false;
  std::string text = fmt::format("Copied {} of {} item{}", formatCount(result.done),
                                 formatCount(result.total), plural(result.total));
  if (result.bytesDone > 0) text += fmt::format(", {}", formatByteSize(result.bytesDone));
  if (result.hardLinksKept > 0) {
    text += fmt::format("; {} hard link{} preserved", formatCount(result.hardLinksKept),
                        plural(result.hardLinksKept));
  }
  if (result.skipped > 0) text += fmt::format("; {} skipped", formatCount(result.skipped));
  text += ".";
  // Only a stopped or cancelled run raises incomplete here.
  appendCopyEnding(text, result, incomplete);
  return fromUtf8(text);
}

}  // namespace tsl
