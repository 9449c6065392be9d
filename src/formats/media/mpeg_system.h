// MPEG program streams (.mpg, .vob) and transport streams (.ts, .m2ts): streams, picture size,
// frame rate and play time from a bounded part of the head and the tail of the file.
#pragma once

#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"
#include "formats/media/video_params.h"

#include <cstddef>
#include <cstdint>

namespace tsl {

// Size, frame rate and bit rate of the first MPEG-1/2 video sequence header in the bytes.
VideoParams parseMpegSequenceHeader(const std::uint8_t* bytes, std::size_t length);

MediaInfo probeMpegProgramStream(ProbeReader& reader);
MediaInfo probeMpegTransportStream(ProbeReader& reader);

}  // namespace tsl
