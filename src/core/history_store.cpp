#include "core/history_store.h"

#include "core/history_list.h"
#include "core/text.h"

#include <vector>

namespace tsl {

void storeHistories(nlohmann::json& session) {
  if (!session.is_object()) session = nlohmann::json::object();
  for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
    const auto kind = static_cast<HistoryKind>(i);
    const char* key = historySessionKey(kind);
    if (!key) continue;
    nlohmann::json texts = nlohmann::json::array();
    for (const wxString& entry : HistoryList::get(kind).entries()) texts.push_back(toUtf8(entry));
    session[key] = std::move(texts);
  }
}

void restoreHistories(const nlohmann::json& session) {
  if (!session.is_object()) return;
  for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
    const auto kind = static_cast<HistoryKind>(i);
    const char* key = historySessionKey(kind);
    if (!key) continue;
    const auto member = session.find(key);
    if (member == session.end() || !member->is_array()) continue;
    std::vector<wxString> texts;
    for (const auto& element : *member) {
      if (element.is_string()) texts.push_back(fromUtf8(element.get_ref<const std::string&>()));
    }
    HistoryList::get(kind).assign(std::move(texts));
  }
}

}  // namespace tsl
