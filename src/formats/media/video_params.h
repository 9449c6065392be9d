// Picture size and frame rate from a video stream's own headers: the H.264 and HEVC sequence
// parameter sets, and (mpeg_system.h) the MPEG-1/2 sequence header.
#pragma once

#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsl {

struct VideoParams {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double fps = 0;
  std::uint32_t bitrate = 0;
};

// A NAL unit's payload without its emulation-prevention bytes.
std::vector<std::uint8_t> unescapeRbsp(const std::uint8_t* bytes, std::size_t length);

// The first sequence parameter set in an Annex B byte stream.
VideoParams parseAvcSps(const std::uint8_t* bytes, std::size_t length);
VideoParams parseHevcSps(const std::uint8_t* bytes, std::size_t length);  // fps stays 0

// A raw H.264 or HEVC stream file.
MediaInfo probeElementaryStream(ProbeReader& reader, bool hevc);

}  // namespace tsl
