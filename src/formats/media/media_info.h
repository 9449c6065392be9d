// What a video or container file holds, as the media card shows it: the container, play time,
// first video and audio streams, track counts and languages, chapters, a few tags and the
// cover. Texts are UTF-8. The caller uses a record only when `found` is set.
#pragma once

#include "formats/media/audio_info.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

struct VideoTrack {
  std::string codec;  // display name ("H.264", "VP9" …)
  std::int32_t width = 0;
  std::int32_t height = 0;
  double fps = 0;  // 0 when the file does not give it
};

struct TrackLabel {
  std::string language;  // exactly as the file stores it; empty when untagged
  std::string name;
};

struct MediaInfo {
  bool found = false;  // a video stream was recognised
  // "MP4", "QuickTime", "Matroska", "WebM", "AVI", "Ogg", "MPEG", "MPEG-TS" or
  // "Elementary stream".
  std::string format;
  std::uint32_t durationMs = 0;
  VideoTrack video;
  AudioTrack audio;  // the first audio stream
  std::int32_t audioTrackCount = 0;
  std::vector<TrackLabel> audioTracks;  // Matroska only
  std::int32_t subtitleCount = 0;
  std::vector<TrackLabel> subtitles;
  std::int32_t chapterCount = 0;  // of the first edition
  std::string title;
  std::string year;
  std::string comment;
  std::string coverBytes;
  std::string coverMime;
  std::uint32_t bitrate = 0;  // overall, bits per second
};

// The card's "Video: " line: "H.264, 1920×1080, 23.976 fps".
std::string describeVideoStream(const VideoTrack& track);

// The display name of a four-byte codec code of an MP4 sample entry or an AVI stream; an
// unknown code is shown as its own characters, trimmed.
std::string codecDisplayName(const std::uint8_t code[4]);

// "pt-BR" → "pt", "en_US" → "en".
std::string normalizeLanguageCode(const std::string& tag);
// The normalised code, "en" for an empty, "c" or "posix" one.
std::string localeLanguageCode(const std::string& tag);
// The user's interface language as a two-letter code, and its English name.
std::string userLanguageCode();
std::string userLanguageName();
// Whether a track tagged `trackLanguage` (two- or three-letter codes) is in the language of
// `userCode`; an untagged track counts as English.
bool languageMatches(const std::string& trackLanguage, const std::string& userCode);

}  // namespace tsl
