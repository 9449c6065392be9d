#include "core/settings_merge.h"
#include "fuzz_targets.h"
#include "session/filter_section.h"
#include "session/find_files_section.h"
#include "session/session_store.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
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

// The rule readers over one value, and what writing their result gives: reading what was
// written must give the same rules back, or a restart would change a user's filters.
void readFilterRules(const nlohmann::json& value) {
  try {
    const auto rules = rulesFromJson(value);
    const nlohmann::json written = rulesToJson(rules);
    if (rulesToJson(rulesFromJson(written)) != written) std::abort();
  } catch (const nlohmann::json::type_error&) {
  }
  try {
    for (const SavedFilter& filter : savedFiltersFromJson(value)) {
      const nlohmann::json written = rulesToJson(filter.filter.rules);
      if (rulesToJson(rulesFromJson(written)) != written) std::abort();
    }
  } catch (const nlohmann::json::type_error&) {
  }
  try {
    readFindFiles(value);
  } catch (const nlohmann::json::type_error&) {
  }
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
      readFilterRules(value);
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
