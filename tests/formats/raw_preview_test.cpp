// Camera raw previews: the containers and TIFF directories that locate embedded JPEGs, the
// naming of the format, and the choice of the largest preview, on raw-shaped fixtures whose
// layout the fixture maker records (raw-expect.json) and on hand-built directories.
#include "formats/pictures/camera_raw.h"
#include "formats/pictures/raw_preview.h"
#include "formats/exif_bytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tsl {
namespace {

using test::TiffBytes;
using test::TiffField;

std::vector<std::vector<std::uint64_t>> rangesOf(const RawPreview& preview) {
  std::vector<std::vector<std::uint64_t>> out;
  for (const RawPreview::Range& r : preview.previews) out.push_back({r.offset, r.length});
  return out;
}

TEST(RawPreviewFixtures, FindAndChooseThePreviews) {
  std::ifstream in(test::exifFixtures() / "raw-expect.json");
  const nlohmann::json expect = nlohmann::json::parse(in);
  ASSERT_GE(expect.size(), 7u);
  for (const auto& [name, facts] : expect.items()) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::exifFixtures() / name);
    // The header alone tells a container; TIFF-based raws need the walk to show themselves.
    const bool tiffBased = name.ends_with(".nef") || name.ends_with(".dng");
    EXPECT_EQ(classifyRaw(bytes.data(), bytes.size()), tiffBased ? 1 : 2);
    const RawPreview preview = findRawPreview(bytes.data(), bytes.size());
    EXPECT_TRUE(preview.isRaw);
    EXPECT_EQ(preview.formatName, facts["format"].get<std::string>());
    EXPECT_EQ(rangesOf(preview), facts["previews"].get<std::vector<std::vector<std::uint64_t>>>());
    RawPreview::Range range;
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(pickLargestJpeg(bytes.data(), bytes.size(), preview, range, width, height));
    const auto chosen = facts["chosen"].get<std::vector<std::uint64_t>>();
    EXPECT_EQ((std::vector<std::uint64_t>{range.offset, range.length, width, height}), chosen);
  }
}

TEST(RawPreviewFixtures, TaggedPicturesAreNotRaw) {
  for (const char* name : {"camera.tif", "camera-mm.jpg", "camera.png"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::exifFixtures() / name);
    const RawPreview preview = findRawPreview(bytes.data(), bytes.size());
    EXPECT_FALSE(preview.isRaw);
    EXPECT_TRUE(preview.formatName.empty());
    EXPECT_TRUE(preview.previews.empty());
  }
}

TEST(RawClassify, FromTheFirstBytes) {
  const struct {
    std::string bytes;
    int kind;
  } cases[] = {{"II*", 0},
               {std::string("II*\0", 4), 1},
               {std::string("MM\0*xyz", 7), 1},
               {std::string("II*\0\x08\0\0\0CR\x02", 11), 2},
               {std::string("II*\0\x08\0\0\0CR\x03", 11), 1},
               {std::string("\0\0\0\x18"
                            "ftypcrx ",
                            12),
                2},
               {"FUJIFILMCCD-RAW ", 2},
               {"FUJIFILMCCD-RAW", 0},
               {"FOVb", 2},
               {std::string("\0MRM", 4), 2},
               {std::string("IIU\0", 4), 2},
               {"IIRO", 2},
               {"MMOR", 2},
               {std::string("II\x1a\0\0\0HEAPCCDR", 14), 2},
               {"GIF89a", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(classifyRaw(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.kind)
        << c.bytes;
  EXPECT_EQ(classifyRaw(nullptr, 100), 0);
}

TEST(RawPreviewRanges, AdmissionRule) {
  RawPreview preview;
  preview.addRange(0, 3);
  preview.addRange(std::uint64_t{1} << 48, 10);
  preview.addRange(0, std::uint64_t{1} << 48);
  preview.addRange((std::uint64_t{1} << 48) - 1, 4);
  EXPECT_EQ(preview.previews.size(), 1u);
  for (int i = 0; i < 70; ++i) preview.addRange(i, 4);
  EXPECT_EQ(preview.previews.size(), 64u);
}

// A TIFF walk over hand-built directories: the ranges it found, its raw evidence and Make.
struct WalkResult {
  bool recognised;
  RawPreview preview;
  bool rawEvidence;
  std::string make;
  int ifds;
};
WalkResult walkTiff(const std::vector<std::uint8_t>& bytes) {
  WalkResult result{};
  TiffWalk walk(bytes.data(), bytes.size(), result.preview);
  result.recognised = walk.run(0);
  result.rawEvidence = walk.rawEvidence;
  result.make = walk.make;
  result.ifds = walk.ifdCount;
  return result;
}

TEST(RawTiffWalk, DirectoryChainsAndCounts) {
  // IFD0 and IFD1 name each other as the next directory: each is walked once.
  TiffBytes loop(false);
  loop.ifd(8, {{513, 4, 1, 500}, {514, 4, 1, 40}}, 100);
  loop.ifd(100, {{513, 4, 1, 600}, {514, 4, 1, 40}}, 8);
  const WalkResult chained = walkTiff(loop.bytes);
  EXPECT_TRUE(chained.recognised);
  EXPECT_EQ(chained.ifds, 2);
  EXPECT_EQ(rangesOf(chained.preview),
            (std::vector<std::vector<std::uint64_t>>{{500, 40}, {600, 40}}));

  for (std::size_t count : {0u, 1000u, 1001u}) {
    TiffBytes t(true);
    std::vector<TiffField> fields;
    if (count != 0) {
      fields.assign(count - 2, TiffField{1, 3, 1, 0});
      fields.push_back({513, 4, 1, 20000});
      fields.push_back({514, 4, 1, 100});
    }
    t.ifd(8, fields);
    SCOPED_TRACE(count);
    EXPECT_EQ(walkTiff(t.bytes).preview.previews.size(), count == 1000 ? 1u : 0u);
  }

  TiffBytes other(false, 43);
  EXPECT_FALSE(walkTiff(other.bytes).recognised);
}

// NEF-like: a thumbnail in IFD0, one SubIFD with a full-size JPEG strip and one with the sensor
// data; a strip of compression 7 under CFA photometric is sensor data, not a preview.
TEST(RawTiffWalk, SubDirectoriesAndSensorData) {
  TiffBytes nef(true);
  nef.ifd(8, {{271, 2, 18, 300}, {330, 4, 2, 320}, {513, 4, 1, 1000}, {514, 4, 1, 50}});
  nef.raw(300, std::string("NIKON CORPORATION\0", 18));
  nef.u32(320, 100);
  nef.u32(324, 200);
  nef.ifd(100, {{259, 3, 1, 6}, {273, 4, 1, 2000}, {279, 4, 1, 900}});
  nef.ifd(200, {{259, 3, 1, 7}, {262, 3, 1, 32803}, {273, 4, 1, 5000}, {279, 4, 1, 800}});
  const WalkResult walked = walkTiff(nef.bytes);
  EXPECT_TRUE(walked.rawEvidence);
  EXPECT_EQ(walked.make, "NIKON CORPORATION");
  EXPECT_EQ(rangesOf(walked.preview),
            (std::vector<std::vector<std::uint64_t>>{{1000, 50}, {2000, 900}}));
  const RawPreview found = findRawPreview(nef.bytes.data(), nef.bytes.size());
  EXPECT_EQ(found.formatName, "Nikon raw");

  // The same without the sensor directory is an ordinary TIFF with a thumbnail.
  nef.u32(8 + 2 + 12 + 4, 1);
  const RawPreview plain = findRawPreview(nef.bytes.data(), nef.bytes.size());
  EXPECT_FALSE(plain.isRaw);
  EXPECT_TRUE(plain.previews.empty());
}

TEST(RawTiffWalk, MakerNotes) {
  // Pentax: offsets from the enclosing file and from the maker note's start.
  TiffBytes pentax(false);
  pentax.ifd(8, {{271, 2, 7, 200}, {34665, 4, 1, 100}});
  pentax.raw(200, std::string("PENTAX\0", 7));
  pentax.ifd(100, {{50706, 1, 4, 0x00000401}, {37500, 7, 64, 300}});
  pentax.raw(300, std::string("AOC\0II", 6));
  pentax.ifd(306, {{0x0003, 4, 1, 700}, {0x0004, 4, 1, 5000}});
  const RawPreview fromPentax = findRawPreview(pentax.bytes.data(), pentax.bytes.size());
  EXPECT_EQ(fromPentax.formatName, "Pentax raw");
  EXPECT_EQ(rangesOf(fromPentax),
            (std::vector<std::vector<std::uint64_t>>{{5000, 700}, {5300, 700}}));

  // Olympus: the maker note's own byte order, offsets from its start, and a camera-settings
  // directory that holds the preview.
  TiffBytes olympus(true);
  olympus.ifd(8, {{34665, 4, 1, 100}});
  olympus.ifd(100, {{37500, 7, 100, 300}});
  olympus.raw(300, std::string("OLYMPUS\0II\x03\0", 12));
  TiffBytes settings(false);
  settings.ifd(12, {{0x2020, 13, 1, 40}});
  settings.ifd(40, {{0x0101, 4, 1, 2000}, {0x0102, 4, 1, 500}});
  olympus.raw(312, std::vector<std::uint8_t>(settings.bytes.begin() + 12, settings.bytes.end()));
  EXPECT_EQ(rangesOf(walkTiff(olympus.bytes).preview),
            (std::vector<std::vector<std::uint64_t>>{{2300, 500}}));

  // Minolta's maker note is recognised by the Make as written, not upper-cased.
  for (const char* make : {"KONICA MINOLTA", "Konica Minolta"}) {
    TiffBytes minolta(true);
    minolta.ifd(8, {{271, 2, 15, 200}, {34665, 4, 1, 100}});
    minolta.raw(200, std::string(make) + '\0');
    minolta.ifd(100, {{37500, 7, 32, 300}});
    minolta.ifd(300, {{0x0088, 4, 1, 4000}, {0x0089, 4, 1, 900}});
    const WalkResult walked = walkTiff(minolta.bytes);
    SCOPED_TRACE(make);
    EXPECT_EQ(walked.preview.previews.size(), make[1] == 'O' ? 1u : 0u);
    EXPECT_EQ(makerDisplayName(walked.make), "Minolta");
  }

  // Nikon's maker note is a TIFF of its own, with its preview directory inside.
  TiffBytes nikon(false);
  nikon.ifd(8, {{34665, 4, 1, 100}});
  nikon.ifd(100, {{37500, 7, 200, 300}});
  nikon.raw(300, std::string("Nikon\0\x02\x10\0\0MM\0\x2A\0\0\0\x08", 18));
  TiffBytes inner(true);
  inner.ifd(8, {{0x0011, 4, 1, 40}});
  inner.ifd(40, {{513, 4, 1, 3000}, {514, 4, 1, 77}});
  nikon.raw(318, std::vector<std::uint8_t>(inner.bytes.begin() + 8, inner.bytes.end()));
  EXPECT_EQ(rangesOf(walkTiff(nikon.bytes).preview),
            (std::vector<std::vector<std::uint64_t>>{{3310, 77}}));
}

TEST(RawTiffWalk, MakerDisplayNames) {
  const struct {
    const char* make;
    const char* name;
  } cases[] = {{"NIKON CORPORATION", "Nikon"},
               {"Konica Minolta Camera", "Minolta"},
               {"OM Digital Solutions", "OM System"},
               {"EASTMAN KODAK COMPANY", "Kodak"},
               {"Acme Optics  ", "Acme Optics"},
               {"", ""},
               {"   ", ""},
               {"DJ", "DJ"}};
  for (const auto& c : cases) EXPECT_EQ(makerDisplayName(c.make), c.name) << c.make;
}

TEST(RawContainers, NamesAndEdgeCases) {
  // A RAF header cut before its JPEG fields is named but has no range.
  std::vector<std::uint8_t> raf = test::fileBytes(test::exifFixtures() / "raw-fuji.raf");
  const RawPreview shortRaf = findRawPreview(raf.data(), 91);
  EXPECT_EQ(shortRaf.formatName, "Fujifilm RAF");
  EXPECT_TRUE(shortRaf.previews.empty());

  // A DNG without a Make.
  TiffBytes dng(false);
  dng.ifd(8, {{50706, 1, 4, 0x00000401}, {513, 4, 1, 900}, {514, 4, 1, 60}});
  EXPECT_EQ(findRawPreview(dng.bytes.data(), dng.bytes.size()).formatName, "camera raw");

  // CRW and X3F need the file's end; a CRW heap that names itself as its sub-heap at every
  // entry stops at the depth limit and the entry budget.
  std::vector<std::uint8_t> crw = test::fileBytes(test::exifFixtures() / "raw-canon.crw");
  EXPECT_TRUE(findRawPreview(crw.data(), crw.size()).needsWholeFile);
  std::vector<std::uint8_t> heap = {'I', 'I', 14, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'};
  const std::size_t start = heap.size();
  const std::size_t entries = 500;
  heap.push_back(entries & 0xFF);
  heap.push_back(entries >> 8);
  const std::uint32_t size = 2 + 10 * entries + 4;
  for (std::size_t i = 0; i < entries; ++i)
    heap.insert(heap.end(), {0x0A, 0x30, static_cast<std::uint8_t>(size),
                             static_cast<std::uint8_t>(size >> 8), 0, 0, 0, 0, 0, 0});
  heap.insert(heap.end(), {0, 0, 0, 0});
  EXPECT_EQ(heap.size() - start, size);
  EXPECT_TRUE(findRawPreview(heap.data(), heap.size()).previews.empty());
}

// Boxes nested ten thousand deep, and a top-level box of 2^48 bytes or more, end the walk.
TEST(RawContainers, HostileBoxes) {
  std::vector<std::uint8_t> boxes = {0,   0,   0,   16,  'f', 't', 'y', 'p',
                                     'c', 'r', 'x', ' ', 0,   0,   0,   1};
  const std::size_t depth = 10000;
  for (std::size_t level = 0; level < depth; ++level) {
    const auto size = static_cast<std::uint32_t>(8 * (depth - level));
    boxes.insert(boxes.end(),
                 {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                  static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    const char* type = level == 0 ? "moov" : level == 1 ? "trak" : "mdia";
    boxes.insert(boxes.end(), type, type + 4);
  }
  const RawPreview nested = findRawPreview(boxes.data(), boxes.size());
  EXPECT_EQ(nested.formatName, "Canon CR3");
  EXPECT_TRUE(nested.previews.empty());

  std::vector<std::uint8_t> huge = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' ', 0, 0,
                                    0, 1, 0, 0,  0,   1,   'm', 'd', 'a', 't', 0,   1,   0, 0,
                                    0, 0, 0, 0,  0,   0,   0,   8,   'm', 'o', 'o', 'v'};
  EXPECT_TRUE(findRawPreview(huge.data(), huge.size()).previews.empty());
}

TEST(RawJpegChoice, LargestFrameWins) {
  std::vector<std::uint8_t> bytes(16, 0);
  RawPreview preview;
  const auto add = [&](const std::vector<std::uint8_t>& stream) {
    preview.previews.push_back({bytes.size(), stream.size()});
    bytes.insert(bytes.end(), stream.begin(), stream.end());
  };
  add(test::jpegStream(100, 50, 0xC0, 60));
  add(test::jpegStream(50, 100, 0xC2, 80));  // as many pixels, longer: wins
  add(test::jpegStream(100, 50, 0xC1, 80));  // as many pixels, as long: the earlier stays
  add(test::jpegStream(400, 300, 0xC3));     // lossless: rejected
  add(test::jpegStream(0, 300));             // no width: rejected
  preview.previews.push_back({bytes.size() - 4, 100});  // runs past the bytes
  preview.previews.push_back({0, 16});                  // not a JPEG
  RawPreview::Range range;
  std::uint32_t width = 0, height = 0;
  ASSERT_TRUE(pickLargestJpeg(bytes.data(), bytes.size(), preview, range, width, height));
  EXPECT_EQ(range.offset, preview.previews[1].offset);
  EXPECT_EQ(width, 50u);
  EXPECT_EQ(height, 100u);

  // A lossless frame header first rejects the stream, whatever frame header follows it.
  std::vector<std::uint8_t> twice = test::jpegStream(10, 10, 0xC3);
  const std::vector<std::uint8_t> baseline = test::jpegStream(800, 600);
  twice.insert(twice.begin() + 21, baseline.begin() + 8, baseline.begin() + 21);
  RawPreview lossless;
  lossless.previews.push_back({0, twice.size()});
  EXPECT_FALSE(pickLargestJpeg(twice.data(), twice.size(), lossless, range, width, height));
}

}  // namespace
}  // namespace tsl
