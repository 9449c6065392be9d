/*
 * Judges one listing entry against compiled rules. The conditions of a rule are joined by "and",
 * and the rules of a filter are tried in order until one holds, so an earlier rule wins. The local
 * filter runs first; the global one is asked only about an entry the local one has neither hidden
 * nor coloured.
 */
#include "model/filter_evaluation.h"

#include "core/file_entry.h"
#include "model/filter.h"
#include "model/mime_table.h"

#include <algorithm>

namespace tsl {

namespace {

// Bounds are inclusive; Under reads only `to` and Over only `from`. With `to` at 10240, Under
// accepts 10240 and refuses 10241. An unknown mode accepts nothing.
template <typename T>
bool withinBounds(int32_t mode, T value, T from, T to) {
  switch (mode) {
    case FilterCondition::Under:
      return value <= to;
    case FilterCondition::Over:
      return value >= from;
    case FilterCondition::Between:
      return value >= from && value <= to;
    default:
      return false;
  }
}

// A rule without conditions holds for every entry given to it, because all_of is true for an empty
// range.
bool ruleHolds(const CompiledRule& rule, const FileEntry& entry) {
  return std::all_of(rule.conditions.begin(), rule.conditions.end(),
                     [&](const CompiledCondition& condition) { return condition.matches(entry); });
}

bool neverFiltered(const FileEntry& entry) { return entry.isParent || entry.isDirectory; }

}  // namespace

bool CompiledCondition::matches(const FileEntry& entry) const {
  switch (kind) {
    case FilterCondition::Name:
      return nameMatcher && nameMatcher(entry.name);
    case FilterCondition::Modified:
      return entry.modified != kUnknownTime &&
             withinBounds(dateMode, entry.modified, dateFrom, dateTo);
    case FilterCondition::Size:
      return withinBounds(sizeMode, entry.size, sizeFrom, sizeTo);
    case FilterCondition::Permissions: {
      if (!entry.hasPosixFacts) return false;
      const uint32_t mode = entry.posixWords[0];
      // Every bit of permHas must be set and none of permLacks: with 0444 and 0002, mode 0644
      // passes and 0646 fails.
      return (mode & permHas) == permHas && (mode & permLacks) == 0;
    }
    case FilterCondition::FileType:
      return std::any_of(types.begin(), types.end(), [&](const wxString& type) {
        return extensionHasMimeType(entry.extension, type);
      });
    case FilterCondition::HardLinks: {
      const auto count = static_cast<int32_t>(entry.linkCount);
      return !entry.isDirectory && count != 0 && withinBounds(linkMode, count, linkMin, linkMax);
    }
    case FilterCondition::Symlink: {
      // A linkState of 1 asks for broken links, other values for links that are not broken.
      if (!entry.isLink || entry.isBrokenLink != (linkState == 1)) return false;
      // With both or neither chosen, the form of the target does not matter.
      if (linkAbsolute == linkRelative) return true;
      if (entry.linkTarget.empty()) return false;
      // On this system only "/" starts an absolute target; "\" is an ordinary character.
      return (entry.linkTarget[0] == '/') == linkAbsolute;
    }
    case FilterCondition::Others:
      return true;
    default:
      return false;
  }
}

FilterVerdict CompiledFilter::evaluate(const FileEntry& entry) const {
  FilterVerdict verdict;
  if (!hasRules || neverFiltered(entry)) return verdict;
  for (const CompiledRule& rule : rules) {
    if (!ruleHolds(rule, entry)) continue;
    verdict.visible = rule.action != FilterRule::Ignore;
    if (rule.action == FilterRule::Recolour) verdict.colour = rule.colour;
    return verdict;
  }
  return verdict;
}

FilterVerdict evaluateEntry(const CompiledFilter* local, const CompiledFilter* global,
                            const FileEntry& entry) {
  FilterVerdict verdict;
  if (local != nullptr && local->hasRules) {
    verdict = local->evaluate(entry);
    if (!verdict.visible || global == nullptr || verdict.colour) return verdict;
  }
  // The global rules are walked here and not through evaluate, so their action plays no part and
  // directories must be excluded again.
  if (global == nullptr || !global->hasRules || neverFiltered(entry)) return verdict;
  verdict.colour.reset();
  for (const CompiledRule& rule : global->rules) {
    if (ruleHolds(rule, entry)) {
      verdict.colour = rule.colour;
      break;
    }
  }
  return verdict;
}

}  // namespace tsl
