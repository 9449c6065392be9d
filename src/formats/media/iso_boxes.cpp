/*
 * Walks the nested boxes of an ISO media file by reading their headers through a ProbeReader and
 * computing byte ranges. readBoxHeader is the base: it checks that a box fits its parent, and
 * loops here continue from its next offset until a header is not valid. The lookups build on it,
 * and the leaf readers take fixed fields from the ranges found. Durations come from media headers,
 * edit lists, sample tables or, for fragmented files, a bounded walk over the fragments, which
 * fragmentedDurationMs combines with the tables in the "moov".
 */
#include "formats/media/iso_boxes.h"

#include "core/byte_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tsl {

namespace {

bool isoTypeIs(const BoxHeader& box, const char* code) {
  return std::memcmp(box.type.data(), code, 4) == 0;
}

// Takes the type as a plain pointer, so the entries of a path list can be passed as well as
// literals. range is a copy, so found may be the caller's own range variable; it is written only
// on a match. A broken header ends the search as if the boxes had run out.
bool isoFind(ProbeReader& reader, BoxRange range, const char* type, BoxRange& found,
             std::int64_t skip) {
  BoxHeader box = readBoxHeader(reader, range.start + skip, range.end);
  while (box.valid) {
    if (isoTypeIs(box, type)) {
      found = {box.dataStart, box.end};
      return true;
    }
    box = readBoxHeader(reader, box.next, range.end);
  }
  return false;
}

}  // namespace

// The array parameter lets the compiler refuse a literal that is not four characters long.
bool BoxHeader::is(const char (&code)[5]) const { return isoTypeIs(*this, code); }

// Only valid tells whether the result can be used: type may already be filled in when a later
// check fails.
BoxHeader readBoxHeader(ProbeReader& reader, std::int64_t start, std::int64_t end) {
  BoxHeader box;
  if (start < 0 || start >= end || end - start < 8) return box;
  const std::uint8_t* h = reader.read(start, 8);
  if (!h) return box;
  std::memcpy(box.type.data(), h + 4, 4);
  std::uint64_t size = readBe32(h);
  std::int64_t headerLength = 8;
  // Size 0 means the box runs to the end of its parent. Size 1 means a 64-bit size follows the
  // type, which makes the header 16 bytes long.
  if (size == 0) {
    size = static_cast<std::uint64_t>(end - start);
  } else if (size == 1) {
    const std::uint8_t* large = reader.read(start + 8, 8);
    if (!large) return box;
    size = readBe64(large);
    headerLength = 16;
  }
  // A box at least as long as its header keeps next ahead of start, so the walking loops can't
  // stand still. The upper bound also rejects a 64-bit size field that crosses end, since such a
  // box would need 16 bytes.
  if (size < static_cast<std::uint64_t>(headerLength) ||
      size > static_cast<std::uint64_t>(end - start))
    return box;
  box.valid = true;
  box.dataStart = start + headerLength;
  box.end = box.next = start + static_cast<std::int64_t>(size);
  return box;
}

bool findBox(ProbeReader& reader, BoxRange range, const char (&type)[5], BoxRange& found,
             std::int64_t skip) {
  return isoFind(reader, range, type, found, skip);
}

bool descendBoxes(ProbeReader& reader, BoxRange range, std::initializer_list<const char*> path,
                  BoxRange& found) {
  // Each step narrows range to the data of the box just found. found is set only after the whole
  // path matched.
  for (const char* type : path)
    if (!isoFind(reader, range, type, range, 0)) return false;
  found = range;
  return true;
}

// A track without a readable handler is passed over and the search goes on; trak is written only
// on success.
bool findTrackByHandler(ProbeReader& reader, BoxRange moov, const char (&handler)[5],
                        BoxRange& trak) {
  for (BoxHeader box = readBoxHeader(reader, moov.start, moov.end); box.valid;
       box = readBoxHeader(reader, box.next, moov.end)) {
    if (!box.is("trak")) continue;
    BoxRange mdia, hdlr;
    if (!isoFind(reader, {box.dataStart, box.end}, "mdia", mdia, 0)) continue;
    if (!isoFind(reader, mdia, "hdlr", hdlr, 0)) continue;
    // The handler type sits after four bytes of version and flags and four more bytes, hence
    // offset 8 and a minimum of 12.
    if (hdlr.end - hdlr.start < 12) continue;
    const std::uint8_t* type = reader.read(hdlr.start + 8, 4);
    if (type && std::memcmp(type, handler, 4) == 0) {
      trak = {box.dataStart, box.end};
      return true;
    }
  }
  return false;
}

MediaHeader readMediaHeader(ProbeReader& reader, std::int64_t dataStart, std::int64_t end) {
  MediaHeader header;
  const std::uint8_t* version = reader.read(dataStart, 1);
  if (!version) return header;
  const bool v1 = *version == 1;
  // Version 1 stores the two dates before the timescale and the duration in 64 bits instead of 32.
  // This moves the timescale from offset 12 to 20 and the end of the duration from 20 to 32.
  const std::int64_t need = v1 ? 32 : 20;
  if (end - dataStart < need) return header;
  const std::uint8_t* d = reader.read(dataStart, static_cast<std::uint64_t>(need));
  if (!d) return header;
  if (v1) {
    header.timescale = readBe32(d + 20);
    header.duration = readBe64(d + 24);
  } else {
    header.timescale = readBe32(d + 12);
    header.duration = readBe32(d + 16);
    // All ones in the 32-bit field mean that the duration is unknown, reported here as 0.
    if (header.duration == 0xFFFFFFFFu) header.duration = 0;
  }
  return header;
}

std::uint32_t editListDurationMs(ProbeReader& reader, BoxRange trak, std::uint64_t movieTimescale) {
  if (movieTimescale == 0) return 0;
  BoxRange edts, elst;
  if (!isoFind(reader, trak, "edts", edts, 0) || !isoFind(reader, edts, "elst", elst, 0)) return 0;
  if (elst.end - elst.start < 8) return 0;
  const std::uint8_t* head = reader.read(elst.start, 8);
  if (!head) return 0;
  const bool v1 = head[0] == 1;
  const std::uint32_t count = readBe32(head + 4);
  if (count == 0) return 0;
  // Entries begin with the segment duration, so only their first 8 or 4 bytes are used below. Two
  // version 0 entries need 24 bytes after the 8-byte head.
  const std::int64_t entryLength = v1 ? 20 : 12;
  // A list that promises more entries than its box holds yields nothing.
  if (static_cast<std::uint64_t>(count) * entryLength >
      static_cast<std::uint64_t>(elst.end - elst.start - 8))
    return 0;
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = reader.read(elst.start + 8 + i * entryLength, entryLength);
    // One unreadable entry discards the whole sum, so a partial duration is not returned.
    if (!e) return 0;
    sum += v1 ? readBe64(e) : readBe32(e);
  }
  if (sum == 0) return 0;
  // A sum of 3000 at a movie timescale of 600 gives 5000 ms.
  return static_cast<std::uint32_t>(sum * 1000 / movieTimescale);
}

namespace {

// The "stts" table's sample count and the duration it adds up to, in the track's timescale;
// both 0 for a table that is missing or promises more entries than its box holds.
struct TimeToSampleTotals {
  std::uint64_t samples = 0;
  std::uint64_t duration = 0;
};

// Entries pair a sample count with the duration those samples share: (3, 1000) and (1, 500) add up
// to 4 samples and a duration of 3500. A failed read returns zeros, not the totals so far.
TimeToSampleTotals timeToSampleTotals(ProbeReader& reader, BoxRange stbl) {
  BoxRange stts;
  if (!isoFind(reader, stbl, "stts", stts, 0) || stts.end - stts.start < 8) return {};
  const std::uint8_t* head = reader.read(stts.start, 8);
  if (!head) return {};
  const std::uint32_t count = readBe32(head + 4);
  if (std::uint64_t{count} * 8 > static_cast<std::uint64_t>(stts.end - stts.start - 8)) return {};
  TimeToSampleTotals totals;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = reader.read(stts.start + 8 + std::int64_t{i} * 8, 8);
    if (!e) return {};
    totals.samples += readBe32(e);
    totals.duration += std::uint64_t{readBe32(e)} * readBe32(e + 4);
  }
  return totals;
}

}  // namespace

// This and sampleTableDuration each walk the whole table, so calling both reads it twice.
std::uint64_t countSamples(ProbeReader& reader, BoxRange stbl) {
  return timeToSampleTotals(reader, stbl).samples;
}

std::uint64_t sampleTableDuration(ProbeReader& reader, BoxRange stbl) {
  return timeToSampleTotals(reader, stbl).duration;
}

std::uint32_t trackIdOf(ProbeReader& reader, BoxRange trak) {
  BoxRange tkhd;
  if (!isoFind(reader, trak, "tkhd", tkhd, 0) || tkhd.end - tkhd.start < 24) return 0;
  const std::uint8_t* d = reader.read(tkhd.start, 24);
  if (!d) return 0;
  // Version 1 has 64-bit dates before the ID, which moves it from 12 to 20. The 24 bytes read
  // cover both places.
  return readBe32(d + (d[0] == 1 ? 20 : 12));
}

namespace {

// What a "trex" box states for a track: the sample duration that holds where a fragment gives none
// of its own.
struct TrackDefaults {
  std::uint32_t trackId = 0;
  std::uint32_t sampleDuration = 0;
};

// Adds what one "traf" data range holds to the totals of its track.
void isoAddTrackFragment(ProbeReader& reader, BoxRange traf,
                         const std::vector<TrackDefaults>& defaults,
                         std::vector<FragmentTotals>& totals, std::uint64_t& samplesWalked) {
  BoxRange tfhd;
  if (!isoFind(reader, traf, "tfhd", tfhd, 0) || tfhd.end - tfhd.start < 8) return;
  // The optional fields put the default duration at offset 20 at the latest, so it ends within the
  // 40 bytes asked for.
  const std::uint8_t* h = reader.read(
      tfhd.start, static_cast<std::uint64_t>(std::min<std::int64_t>(tfhd.end - tfhd.start, 40)));
  if (!h) return;
  const std::uint32_t flags = readBe24(h + 1);
  const std::uint32_t trackId = readBe32(h + 4);
  std::uint32_t defaultDuration = 0;
  for (const TrackDefaults& d : defaults)
    if (d.trackId == trackId) defaultDuration = d.sampleDuration;
  std::int64_t at = 8;
  if (flags & 0x01) at += 8;  // base data offset
  if (flags & 0x02) at += 4;  // sample description index
  // The fragment's own default overrides the one from the "trex". The length check keeps the read
  // inside the bytes fetched.
  if ((flags & 0x08) && tfhd.end - tfhd.start >= at + 4) defaultDuration = readBe32(h + at);

  // Fragments of the same track add to one record, created when its ID is first met. The pointer
  // stays good because nothing is appended to totals after this block.
  FragmentTotals* track = nullptr;
  for (FragmentTotals& t : totals)
    if (t.trackId == trackId) track = &t;
  if (!track) {
    totals.push_back({trackId, 0, 0, {}});
    track = &totals.back();
  }
  for (BoxHeader box = readBoxHeader(reader, traf.start, traf.end); box.valid;
       box = readBoxHeader(reader, box.next, traf.end)) {
    if (!box.is("trun") || box.end - box.dataStart < 8) continue;
    const std::uint8_t* r = reader.read(box.dataStart, 8);
    if (!r) return;
    const std::uint32_t runFlags = readBe24(r + 1);
    const std::uint32_t count = readBe32(r + 4);
    track->samples += count;
    // Without durations in the run all its samples last the default, so one multiplication does.
    // It costs a single step of the walking budget however many samples it has.
    if (!(runFlags & 0x100)) {
      track->duration += std::uint64_t{count} * defaultDuration;
      track->countDuration(defaultDuration, count);
      samplesWalked += 1;
      continue;
    }
    std::int64_t entry = box.dataStart + 8;
    if (runFlags & 0x01) entry += 4;  // data offset
    if (runFlags & 0x04) entry += 4;  // first sample's flags
    // An entry starts with the 4-byte duration; size, flags and composition offset add 4 each when
    // present. Run flags 0x301 skip 4 bytes for the data offset and give a stride of 8.
    std::int64_t stride = 4;
    for (const std::uint32_t field : {0x200u, 0x400u, 0x800u})
      if (runFlags & field) stride += 4;
    // A run that claims more samples than its box holds counts only those it holds.
    const std::uint64_t held =
        static_cast<std::uint64_t>(std::max<std::int64_t>(box.end - entry, 0)) /
        static_cast<std::uint64_t>(stride);
    // 100 bytes of entries at a stride of 8 hold 12 whole samples; a partial entry at the end is
    // ignored.
    const std::uint64_t n = std::min<std::uint64_t>(count, held);
    // samplesWalked runs on across all runs and fragments, and sumFragments stops on the same
    // limit.
    for (std::uint64_t i = 0; i < n && samplesWalked < kMaxFragmentSamples; ++i, ++samplesWalked) {
      const std::uint8_t* e = reader.read(entry + static_cast<std::int64_t>(i) * stride, 4);
      if (!e) return;
      track->duration += readBe32(e);
      track->countDuration(readBe32(e), 1);
    }
  }
}

}  // namespace

void FragmentTotals::countDuration(std::uint32_t sampleDuration, std::uint64_t count) {
  for (auto& [value, n] : durationCounts)
    if (value == sampleDuration) {
      n += count;
      return;
    }
  // Once 16 different durations are listed, new ones are ignored while the listed ones keep
  // counting. This bounds the linear search above.
  if (durationCounts.size() < 16) durationCounts.emplace_back(sampleDuration, count);
}

// On a tie the duration met first wins, because only a larger count replaces it.
std::uint32_t FragmentTotals::commonDuration() const {
  std::uint32_t common = 0;
  std::uint64_t most = 0;
  for (const auto& [value, n] : durationCounts)
    if (n > most) {
      common = value;
      most = n;
    }
  return common;
}

// Collects the track defaults before the fragments are walked, since the fragments refer to them.
// Without an "mvex" the result is empty, whatever boxes follow the "moov".
std::vector<FragmentTotals> sumFragments(ProbeReader& reader, BoxRange file, BoxRange moov,
                                         int maxFragments) {
  std::vector<FragmentTotals> totals;
  std::vector<TrackDefaults> defaults;
  BoxRange mvex;
  if (!isoFind(reader, moov, "mvex", mvex, 0)) return totals;
  for (BoxHeader box = readBoxHeader(reader, mvex.start, mvex.end); box.valid;
       box = readBoxHeader(reader, box.next, mvex.end))
    if (box.is("trex") && box.end - box.dataStart >= 24)
      if (const std::uint8_t* t = reader.read(box.dataStart, 24))
        defaults.push_back({readBe32(t + 4), readBe32(t + 12)});

  std::uint64_t samplesWalked = 0;
  int fragments = 0;
  std::int64_t firstFragment = -1;
  std::int64_t walkedTo = file.start;
  BoxHeader box = readBoxHeader(reader, file.start, file.end);
  for (; box.valid; box = readBoxHeader(reader, box.next, file.end)) {
    // Tested before the box is handled, so a stop at the bound leaves box valid. An ordinary end
    // of the walk leaves it invalid, and the scaling below tells the two apart by this.
    if (fragments >= maxFragments || samplesWalked >= kMaxFragmentSamples) break;
    walkedTo = box.end;
    if (!box.is("moof")) continue;
    if (firstFragment < 0) firstFragment = box.dataStart - 8;
    ++fragments;
    for (BoxHeader traf = readBoxHeader(reader, box.dataStart, box.end); traf.valid;
         traf = readBoxHeader(reader, traf.next, box.end))
      if (traf.is("traf"))
        isoAddTrackFragment(reader, {traf.dataStart, traf.end}, defaults, totals, samplesWalked);
  }
  // Stopped at the bound: the rest of the file is taken to hold fragments like those walked.
  if (box.valid && firstFragment >= 0 && walkedTo > firstFragment) {
    // With the first fragment at 1000, the walk ended at 3000 and the file at 11000, the scale is
    // 10000 / 2000 = 5. durationCounts stay unscaled, which does not change which duration is the
    // most common.
    const double scale = static_cast<double>(file.end - firstFragment) /
                         static_cast<double>(walkedTo - firstFragment);
    for (FragmentTotals& t : totals) {
      t.duration = static_cast<std::uint64_t>(static_cast<double>(t.duration) * scale);
      t.samples = static_cast<std::uint64_t>(static_cast<double>(t.samples) * scale);
    }
  }
  return totals;
}

std::uint32_t fragmentedDurationMs(ProbeReader& reader, BoxRange file, BoxRange moov,
                                   std::uint64_t movieTimescale) {
  BoxRange mvex, mehd;
  if (!isoFind(reader, moov, "mvex", mvex, 0)) return 0;
  // The stated duration is tried first because it spares the walk over the fragments. It is in the
  // movie timescale, so that must not be 0.
  if (movieTimescale != 0 && isoFind(reader, mvex, "mehd", mehd, 0) && mehd.end - mehd.start >= 8)
    if (const std::uint8_t* m =
            reader.read(mehd.start, std::min<std::int64_t>(mehd.end - mehd.start, 12))) {
      // Version 1 holds 64 bits after the version and flags, otherwise 32. A box of version 1
      // shorter than 12 bytes is read as the short form.
      const std::uint64_t duration =
          m[0] == 1 && mehd.end - mehd.start >= 12 ? readBe64(m + 4) : readBe32(m + 4);
      // A stated 0 says nothing about the play time, so the tracks are measured instead.
      if (duration != 0)
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(duration * 1000 / movieTimescale, UINT32_MAX));
    }
  const std::vector<FragmentTotals> totals = sumFragments(reader, file, moov);
  std::uint64_t longest = 0;
  for (BoxHeader box = readBoxHeader(reader, moov.start, moov.end); box.valid;
       box = readBoxHeader(reader, box.next, moov.end)) {
    if (!box.is("trak")) continue;
    const BoxRange trak{box.dataStart, box.end};
    BoxRange mdia, mdhd, stbl;
    if (!isoFind(reader, trak, "mdia", mdia, 0) || !isoFind(reader, mdia, "mdhd", mdhd, 0))
      continue;
    const MediaHeader header = readMediaHeader(reader, mdhd.start, mdhd.end);
    if (header.timescale == 0) continue;
    // Samples listed in the "moov" and samples in fragments are both part of the track, so their
    // durations are added. Both are in the track's timescale.
    std::uint64_t duration = 0;
    if (descendBoxes(reader, mdia, {"minf", "stbl"}, stbl))
      duration = sampleTableDuration(reader, stbl);
    const std::uint32_t id = trackIdOf(reader, trak);
    for (const FragmentTotals& t : totals)
      if (t.trackId == id) duration += t.duration;
    // Tracks may differ in timescale, so they are compared in milliseconds: 96000 at 48000 and
    // 180000 at 90000 are both 2000 ms.
    longest = std::max(longest, duration * 1000 / header.timescale);
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(longest, UINT32_MAX));
}

// entries must start right at the first sample entry, after the version and entry count of the box
// that holds it. The codec is set even when the entry is too short for a picture size.
void readVisualSampleEntry(ProbeReader& reader, BoxRange entries, VideoTrack& track) {
  const BoxHeader entry = readBoxHeader(reader, entries.start, entries.end);
  if (!entry.valid) return;
  track.codec = codecDisplayName(entry.type.data());
  // Width and height are 16-bit values that follow 24 bytes of other fields, so 28 bytes are
  // needed.
  if (entry.end - entry.dataStart >= 28)
    if (const std::uint8_t* d = reader.read(entry.dataStart + 24, 4)) {
      track.width = readBe16(d);
      track.height = readBe16(d + 2);
    }
}

}  // namespace tsl
