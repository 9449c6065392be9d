// The boxes of ISO base media files (MP4, M4A, MOV): reading one header, finding children by
// type, following a path of types, finding a track by its handler, and the few leaf boxes the
// probes read. Everything works on byte ranges of the file; payloads are measured, never read.
#pragma once

#include "formats/media/media_info.h"
#include "formats/media/probe_reader.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tsl {

struct BoxHeader {
  bool valid = false;
  std::array<std::uint8_t, 4> type{};
  std::int64_t dataStart = 0;
  std::int64_t end = 0;
  std::int64_t next = 0;

  bool is(const char (&code)[5]) const;
};

struct BoxRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// The header at start of a box that must lie within [start, end).
BoxHeader readBoxHeader(ProbeReader& reader, std::int64_t start, std::int64_t end);

// The data range of the first box of the type among the boxes of range (after skipping that
// many bytes at its start); false when there is none.
bool findBox(ProbeReader& reader, BoxRange range, const char (&type)[5], BoxRange& found,
             std::int64_t skip = 0);

// Follows a path of box types from range; the data range of the last one.
bool descendBoxes(ProbeReader& reader, BoxRange range, std::initializer_list<const char*> path,
                  BoxRange& found);

// The data range of the first "trak" of the "moov" data range whose handler is handler.
bool findTrackByHandler(ProbeReader& reader, BoxRange moov, const char (&handler)[5],
                        BoxRange& trak);

struct MediaHeader {
  std::uint64_t timescale = 0;
  std::uint64_t duration = 0;
};

// Timescale and duration of an "mvhd" or "mdhd" box's data; zeros when it is too short.
MediaHeader readMediaHeader(ProbeReader& reader, std::int64_t dataStart, std::int64_t end);

// The sum of the track's edit-list segment durations in milliseconds of the movie timescale;
// 0 without a usable edit list.
std::uint32_t editListDurationMs(ProbeReader& reader, BoxRange trak, std::uint64_t movieTimescale);

// The samples an "stbl" data range's time-to-sample table holds; 0 when it cannot be counted.
std::uint64_t countSamples(ProbeReader& reader, BoxRange stbl);

// The sum of the sample durations of an "stbl" data range's time-to-sample table, in the
// track's timescale; 0 when it cannot be read.
std::uint64_t sampleTableDuration(ProbeReader& reader, BoxRange stbl);

// The track ID of a "trak" data range's "tkhd"; 0 when it cannot be read.
std::uint32_t trackIdOf(ProbeReader& reader, BoxRange trak);

// What the movie fragments ("moof" boxes after the "moov") hold for one track: the sum of
// their sample durations in the track's timescale, and their samples.
struct FragmentTotals {
  std::uint32_t trackId = 0;
  std::uint64_t duration = 0;
  std::uint64_t samples = 0;
  // Sample durations and how many samples had each (the first 16 durations met): the most
  // common one is a track's frame duration, where the first or last sample often differs.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> durationCounts;

  void countDuration(std::uint32_t sampleDuration, std::uint64_t count);
  // The most common sample duration; 0 when none was counted.
  std::uint32_t commonDuration() const;
};

// The totals of every track that has fragments, walking the top-level boxes of file. The walk
// is bounded (at most maxFragments fragments and kMaxFragmentSamples samples: each fragment
// costs a read of its own); past the bound, the totals are scaled up by the share of the
// file's bytes walked.
inline constexpr int kMaxFragments = 256;
inline constexpr std::uint64_t kMaxFragmentSamples = 1'000'000;
std::vector<FragmentTotals> sumFragments(ProbeReader& reader, BoxRange file, BoxRange moov,
                                         int maxFragments = kMaxFragments);

// The play time of a fragmented file (one whose "moov" has an "mvex") in milliseconds: the
// fragment duration its "mehd" states, else the longest track's samples in the "moov" and in
// the fragments; 0 for a file that is not fragmented or states nothing.
std::uint32_t fragmentedDurationMs(ProbeReader& reader, BoxRange file, BoxRange moov,
                                   std::uint64_t movieTimescale);

// Codec and picture size of the first sample entry in the range into track.
void readVisualSampleEntry(ProbeReader& reader, BoxRange entries, VideoTrack& track);

}  // namespace tsl
