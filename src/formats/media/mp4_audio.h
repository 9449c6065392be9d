// MP4 audio files (M4A, M4B, and the audio side of MP4 video): play time from the movie
// header, the movie fragments or the sound track's edit list, tags and cover from the item
// list, codec from the first sound sample entry and its decoder configuration.
#pragma once

#include "formats/media/audio_info.h"
#include "formats/media/probe_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsl {

AudioInfo readMp4Audio(ProbeReader& reader);

// Reads the item boxes in [start, end) ("ilst" data) into info.
void readIlstItems(ProbeReader& reader, std::int64_t start, std::int64_t end, AudioInfo& info);

// Codec (for "mp4a" by the object type of its decoder configuration), channels, sample rate
// and ALAC bit depth of the sample entry box at start.
void readMp4SampleEntry(ProbeReader& reader, std::int64_t start, std::int64_t end,
                        AudioTrack& track);

// "5/12" from a track or disc payload (number at 2, total at 4); "5" without a total; empty
// without a number.
std::string formatNumberPair(const std::uint8_t* payload, std::size_t length);

}  // namespace tsl
