/*
 * Compares filter rules, turns their numeric kinds, actions and modes into stored words and back,
 * supplies the dialog labels, and prunes rules in place. The name functions share small tables
 * indexed by the enum values, and unexpected input falls to a default instead of failing, so a
 * caller gets no sign that a word was unknown.
 */
#include "model/filter.h"

#include "model/mime_table.h"

#include <algorithm>
#include <array>

namespace tsl {

namespace {

// A name's position is its enum value, so these tables must follow the order of Kind, Action and
// Mode. Changing a word here also changes how text already stored with the old word reads back.
constexpr std::array<const char*, 8> kKindNames = {
    "name", "modified", "size", "permissions", "filetype", "hardlinks", "symlink", "others"};
constexpr std::array<const char*, 3> kActionNames = {"ignore", "include", "recolour"};
constexpr std::array<const char*, 3> kModeNames = {"under", "over", "between"};

}  // namespace

// Members are compared by hand, so a new field of FilterCondition has to be added here or
// differences in it go unnoticed.
bool operator==(const FilterCondition& a, const FilterCondition& b) {
  return a.kind == b.kind && a.mask == b.mask && a.dateMode == b.dateMode &&
         a.dateFrom == b.dateFrom && a.dateTo == b.dateTo && a.sizeMode == b.sizeMode &&
         a.sizeFrom == b.sizeFrom && a.sizeTo == b.sizeTo && a.permHas == b.permHas &&
         a.permLacks == b.permLacks && a.types == b.types && a.linkMode == b.linkMode &&
         a.linkMin == b.linkMin && a.linkMax == b.linkMax && a.linkState == b.linkState &&
         a.absolute == b.absolute && a.relative == b.relative;
}

// Conditions compare in sequence: the same ones in another order make the rules unequal.
bool operator==(const FilterRule& a, const FilterRule& b) {
  return a.name == b.name && a.enabled == b.enabled && a.action == b.action &&
         a.colour == b.colour && a.conditions == b.conditions;
}

std::string conditionKindName(int32_t kind) {
  if (kind < 0 || kind >= FilterCondition::Others) return kKindNames[FilterCondition::Others];
  return kKindNames[static_cast<size_t>(kind)];
}

int32_t conditionKindFromName(const std::string& name) {
  // The loop stops short of the last name, since "others" and unknown words both end at the return
  // below.
  for (size_t i = 0; i < FilterCondition::Others; ++i) {
    if (name == kKindNames[i]) return static_cast<int32_t>(i);
  }
  return FilterCondition::Others;
}

std::string ruleActionName(int32_t action) {
  if (action < 0 || action > FilterRule::Recolour) return kActionNames[FilterRule::Include];
  return kActionNames[static_cast<size_t>(action)];
}

int32_t ruleActionFromName(const std::string& name) {
  if (name == kActionNames[FilterRule::Ignore]) return FilterRule::Ignore;
  if (name == kActionNames[FilterRule::Recolour]) return FilterRule::Recolour;
  return FilterRule::Include;
}

std::string comparisonModeName(int32_t mode) {
  // A value outside the table is written as "over", the same mode an unknown word reads back as;
  // 7, for instance, comes back as 1.
  if (mode < 0 || mode > FilterCondition::Between) return kModeNames[FilterCondition::Over];
  return kModeNames[static_cast<size_t>(mode)];
}

int32_t comparisonModeFromName(const std::string& name) {
  for (size_t i = 0; i < kModeNames.size(); ++i) {
    if (name == kModeNames[i]) return static_cast<int32_t>(i);
  }
  return FilterCondition::Over;
}

// Any state but 0 is written as "missing", so 5 would come back as 1.
std::string linkStateName(int32_t state) { return state == 0 ? "valid" : "missing"; }

int32_t linkStateFromName(const std::string& name) { return name == "valid" ? 0 : 1; }

wxString conditionKindLabel(int32_t kind) {
  switch (kind) {
    case FilterCondition::Name:
      return "Name";
    case FilterCondition::Modified:
      return "Modification date";
    case FilterCondition::Size:
      return "File size";
    case FilterCondition::Permissions:
      return "Permissions";
    case FilterCondition::FileType:
      return "File type";
    case FilterCondition::HardLinks:
      return "Hard links";
    case FilterCondition::Symlink:
      return "Symbolic links";
    default:
      return {};
  }
}

wxString ruleActionLabel(int32_t action) {
  switch (action) {
    case FilterRule::Ignore:
      return "Hide";
    case FilterRule::Include:
      return "Show";
    case FilterRule::Recolour:
      return "Colour";
    default:
      return {};
  }
}

void pruneFilterRules(std::vector<FilterRule>& rules) {
  for (auto rule = rules.begin(); rule != rules.end();) {
    auto& conditions = rule->conditions;
    // Taken before anything is erased, to tell a rule emptied here from one that never had
    // conditions.
    const bool hadConditions = !conditions.empty();
    for (auto condition = conditions.begin(); condition != conditions.end();) {
      if (condition->kind == FilterCondition::FileType) {
        auto& types = condition->types;
        types.erase(std::remove_if(types.begin(), types.end(),
                                   [](const wxString& type) { return !isKnownMimeType(type); }),
                    types.end());
        if (types.empty()) {
          // erase returns the condition after the removed one, so the loop goes on without
          // advancing; stepping as well would skip one.
          condition = conditions.erase(condition);
          continue;
        }
      }
      ++condition;
    }
    // Left without conditions, the rule would match every entry: not what it was made for.
    if (hadConditions && conditions.empty()) {
      rule = rules.erase(rule);
    } else {
      ++rule;
    }
  }
}

}  // namespace tsl
