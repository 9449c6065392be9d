// Ogg pages: packets assembled from their lacing values, the granule position near the end
// of the file, and the video probe of Ogg files (Theora with Vorbis or Opus).
#pragma once

#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"

#include <cstdint>
#include <string>

namespace tsl {

struct OggPacket {
  std::string bytes;
  std::int64_t granule = 0;   // of the page the packet ended on
  std::uint32_t serial = 0;   // of that page
  std::int64_t nextPage = 0;  // offset of the page after it
};

// Assembles the packet that starts at the beginning of the body of the page at pageOffset,
// across pages when it continues; false when no non-empty packet could be assembled.
bool readOggPacket(ProbeReader& reader, std::int64_t pageOffset, OggPacket& packet);

// The granule position of the last page of the stream (serial 0: of any stream) within the
// last 256 KiB of the file; 0 when there is none.
std::uint64_t lastOggGranule(ProbeReader& reader, std::uint32_t serial);

// Describes an Ogg file with a Theora video stream; found stays false without one.
MediaInfo probeOgg(ProbeReader& reader);

}  // namespace tsl
