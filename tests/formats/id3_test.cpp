/*
 * Builds ID3 tags byte by byte and checks what the parser makes of them, from text encodings and
 * size fields to pictures, damaged headers and the place where the audio starts. The frame
 * builders work out each frame's size from its data, and id3Tag puts the ten-byte header in front;
 * tests of bad sizes write those bytes by hand instead. Tags at the start or end of a file go
 * through a reader over bytes in memory.
 */
#include "formats/media/id3.h"

#include "formats/media_bytes.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using namespace std::string_literals;
using test::bytes;
using test::zeros;

// Seven bits go into each byte, so the top bits stay clear: 255 becomes 00 00 01 7F. Only the low
// 28 bits of the value fit.
std::string syncsafe(std::uint32_t v) {
  return bytes({static_cast<int>((v >> 21) & 0x7F), static_cast<int>((v >> 14) & 0x7F),
                static_cast<int>((v >> 7) & 0x7F), static_cast<int>(v & 0x7F)});
}

// The size counts the frames alone, without the ten header bytes.
std::string id3Tag(int version, const std::string& frames, int flags = 0) {
  return "ID3" + bytes({version, 0, flags}) + syncsafe(static_cast<std::uint32_t>(frames.size())) +
         frames;
}

// Version 3 frames have a plain big-endian size, then two flag bytes; the size leaves out this
// ten-byte frame header.
std::string frame3(const std::string& id, const std::string& data) {
  return id + test::be32(static_cast<std::uint32_t>(data.size())) + bytes({0, 0}) + data;
}

// Version 4 frames differ in the syncsafe size; flags2 is the second flag byte, which holds the
// unsynchronisation bit 0x02.
std::string frame4(const std::string& id, const std::string& data, int flags2 = 0) {
  return id + syncsafe(static_cast<std::uint32_t>(data.size())) + bytes({0, flags2}) + data;
}

// Version 2 frames have three-letter names, a three-byte size and no flags, so their header is six
// bytes.
std::string frame2(const std::string& id, const std::string& data) {
  return id + test::be24(static_cast<std::uint32_t>(data.size())) + data;
}

AudioInfo parse(const std::string& tag) {
  return parseId3v2(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size());
}

// "Tëst" as UTF-16 little- and big-endian.
const std::string kTestLe = bytes({'T', 0, 0xEB, 0, 's', 0, 't', 0});
const std::string kTestBe = bytes({0, 'T', 0, 0xEB, 0, 's', 0, 't'});

// The first data byte names the encoding: 0 Latin-1, 1 UTF-16 with a byte order mark, 2 big-endian
// UTF-16 without one, 3 UTF-8. Literals are split before digits, since "\02019" would read as an
// octal escape.
TEST(Id3v2, TextFramesInEveryEncodingAndTheFirstValueWins) {
  const AudioInfo info = parse(
      id3Tag(3, frame3("TIT2", bytes({1, 0xFF, 0xFE}) + kTestLe) + frame3("TIT2", "\0Other"s) +
                    frame3("TPE1", bytes({1, 0xFE, 0xFF}) + kTestBe) +
                    frame3("TALB", bytes({2}) + kTestBe + bytes({0, 0}) + "junk") +
                    frame3("TPE2", "\3Caf\xC3\xA9"s) +
                    frame3("TYER",
                           "\0"
                           "2019-05-01"s) +
                    frame3("TDRC",
                           "\0"
                           "2020"s) +
                    frame3("TCON", "\0(13)Pop"s) +
                    frame3("TRCK",
                           "\0"
                           "3/12"s) +
                    frame3("TBPM",
                           "\0"
                           "120"s) +
                    frame3("COMM",
                           "\0eng"
                           "desc\0A comment"s) +
                    zeros(20)));
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.title, "T\u00ebst");
  EXPECT_EQ(info.artist, "T\u00ebst");
  EXPECT_EQ(info.album, "T\u00ebst");
  EXPECT_EQ(info.albumArtist, "Caf\u00e9");
  // The year is cut to four characters, and TYER stands because it comes before TDRC.
  EXPECT_EQ(info.year, "2019");
  EXPECT_EQ(info.genre, "Pop");
  EXPECT_EQ(info.track, "3/12");
  EXPECT_EQ(info.bpm, "120");
  // The language code and the description up to its zero byte are not part of the comment.
  EXPECT_EQ(info.comment, "A comment");
}

TEST(Id3v2, GenreNumbersInParentheses) {
  EXPECT_EQ(id3GenreText("(13)Pop"), "Pop");
  EXPECT_EQ(id3GenreText("(13)"), "(13)");
  EXPECT_EQ(id3GenreText("Jazz"), "Jazz");
}

TEST(Id3v2, Utf16SurrogatesPairUpAndLoneOnesAreReplaced) {
  // After the little-endian mark, D83D DE00 pair up as U+1F600. D800 is followed by a plain
  // letter, so it alone is replaced and the "a" is kept.
  const std::string pair = bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, 'a', 0});
  EXPECT_EQ(decodeId3Text(1, reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size()),
            "\U0001F600\uFFFDa");
}

TEST(Id3v2, Version4SizesFallBackToPlainBigEndian) {
  // Writers that ignore the syncsafe rule store 255 as 00 00 00 FF.
  const std::string frame = "TIT2" + bytes({0, 0, 0, 0xFF, 0, 0}) + "\0"s + std::string(254, 'x');
  const AudioInfo info = parse(id3Tag(4, frame + frame4("TPE1", "\0B"s)));
  EXPECT_EQ(info.title, std::string(254, 'x'));
  // The second frame is found only if the first was measured as 255 bytes, one for the encoding
  // and 254 of text.
  EXPECT_EQ(info.artist, "B");
}

// The literal breaks after \x00 because the B is a hex digit and would be taken into the escape.
TEST(Id3v2, Unsynchronisation) {
  // Tag-wide in version 3, per frame in version 4: FF 00 loses its 00.
  const std::string data =
      "\0A\xFF\x00"
      "B"s;
  EXPECT_EQ(parse(id3Tag(3, frame3("TIT2", data), 0x80)).title, "A\u00ffB");
  EXPECT_EQ(parse(id3Tag(4, frame4("TIT2", data, 0x02))).title, "A\u00ffB");
  // In version 4 the header's flag alone does not strip the frame: the 00 stays and ends the text.
  EXPECT_EQ(parse(id3Tag(4, frame4("TIT2", data), 0x80)).title, "A\u00ff");
}

TEST(Id3v2, MalformedHeadersGiveAnEmptyRecord) {
  EXPECT_FALSE(parse(id3Tag(3, "abc", 0x40)).valid);  // extended header in 3 bytes
  EXPECT_FALSE(parse(id3Tag(5, frame3("TIT2", "\0A"s))).valid);
  EXPECT_FALSE(parse("ID3\3\0\0\0\0\0\0"s).valid);  // size 0
  // A size byte with its top bit set is not syncsafe, so the header is refused.
  EXPECT_FALSE(parse("ID3\3\0\0\x80\0\0\x10"s).valid);
  EXPECT_FALSE(parse("ID3\3\0\0"s).valid);
  // A frame running past the tag ends the walk; what came before stands.
  const AudioInfo cut = parse(id3Tag(3, frame3("TIT2", "\0A"s) + "TPE1" + test::be32(999) + "xx"));
  EXPECT_TRUE(cut.valid);
  EXPECT_EQ(cut.title, "A");
  EXPECT_EQ(cut.artist, "");
  // An extended header: version 3 counts the size field out, version 4 in.
  const std::string ext3 = test::be32(6) + zeros(6);
  // The field says 6 and six more bytes follow it, ten in all.
  EXPECT_EQ(parse(id3Tag(3, ext3 + frame3("TIT2", "\0A"s), 0x40)).title, "A");
  // Here the 6 includes the four bytes of the field, so only two follow.
  const std::string ext4 = syncsafe(6) + bytes({1, 0});
  EXPECT_EQ(parse(id3Tag(4, ext4 + frame4("TIT2", "\0A"s), 0x40)).title, "A");
}

TEST(Id3v2, PictureChoiceKeepsTheFirstFrontCover) {
  const auto apic = [](int type, const std::string& image) {
    return frame3("APIC", "\0image/png\0"s + static_cast<char>(type) + "d\0"s + image);
  };
  // Type 3 is the front cover: it replaces the earlier picture of another type, and a second front
  // cover does not replace it.
  AudioInfo info = parse(id3Tag(3, apic(0, "zero") + apic(3, "front") + apic(3, "later")));
  EXPECT_EQ(info.coverBytes, "front");
  EXPECT_EQ(info.coverMime, "image/png");
  info = parse(id3Tag(3, apic(4, "four") + apic(5, "five")));
  // Without a front cover the first picture stays.
  EXPECT_EQ(info.coverBytes, "four");
  // UTF-16 descriptions end at an aligned pair of zero bytes.
  info =
      parse(id3Tag(3, frame3("APIC", "\1image/jpeg\0\3"s + bytes({'a', 0, 0, 'b', 0, 0}) + "img")));
  // The zeros at offsets 1 and 2 of the description belong to two different characters; the pair
  // at 4 and 5 ends it.
  EXPECT_EQ(info.coverBytes, "img");
  // No terminator, or nothing after it: no picture.
  EXPECT_EQ(parse(id3Tag(3, frame3("APIC", "\0image/png\0\3desc"s))).coverBytes, "");
  EXPECT_EQ(parse(id3Tag(3, frame3("APIC", "\0image/png\0\3desc\0"s))).coverBytes, "");
  // Version 2 names the format in three letters.
  info = parse(id3Tag(2, frame2("PIC", "\0GIF\3\0gif!"s)));
  EXPECT_EQ(info.coverBytes, "gif!");
  // GIF gets no MIME type from its three letters, while JPG below does.
  EXPECT_EQ(info.coverMime, "");
  EXPECT_EQ(parse(id3Tag(2, frame2("PIC", "\0JPG\3\0j"s) + frame2("TT2", "\0T"s))).coverMime,
            "image/jpeg");
}

TEST(Id3v2, LeadingTagPlacesTheAudioStart) {
  const std::string tag = id3Tag(3, frame3("TIT2", "\0A"s));
  test::BytesReader plain(tag + "audio");
  auto [info, start] = readLeadingId3v2(plain.reader);
  EXPECT_EQ(info.title, "A");
  EXPECT_EQ(start, static_cast<std::int64_t>(tag.size()));
  // A version this reader does not parse still has its length; a footer adds ten bytes.
  test::BytesReader v5(id3Tag(5, "12345") + "audio");
  auto [none, after] = readLeadingId3v2(v5.reader);
  EXPECT_FALSE(none.valid);
  // Ten header bytes and five of content.
  EXPECT_EQ(after, 15);
  test::BytesReader footer(id3Tag(4, frame4("TIT2", "\0A"s), 0x10) + zeros(10) + "audio");
  // Header, one frame of 10 + 2 bytes, footer.
  EXPECT_EQ(readLeadingId3v2(footer.reader).second, 10 + 12 + 10);
  test::BytesReader noTag("no tag here");
  EXPECT_EQ(readLeadingId3v2(noTag.reader).second, 0);
}

// Makes the fixed 128-byte record, whose last byte is the genre. The two byte arguments land at
// offsets 125 and 126, where version 1.1 keeps a zero and the track number.
std::string id3v1(const std::string& title, int byte125, int byte126) {
  std::string tag = "TAG" + title;
  tag.resize(3 + 30, ' ');
  tag += "Artist" + zeros(24) + "Album" + zeros(25) + "1999";
  tag += std::string(28, 'c') + static_cast<char>(byte125) + static_cast<char>(byte126);
  return tag + bytes({17});
}

TEST(Id3v1, TrackAndCommentByVersionAndPaddingTrimmed) {
  test::BytesReader v11("audio" + id3v1("Title \0 "s, 0, 7));
  AudioInfo info;
  info.artist = "From ID3v2";
  ASSERT_TRUE(mergeId3v1(v11.reader, info));
  EXPECT_EQ(info.title, "Title");
  // The old tag only fills empty fields, so the artist already there is kept.
  EXPECT_EQ(info.artist, "From ID3v2");
  EXPECT_EQ(info.album, "Album");
  EXPECT_EQ(info.year, "1999");
  EXPECT_EQ(info.track, "7");
  EXPECT_EQ(info.comment, std::string(28, 'c'));

  test::BytesReader v10(id3v1("T", 0x20, 7));
  AudioInfo plain;
  ASSERT_TRUE(mergeId3v1(v10.reader, plain));
  // Byte 125 is not zero, so there is no track number and both bytes belong to the comment.
  EXPECT_EQ(plain.track, "");
  EXPECT_EQ(plain.comment, std::string(28, 'c') + " \x07");

  test::BytesReader shortFile("TAG");
  // Three bytes cannot hold the 128-byte record, even though they spell its marker.
  EXPECT_FALSE(mergeId3v1(shortFile.reader, plain));
}

}  // namespace
}  // namespace tsl
