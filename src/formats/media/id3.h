// ID3 tags: version 2.2, 2.3 and 2.4 tags at the start of MPEG audio files or inside WAVE and
// AIFF chunks, and the 128-byte ID3v1 tag at a file's end. Texts go into an AudioInfo through
// assignIfEmpty, so what is found first wins.
#pragma once

#include "formats/media/audio_info.h"
#include "formats/media/probe_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace tsl {

// The value of four syncsafe bytes (7 bits each, most significant first); false when a byte
// has its top bit set.
bool readSyncsafe32(const std::uint8_t* bytes, std::uint32_t& value);

// A whole tag held in memory, its 10-byte header included; valid when it was walked to its
// end.
AudioInfo parseId3v2(const std::uint8_t* bytes, std::size_t length);

// The tag at offset 0 of the file, and the offset where the audio starts after it (0 without
// a tag). The start is placed after a tag even when its body could not be parsed.
std::pair<AudioInfo, std::int64_t> readLeadingId3v2(ProbeReader& reader);

// Fills still empty fields of info from an ID3v1 tag in the file's last 128 bytes; true when
// the tag is there.
bool mergeId3v1(ProbeReader& reader, AudioInfo& info);

// Parses the chunk bytes [start, end) as an ID3v2 tag and fills still empty fields of info.
void mergeEmbeddedId3(ProbeReader& reader, std::int64_t start, std::int64_t end, AudioInfo& info);

// An ID3 text of the given encoding byte (0 Latin-1, 1 UTF-16 with mark, 2 UTF-16BE, else
// UTF-8 or Latin-1), up to its terminator.
std::string decodeId3Text(std::uint8_t encoding, const std::uint8_t* bytes, std::size_t length);
// The offset just after the terminator of a text of that encoding; length when there is none.
std::size_t id3TextEnd(std::uint8_t encoding, const std::uint8_t* bytes, std::size_t length);
// "(17)Rock" → "Rock"; any other text unchanged.
std::string id3GenreText(const std::string& text);

}  // namespace tsl
