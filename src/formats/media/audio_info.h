// What one audio file holds: tag texts, cover picture, play time and the stream's facts, and
// the texts the preview cards make of them. Every audio reader fills this one record; the
// container probes keep the audio stream of a video file in the same AudioTrack.
//
// Texts are UTF-8. An empty text means the fact is absent: no reader stores an empty value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsl {

struct AudioTrack {
  std::string codec;  // "AAC", "FLAC", "MP3", "PCM", "Vorbis", "Opus" …; empty when unknown
  std::uint32_t sampleRate = 0;
  std::uint32_t channels = 0;
  // Only the readers of uncompressed and lossless streams know a sample depth.
  std::uint32_t bitsPerSample = 0;
  std::uint32_t bitrate = 0;  // bits per second
};

struct AudioInfo {
  bool valid = false;  // the file was recognised
  std::string title;
  std::string artist;
  std::string album;
  std::string albumArtist;
  std::string year;   // at most the first four characters of the stored date
  std::string track;  // as stored: "3" or "3/12"
  std::string disc;
  std::string genre;
  std::string bpm;
  std::string comment;
  std::string coverBytes;  // the encoded picture exactly as stored
  std::string coverMime;   // may be empty while coverBytes is not
  std::uint32_t durationMs = 0;
  AudioTrack stream;
};

// The first non-empty value found for a field wins: target changes only while it is empty,
// and never to an empty value.
void assignIfEmpty(std::string& target, const std::string& value);

// Bytes up to the first zero byte or length, one ISO-8859-1 character each.
std::string latin1Text(const std::uint8_t* bytes, std::size_t length);

// Bytes up to the first zero byte or length as UTF-8 when they are valid UTF-8, otherwise as
// ISO-8859-1.
std::string utf8OrLatin1Text(const std::uint8_t* bytes, std::size_t length);

// At most the first four characters of a date text (characters, not bytes).
std::string yearOf(const std::string& date);

// One line of stream facts: "FLAC, 44.1 kHz, 16-bit, stereo". Empty for a track with neither
// codec nor sample rate.
std::string describeAudioStream(const AudioTrack& track);

// "m:ss" or "h:mm:ss", rounded to whole seconds with halves up; empty for 0.
std::string formatDuration(std::uint32_t milliseconds);

}  // namespace tsl
