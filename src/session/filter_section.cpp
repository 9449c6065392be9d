/*
 * Turns filter rules into JSON and back, for the saved filters and for the global filter's colour
 * rules. The data nests: a filter holds rules, a rule holds conditions, and a condition holds the
 * members its kind needs, with a writer and a reader at each level calling the one below. Reading
 * treats bad input in two ways: an unusable element is left out and its neighbours kept, while a
 * wrongly typed member throws out through the levels, dropping the partly built list before
 * replaceAll or assign is reached. The small lookup helpers at the top settle what an absent
 * member means.
 */
#include "session/filter_section.h"

#include "core/preferences.h"
#include "core/text.h"
#include "model/filter_store.h"
#include "session/preference_section.h"
#include "session/session_store.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace tsl {

namespace {

using nlohmann::json;

// A member holding null gives a pointer, not nullptr, so callers can tell an absent key (default)
// from a null one (type error). The pointer leads into the object and holds as long as that object
// is left unchanged.
const json* filterMember(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string filterText(const json& object, const char* key) {
  const json* value = filterMember(object, key);
  return value ? sessionString(*value) : std::string();
}

wxString filterWxText(const json& object, const char* key) {
  const json* value = filterMember(object, key);
  return value ? sessionWxString(*value) : wxString();
}

// The fallback serves an absent key alone; sessionBool raises the type error for 0, 1 or null
// instead of taking them as flags.
bool filterFlag(const json& object, const char* key, bool fallback) {
  const json* value = filterMember(object, key);
  return value ? sessionBool(*value) : fallback;
}

// An absent key gives 0. sessionInt cuts fractions and clamps to the int range, so 2.9 gives 2.
std::int32_t filterInt(const json& object, const char* key) {
  const json* value = filterMember(object, key);
  return value ? sessionInt(*value) : 0;
}

// Any number, kept within [0, limit]: a negative count of bits or an id below zero means
// nothing, and wrapping it would make a huge one. Other types are the library's type error.
std::uint64_t filterUnsigned(const json& object, const char* key, std::uint64_t limit) {
  const json* value = filterMember(object, key);
  if (!value) return 0;
  switch (value->type()) {
    case json::value_t::number_unsigned: {
      const auto n = value->get<std::uint64_t>();
      // With the limit 4294967295, a stored 4294967296 gives 4294967295; a bare cast to 32 bits
      // would give 0.
      return n > limit ? limit : n;
    }
    case json::value_t::number_integer: {
      const auto n = value->get<std::int64_t>();
      // Must come before the casts below: -1 as unsigned is 18446744073709551615, which would then
      // be cut to the limit and set every bit.
      if (n < 0) return 0;
      return static_cast<std::uint64_t>(n) > limit ? limit : static_cast<std::uint64_t>(n);
    }
    case json::value_t::number_float: {
      // Converting a double outside the target range is undefined: clamp first.
      const double d = std::trunc(value->get<double>());
      // NaN fails the range comparisons, so without its own test it would reach the cast.
      // Fractions are cut first: 3.9 gives 3 and -0.5 gives 0.
      if (std::isnan(d) || d <= 0) return 0;
      // The largest 64-bit limit rounds up to 2 to the power 64 as a double, so the test has to
      // include equality: that value itself does not fit the cast below.
      if (d >= static_cast<double>(limit)) return limit;
      return static_cast<std::uint64_t>(d);
    }
    default:
      (void)value->get_ref<const json::number_unsigned_t&>();
      // Not reached: get_ref throws for the types that come to this branch. The switch still needs
      // a value to return here.
      return 0;
  }
}

// Writes the members of the condition's own kind and no others, so what the struct holds for
// another kind is back at its default after a reload. The member names must match those
// conditionFromJson looks up.
json conditionToJson(const FilterCondition& condition) {
  json object = json::object();
  object["kind"] = conditionKindName(condition.kind);
  switch (condition.kind) {
    case FilterCondition::Name:
      object["mask"] = toUtf8(condition.mask);
      break;
    case FilterCondition::Modified:
      object["mode"] = comparisonModeName(condition.dateMode);
      object["from"] = toUtf8(condition.dateFrom);
      object["to"] = toUtf8(condition.dateTo);
      break;
    case FilterCondition::Size:
      object["mode"] = comparisonModeName(condition.sizeMode);
      object["from"] = toUtf8(condition.sizeFrom);
      object["to"] = toUtf8(condition.sizeTo);
      break;
    case FilterCondition::Permissions:
      object["has"] = static_cast<std::uint64_t>(condition.permHas);
      object["lacks"] = static_cast<std::uint64_t>(condition.permLacks);
      break;
    case FilterCondition::FileType: {
      json types = json::array();
      for (const wxString& type : condition.types) types.push_back(toUtf8(type));
      object["types"] = std::move(types);
      break;
    }
    case FilterCondition::HardLinks:
      object["mode"] = comparisonModeName(condition.linkMode);
      object["min"] = static_cast<std::int64_t>(condition.linkMin);
      object["max"] = static_cast<std::int64_t>(condition.linkMax);
      break;
    case FilterCondition::Symlink:
      object["state"] = linkStateName(condition.linkState);
      object["absolute"] = condition.absolute;
      object["relative"] = condition.relative;
      break;
    default:
      break;
  }
  return object;
}

// Empty when the object's kind is not one this version knows: the condition is dropped.
std::optional<FilterCondition> conditionFromJson(const json& object) {
  FilterCondition condition;
  const std::string kind = filterText(object, "kind");
  condition.kind = conditionKindFromName(kind);
  switch (condition.kind) {
    case FilterCondition::Name:
      condition.mask = filterWxText(object, "mask");
      break;
    case FilterCondition::Modified:
      condition.dateMode = comparisonModeFromName(filterText(object, "mode"));
      condition.dateFrom = filterWxText(object, "from");
      condition.dateTo = filterWxText(object, "to");
      break;
    case FilterCondition::Size:
      condition.sizeMode = comparisonModeFromName(filterText(object, "mode"));
      condition.sizeFrom = filterWxText(object, "from");
      condition.sizeTo = filterWxText(object, "to");
      break;
    case FilterCondition::Permissions: {
      // The limit is the largest 32-bit value, so the narrowing casts below lose nothing.
      constexpr std::uint64_t kBits = std::numeric_limits<std::uint32_t>::max();
      // One of the two keys is enough to mark the newer form: with "has" alone, permLacks reads as
      // 0 and a "bits" member is ignored.
      if (object.contains("has") || object.contains("lacks")) {
        condition.permHas = static_cast<std::uint32_t>(filterUnsigned(object, "has", kBits));
        condition.permLacks = static_cast<std::uint32_t>(filterUnsigned(object, "lacks", kBits));
      } else {
        // Earlier versions kept one set of bits and said which side it was.
        const auto bits = static_cast<std::uint32_t>(filterUnsigned(object, "bits", kBits));
        // Any other text, or no "perm" at all, puts the bits on the has side. For example, bits 2
        // with perm "lacks" gives permLacks 2 and leaves permHas at its default.
        if (filterText(object, "perm") == "lacks") {
          condition.permLacks = bits;
        } else {
          condition.permHas = bits;
        }
      }
      break;
    }
    case FilterCondition::FileType:
      // More lenient than the other members: a "types" that is not an array, or an element that is
      // not a string, is passed over without a type error.
      if (const json* types = filterMember(object, "types"); types && types->is_array()) {
        for (const json& type : *types) {
          if (type.is_string()) condition.types.push_back(sessionWxString(type));
        }
      }
      break;
    case FilterCondition::HardLinks:
      condition.linkMode = comparisonModeFromName(filterText(object, "mode"));
      condition.linkMin = filterInt(object, "min");
      condition.linkMax = filterInt(object, "max");
      // A one-sided bound may have been kept on the other side.
      if (condition.linkMode == FilterCondition::Under && condition.linkMax == 0) {
        // Under with min 10 and max 0 becomes min 0 and max 10. When both are 0 the swap changes
        // nothing.
        condition.linkMax = condition.linkMin;
        condition.linkMin = 0;
      } else if (condition.linkMode == FilterCondition::Over && condition.linkMin == 0) {
        // The mirror case: Over with min 0 and max 3 becomes min 3 and max 0.
        condition.linkMin = condition.linkMax;
        condition.linkMax = 0;
      }
      break;
    case FilterCondition::Symlink: {
      const std::string state = filterText(object, "state");
      condition.linkState = linkStateFromName(state);
      condition.absolute = filterFlag(object, "absolute", false);
      condition.relative = filterFlag(object, "relative", false);
      // Earlier versions named the target's form in place of its state.
      if (state == "absolute" || state == "relative") {
        // Replaces whatever linkStateFromName made of the older word. The flag is then set over
        // the value read above, so a lone state "absolute" ends as state 0, absolute true,
        // relative false.
        condition.linkState = 0;
        (state == "absolute" ? condition.absolute : condition.relative) = true;
      }
      break;
    }
    default:
      // rulesFromJson leaves out this one condition and keeps the rule with its others.
      return std::nullopt;
  }
  return condition;
}

}  // namespace

json rulesToJson(const std::vector<FilterRule>& rules) {
  json array = json::array();
  for (const FilterRule& rule : rules) {
    json object = json::object();
    object["name"] = toUtf8(rule.name);
    object["enabled"] = rule.enabled;
    object["action"] = ruleActionName(rule.action);
    if (rule.action == FilterRule::Recolour && rule.colour) {
      object["colour"] = panelColourText(*rule.colour);
    }
    // Made as an array from the start: a rule without conditions must be written as an empty list,
    // because rulesFromJson skips a rule whose "rules" is null.
    json conditions = json::array();
    for (const FilterCondition& condition : rule.conditions) {
      conditions.push_back(conditionToJson(condition));
    }
    // The same key serves two levels: in a filter "rules" lists the rules, in a rule it lists the
    // conditions.
    object["rules"] = std::move(conditions);
    array.push_back(std::move(object));
  }
  return array;
}

std::vector<FilterRule> rulesFromJson(const json& value) {
  std::vector<FilterRule> rules;
  if (!value.is_array()) return rules;
  for (const json& element : value) {
    if (!element.is_object()) continue;
    const json* conditions = filterMember(element, "rules");
    // Tested before the other members are read, so a skipped element cannot raise a type error
    // through its name or colour. An empty array passes and gives a rule without conditions.
    if (!conditions || !conditions->is_array()) continue;
    FilterRule rule;
    rule.name = filterWxText(element, "name");
    rule.enabled = filterFlag(element, "enabled", true);
    rule.action = ruleActionFromName(filterText(element, "action"));
    // Read whatever the action is, though rulesToJson writes it for a recolour rule alone. Text
    // that does not parse leaves the rule without a colour; a value that is not text is a type
    // error.
    if (const json* colour = filterMember(element, "colour")) {
      rule.colour = parsePanelColour(sessionWxString(*colour));
    }
    for (const json& object : *conditions) {
      if (!object.is_object()) continue;
      if (auto condition = conditionFromJson(object)) {
        rule.conditions.push_back(std::move(*condition));
      }
    }
    // The name is tested last, so a wrongly typed member inside a nameless rule still fails the
    // whole reading.
    if (!rule.name.empty()) rules.push_back(std::move(rule));
  }
  pruneFilterRules(rules);
  return rules;
}

std::vector<SavedFilter> savedFiltersFromJson(const json& value) {
  std::vector<SavedFilter> filters;
  if (!value.is_array()) return filters;
  for (const json& element : value) {
    if (!element.is_object()) continue;
    SavedFilter filter;
    // Ids travel as unsigned numbers; the store keeps their bits in a signed one, and the tabs
    // that name a filter compare those bits.
    filter.id = static_cast<std::int64_t>(
        filterUnsigned(element, "id", std::numeric_limits<std::uint64_t>::max()));
    filter.name = filterWxText(element, "name");
    // A filter without "rules" is kept, with an empty rule list, as long as it has a name.
    if (const json* rules = filterMember(element, "rules"))
      filter.filter.rules = rulesFromJson(*rules);
    if (!filter.name.empty()) filters.push_back(std::move(filter));
  }
  return filters;
}

void writeFilterSections(json& document) {
  json filters = json::array();
  for (const SavedFilter& filter : SavedFilterStore::instance().filters) {
    json object = json::object();
    // The cast keeps the bits: an id of -1 is written as 18446744073709551615, and
    // savedFiltersFromJson turns that back into -1.
    object["id"] = static_cast<std::uint64_t>(filter.id);
    object["name"] = toUtf8(filter.name);
    object["rules"] = rulesToJson(filter.filter.rules);
    filters.push_back(std::move(object));
  }
  document["filters"] = std::move(filters);
  document["colours"] = rulesToJson(GlobalFilter::instance().filter.rules);
}

void readSavedFilters(const json& value) {
  SavedFilterStore::instance().replaceAll(savedFiltersFromJson(value));
}

void readColourRules(const json& value) { GlobalFilter::instance().assign(rulesFromJson(value)); }

}  // namespace tsl
