// AVI files: frame rate and play time from the main header, the first video and audio stream
// formats from the stream headers. Only the header list is read.
#pragma once

#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"

namespace tsl {

MediaInfo probeAvi(ProbeReader& reader);
void readAviVideoFormat(ProbeReader& reader, std::int64_t start, std::int64_t end,
                        VideoTrack& track);
void readAviAudioFormat(ProbeReader& reader, std::int64_t start, std::int64_t end,
                        AudioTrack& track);

}  // namespace tsl
