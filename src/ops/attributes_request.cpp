/*
 * Works out the mode bits a marked set starts from, picks the entries a permission job is to
 * handle and words that job's result. Nothing is kept between calls: attributesStart and
 * permissionsTargets each walk the set once in its own order, and attributesSummary reads only the
 * finished counts. The reader is passed in, so the starting bits can be computed without a file
 * system.
 */
#include "ops/attributes_request.h"

#include "core/format_size.h"
#include "core/text.h"
#include "views/mark_state.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>

namespace tsl {

std::optional<std::uint32_t> permissionBitsOf(const wxString& path) {
  if (path.empty()) return std::nullopt;
  struct stat st {};
  if (::lstat(toFileName(path).c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(st.st_mode & 07777);
}

AttributesStart attributesStart(const MarkedSet& set, const PermissionReader& read) {
  AttributesStart start;
  bool haveReference = false;
  for (const MarkedItem& item : set.items) {
    // A link is dropped before its bits are looked at, so it can become neither the reference nor
    // a source of differences.
    if (item.isLink) continue;
    std::optional<std::uint32_t> bits;
    if (item.hasPosixFacts) {
      bits = item.posixWords[0] & 07777;
    } else if (!item.path.empty() && read) {
      bits = read(item.path);
    }
    if (!bits) continue;
    if (!haveReference) {
      start.reference = *bits;
      haveReference = true;
      continue;
    }
    // The OR gathers differences over all entries: with a reference of 0755, an entry of 0644 adds
    // 0111, and a later 0755 adds nothing and removes nothing.
    start.mixed |= (*bits ^ start.reference) & 07777;
  }
  return start;
}

std::vector<PermissionsJob::Target> permissionsTargets(const MarkedSet& set,
                                                       const std::vector<wxString>& asked) {
  std::vector<PermissionsJob::Target> targets;
  for (const MarkedItem& item : set.items) {
    if (item.path.empty()) continue;
    if (std::find(asked.begin(), asked.end(), item.path) == asked.end()) continue;
    PermissionsJob::Target target;
    target.path = item.path;
    target.isDirectory = item.isDirectory && !item.isLink;
    // The records of an unfinished walk would leave out entries, so the plan is filled only from a
    // complete one.
    if (target.isDirectory && item.measurement && item.measurement->complete)
      target.plan = item.measurement->records;
    targets.push_back(std::move(target));
  }
  return targets;
}

wxString attributesSummary(const PermissionsJob::Result& result, bool& incomplete) {
  incomplete = false;
  // The job counts entries that already had the bits apart from the ones it set out to change;
  // the user asked about all of them.
  const std::int64_t total = result.total + result.alreadyRight;
  std::string text = fmt::format("Changed {} of {} entr{}", formatCount(result.changed),
                                 formatCount(total), total == 1 ? "y" : "ies");
  if (result.alreadyRight > 0)
    text += fmt::format("; {} already had it", formatCount(result.alreadyRight));
  text += ".";
  if (result.cancelled) {
    text += " Cancelled before finishing.";
    incomplete = true;
  }
  // Unreadable directories add a sentence below but leave this flag as it is.
  if (total == 0) incomplete = true;
  if (result.unreadable > 0) {
    text += fmt::format(" {} director{} could not be read, so their contents were skipped.",
                        formatCount(result.unreadable), result.unreadable == 1 ? "y" : "ies");
  }
  return fromUtf8(text);
}

}  // namespace tsl
