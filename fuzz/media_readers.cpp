// The audio and media readers over hostile bytes. Each reads through a ProbeReader over the
// input held in memory, as the probes read a file.
#include "formats/media/audio_probe.h"
#include "formats/media/avi.h"
#include "formats/media/flac_ogg_audio.h"
#include "formats/media/id3.h"
#include "formats/media/iso_boxes.h"
#include "formats/media/iso_media.h"
#include "formats/media/matroska.h"
#include "formats/media/media_probe.h"
#include "formats/media/mp4_audio.h"
#include "formats/media/mpeg_audio.h"
#include "formats/media/mpeg_system.h"
#include "formats/media/ogg.h"
#include "formats/media/probe_reader.h"
#include "formats/media/video_params.h"
#include "formats/media/wave_aiff.h"
#include "fuzz_targets.h"

namespace tsl {

namespace {

// Every text of the record is looked at, so a broken one shows up under the sanitizers.
std::size_t touchAudio(const AudioInfo& info) {
  // Adding up the lengths gives one value that depends on each listed field. Callers ignore the
  // sum.
  std::size_t sum = info.title.size() + info.artist.size() + info.album.size() +
                    info.albumArtist.size() + info.year.size() + info.track.size() +
                    info.disc.size() + info.genre.size() + info.bpm.size() + info.comment.size() +
                    info.coverBytes.size() + info.coverMime.size();
  // The two formatters run on whatever numbers the reader left in the record, so odd stream values
  // and durations get formatted too.
  sum += describeAudioStream(info.stream).size() + formatDuration(info.durationMs).size();
  return sum;
}

// The counterpart of touchAudio for probes that return a MediaInfo. It formats both stream
// descriptions even when the probe recognised nothing, and walks the labels of each audio and
// subtitle track.
std::size_t touchMedia(const MediaInfo& info) {
  std::size_t sum = describeVideoStream(info.video).size() + describeAudioStream(info.audio).size();
  sum += info.format.size() + info.title.size() + info.year.size() + info.comment.size() +
         info.coverBytes.size() + info.coverMime.size();
  for (const TrackLabel& label : info.audioTracks) sum += label.language.size() + label.name.size();
  for (const TrackLabel& label : info.subtitles) sum += label.language.size() + label.name.size();
  return sum;
}

}  // namespace

int fuzzId3Tags(const std::uint8_t* data, std::size_t size) {
  touchAudio(parseId3v2(data, size));
  // The reader is given a pointer to bytes, so bytes has to be declared first and outlive it. The
  // other targets keep the same order.
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  auto [info, start] = readLeadingId3v2(reader);
  mergeId3v1(reader, info);
  // The three steps fill one record, so the later merges meet fields that are already set. The
  // range begins at 0 rather than at start, so it also covers the bytes of a leading tag.
  mergeEmbeddedId3(reader, 0, reader.size(), info);
  touchAudio(info);
  (void)start;
  return 0;
}

int fuzzMpegAudio(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  AudioInfo info;
  readMpegAudio(reader, 0, reader.size(), info);
  touchAudio(info);
  touchAudio(readAdts(reader, 0));
  // The header parser gets a bare pointer and no length, so the size test must come first: a
  // 3-byte input skips the call.
  if (size >= 4) (void)parseMpegFrameHeader(data);
  return 0;
}

int fuzzOggAudio(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchAudio(readOgg(reader));
  const MediaInfo media = probeOgg(reader);
  (void)describeVideoStream(media.video);
  return 0;
}

int fuzzFlacAudio(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchAudio(readFlac(reader));
  AudioInfo comments;
  // The raw input is also taken as a comment block by itself, so the fuzzer can reach this parser
  // without first building a FLAC file around it.
  readVorbisComments(data, size, comments);
  touchAudio(comments);
  return 0;
}

int fuzzWaveAiff(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchAudio(readWave(reader));
  touchAudio(readAiff(reader));
  return 0;
}

int fuzzMp4Audio(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchAudio(readMp4Audio(reader));
  // The box helpers on their own, over the whole input as one range.
  const BoxRange all{0, reader.size()};
  // Each range is filled by the lookup before it and used only once that lookup has succeeded:
  // trak, then stbl inside it, then stsd inside that.
  BoxRange trak, stbl, stsd;
  if (findTrackByHandler(reader, all, "vide", trak)) {
    (void)editListDurationMs(reader, trak, 1000);
    if (descendBoxes(reader, trak, {"mdia", "minf", "stbl"}, stbl)) {
      (void)countSamples(reader, stbl);
      if (findBox(reader, stbl, "stsd", stsd)) {
        VideoTrack video;
        // The 8 bytes skipped are the version and flags (4) and the entry count (4) that precede
        // the first sample entry. An stsd range of 100 to 104 would become 108 to 104, so the
        // callee can be handed a start beyond the end.
        readVisualSampleEntry(reader, {stsd.start + 8, stsd.end}, video);
      }
    }
  }
  return 0;
}

int fuzzAudioProbe(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  touchAudio(probeAudioBytes(bytes));
  return 0;
}

int fuzzMatroska(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchMedia(probeMatroska(reader));
  return 0;
}

int fuzzAvi(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchMedia(probeAvi(reader));
  return 0;
}

int fuzzMpegSystem(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchMedia(probeMpegProgramStream(reader));
  // Runs whatever the program stream probe made of the same bytes, so one input exercises both.
  touchMedia(probeMpegTransportStream(reader));
  (void)parseMpegSequenceHeader(data, size);
  return 0;
}

int fuzzVideoParams(const std::uint8_t* data, std::size_t size) {
  (void)parseAvcSps(data, size);
  (void)parseHevcSps(data, size);
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  // Both values of the flag are tried, so no input byte is spent on choosing.
  touchMedia(probeElementaryStream(reader, false));
  touchMedia(probeElementaryStream(reader, true));
  return 0;
}

int fuzzIsoMedia(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  ProbeReader reader(&bytes);
  touchMedia(probeIsoMedia(reader));
  return 0;
}

int fuzzMediaProbe(const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(data, size);
  // The name decides only for raw streams; the first byte picks one of the two kinds.
  touchMedia(probeMediaBytes(bytes, size > 0 && (data[0] & 1) ? "clip.h264" : "clip.hevc"));
  return 0;
}

}  // namespace tsl
