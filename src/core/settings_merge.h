// Combining this process's session with the copy another process may have saved meanwhile.
#pragma once

#include <nlohmann/json.hpp>

namespace tsl {

// The document to write: the disk copy with every top-level member that this process changed
// since its own last write laid over it. A member counts as changed when the last-written
// document lacks it or holds a different value (12 and 12.0 are equal). Members are replaced
// whole, never merged inside; nothing is ever removed. A disk copy that is not an object
// contributes nothing; a new session that is not an object changes nothing.
nlohmann::json mergeSessionJson(const nlohmann::json& disk, const nlohmann::json& lastWritten,
                                const nlohmann::json& current);

}  // namespace tsl
