#include "core/history_store.h"

#include "core/text.h"

#include <vector>

namespace tsl {

void writeHistory(nlohmann::json& document, const char* member, HistoryKind kind) {
  nlohmann::json texts = nlohmann::json::array();
  for (const wxString& entry : HistoryList::get(kind).entries()) texts.push_back(toUtf8(entry));
  document[member] = std::move(texts);
}

void readHistory(const nlohmann::json& document, const char* member, HistoryKind kind) {
  if (!document.is_object()) return;
  const auto found = document.find(member);
  if (found == document.end() || !found->is_array()) return;
  std::vector<wxString> texts;
  for (const auto& element : *found) {
    if (element.is_string()) texts.push_back(fromUtf8(element.get_ref<const std::string&>()));
  }
  HistoryList::get(kind).assign(std::move(texts));
}

void storeHistories(nlohmann::json& session) {
  if (!session.is_object()) session = nlohmann::json::object();
  for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
    const auto kind = static_cast<HistoryKind>(i);
    if (const char* member = historySessionKey(kind)) writeHistory(session, member, kind);
  }
}

void restoreHistories(const nlohmann::json& session) {
  for (std::int32_t i = 0; i < kHistoryKindCount; ++i) {
    const auto kind = static_cast<HistoryKind>(i);
    if (const char* member = historySessionKey(kind)) readHistory(session, member, kind);
  }
}

}  // namespace tsl
