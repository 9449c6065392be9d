// Saved filters ("filters") and the global filter's colour rules ("colours") in the settings
// document. Both hold rule lists in one form; older files' shared tabs carry it too.
//
// The readers follow the document's reading rules: a member absent takes its default, an
// element of the wrong kind is skipped, and a member present with the wrong JSON type (null
// included) raises nlohmann::json::type_error. The appliers read the whole list before they
// touch the store or the global filter, so a failure leaves either as it was.
#pragma once

#include "model/filter.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace tsl {

// One rule object per rule, in order; "colour" only for a recolour rule with a colour.
nlohmann::json rulesToJson(const std::vector<FilterRule>& rules);

// The rules of an array of rule objects (anything else gives none). Elements that are not
// objects or lack a "rules" array are skipped, rules without a name and conditions of an
// unknown kind are dropped, and the list is pruned of MIME types the table does not know
// (pruneFilterRules). Earlier versions' permission and link forms are understood.
std::vector<FilterRule> rulesFromJson(const nlohmann::json& value);

// The saved filters of a "filters" array (anything else gives none); a filter without a name
// is dropped, one without an id keeps 0 for the store to number.
std::vector<SavedFilter> savedFiltersFromJson(const nlohmann::json& value);

// Adds "filters" (the saved filters in the store's order) and "colours" (the global filter's
// rules) to a document being built for a save.
void writeFilterSections(nlohmann::json& document);

// Replaces the saved filters with those of the document's "filters" value. Pass null when the
// document has no "filters": the store is replaced in every case, so none are left then.
void readSavedFilters(const nlohmann::json& value);

// Replaces the global filter's rules with those of the document's "colours" value (a value
// that is not an array clears them). Call it only when the document has "colours".
void readColourRules(const nlohmann::json& value);

}  // namespace tsl
