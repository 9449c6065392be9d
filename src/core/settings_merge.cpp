/*
 * Lays the members this process changed over the disk copy, so a member it left alone keeps
 * whatever another process saved.
 */
#include "core/settings_merge.h"

namespace tsl {

nlohmann::json mergeSessionJson(const nlohmann::json& disk, const nlohmann::json& lastWritten,
                                const nlohmann::json& current) {
  nlohmann::json result = disk.is_object() ? disk : nlohmann::json::object();
  if (!current.is_object()) return result;
  // Without a last-written object, every current member counts as changed.
  const bool haveLast = lastWritten.is_object();
  for (const auto& [key, value] : current.items()) {
    if (haveLast) {
      auto previous = lastWritten.find(key);
      if (previous != lastWritten.end() && *previous == value) continue;
    }
    result[key] = value;
  }
  return result;
}

}  // namespace tsl
