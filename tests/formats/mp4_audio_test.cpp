/*
 * Tests the reading of MP4 audio files and the box functions beneath it, on files put together in
 * memory. Small builders nest inside one another, from a tag item or sample entry up to a whole
 * file, and the result is read through a reader that keeps its own copy of the bytes. The audio
 * tests check tags, covers, stream facts and play time, including that of fragmented files. The
 * box tests call the lower functions directly on a single box or a short run of them, with sizes
 * and counts that are cut short or untrue.
 */
#include "formats/media/iso_boxes.h"
#include "formats/media/mp4_audio.h"

#include "formats/media_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace tsl {
namespace {

using namespace std::string_literals;
using test::be16;
using test::be32;
using test::box;
using test::zeros;

// A full box starts its content with one version byte and three flag bytes, left zero here. Boxes
// that need flags are built with box and spell out those four bytes themselves.
std::string fullBox(const std::string& type, int version, const std::string& content) {
  return box(type, static_cast<char>(version) + zeros(3) + content);
}

// In version 0 the two 4-byte dates come before the timescale. The duration counts timescale
// units, so 5100 at a timescale of 1000 is 5,100 ms.
std::string mvhd(std::uint32_t timescale, std::uint32_t duration) {
  return fullBox("mvhd", 0, zeros(8) + be32(timescale) + be32(duration) + zeros(80));
}

// The value sits in an inner "data" box behind a 4-byte type and a 4-byte locale. The type says
// how to read the payload: 1 is UTF-8 text, 13 JPEG, 14 PNG, 21 an integer and 27 BMP. The s
// suffix matters, since a plain "\0" would add no byte.
std::string item(const std::string& type, int wellKnown, const std::string& payload) {
  return box(type, box("data", "\0"s + test::be24(wellKnown) + zeros(4) + payload));
}

// The fixed part is 16 + 2 + 2 + 4 + 2 + 2 = 28 bytes, and tail adds child boxes after it. The
// rate is 16.16 fixed point with only its whole half set, so rates above 65,535 do not fit.
std::string soundEntry(const std::string& type, int channels, int rate,
                       const std::string& tail = "") {
  return box(type, zeros(16) + be16(channels) + be16(16) + zeros(4) + be16(rate) + be16(0) + tail);
}

// Edits, when given, is a complete "edts" box and goes ahead of the media box.
std::string soundTrack(const std::string& entry, const std::string& edits = "") {
  const std::string stsd = fullBox("stsd", 0, be32(1) + entry);
  return box("trak", edits + box("mdia", fullBox("hdlr", 0, zeros(4) + "soun" + zeros(12)) +
                                             box("minf", box("stbl", stsd))));
}

// Whatever is passed as mdat follows the "moov" as it stands, so it must be complete boxes; the
// fragment tests pass whole runs of "moof" and "mdat" this way.
std::string m4a(const std::string& moovContent, const std::string& mdat = "") {
  return box("ftyp", "M4A " + zeros(4)) + box("moov", moovContent) + mdat;
}

AudioInfo readM4a(const std::string& bytes) {
  test::BytesReader reader(bytes);
  return readMp4Audio(reader.reader);
}

// "meta" is a full box here, so its children start four bytes later than in a plain box, and the
// handler ahead of "ilst" has to be stepped over.
std::string ilst(const std::string& items) {
  return box("udta", fullBox("meta", 0, box("hdlr", zeros(25)) + box("ilst", items)));
}

TEST(Mp4Audio, ItemsTagsAndCovers) {
  // The track number is in bytes 2 and 3 of the payload and the total in bytes 4 and 5. Some names
  // are split after \xA9 because a hex escape takes every hex digit that follows: the A of "ART"
  // would become part of it.
  const std::string items = item("trkn", 0, "\0\0\0\x05\0\x0C\0\0"s) +
                            item("disk", 0, "\0\0\0\x02\0\0"s) + item("tmpo", 21, "\0\x78"s) +
                            item("\xA9nam", 1, "Title") +
                            item(
                                "\xA9"
                                "ART",
                                1, "Artist") +
                            item("aART", 1, "Album Artist") +
                            item(
                                "\xA9"
                                "day",
                                1, "2014-02-03T08:00:00Z") +
                            item("\xA9gen", 1, "Genre") +
                            item(
                                "\xA9"
                                "cmt",
                                1, "Caf\xE9") +
                            item(
                                "\xA9"
                                "alb",
                                1, "") +
                            item("covr", 27, "bmp") + item("covr", 13, "jpeg") +
                            item("covr", 14, "png") + item("\xA9too", 13, "skipped");
  const AudioInfo info = readM4a(m4a(mvhd(1000, 5100) + ilst(items)));
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.track, "5/12");
  EXPECT_EQ(info.disc, "2");
  EXPECT_EQ(info.bpm, "120");
  EXPECT_EQ(info.title, "Title");
  EXPECT_EQ(info.artist, "Artist");
  EXPECT_EQ(info.albumArtist, "Album Artist");
  EXPECT_EQ(info.year, "2014");
  EXPECT_EQ(info.genre, "Genre");
  // The lone byte E9 is not valid UTF-8, although the item is marked as such; it is expected to be
  // read as Latin-1 and come out as UTF-8.
  EXPECT_EQ(info.comment, "Caf\u00e9");
  EXPECT_EQ(info.album, "");
  // The BMP is passed over although it comes first. Of the two usable covers the earlier one is
  // kept, so the PNG does not replace the JPEG.
  EXPECT_EQ(info.coverBytes, "jpeg");
  EXPECT_EQ(info.coverMime, "image/jpeg");
  EXPECT_EQ(info.durationMs, 5100u);

  const auto pair = [](const std::string& payload) {
    return formatNumberPair(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  };
  // A total of 0 is left out. A number of 0 gives nothing, even with a total of 12, and three
  // bytes are too few to hold the number.
  EXPECT_EQ(pair("\0\0\0\x05\0\0\0\0"s), "5");
  EXPECT_EQ(pair("\0\0\0\0\0\x0C\0\0"s), "");
  EXPECT_EQ(pair("\0\0\0"s), "");
}

TEST(Mp4Audio, SoundTrackEntryEditListAndRate) {
  // The edit list (5,000 ms) wins over the movie header (5,100 ms).
  const std::string edits =
      box("edts", fullBox("elst", 0, be32(1) + be32(5000) + be32(0) + be32(1 << 16)));
  const std::string file = m4a(mvhd(1000, 5100) + soundTrack(soundEntry("mp4a", 2, 44'100), edits),
                               box("mdat", std::string(5000, 'a')));
  AudioInfo info = readM4a(file);
  EXPECT_EQ(info.durationMs, 5000u);
  // The rate comes from the media data and the play time: 5,000 bytes × 8 / 5 s = 8,000 bits per
  // second.
  EXPECT_EQ(describeAudioStream(info.stream), "AAC, 44.1 kHz, 8 kbps, stereo");

  // ALAC states its depth in its own box after the 28 bytes of the entry; no rate then.
  const std::string alac =
      soundEntry("alac", 1, 48'000, fullBox("alac", 0, zeros(5) + "\x18"s + zeros(18)));
  info = readM4a(m4a(mvhd(1000, 1000) + soundTrack(alac), box("mdat", "x")));
  EXPECT_EQ(info.stream.codec, "ALAC");
  // The depth byte follows the 4-byte frame length and a version byte, hence the five zeros before
  // 0x18, which is 24.
  EXPECT_EQ(info.stream.bitsPerSample, 24u);
  EXPECT_EQ(info.stream.bitrate, 0u);

  // A sample entry type without a known name is reported by its four characters, while "sowt" is
  // shown as PCM.
  EXPECT_EQ(readM4a(m4a(mvhd(1000, 1000) + soundTrack(soundEntry("mha1", 2, 48'000)))).stream.codec,
            "mha1");
  EXPECT_EQ(readM4a(m4a(mvhd(1000, 1000) + soundTrack(soundEntry("sowt", 2, 48'000)))).stream.codec,
            "PCM");
  // The first box must be the file type.
  EXPECT_FALSE(readM4a(box("moov", mvhd(1000, 1000)) + box("ftyp", "M4A ")).valid);
  EXPECT_FALSE(readM4a(box("ftyp", "M4A ")).valid);
}

// A sound track of a fragmented file: ID, timescale, no samples of its own.
std::string fragmentedSoundTrack(std::uint32_t id, std::uint32_t timescale) {
  // The "stts" has no entries, so the track's own sample table gives no play time.
  const std::string stbl = box("stbl", fullBox("stsd", 0, be32(1) + soundEntry("mp4a", 2, 48'000)) +
                                           fullBox("stts", 0, be32(0)));
  return box("trak", fullBox("tkhd", 0, zeros(8) + be32(id) + zeros(68)) +
                         box("mdia", fullBox("mdhd", 0, zeros(8) + be32(timescale) + zeros(8)) +
                                         fullBox("hdlr", 0, zeros(4) + "soun" + zeros(12)) +
                                         box("minf", stbl)));
}

// A fragment of count samples of the track: with a default duration in its header when
// defaultDuration is not 0, with each sample's duration when durations is not empty.
std::string fragment(std::uint32_t id, std::uint32_t count, std::uint32_t defaultDuration,
                     const std::vector<std::uint32_t>& durations = {}) {
  // Flag 0x000008 says that a default sample duration follows the track ID. Without it the
  // fragment falls back on the movie's default in "trex".
  const std::string tfhd = defaultDuration != 0
                               ? box("tfhd", "\0\0\0\x08"s + be32(id) + be32(defaultDuration))
                               : box("tfhd", zeros(4) + be32(id));
  std::string trun;
  // Flags 0x000300 announce a duration and a size for each sample. The count is written as given,
  // so it must equal the number of durations.
  if (durations.empty()) {
    trun = box("trun", zeros(4) + be32(count));
  } else {
    // Each sample: duration and size.
    trun = "\0\0\x03\0"s + be32(count);
    for (const std::uint32_t d : durations) trun += be32(d) + be32(100);
    trun = box("trun", trun);
  }
  return box("moof", fullBox("mfhd", 0, be32(1)) + box("traf", tfhd + trun)) +
         box("mdat", zeros(16));
}

TEST(Mp4Audio, FragmentedPlayTime) {
  // The fields are track ID 1, sample description 1 and a default duration of 1024; the default
  // size and flags stay zero.
  const std::string trex = fullBox("trex", 0, be32(1) + be32(1) + be32(1024) + zeros(8));
  // The movie header states a duration of 0, so the time has to come from the fragments or from
  // "mehd". Fragment durations count in the track's 48,000 units a second, not in the movie's
  // 1,000.
  const std::string head = mvhd(1000, 0) + fragmentedSoundTrack(1, 48'000);
  struct Case {
    const char* name;
    std::string file;
    std::uint32_t durationMs;
  };
  // Three times as many fragments as are walked, yet the expected time covers them all, so the
  // remainder has to be estimated. The fragments are all alike, which makes an estimate from the
  // walked ones fair.
  std::string many;
  for (int i = 0; i < 3 * kMaxFragments; ++i) many += fragment(1, 10, 0);
  // In the first case 141 samples × 1024 / 48,000 is 3,008 ms. In the second one fragment brings
  // its own 960 and the other uses 1024: 96,000 + 51,200 units, or 3,066 ms.
  const std::vector<Case> cases = {
      {"the movie's default duration",
       m4a(head + box("mvex", trex), fragment(1, 47, 0) + fragment(1, 47, 0) + fragment(1, 47, 0)),
       141u * 1024 * 1000 / 48'000},
      {"the fragments' own default duration",
       m4a(head + box("mvex", trex), fragment(1, 100, 960) + fragment(1, 50, 0)),
       (100u * 960 + 50 * 1024) * 1000 / 48'000},
      {"each sample's duration",
       m4a(head + box("mvex", trex), fragment(1, 3, 0, {48'000, 24'000, 24'000})), 2000},
      {"the fragment duration stated",
       m4a(head + box("mvex", fullBox("mehd", 0, be32(7000)) + trex), fragment(1, 47, 0)), 7000},
      {"fragments of another track", m4a(head + box("mvex", trex), fragment(2, 47, 0)), 0},
      {"more fragments than are walked", m4a(head + box("mvex", trex), many),
       static_cast<std::uint32_t>(3ull * kMaxFragments * 10 * 1024 * 1000 / 48'000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AudioInfo info = readM4a(c.file);
    // One percent leaves room for the estimate; where 0 is expected, the tolerance is 0 too.
    EXPECT_NEAR(info.durationMs, c.durationMs, c.durationMs / 100.0);
  }
  // Without an "mvex" the file is not fragmented: boxes after the "moov" add nothing.
  EXPECT_EQ(readM4a(m4a(mvhd(1000, 300) + fragmentedSoundTrack(1, 48'000), fragment(1, 47, 1024)))
                .durationMs,
            300u);
}

TEST(IsoBoxes, HeaderSizes) {
  // Size 0 runs to the end of the range it lies in.
  const std::string file = box("free", "abc") + be32(0) + "mdat" + "payload";
  test::BytesReader reader(file);
  // The "free" box takes 8 + 3 bytes, so the next header starts at 11.
  BoxHeader last = readBoxHeader(reader.reader, 11, reader.reader.size());
  ASSERT_TRUE(last.valid);
  EXPECT_EQ(last.end, reader.reader.size());
  EXPECT_EQ(readBoxHeader(reader.reader, 11, 20).end, 20);
  // Size 1: a 64-bit size follows; it must fit what remains.
  const std::string large = be32(1) + "mdat" + test::be64(20) + "data";
  test::BytesReader largeReader(large);
  const BoxHeader big = readBoxHeader(largeReader.reader, 0, 20);
  ASSERT_TRUE(big.valid);
  // The 64-bit size follows the usual 8 bytes, so the data starts at 16, and a size of 20 leaves
  // the four bytes of "data".
  EXPECT_EQ(big.dataStart, 16);
  EXPECT_FALSE(readBoxHeader(largeReader.reader, 0, 15).valid);
  // 2^63 does not fit a signed 64-bit offset; it must be refused before it can turn into a
  // negative end.
  const std::string lying = be32(1) + "mdat" + test::be64(1ull << 63);
  test::BytesReader lyingReader(lying);
  EXPECT_FALSE(readBoxHeader(lyingReader.reader, 0, 16).valid);
  // Sizes smaller than the header end a walk.
  for (std::uint32_t size : {2u, 7u}) {
    test::BytesReader small(be32(size) + "free" + zeros(8));
    EXPECT_FALSE(readBoxHeader(small.reader, 0, 16).valid) << size;
  }
  // 15 would do for a short header, but with the 64-bit size the header alone takes 16 bytes.
  test::BytesReader small64(be32(1) + "free" + test::be64(15));
  EXPECT_FALSE(readBoxHeader(small64.reader, 0, 16).valid);
}

TEST(IsoBoxes, TracksHeadersEditListsAndSampleEntries) {
  // The first handler of a media box decides.
  const std::string twoHandlers =
      box("trak", box("mdia", fullBox("hdlr", 0, zeros(4) + "vide" + zeros(12)) +
                                  fullBox("hdlr", 0, zeros(4) + "soun" + zeros(12))));
  const std::string moov = twoHandlers + soundTrack(soundEntry("mp4a", 1, 8000));
  test::BytesReader reader(moov);
  BoxRange trak;
  ASSERT_TRUE(findTrackByHandler(reader.reader, {0, reader.reader.size()}, "soun", trak));
  // The range found starts after the track's own 8-byte header. The earlier track also holds a
  // "soun" handler, but its "vide" comes first, so it is passed over.
  EXPECT_EQ(trak.start, static_cast<std::int64_t>(twoHandlers.size() + 8));
  ASSERT_TRUE(findTrackByHandler(reader.reader, {0, reader.reader.size()}, "vide", trak));
  EXPECT_EQ(trak.start, 8);

  const auto header = [](const std::string& mdhd) {
    test::BytesReader r(mdhd);
    return readMediaHeader(r.reader, 8, r.reader.size());
  };
  // All ones in a 32-bit duration means unknown and is read as 0. In version 1 the field has 64
  // bits, so the same number is an ordinary duration.
  EXPECT_EQ(header(fullBox("mdhd", 0, zeros(8) + be32(600) + be32(0xFFFFFFFF) + zeros(4))).duration,
            0u);
  const MediaHeader v1 = header(fullBox("mdhd", 1, zeros(16) + be32(600) + test::be64(0xFFFFFFFF)));
  EXPECT_EQ(v1.timescale, 600u);
  EXPECT_EQ(v1.duration, 0xFFFFFFFFu);
  // The duration is cut off here, and then the timescale is not reported either.
  EXPECT_EQ(header(fullBox("mdhd", 1, zeros(16) + be32(600))).timescale, 0u);

  const auto edited = [](const std::string& elst) {
    const std::string trakData = box("edts", elst);
    test::BytesReader r(trakData);
    return editListDurationMs(r.reader, {0, r.reader.size()}, 1000);
  };
  // Segment durations are added up: 1500 + 500 at a timescale of 1000. Each entry takes 12 bytes
  // in version 0 and 20 in version 1.
  EXPECT_EQ(edited(fullBox("elst", 0, be32(2) + be32(1500) + zeros(8) + be32(500) + zeros(8))),
            2000u);
  EXPECT_EQ(edited(fullBox("elst", 1, be32(1) + test::be64(7000) + zeros(12))), 7000u);
  // The list claims three entries and holds one, so the result is 0 and not a partial 1500.
  EXPECT_EQ(edited(fullBox("elst", 0, be32(3) + be32(1500) + zeros(8))), 0u);
  EXPECT_EQ(edited(fullBox("elst", 0, be32(0))), 0u);

  // Each pair is a sample count and a duration. The counts alone are added, 10 + 5 = 15, whatever
  // the durations are.
  const std::string stts = fullBox("stts", 0, be32(2) + be32(10) + be32(1) + be32(5) + be32(2));
  test::BytesReader sttsReader(stts);
  EXPECT_EQ(countSamples(sttsReader.reader, {0, sttsReader.reader.size()}), 15u);

  const auto visual = [](const std::string& entry) {
    test::BytesReader r(entry);
    VideoTrack track;
    readVisualSampleEntry(r.reader, {0, r.reader.size()}, track);
    return track;
  };
  // Width and height follow 24 bytes of the entry's content, so both are complete after 28 bytes.
  const VideoTrack avc = visual(box("avc1", zeros(24) + be16(1920) + be16(1080)));
  EXPECT_EQ(avc.codec, "H.264");
  EXPECT_EQ(avc.width, 1920);
  EXPECT_EQ(avc.height, 1080);
  // At 27 bytes the height lacks its last byte: the size stays 0, while the codec is still known
  // from the box type.
  const VideoTrack cut = visual(box("hvc1", zeros(27)));
  EXPECT_EQ(cut.codec, "HEVC");
  EXPECT_EQ(cut.width, 0);
}

}  // namespace
}  // namespace tsl
