// ffprobe's stored answers for the media fixtures (tests/formats/fixtures/*/<file>.json, made by
// make-media.sh), and the facts the program's readers should report for the same files.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "support/build_tree.h"

namespace tsl::test {

inline std::filesystem::path mediaFixtures() {
  return tsl::test::sourceDir() / "tests" / "formats" / "fixtures";
}

// Every fixture of a folder: the media files that have an answer beside them.
inline std::vector<std::filesystem::path> fixturesWithAnswers(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(mediaFixtures() / folder)) {
    const std::filesystem::path path = item.path();
    if (path.extension() == ".json") continue;
    if (std::filesystem::exists(path.string() + ".json")) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline nlohmann::json ffprobeAnswer(const std::filesystem::path& media) {
  std::ifstream in(media.string() + ".json");
  return nlohmann::json::parse(in);
}

inline std::string jsonText(const nlohmann::json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return {};
  const nlohmann::json& value = object[key];
  return value.is_string() ? value.get<std::string>() : value.dump();
}

inline long jsonNumber(const nlohmann::json& object, const char* key) {
  const std::string text = jsonText(object, key);
  return text.empty() ? 0 : std::stol(text);
}

// ffprobe's duration in milliseconds (the format's, as the card shows one play time).
inline long answerDurationMs(const nlohmann::json& answer) {
  const std::string text = jsonText(answer["format"], "duration");
  return text.empty() ? 0 : static_cast<long>(std::stod(text) * 1000 + 0.5);
}

// The first stream of a type that is not an attached picture; null when there is none.
inline const nlohmann::json* answerStream(const nlohmann::json& answer, const char* type) {
  for (const nlohmann::json& stream : answer["streams"])
    if (jsonText(stream, "codec_type") == type &&
        !(stream.contains("disposition") && jsonNumber(stream["disposition"], "attached_pic")))
      return &stream;
  return nullptr;
}

inline bool answerHasCover(const nlohmann::json& answer) {
  for (const nlohmann::json& stream : answer["streams"])
    if (stream.contains("disposition") && jsonNumber(stream["disposition"], "attached_pic"))
      return true;
  return false;
}

// A tag as ffprobe reports it, from the container or else from the audio stream (Ogg keeps
// its comments with the stream).
inline std::string answerTag(const nlohmann::json& answer, const char* key) {
  if (answer["format"].contains("tags")) {
    const std::string value = jsonText(answer["format"]["tags"], key);
    if (!value.empty()) return value;
  }
  if (const nlohmann::json* stream = answerStream(answer, "audio"))
    if (stream->contains("tags")) return jsonText((*stream)["tags"], key);
  return {};
}

}  // namespace tsl::test
