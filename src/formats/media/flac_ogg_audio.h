// FLAC files and Ogg Vorbis and Opus files: stream facts from their headers, tags from their
// Vorbis comments, cover pictures from FLAC PICTURE blocks.
#pragma once

#include "formats/media/audio_info.h"
#include "formats/media/probe_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsl {

AudioInfo readFlac(ProbeReader& reader);
AudioInfo readOgg(ProbeReader& reader);

// Stores the recognised KEY=value entries of a Vorbis comment block in info.
void readVorbisComments(const std::uint8_t* bytes, std::size_t length, AudioInfo& info);
// Stores one entry whose key is already upper case; false when the key is not one this
// record keeps.
bool applyVorbisComment(const std::string& key, const std::string& value, AudioInfo& info);

}  // namespace tsl
