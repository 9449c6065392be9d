// Matroska and WebM files: tracks, languages, chapters, title and play time from the EBML
// element tree, read up to the first cluster so the media data is never touched.
#pragma once

#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"

#include <cstdint>

namespace tsl {

struct EbmlElement {
  bool valid = false;
  std::uint64_t id = 0;  // with its length-marker bit
  std::int64_t dataStart = 0;
  std::int64_t dataEnd = 0;  // clamped to the parent's end
  std::int64_t next = 0;
};

// The element header at offset inside a parent that ends at parentEnd.
EbmlElement readEbmlElement(ProbeReader& reader, std::int64_t offset, std::int64_t parentEnd);

MediaInfo probeMatroska(ProbeReader& reader);

}  // namespace tsl
