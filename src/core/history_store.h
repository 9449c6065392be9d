// Keeping the input histories in the settings document between runs.
#pragma once

#include "core/history_list.h"

#include <nlohmann/json.hpp>

namespace tsl {

// Sets member of the document to an array of the kind's entries in UTF-8, oldest first (an
// empty list gives an empty array).
void writeHistory(nlohmann::json& document, const char* member, HistoryKind kind);

// When the document is an object whose member is an array, hands its string elements, in
// order, to the kind's list (other elements skipped; only the newest 50 are kept, the cursor
// goes to the newest). A member that is absent or not an array leaves the list as it is.
void readHistory(const nlohmann::json& document, const char* member, HistoryKind kind);

// Writes every stored history kind as a top-level member of the session document: an array of
// UTF-8 strings, oldest first, an empty list as an empty array, in the order of the kinds. The
// Other kind is not stored.
void storeHistories(nlohmann::json& session);

// Reads every stored kind with readHistory, in the order of the kinds.
void restoreHistories(const nlohmann::json& session);

}  // namespace tsl
