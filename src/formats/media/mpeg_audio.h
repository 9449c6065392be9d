// MPEG audio (layers I to III of MPEG-1, 2 and 2.5) and AAC in ADTS framing: streams without a
// container of their own, described from their frame headers. Nothing is decoded; without a
// frame count in the first frame, the play time is estimated from the byte count and the
// frames' average rate.
#pragma once

#include "formats/media/audio_info.h"
#include "formats/media/probe_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tsl {

struct MpegFrameHeader {
  bool valid = false;
  std::uint32_t bitrate = 0;  // bits per second
  std::uint32_t sampleRate = 0;
  std::uint32_t samplesPerFrame = 0;
  std::uint32_t frameLength = 0;  // header and padding included
  bool mpeg1 = false;
  bool mono = false;
  std::string layerName;  // "MP1", "MP2" or "MP3"
};

MpegFrameHeader parseMpegFrameHeader(const std::uint8_t bytes[4]);

// The stream facts of the first frame in the bytes that starts a run of frame headers agreeing
// in version, layer and sample rate; empty when there is none. wholeStream: the bytes are all
// of the stream, so the run may be cut short by their end.
AudioTrack describeMpegAudio(const std::uint8_t* bytes, std::size_t length,
                             bool wholeStream = false);

// The play time of a stream of audioBytes bytes (0: unknown) that starts with the given
// window: from a Xing, Info or VBRI frame count, else estimated from the frames in the window
// (counted when the window is the whole stream); 0 when unknown.
std::uint32_t mpegAudioDurationMs(const std::uint8_t* bytes, std::size_t length,
                                  std::uint64_t audioBytes);

// Fills durationMs and stream of info from the audio bytes [start, end): a stream of up to
// 1 MiB is walked frame by frame; a longer one without a frame count is sampled at a few
// places over its length.
void readMpegAudio(ProbeReader& reader, std::int64_t start, std::int64_t end, AudioInfo& info);

// A fresh record describing the ADTS stream at start (valid, durationMs and stream only).
AudioInfo readAdts(ProbeReader& reader, std::int64_t start);

}  // namespace tsl
