#include "core/settings_merge.h"
#include "fuzz_targets.h"
#include "session/session_store.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace tsl {

namespace {

// Every typed read a section reader may try on a value, each failing the way readers expect.
void readEveryWay(SessionStore& store, const nlohmann::json& document, const std::string& key) {
  readSessionKey(store, document, key,
                 [](const nlohmann::json& value) { (void)sessionInt(value); });
  readSessionKey(store, document, key,
                 [](const nlohmann::json& value) { (void)sessionBool(value); });
  readSessionKey(store, document, key,
                 [](const nlohmann::json& value) { (void)sessionWxString(value); });
  readSessionKey(
      store, document, key,
      [](const nlohmann::json& value) {
        for (const nlohmann::json& element : value.at(0)) (void)sessionInt(element);
      },
      "session", [&] { return document.at(key); });
}

}  // namespace

int fuzzSession(const std::uint8_t* data, std::size_t size) {
  // The bytes go to the reader directly: a store reading a file keeps a copy of every unreadable
  // one beside it, which would fill the fuzzing folder.
  const SessionReading reading =
      readSessionText(std::string_view(reinterpret_cast<const char*>(data), size));
  const nlohmann::json& document = reading.document;
  // The section readers note failed keys on a store; this one has no file and never writes.
  SessionStore store{wxString()};
  if (document.is_object()) {
    int keys = 0;
    for (const auto& [key, value] : document.items()) {
      readEveryWay(store, document, key);
      if (++keys > 64) break;
    }
  }
  // What a save does with the document read, short of writing the file.
  const std::string text = sessionText(document);
  (void)mergeSessionJson(document, nlohmann::json::object(), document);
  (void)mergeSessionJson(document, document, nlohmann::json());
  (void)store.lastWrittenText();
  store.releaseDocument();
  (void)text;
  return 0;
}

}  // namespace tsl
