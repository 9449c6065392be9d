// The one entry through which the preview learns what a video or container file holds: the
// container is recognised by its first bytes and one probe describes it.
#pragma once

#include "core/byte_source.h"
#include "formats/media/media_info.h"

#include <string>

namespace tsl {

// Describes the regular file at path (UTF-8); found is false for anything it cannot describe,
// and for FIFOs, sockets and devices, which are never opened.
MediaInfo probeMedia(const std::string& path);

// The same over bytes already open; the name's extension chooses the raw-stream probe.
MediaInfo probeMediaBytes(ByteSource& source, const std::string& name);

}  // namespace tsl
