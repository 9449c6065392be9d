/*
 * Describes a video file built from ISO boxes. The probe needs an "ftyp" box at offset 0 and a
 * "moov" box with a "vide" track; without them it returns a record that is not marked found. Tags,
 * cover, play time and the sound stream come from readMp4Audio, while picture size, codec and
 * frame rate are read from the video track's own tables. The overall bitrate comes last because it
 * divides by the play time filled in before.
 */
#include "formats/media/iso_media.h"

#include "formats/media/iso_boxes.h"
#include "formats/media/mp4_audio.h"

#include <cstring>

namespace tsl {

MediaInfo probeIsoMedia(ProbeReader& reader) {
  MediaInfo info;
  const BoxRange file{0, reader.size()};
  const BoxHeader first = readBoxHeader(reader, 0, file.end);
  if (!first.valid || !first.is("ftyp")) return info;
  BoxRange moov, video;
  if (!findBox(reader, file, "moov", moov)) return info;
  if (!findTrackByHandler(reader, moov, "vide", video)) return info;
  info.found = true;
  const std::uint8_t* brand =
      first.end - first.dataStart >= 4 ? reader.read(first.dataStart, 4) : nullptr;
  info.format = brand && std::memcmp(brand, "qt  ", 4) == 0 ? "QuickTime" : "MP4";

  const AudioInfo audio = readMp4Audio(reader);
  info.durationMs = audio.durationMs;
  info.title = audio.title;
  info.year = audio.year;
  info.comment = audio.comment;
  info.coverBytes = audio.coverBytes;
  info.coverMime = audio.coverMime;
  info.audio = audio.stream;
  // readMp4Audio divides the whole "mdat" by the play time, and here that box holds the pictures
  // too, so its figure is not a sound bitrate.
  info.audio.bitrate = 0;

  BoxRange sound;
  if (findTrackByHandler(reader, moov, "soun", sound)) {
    for (BoxHeader box = readBoxHeader(reader, moov.start, moov.end); box.valid;
         box = readBoxHeader(reader, box.next, moov.end)) {
      BoxRange mdia, hdlr;
      if (!box.is("trak") || !findBox(reader, {box.dataStart, box.end}, "mdia", mdia) ||
          !findBox(reader, mdia, "hdlr", hdlr) || hdlr.end - hdlr.start < 12)
        continue;
      // The handler type follows eight bytes of other fields, hence the offset of 8 and the
      // minimum of 12 above.
      const std::uint8_t* handler = reader.read(hdlr.start + 8, 4);
      if (handler && std::memcmp(handler, "soun", 4) == 0) ++info.audioTrackCount;
    }
  }

  BoxRange stbl;
  if (descendBoxes(reader, video, {"mdia", "minf", "stbl"}, stbl)) {
    BoxRange stsd, mdia, mdhd;
    if (findBox(reader, stbl, "stsd", stsd))
      readVisualSampleEntry(reader, {stsd.start + 8, stsd.end}, info.video);
    if (findBox(reader, video, "mdia", mdia) && findBox(reader, mdia, "mdhd", mdhd)) {
      const MediaHeader header = readMediaHeader(reader, mdhd.start, mdhd.end);
      std::uint64_t samples = countSamples(reader, stbl);
      std::uint64_t duration = header.duration;
      // A fragmented file keeps its pictures in the fragments; their most common duration
      // gives the frame rate, which the first few fragments tell.
      if (samples == 0 || duration == 0) {
        const std::uint32_t id = trackIdOf(reader, video);
        for (const FragmentTotals& t : sumFragments(reader, file, moov, 8))
          if (t.trackId == id) {
            const std::uint32_t common = t.commonDuration();
            // One sample lasting the common duration stands for the whole track: a timescale of
            // 24000 and a duration of 1001 give 23.976 fps.
            samples = common != 0 ? 1 : t.samples;
            duration = common != 0 ? common : t.duration;
          }
      }
      if (samples != 0 && header.timescale != 0 && duration != 0)
        info.video.fps = static_cast<double>(header.timescale) * static_cast<double>(samples) /
                         static_cast<double>(duration);
    }
  }

  BoxRange mdat;
  // The factor 8000 turns bytes per millisecond into bits per second: 10,000,000 bytes over 80,000
  // ms give 1,000,000.
  if (info.durationMs != 0 && findBox(reader, file, "mdat", mdat))
    info.bitrate = static_cast<std::uint32_t>(static_cast<std::uint64_t>(mdat.end - mdat.start) *
                                              8000 / info.durationMs);
  return info;
}

}  // namespace tsl
