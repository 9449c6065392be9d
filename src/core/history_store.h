// Keeping the input histories in the settings document between runs.
#pragma once

#include <nlohmann/json.hpp>

namespace tsl {

// Writes every stored history kind as a top-level member of the session document: an array of
// UTF-8 strings, oldest first, an empty list as an empty array. The Other kind is not stored.
void storeHistories(nlohmann::json& session);

// Hands each stored kind whose member is an array its string elements, in order (other
// elements skipped). A missing member, or one that is not an array, leaves that list alone.
void restoreHistories(const nlohmann::json& session);

}  // namespace tsl
