/*
 * Walks the nested boxes of ISO media files and pulls single facts out of them. Reading one box
 * header is the base step: it checks the size against the enclosing range, and the searches then
 * hop from sibling to sibling until a header is not valid. A found box is handed on as the range
 * of its payload, which serves as the enclosing range for the next level down. The field readers
 * at the end check a payload's length before reading at fixed offsets, and give zeros or leave the
 * record alone when something does not fit.
 */
#include "formats/iso_boxes.h"

#include "formats/byte_order.h"

#include <cstring>

namespace tsl {

namespace {

bool isoTypeIs(const BoxHeader& box, const char* code) {
  return std::memcmp(box.type.data(), code, 4) == 0;
}

// Scans one level of siblings, without entering them. skip passes over bytes that stand before the
// first child. found is written on a match alone, and range is a copy, so a caller may pass the
// same variable for both.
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

bool BoxHeader::is(const char (&code)[5]) const { return isoTypeIs(*this, code); }

BoxHeader readBoxHeader(ProbeReader& reader, std::int64_t start, std::int64_t end) {
  BoxHeader box;
  if (start < 0 || start >= end || end - start < 8) return box;
  const std::uint8_t* h = reader.read(start, 8);
  if (!h) return box;
  std::memcpy(box.type.data(), h + 4, 4);
  std::uint64_t size = readBe32(h);
  std::int64_t headerLength = 8;
  // Size 0 means the box runs to the end of its range; size 1 means the real size is a 64-bit
  // number after the type, which makes the header 16 bytes long.
  if (size == 0) {
    size = static_cast<std::uint64_t>(end - start);
  } else if (size == 1) {
    const std::uint8_t* large = reader.read(start + 8, 8);
    if (!large) return box;
    size = readBe64(large);
    headerLength = 16;
  }
  // A size below the header length would let a walk stand still or go backwards. With this check
  // next lies at least 8 bytes past start and never beyond end, so the loops over siblings finish
  // and the signed cast below cannot overflow.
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
  // Each step narrows range to the payload just found; found stays untouched unless the whole path
  // exists.
  for (const char* type : path)
    if (!isoFind(reader, range, type, range, 0)) return false;
  found = range;
  return true;
}

bool findTrackByHandler(ProbeReader& reader, BoxRange moov, const char (&handler)[5],
                        BoxRange& trak) {
  for (BoxHeader box = readBoxHeader(reader, moov.start, moov.end); box.valid;
       box = readBoxHeader(reader, box.next, moov.end)) {
    if (!box.is("trak")) continue;
    BoxRange mdia, hdlr;
    if (!isoFind(reader, {box.dataStart, box.end}, "mdia", mdia, 0)) continue;
    if (!isoFind(reader, mdia, "hdlr", hdlr, 0)) continue;
    // The handler code follows 4 bytes of version and flags and 4 more bytes, so it occupies bytes
    // 8 to 11. A track without a usable handler is passed over, and the search goes on with the
    // next.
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
  // Version 1 stores both times and the duration in 64 bits: 4 + 8 + 8 + 4 + 8 = 32 bytes. Version
  // 0 has 32-bit fields: 4 + 4 + 4 + 4 + 4 = 20.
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
    // All ones marks an unknown duration in the 32-bit form.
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
  // An entry is a duration and a media time, 8 bytes each in version 1 and 4 otherwise, plus a
  // 4-byte rate.
  const std::int64_t entryLength = v1 ? 20 : 12;
  // A list that promises more entries than its box holds yields nothing.
  if (static_cast<std::uint64_t>(count) * entryLength >
      static_cast<std::uint64_t>(elst.end - elst.start - 8))
    return 0;
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = reader.read(elst.start + 8 + i * entryLength, entryLength);
    if (!e) return 0;
    sum += v1 ? readBe64(e) : readBe32(e);
  }
  if (sum == 0) return 0;
  // Durations are in movie timescale units: entries of 600 and 1200 at timescale 600 make 1800 *
  // 1000 / 600 = 3000 ms.
  return static_cast<std::uint32_t>(sum * 1000 / movieTimescale);
}

// Adds up the sample counts of the run-length table, whose 8-byte entries hold a count and a
// duration per sample. Runs of 100 and 1 give 101. A table larger than its box, or a failed read,
// gives 0 and not a partial sum.
std::uint64_t countSamples(ProbeReader& reader, BoxRange stbl) {
  BoxRange stts;
  if (!isoFind(reader, stbl, "stts", stts, 0) || stts.end - stts.start < 8) return 0;
  const std::uint8_t* head = reader.read(stts.start, 8);
  if (!head) return 0;
  const std::uint32_t count = readBe32(head + 4);
  if (count == 0) return 0;
  if (std::uint64_t{count} * 8 > static_cast<std::uint64_t>(stts.end - stts.start - 8)) return 0;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = reader.read(stts.start + 8 + std::int64_t{i} * 8, 8);
    if (!e) return 0;
    total += readBe32(e);
  }
  return total;
}

// entries must start at the first sample entry itself, as a box header is read right there. Later
// entries are not looked at.
void readVisualSampleEntry(ProbeReader& reader, BoxRange entries, VideoTrack& track) {
  const BoxHeader entry = readBoxHeader(reader, entries.start, entries.end);
  if (!entry.valid) return;
  track.codec = codecDisplayName(entry.type.data());
  // Width and height are 16-bit values at payload bytes 24 to 27, hence the 28.
  if (entry.end - entry.dataStart >= 28)
    if (const std::uint8_t* d = reader.read(entry.dataStart + 24, 4)) {
      track.width = readBe16(d);
      track.height = readBe16(d + 2);
    }
}

}  // namespace tsl
