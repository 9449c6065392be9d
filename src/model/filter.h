// The records that describe a listing filter: an ordered list of rules, each with an action
// and conditions that must all hold. The filter dialogs edit them, the settings file stores
// them, and panels compile them (filter_compiler.h) to hide or colour entries.
#pragma once

#include "core/rgb.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsl {

struct FilterCondition {
  enum Kind : int32_t {
    Name = 0,         // the name matches `mask`
    Modified = 1,     // the modification time lies within the date bounds
    Size = 2,         // the size lies within the size bounds
    Permissions = 3,  // POSIX mode bits: all of permHas set, all of permLacks clear
    FileType = 4,     // the extension maps to one of `types`
    HardLinks = 5,    // not a directory, and the link count lies within the bounds
    Symlink = 6,      // a symbolic link of the chosen state and target form
    Others = 7,       // always; never offered, dropped when a filter is read
  };
  // Comparison modes of dates, sizes and link counts; bounds are inclusive.
  enum Mode : int32_t { Under = 0, Over = 1, Between = 2 };

  int32_t kind = Name;
  wxString mask;  // a glob, or "/" and a regular expression; optional "/i" or "/c" suffix
  int32_t dateMode = Over;
  wxString dateFrom;  // "YYYY-MM-DD", optionally with " HH:MM" or " HH:MM:SS"
  wxString dateTo;
  int32_t sizeMode = Over;
  wxString sizeFrom;  // a number with an optional unit K, M, G or T
  wxString sizeTo;
  uint32_t permHas = 0;         // low 12 bits of a POSIX mode
  uint32_t permLacks = 0;       // low 12 bits of a POSIX mode
  std::vector<wxString> types;  // MIME types such as "image/png"
  int32_t linkMode = Over;
  int32_t linkMin = 0;
  int32_t linkMax = 0;
  int32_t linkState = 1;  // 1: the target is missing, 0: the target exists
  bool absolute = false;  // accept links whose target text is absolute
  bool relative = false;  // accept links whose target text is relative
};

struct FilterRule {
  enum Action : int32_t { Ignore = 0, Include = 1, Recolour = 2 };

  wxString name;
  bool enabled = true;
  int32_t action = Include;
  std::optional<Rgb> colour;  // may be none
  std::vector<FilterCondition> conditions;
};

// The first rule that matches an entry decides.
struct ListingFilter {
  std::vector<FilterRule> rules;
};

struct SavedFilter {
  int64_t id = 0;  // 0: not yet assigned
  wxString name;
  ListingFilter filter;
};

// Every field takes part, also those a condition's kind does not use; texts compare exactly.
bool operator==(const FilterCondition& a, const FilterCondition& b);
// Colours compare by presence and red, green, blue and alpha.
bool operator==(const FilterRule& a, const FilterRule& b);

// How kinds, actions, modes and link states are written in the settings file, and read back.
// An unknown kind name reads as Others, an unknown action as Include, an unknown mode as Over.
std::string conditionKindName(int32_t kind);
int32_t conditionKindFromName(const std::string& name);
std::string ruleActionName(int32_t action);
int32_t ruleActionFromName(const std::string& name);
std::string comparisonModeName(int32_t mode);
int32_t comparisonModeFromName(const std::string& name);
std::string linkStateName(int32_t state);
int32_t linkStateFromName(const std::string& name);

// The order in which the dialogs offer kinds and actions ("others" is never offered).
inline constexpr std::array<int32_t, 7> kOfferedConditionKinds = {
    FilterCondition::Name,     FilterCondition::FileType,    FilterCondition::Size,
    FilterCondition::Modified, FilterCondition::Permissions, FilterCondition::HardLinks,
    FilterCondition::Symlink};
inline constexpr std::array<int32_t, 3> kOfferedRuleActions = {
    FilterRule::Include, FilterRule::Recolour, FilterRule::Ignore};

// The words the dialogs show: "Name", "File type" ...; "Show", "Colour", "Hide".
wxString conditionKindLabel(int32_t kind);
wxString ruleActionLabel(int32_t action);

// Clean-up of a filter just read from the settings file: drops MIME types the table does
// not know, file-type conditions left without types, and rules that lost every condition that
// way (a rule that had none to begin with stays).
void pruneFilterRules(std::vector<FilterRule>& rules);

}  // namespace tsl
