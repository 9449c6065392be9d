/*
 * Picks the prober that fits a file and returns its record. Signatures in the first twelve bytes
 * are tried first, then the transport stream probe, and only if that finds nothing does the file
 * extension select a raw H.264 or HEVC probe. probeMedia adds the checks and the opening for files
 * on disk.
 */
#include "formats/media/media_probe.h"

#include "formats/media/avi.h"
#include "core/byte_order.h"
#include "formats/media/iso_media.h"
#include "formats/media/matroska.h"
#include "formats/media/mpeg_system.h"
#include "formats/media/ogg.h"
#include "formats/media/probe_reader.h"
#include "formats/media/video_params.h"
#include "platform/file_status.h"

#include <cstring>

namespace tsl {

MediaInfo probeMediaBytes(ByteSource& source, const std::string& name) {
  ProbeReader reader(&source);
  const std::uint8_t* view = reader.read(0, 12);
  if (!view) return {};
  std::uint8_t h[12];
  std::memcpy(h, view, sizeof h);
  if (hasTag(h + 4, "ftyp")) return probeIsoMedia(reader);
  if (h[0] == 0x1A && h[1] == 0x45 && h[2] == 0xDF && h[3] == 0xA3) return probeMatroska(reader);
  if (hasTag(h, "RIFF") && hasTag(h + 8, "AVI ")) return probeAvi(reader);
  if (hasTag(h, "OggS")) return probeOgg(reader);
  if (h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0xBA) return probeMpegProgramStream(reader);
  MediaInfo info = probeMpegTransportStream(reader);
  if (info.found) return info;
  const std::size_t dot = name.rfind('.');
  // A name without a dot counts as an extension itself, so plain "h264" also selects the raw
  // probe.
  std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (extension == "hevc" || extension == "h265" || extension == "265")
    return probeElementaryStream(reader, true);
  if (extension == "h264" || extension == "264" || extension == "avc")
    return probeElementaryStream(reader, false);
  return info;
}

MediaInfo probeMedia(const std::string& path) {
  if (path.empty()) return {};
  const FileStatus status = statPath(path, 1);
  // Tested before opening, because opening a FIFO can block until a writer appears.
  if (!status.exists || !status.isFile || status.isSpecial || status.size == 0) return {};
  const std::unique_ptr<ByteSource> source = openProbeFile(path);
  if (!source) return {};
  return probeMediaBytes(*source, path);
}

}  // namespace tsl
