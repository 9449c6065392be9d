/*
 * Recognises camera raw files and locates the JPEG previews inside them, without decoding the raw
 * picture. classifyRaw gives a quick answer from the first 16 bytes; findRawPreview picks a walker
 * by signature and collects candidate byte ranges in a RawPreview; pickLargestJpeg then reads the
 * JPEG headers at those ranges and chooses one. Offsets and sizes come from the file, so the
 * container walks read through RawBytes and are held in by limits on count, depth or length. A
 * collected range may still point past the bytes given, which is why pickLargestJpeg checks it
 * against the size.
 */
#include "formats/pictures/camera_raw.h"

#include "core/codec.h"
#include "core/byte_order.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

// Serves as the end of the file in the top-level walk, so a box may be longer than the bytes at
// hand; 2^48 leaves 64-bit sums far from wrapping.
constexpr std::uint64_t kIsoTopEnd = std::uint64_t{1} << 48;
constexpr int kIsoMaxBoxes = 1024;
constexpr int kCrwMaxDepth = 4;
constexpr std::uint32_t kCrwMaxEntries = 512;
// Every CIFF entry may name the same sub-heap, so the depth limit alone would allow 512^4 heap
// walks; no real file comes near this many entries in all.
constexpr std::uint32_t kCrwEntryBudget = 1u << 16;
constexpr std::uint32_t kX3fMaxEntries = 256;

// Bounded reads over the bytes given: a value that does not fit reads as 0.
struct RawBytes {
  const std::uint8_t* data;
  std::uint64_t size;

  bool has(std::uint64_t at, std::uint64_t count) const { return at <= size && size - at >= count; }
  bool is(std::uint64_t at, const char* text, std::size_t count) const {
    return has(at, count) && std::memcmp(data + at, text, count) == 0;
  }
  std::uint32_t be16(std::uint64_t at) const { return has(at, 2) ? readBe16(data + at) : 0; }
  std::uint32_t be32(std::uint64_t at) const { return has(at, 4) ? readBe32(data + at) : 0; }
  std::uint64_t be64(std::uint64_t at) const { return has(at, 8) ? readBe64(data + at) : 0; }
  std::uint32_t le16(std::uint64_t at) const { return has(at, 2) ? readLe16(data + at) : 0; }
  std::uint32_t le32(std::uint64_t at) const { return has(at, 4) ? readLe32(data + at) : 0; }
};

// The boxes from begin to end, each handed to visit(start, payload, end, type); stops at a box
// whose header is not in the bytes or whose size does not fit its parent.
template <typename Visit>
void rawWalkBoxes(const RawBytes& bytes, std::uint64_t begin, std::uint64_t end, Visit visit) {
  std::uint64_t offset = begin;
  for (int count = 0; count < kIsoMaxBoxes; ++count) {
    if (offset > end || end - offset < 8 || !bytes.has(offset, 8)) return;
    if (offset > kIsoTopEnd - 8) return;
    std::uint64_t size = bytes.be32(offset);
    std::uint64_t header = 8;
    // A size of 1 announces a 64-bit size after the type, making the header 16 bytes; 0 means up
    // to the end of the parent.
    if (size == 1) {
      if (!bytes.has(offset + 8, 8)) return;
      size = bytes.be64(offset + 8);
      header = 16;
    } else if (size == 0) {
      size = end - offset;
    }
    if (size < header || size > end - offset) return;
    // Only the box header is known to be in the bytes here; the payload may reach past them, so
    // visitors must use checked reads.
    visit(offset, offset + header, offset + size, bytes.data + offset + 4);
    offset += size;
  }
}

void walkCr3(const RawBytes& bytes, RawPreview& preview) {
  static constexpr std::uint8_t kPreviewUuid[16] = {0xEA, 0xF4, 0x2B, 0x5E, 0x1C, 0x98, 0x4B, 0x88,
                                                    0xB9, 0xFB, 0xB7, 0xDC, 0x40, 0x6E, 0x4D, 0x16};
  bool trakSeen = false;
  rawWalkBoxes(
      bytes, 0, kIsoTopEnd,
      [&](std::uint64_t, std::uint64_t payload, std::uint64_t end, const std::uint8_t* type) {
        if (hasTag(type, "uuid")) {
          // 32 is the 16-byte identifier, 8 skipped bytes and the header of one inner box, which
          // starts at payload + 24.
          if (end - payload < 32 || !bytes.has(payload, 16)) return;
          if (std::memcmp(bytes.data + payload, kPreviewUuid, 16) != 0) return;
          rawWalkBoxes(
              bytes, payload + 24, end,
              [&](std::uint64_t, std::uint64_t child, std::uint64_t, const std::uint8_t* kind) {
                if (hasTag(kind, "PRVW") && bytes.has(child, 16))
                  preview.addRange(child + 16, bytes.be32(child + 12));
              });
        } else if (hasTag(type, "moov")) {
          rawWalkBoxes(bytes, payload, end,
                       [&](std::uint64_t, std::uint64_t trak, std::uint64_t trakEnd,
                           const std::uint8_t* kind) {
                         if (!hasTag(kind, "trak") || trakSeen) return;
                         // Set before the tables are examined, so only the first trak counts even
                         // when it yields nothing.
                         trakSeen = true;
                         std::uint64_t sampleSize = 0, chunkOffset = 0;
                         // Makes a visitor that opens boxes of one name and passes their children
                         // to next; nesting three of them walks mdia, minf, stbl and then the
                         // table handler. The inner lambda outlives this call, so it holds name
                         // and next by copy.
                         const auto inside = [&](const char* name, auto next) {
                           return [&bytes, name, next](std::uint64_t, std::uint64_t start,
                                                       std::uint64_t stop,
                                                       const std::uint8_t* boxType) {
                             if (std::memcmp(boxType, name, 4) == 0)
                               rawWalkBoxes(bytes, start, stop, next);
                           };
                         };
                         // Payload offsets include four bytes of version and flags. In stsz a
                         // non-zero word at 4 is the size shared by all samples; otherwise the
                         // word at 8 is the count and the first size is at 12. co64 and stco
                         // differ in offset width, and the first chunk's offset is taken from
                         // either.
                         const auto table = [&](std::uint64_t, std::uint64_t box, std::uint64_t,
                                                const std::uint8_t* boxType) {
                           if (hasTag(boxType, "stsz")) {
                             if (bytes.be32(box + 4) != 0)
                               sampleSize = bytes.be32(box + 4);
                             else if (bytes.be32(box + 8) != 0)
                               sampleSize = bytes.be32(box + 12);
                             else
                               sampleSize = 0;
                           } else if (hasTag(boxType, "co64")) {
                             if (bytes.be32(box + 4) != 0) chunkOffset = bytes.be64(box + 8);
                           } else if (hasTag(boxType, "stco")) {
                             if (bytes.be32(box + 4) != 0) chunkOffset = bytes.be32(box + 8);
                           }
                         };
                         rawWalkBoxes(bytes, trak, trakEnd,
                                      inside("mdia", inside("minf", inside("stbl", table))));
                         // Evaluated after the walk, since the size and offset tables may come in
                         // either order.
                         if (sampleSize != 0 && chunkOffset != 0)
                           preview.addRange(chunkOffset, sampleSize);
                       });
        }
      });
}

// A heap keeps its directory position in its last four bytes, relative to start: for a heap at
// 1000..5000 whose last word is 3900, the directory is at 4900. It holds a 16-bit count and then
// 10-byte entries of tag, size and offset. budget is passed by reference through the whole
// recursion, so heaps that are named repeatedly or name themselves still come to an end.
void walkCrwHeap(const RawBytes& bytes, std::uint64_t start, std::uint64_t end, int depth,
                 std::uint32_t& budget, RawPreview& preview) {
  if (depth > kCrwMaxDepth || end <= start || end - start < 6 || end > bytes.size) return;
  const std::uint64_t table = start + bytes.le32(end - 4);
  if (table > end || end - table < 2) return;
  const std::uint32_t count = bytes.le16(table);
  for (std::uint32_t i = 0; i < count && i < kCrwMaxEntries; ++i) {
    const std::uint64_t entry = table + 2 + std::uint64_t{10} * i;
    if (entry + 10 > end || budget == 0) return;
    --budget;
    const std::uint32_t tag = bytes.le16(entry);
    const std::uint64_t size = bytes.le32(entry + 2);
    const std::uint64_t offset = start + bytes.le32(entry + 6);
    if (offset + size > end) continue;
    // Bits 0x3800 give the entry type, two values of which are nested heaps; the preview is
    // matched on 0x2007 with the top two bits masked off.
    const std::uint32_t kind = tag & 0x3800;
    if (kind == 0x2800 || kind == 0x3000)
      walkCrwHeap(bytes, offset, offset + size, depth + 1, budget, preview);
    else if ((tag & 0x3FFF) == 0x2007 && size >= 4)
      preview.addRange(offset, size);
  }
}

void walkX3f(const RawBytes& bytes, RawPreview& preview) {
  if (bytes.size < 8) return;
  const std::uint64_t directory = bytes.le32(bytes.size - 4);
  if (!bytes.is(directory, "SECd", 4)) return;
  const std::uint32_t count = bytes.le32(directory + 8);
  for (std::uint32_t i = 0; i < count && i < kX3fMaxEntries; ++i) {
    const std::uint64_t entry = directory + 12 + std::uint64_t{12} * i;
    if (!bytes.has(entry, 12)) return;
    const std::uint64_t offset = bytes.le32(entry);
    const std::uint64_t length = bytes.le32(entry + 4);
    if (!bytes.is(entry + 8, "IMA2", 4) && !bytes.is(entry + 8, "IMAG", 4)) continue;
    // The picture follows a 28-byte section header, which the directory length includes: 100,028
    // leaves 100,000 bytes. Requiring 32 keeps the subtraction from wrapping.
    if (bytes.is(offset, "SECi", 4) && bytes.has(offset + 12, 4) && bytes.le32(offset + 12) == 18 &&
        length >= 32)
      preview.addRange(offset + 28, length - 28);
  }
}

void walkMrw(const RawBytes& bytes, RawPreview& preview) {
  const std::uint64_t limit = std::min<std::uint64_t>(bytes.size, std::uint64_t{bytes.be32(4)} + 8);
  if (limit < 16) return;
  std::uint64_t block = 8;
  while (block + 8 <= limit) {
    const std::uint64_t length = bytes.be32(block + 4);
    if (bytes.is(block, "\0TTW", 4)) {
      // The content of this block is walked as an embedded TIFF that starts right after the 8-byte
      // block header.
      TiffWalk walk(bytes.data, bytes.size, preview);
      walk.run(block + 8);
      return;
    }
    if (block + 8 + length > limit || limit - (block + 8 + length) < 8) return;
    block += 8 + length;
  }
}

}  // namespace

// Returns 2 for a signature that names a raw format by itself, 1 for a plain TIFF header, where
// findRawPreview has to look further, and 0 otherwise.
int classifyRaw(const std::uint8_t* data, std::size_t size) {
  const RawBytes bytes{data, data == nullptr ? 0 : size};
  if (bytes.is(4, "ftypcrx ", 8) || bytes.is(0, "FUJIFILMCCD-RAW ", 16)) return 2;
  if (bytes.is(0, "FOVb", 4) || bytes.is(0, "\0MRM", 4) || bytes.is(0, "IIU\0", 4) ||
      bytes.is(0, "IIRO", 4) || bytes.is(0, "IIRS", 4) || bytes.is(0, "MMOR", 4))
    return 2;
  if (bytes.is(0, "II", 2) && bytes.is(6, "HEAPCCDR", 8)) return 2;
  if (bytes.is(0, "II*\0", 4)) return bytes.is(8, "CR\x02", 3) ? 2 : 1;
  if (bytes.is(0, "MM\0*", 4)) return 1;
  return 0;
}

RawPreview findRawPreview(const std::uint8_t* data, std::size_t size) {
  const RawBytes bytes{data, data == nullptr ? 0 : size};
  RawPreview preview;
  if (bytes.is(4, "ftypcrx ", 8)) {
    preview.isRaw = true;
    preview.formatName = "Canon CR3";
    walkCr3(bytes, preview);
  } else if (bytes.is(0, "FUJIFILMCCD-RAW ", 16)) {
    preview.isRaw = true;
    preview.formatName = "Fujifilm RAF";
    if (bytes.size >= 92) {
      const std::uint32_t length = bytes.be32(88);
      if (length >= 4) preview.addRange(bytes.be32(84), length);
    }
  } else if (bytes.is(0, "II", 2) && bytes.is(6, "HEAPCCDR", 8)) {
    preview.isRaw = true;
    preview.needsWholeFile = true;
    preview.formatName = "Canon CRW";
    std::uint32_t budget = kCrwEntryBudget;
    walkCrwHeap(bytes, bytes.le32(2), bytes.size, 0, budget, preview);
  } else if (bytes.is(0, "FOVb", 4)) {
    preview.isRaw = true;
    preview.needsWholeFile = true;
    preview.formatName = "Sigma X3F";
    walkX3f(bytes, preview);
  } else if (bytes.is(0, "\0MRM", 4)) {
    preview.isRaw = true;
    preview.formatName = "Minolta MRW";
    walkMrw(bytes, preview);
  } else {
    // TIFF-based formats share one walk, which runs before it is known whether the file is raw;
    // previews found in an ordinary TIFF are dropped at the end.
    TiffWalk walk(bytes.data, bytes.size, preview);
    if (!walk.run(0)) return preview;
    std::string name;
    if (bytes.is(8, "CR\x02", 3)) {
      name = "Canon CR2";
    } else if (bytes.is(0, "IIU\0", 4)) {
      name = "Panasonic RW2";
    } else if (bytes.is(0, "IIRO", 4) || bytes.is(0, "IIRS", 4) || bytes.is(0, "MMOR", 4)) {
      name = "Olympus ORF";
    } else if (walk.rawEvidence) {
      // The Make is file bytes and the name is shown as UTF-8.
      std::string maker = makerDisplayName(walk.make);
      std::string repaired;
      if (repairUtf8(maker, repaired)) maker = std::move(repaired);
      name = maker.empty() ? std::string("camera raw") : maker + " raw";
    }
    // Has to read name before the next line moves it away.
    preview.isRaw = !name.empty();
    preview.formatName = std::move(name);
    if (!preview.isRaw) preview.previews.clear();
  }
  return preview;
}

// Follows the JPEG segments of each candidate up to its frame header and keeps the one with the
// most pixels, the longer on a tie. range, width and height are left untouched when the result is
// false.
bool pickLargestJpeg(const std::uint8_t* data, std::size_t size, const RawPreview& preview,
                     RawPreview::Range& range, std::uint32_t& width, std::uint32_t& height) {
  bool chosen = false;
  std::uint64_t chosenPixels = 0;
  for (const RawPreview::Range& candidate : preview.previews) {
    if (data == nullptr || candidate.offset > size || candidate.length < 6 ||
        candidate.length > size - candidate.offset)
      continue;
    const std::uint8_t* stream = data + candidate.offset;
    const std::uint64_t length = candidate.length;
    if (stream[0] != 0xFF || stream[1] != 0xD8) continue;
    std::uint64_t at = 2;
    while (true) {
      if (at >= length || stream[at] != 0xFF) break;
      std::uint64_t code = at + 1;
      while (code < length && stream[code] == 0xFF) ++code;
      if (code > length || length - code < 3) break;
      const std::uint8_t marker = stream[code];
      std::uint64_t next;
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        next = code + 1;
      } else if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) {
        break;
      } else {
        const std::uint64_t segment = readBe16(stream + code + 1);
        if (segment < 2 || segment > length - code - 1) break;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
          // The segment length counts its own two bytes, so 8 covers everything up to the
          // component count at code + 8.
          if (segment < 8) break;
          const std::uint32_t frameHeight = readBe16(stream + code + 4);
          const std::uint32_t frameWidth = readBe16(stream + code + 6);
          const std::uint8_t components = stream[code + 8];
          if (frameHeight == 0 || frameWidth == 0 || (components != 1 && components != 3)) break;
          const std::uint64_t pixels = std::uint64_t{frameWidth} * frameHeight;
          if (!chosen || pixels > chosenPixels ||
              (pixels == chosenPixels && candidate.length > range.length)) {
            chosen = true;
            chosenPixels = pixels;
            range = candidate;
            width = frameWidth;
            height = frameHeight;
          }
          break;
        }
        // Lossless, hierarchical and arithmetic-coded frames are refused. 0xC4, 0xC8 and 0xCC sit
        // among these codes but are skipped like ordinary segments.
        if (marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) ||
            (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF))
          break;
        next = code + 1 + segment;
      }
      if (next > length || length - next < 4) break;
      at = next;
    }
  }
  return chosen;
}

}  // namespace tsl
