// MP4, M4V and QuickTime files with a video track: container name by brand, the video track's
// codec, size and frame rate, the audio tracks, tags, cover and play time.
#pragma once

#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"

namespace tsl {

MediaInfo probeIsoMedia(ProbeReader& reader);

}  // namespace tsl
