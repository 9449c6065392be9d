// Camera facts: the TIFF tag reader, the containers that carry an EXIF block, the display texts
// and the turn of a picture, checked against exiftool's answers for real tagged files and
// against small hand-built blocks for the damaged and unusual ones.
#include "core/format_size.h"
#include "formats/pictures/exif.h"
#include "formats/pictures/tiff_tags.h"
#include "formats/exif_bytes.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace tsl {
namespace {

using test::TiffBytes;
using test::TiffField;

// The degree sign is spelled as its two UTF-8 bytes, so the expected texts do not depend on the
// encoding the compiler assumes for source files.
const wxString kDeg = wxString::FromUTF8("\xC2\xB0");

ExifInfo exifOfFile(const std::string& name) {
  const std::vector<std::uint8_t> bytes = test::fileBytes(test::exifFixtures() / name, 256 * 1024);
  return readExif(bytes.data(), bytes.size());
}

// The tags come back even when the block was refused, so a test that cares about refusal must pass
// `accepted`; otherwise a refused block looks like one without tags.
ExifTags tagsOf(const TiffBytes& tiff, bool* accepted = nullptr) {
  ExifTags tags;
  const bool ok = parseTiffTags(tiff.bytes.data(), tiff.bytes.size(), tags);
  if (accepted != nullptr) *accepted = ok;
  return tags;
}

// A missing key and a value that is not a string both give an empty text, which is what the reader
// is expected to leave in a field without a tag. The two sides can then be compared without asking
// first whether the tag exists.
std::string exifJsonText(const nlohmann::json& answer, const char* key) {
  return answer.contains(key) && answer[key].is_string() ? answer[key].get<std::string>() : "";
}

// exiftool's answer for every tagged fixture against what the reader makes of the same file.
TEST(ExifFixtures, AgreeWithExiftool) {
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(test::exifFixtures())) {
    const std::filesystem::path path = item.path();
    // An answer lies beside its picture under the full name plus .json, so the answers themselves
    // are passed over, and so is a picture that has none.
    if (path.extension() == ".json" || !std::filesystem::exists(path.string() + ".json")) continue;
    std::ifstream in(path.string() + ".json");
    // exiftool writes a JSON array with one object per file, hence the first element.
    const nlohmann::json answer = nlohmann::json::parse(in)[0];
    // Minolta files carry their block in a container the reader does not open.
    if (!answer.contains("EXIF:Make") || path.extension() == ".mrw") continue;
    SCOPED_TRACE(path.filename().string());
    ++files;
    const ExifInfo info = exifOfFile(path.filename().string());
    // This ends the whole test at the first unreadable file, since the comparisons below would
    // then fail without saying more.
    ASSERT_TRUE(info.valid);

    // A file without the tag must report orientation 0, which is no valid EXIF value and so stands
    // for "not stated".
    EXPECT_EQ(info.orientation, answer.value("EXIF:Orientation", 0u));
    // The camera is the model alone when it already names the maker.
    const std::string make = exifJsonText(answer, "EXIF:Make");
    const std::string model = exifJsonText(answer, "EXIF:Model");
    // The first word of the maker is enough to recognise it in the model: "NIKON CORPORATION"
    // gives "NIKON", and "NIKON Z 6" starts with that, so the model stands alone. "SONY" is not at
    // the start of "ILCE-7M3", so both are joined. Without a space, find returns npos and substr
    // keeps the whole maker.
    const std::string word = make.substr(0, make.find(' '));
    const std::string camera = model.empty() ? make
                               : wxString(model).Upper().StartsWith(wxString(word).Upper())
                                   ? model
                                   : make + " " + model;
    EXPECT_EQ(info.camera.utf8_string(), camera);
    EXPECT_EQ(info.lens.utf8_string(), exifJsonText(answer, "EXIF:LensModel"));
    EXPECT_EQ(info.copyright.utf8_string(), exifJsonText(answer, "EXIF:Copyright"));
    std::string taken = exifJsonText(answer, "EXIF:DateTimeOriginal");
    // The time the picture was taken wins; the modification time only fills in when it is absent.
    if (taken.empty()) taken = exifJsonText(answer, "EXIF:ModifyDate");
    // EXIF writes "2023:07:14 18:22:05", 19 characters. Only the colons at 4 and 7 belong to the
    // date and become dashes, while those of the time stay. The length check keeps the two writes
    // inside the string.
    if (taken.size() >= 19) taken[4] = taken[7] = '-';
    EXPECT_EQ(info.taken.utf8_string(), taken);
    if (answer.contains("EXIF:ISO")) {
      // The exposure text joins several facts with commas, so each one is looked up as a part of
      // it; the exact whole is checked in DisplayTexts.
      EXPECT_NE(info.exposure.Find(fmt::format("ISO {}", answer["EXIF:ISO"].get<int>())),
                wxNOT_FOUND);
    }
    if (answer.contains("EXIF:FNumber")) {
      EXPECT_NE(info.exposure.Find("f/" + formatDecimal(answer["EXIF:FNumber"].get<double>(), 1)),
                wxNOT_FOUND);
    }
    if (answer.contains("EXIF:FocalLength")) {
      // Only the start is compared because the 35 mm equivalent may follow, as in "50 mm (75 mm
      // equivalent)".
      EXPECT_TRUE(info.focalLength.StartsWith(
          formatDecimal(answer["EXIF:FocalLength"].get<double>(), 1) + " mm"));
    }
    // Here -1 means no flash tag, which must differ from 0, a flash that did not fire. Bit 0x20
    // says the camera has no flash and is tested before bit 1, so such a camera shows nothing
    // instead of "did not fire".
    const int flash = answer.value("EXIF:Flash", -1);
    EXPECT_EQ(info.flash, flash < 0 || (flash & 0x20) ? ""
                          : (flash & 1)               ? "fired"
                                                      : "did not fire");
    if (answer.contains("EXIF:GPSLatitude")) {
      // The hemisphere is carried by the letter after each number, and the numbers are cut to five
      // decimals as the reader's are.
      const wxString expected = formatDecimal(answer["EXIF:GPSLatitude"].get<double>(), 5) + kDeg +
                                " " + exifJsonText(answer, "EXIF:GPSLatitudeRef") + ", " +
                                formatDecimal(answer["EXIF:GPSLongitude"].get<double>(), 5) + kDeg +
                                " " + exifJsonText(answer, "EXIF:GPSLongitudeRef");
      EXPECT_EQ(info.location, expected);
    } else {
      EXPECT_TRUE(info.location.empty());
    }
  }
  // Without a lower bound the test would pass without comparing anything if the folder were empty
  // or the answers were named differently.
  EXPECT_GE(files, 16);
}

TEST(ExifFixtures, DisplayTexts) {
  struct Case {
    const char* file;
    const char* camera;
    const char* exposure;
    const char* focal;
    const char* flash;
    const char* location;
    const char* taken;
  };
  // These strings must outlive the table below, which keeps bare pointers into them.
  const std::string deg = kDeg.utf8_string();
  const std::string london = "51.50733" + deg + " N, 0.1278" + deg + " W";
  const std::string sydney = "33.8688" + deg + " S, 151.2093" + deg + " E";
  // The first three rows expect identical texts from different files, so the container must not
  // influence the facts. Empty strings are facts the file does not state, and they are compared
  // too: a reader that invents a text fails here.
  const Case cases[] = {
      {"camera-mm.jpg", "Canon EOS R5", "1/250 s, f/2.8, ISO 400, +0.7 EV",
       "50 mm (75 mm equivalent)", "fired", london.c_str(), "2023-07-14 18:22:05"},
      {"camera-ii.jpg", "Canon EOS R5", "1/250 s, f/2.8, ISO 400, +0.7 EV",
       "50 mm (75 mm equivalent)", "fired", london.c_str(), "2023-07-14 18:22:05"},
      {"camera.png", "Canon EOS R5", "1/250 s, f/2.8, ISO 400, +0.7 EV", "50 mm (75 mm equivalent)",
       "fired", london.c_str(), "2023-07-14 18:22:05"},
      {"nikon.jpg", "NIKON Z 6", "2.5 s, f/8, ISO 100, -1 EV", "50 mm", "did not fire",
       sydney.c_str(), "2021-01-02 03:04:05"},
      {"sony.jpg", "SONY ILCE-7M3", "1/3 s, f/1.8", "", "", "", ""},
      {"raw-canon.cr3", "Canon EOS R6", "1/60 s, f/4, ISO 1600", "", "", "", "2024-02-29 12:00:00"},
      {"raw-fuji.raf", "FUJIFILM X-T3", "1/100 s, f/5.6, ISO 200", "", "", "", ""},
      {"raw-nikon.nef", "NIKON Z 6", "1/250 s, f/2.8, ISO 400", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ExifInfo info = exifOfFile(c.file);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.camera.utf8_string(), c.camera);
    EXPECT_EQ(info.exposure.utf8_string(), c.exposure);
    EXPECT_EQ(info.focalLength.utf8_string(), c.focal);
    EXPECT_EQ(info.flash.utf8_string(), c.flash);
    EXPECT_EQ(info.location.utf8_string(), c.location);
    EXPECT_EQ(info.taken.utf8_string(), c.taken);
  }
}

TEST(TiffTags, ByteOrdersGiveTheSameFacts) {
  // The same entries are written in both byte orders, and the checks below are the same for both.
  for (bool big : {false, true}) {
    TiffBytes t(big);
    // Each entry is tag, type, count and value. The maker's text and the eight-byte rational do
    // not fit the four-byte value field, so their entries hold the offsets 200 and 220, well
    // behind the directory, which ends at 62. The two SHORT values sit in the entry itself.
    t.ifd(8, {{0x010F, 2, 9, 200}, {0x0112, 3, 1, 6}, {0x8827, 3, 1, 640}, {0x829A, 5, 1, 220}});
    t.raw(200, std::string("Make  \0", 7) + "\0\0");
    t.rational(220, 1, 125);
    const ExifTags tags = tagsOf(t);
    SCOPED_TRACE(big);
    EXPECT_EQ(tags.make, "Make");  // trailing blanks go
    EXPECT_EQ(tags.orientation, 6);
    EXPECT_EQ(tags.iso, 640);
    EXPECT_TRUE(tags.hasExposureTime);
    EXPECT_DOUBLE_EQ(tags.exposureTime, 1.0 / 125);
  }
}

// Texts are UTF-8 when they can be, else one character per byte; a later tag replaces an
// earlier one even when it is empty.
TEST(TiffTags, Texts) {
  TiffBytes t(false);
  t.ifd(8, {{0x010F, 2, 5, 200},
            {0x0110, 2, 7, 210},
            {0x8298, 2, 3, 0x00204120},
            {0x8298, 2, 1, 0},
            {0x0132, 1, 4, 0x31323334}});
  // A lone E9 byte is not valid UTF-8, so the bytes are taken one character each, and E9 becomes
  // U+00E9, which is C3 A9 when written as UTF-8 again.
  t.raw(200, std::string("Caf\xE9\0", 5));
  // The count of 7 covers a byte behind the terminator; the text must end at the NUL and leave the
  // X out.
  t.raw(210, std::string("\xC3\xA9t\xC3\xA9\0X", 7));
  const ExifTags tags = tagsOf(t);
  EXPECT_EQ(tags.make.utf8_string(), "Caf\xC3\xA9");
  EXPECT_EQ(tags.model.utf8_string(), "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(tags.copyright.empty());
  EXPECT_TRUE(tags.dateTime.empty());  // not of type ASCII
}

TEST(TiffTags, HeadersThatAreRefused) {
  const struct {
    std::uint16_t magic;
    std::uint32_t ifd0;
    bool accepted;
  } cases[] = {{42, 8, true},  {0x55, 8, true}, {0x4F52, 8, true}, {0x5352, 8, true},
               {43, 8, false}, {42, 7, false},  {42, 15, false},   {42, 14, true}};
  for (const auto& c : cases) {
    TiffBytes t(false, c.magic);
    t.u32(4, c.ifd0);
    t.grow(16);
    ExifTags tags;
    // Parsing does not clear what the caller passes in, whether the header is refused or accepted
    // with an empty directory, so leftovers from an earlier block would survive. A caller who
    // wants only this block's facts must pass fresh tags.
    tags.make = "kept";
    SCOPED_TRACE(testing::Message() << c.magic << " " << c.ifd0);
    EXPECT_EQ(parseTiffTags(t.bytes.data(), t.bytes.size(), tags), c.accepted);
    EXPECT_EQ(tags.make, "kept");
  }
  ExifTags tags;
  // A null pointer is refused even with a length that claims data, and seven bytes are one short
  // of a TIFF header.
  EXPECT_FALSE(parseTiffTags(nullptr, 100, tags));
  EXPECT_FALSE(parseTiffTags(reinterpret_cast<const std::uint8_t*>("II*\0\x08\0\0"), 7, tags));
}

TEST(TiffTags, UnreadableNumbersLeaveTheirFlagsUnset) {
  TiffBytes t(false);
  // The FNumber is a perfectly good 3.0 in IEEE form, but FLOAT is not a type the reader takes for
  // this tag. The huge count times eight bytes does not fit 32 bits, so the size must be checked
  // without wrapping; a valid 50/1 waits at its offset to show up if it is not.
  t.ifd(8, {{0x829D, 11, 1, 0x40400000},   // FNumber as FLOAT
            {0x829A, 5, 1, 300},           // exposure 1/0
            {0x9204, 10, 1, 308},          // bias -1/3
            {0x920A, 5, 0xFFFFFFFF, 316},  // focal length whose count overflows
            {0x8827, 3, 1, 0},             // ISO 0, then a recommended index
            {0x8832, 4, 1, 800},
            {0x9209, 3, 1, 0x10}});
  t.rational(300, 1, 0);
  // Type 10 is the signed rational: the stored 0xFFFFFFFF must be read as -1. Taken as unsigned it
  // would give a bias of more than a thousand million.
  t.rational(308, static_cast<std::uint32_t>(-1), 3);
  t.rational(316, 50, 1);
  const ExifTags tags = tagsOf(t);
  EXPECT_FALSE(tags.hasFNumber);
  EXPECT_FALSE(tags.hasExposureTime);
  EXPECT_TRUE(tags.hasExposureBias);
  EXPECT_NEAR(tags.exposureBias, -1.0 / 3, 1e-9);
  EXPECT_FALSE(tags.hasFocalLength);
  EXPECT_EQ(tags.iso, 800);
  EXPECT_EQ(tags.flash, 0x10);

  // The recommended index only steps in when the first ISO tag is 0. With 200 present, the later
  // 800 must not replace it.
  TiffBytes both(false);
  both.ifd(8, {{0x8827, 3, 1, 200}, {0x8832, 4, 1, 800}});
  EXPECT_EQ(tagsOf(both).iso, 200);
}

TEST(TiffTags, GpsPosition) {
  // One letter is accepted in either case and shown as a capital. Two letters, none, or a letter
  // that is no hemisphere leave the latitude without text.
  const struct {
    const char* reference;
    const char* text;
  } cases[] = {
      {"N", "51.50733\xC2\xB0 N"}, {"n", "51.50733\xC2\xB0 N"}, {"NN", ""}, {"", ""}, {"X", ""}};
  for (const auto& c : cases) {
    TiffBytes t(true);
    t.ifd(8, {{0x8825, 4, 1, 40}});
    // The value field of an entry is four bytes wide, so the letters are filled up with NULs.
    const std::string ref =
        std::string(c.reference) + std::string(4 - std::strlen(c.reference), '\0');
    t.ifd(40, {{0x0001, 2, 2, 0}, {0x0002, 5, 3, 100}, {0x0003, 2, 2, 0}, {0x0004, 5, 1, 124}});
    // The letters are written as raw bytes because their order must not change in a big-endian
    // block. The field starts behind the directory's two-byte count and the entry's eight bytes of
    // tag, type and count.
    t.raw(40 + 2 + 8, ref);
    // The longitude letter is in the third entry, two entries of 12 bytes further on.
    t.raw(40 + 2 + 24 + 8, std::string("E\0\0\0", 4));
    // Degrees, minutes and seconds: 51 + 30/60 + 26.40/3600 is 51.50733.
    t.rational(100, 51, 1);
    t.rational(108, 30, 1);
    t.rational(116, 2640, 100);
    // The longitude has a single rational, 3/2, so minutes and seconds count as zero and the
    // result is 1.5 degrees.
    t.rational(124, 3, 2);
    // The count, four bytes into the first entry, is raised to cover both letters and their
    // terminator.
    if (std::strlen(c.reference) == 2) t.u32(40 + 2 + 4, 3);
    const ExifTags tags = tagsOf(t);
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(tags.latitudeText.utf8_string(), c.text);
    // The longitude is expected in each case, so a bad latitude letter must not spoil the other
    // coordinate.
    EXPECT_EQ(tags.longitudeText.utf8_string(), "1.5\xC2\xB0 E");
  }
}

// Directories that point back at themselves end at the depth limit, and a crafted block whose
// every entry points back is cut off by the entry budget instead of running for hours.
TEST(TiffTags, PointerCyclesEnd) {
  TiffBytes t(false);
  // The second entry names offset 8, the very directory it stands in. The inline maker 0x0041434D
  // is stored low byte first, which spells "MCA", and must still be there after the cycle has been
  // cut off.
  t.ifd(8, {{0x010F, 2, 4, 0x0041434D}, {0x8769, 4, 1, 8}, {0x8827, 3, 1, 100}});
  EXPECT_EQ(tagsOf(t).make, "MCA");

  TiffBytes flood(true);
  // A depth limit alone is not enough here: each level multiplies the visits by 20000, so three
  // levels would already mean 8 million million entries.
  std::vector<TiffField> fields(20000, TiffField{0x8769, 4, 1, 8});
  flood.ifd(8, fields);
  bool accepted = false;
  (void)tagsOf(flood, &accepted);
  // Running out of budget is not a refusal; the block counts as read with what was found so far.
  EXPECT_TRUE(accepted);
}

TEST(TiffTags, FormatDecimal) {
  // Zeros at the end of the fraction are dropped, and the separator with them when nothing is
  // left, but the zeros of 100 are part of the number and stay.
  EXPECT_EQ(formatDecimal(51.507330, 5), "51.50733");
  EXPECT_EQ(formatDecimal(2.0, 1), "2");
  EXPECT_EQ(formatDecimal(0.333, 2), "0.33");
  EXPECT_EQ(formatDecimal(-1.0, 2), "-1");
  EXPECT_EQ(formatDecimal(100.0, 0), "100");
  // The decimal separator is state shared by the whole process. It has to go back to a point
  // before the test ends, or later tests that expect texts such as "f/2.8" would see a comma.
  setLocaleSeparators(0, L',');
  EXPECT_EQ(formatDecimal(1.5, 1), "1,5");
  setLocaleSeparators(0, L'.');
}

TEST(ExifInfoTexts, BuiltFromTags) {
  // Each case starts from default tags and changes just the fields it is about, so no fact leaks
  // from one case into the next.
  const auto build = [](auto change) {
    ExifTags tags;
    change(tags);
    return buildExifInfo(tags);
  };
  const struct {
    const char* make;
    const char* model;
    const char* camera;
  } cameras[] = {{"Canon", "Canon EOS R5", "Canon EOS R5"},
                 {"NIKON CORPORATION", "NIKON Z 6", "NIKON Z 6"},
                 {"SONY", "ILCE-7M3", "SONY ILCE-7M3"},
                 {"", "X100", "X100"},
                 {"Leica", "", "Leica"},
                 {"canon", "CANON EOS", "CANON EOS"},
                 {" Odd", "Odd One", " Odd Odd One"}};
  for (const auto& c : cameras)
    EXPECT_EQ(build([&](ExifTags& t) {
                t.make = c.make;
                t.model = c.model;
              }).camera,
              c.camera);

  const struct {
    bool time;
    double t;
    double f;
    int iso;
    bool bias;
    double b;
    const char* text;
  } exposures[] = {{true, 2.5, 0, 0, false, 0, "2.5 s"},   {true, 0.3, 0, 0, false, 0, "1/3 s"},
                   {true, 0, 0, 0, false, 0, ""},          {true, 1e-7, 0, 0, false, 0, ""},
                   {false, 0, 0, 0, true, 0.004, ""},      {false, 0, 0, 0, true, -1.0, "-1 EV"},
                   {false, 0, 0, 0, true, 0.7, "+0.7 EV"}, {false, 0, 4, 0, false, 0, "f/4"}};
  for (const auto& e : exposures)
    EXPECT_EQ(build([&](ExifTags& t) {
                t.hasExposureTime = e.time;
                t.exposureTime = e.t;
                // An aperture of 0 in the table means the tag is absent.
                t.hasFNumber = e.f > 0;
                t.fNumber = e.f;
                t.iso = e.iso;
                t.hasExposureBias = e.bias;
                t.exposureBias = e.b;
              }).exposure,
              e.text);

  const struct {
    int flash;
    const char* text;
  } flashes[] = {
      {0x10, "did not fire"}, {0x20, ""}, {0x19, "fired"}, {-1, ""}, {0, "did not fire"}};
  for (const auto& f : flashes)
    EXPECT_EQ(build([&](ExifTags& t) { t.flash = f.flash; }).flash, f.text);

  // An equivalent equal to the real focal length tells nothing new, so the bracket is left out.
  EXPECT_EQ(build([](ExifTags& t) {
              t.hasFocalLength = true;
              t.focalLengthMm = 50;
              t.focalLength35mm = 50;
            }).focalLength,
            "50 mm");
  // Values that do not fit are handled one by one and do not make the whole invalid: orientation 9
  // is outside 1 to 8 and becomes 0, a date without colons is passed on unchanged, and a latitude
  // without a longitude gives no location.
  const ExifInfo odd = build([](ExifTags& t) {
    t.orientation = 9;
    t.dateTime = "2023/07/14 18:22:05";
    t.latitudeText = "1";
  });
  EXPECT_TRUE(odd.valid);
  EXPECT_EQ(odd.orientation, 0u);
  EXPECT_EQ(odd.taken, "2023/07/14 18:22:05");
  EXPECT_TRUE(odd.location.empty());
}

TEST(ExifContainers, JpegSegmentsAndPngChunks) {
  TiffBytes t(false);
  // Orientation 3 serves as the mark by which the tests below recognise that this very block was
  // found.
  t.ifd(8, {{0x0112, 3, 1, 3}});
  const auto jpeg = [&](bool afterScan) {
    // Start of image, then an APP0 segment whose length of 4 includes its own two bytes. The FF
    // bytes after it are padding before the restart marker D0, which has no length; a reader that
    // took one there would lose its place.
    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04,
                                     0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xD0};
    // A start-of-scan marker ends the search, because what follows it is picture data and no
    // longer a list of segments.
    if (afterScan) out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x02});
    // The segment length counts its own two bytes and the six of "Exif" with two NULs.
    const std::size_t length = t.bytes.size() + 8;
    out.insert(out.end(), {0xFF, 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    out.insert(out.end(), {0xFF, 0xD9, 0, 0});
    return out;
  };
  std::vector<std::uint8_t> found = jpeg(false);
  EXPECT_EQ(readExif(found.data(), found.size()).orientation, 3u);
  std::vector<std::uint8_t> late = jpeg(true);
  EXPECT_FALSE(readExif(late.data(), late.size()).valid);
  // Cut inside the segment: the segment runs past the buffer.
  EXPECT_FALSE(readExif(found.data(), found.size() - 8).valid);

  const auto png = [&](bool afterData) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // A chunk is a big-endian length that counts the data alone, four letters, the data and a
    // checksum. The checksum is left at zero, so these cases rely on the reader not verifying it.
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
      const auto n = static_cast<std::uint32_t>(data.size());
      out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
      out.insert(out.end(), type, type + 4);
      out.insert(out.end(), data.begin(), data.end());
      out.insert(out.end(), 4, 0);
    };
    chunk("IHDR", std::vector<std::uint8_t>(13, 1));
    // The search stops at the picture data, so the same eXIf chunk is found before IDAT and not
    // after it.
    if (afterData) chunk("IDAT", {1, 2, 3});
    chunk("eXIf", t.bytes);
    chunk("IEND", {});
    return out;
  };
  std::vector<std::uint8_t> early = png(false);
  EXPECT_EQ(readExif(early.data(), early.size()).orientation, 3u);
  std::vector<std::uint8_t> afterIdat = png(true);
  EXPECT_FALSE(readExif(afterIdat.data(), afterIdat.size()).valid);

  // A bare TIFF block is read as it stands; anything unknown, or too short, is not.
  EXPECT_EQ(readExif(t.bytes.data(), t.bytes.size()).orientation, 3u);
  // The rest of the array is zero and makes it 16 bytes long, so the refusal comes from the
  // signature and not from the length.
  const std::uint8_t unknown[16] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_FALSE(readExif(unknown, sizeof unknown).valid);
  EXPECT_FALSE(readExif(t.bytes.data(), 11).valid);
}

// Boxes nested ten thousand deep: only the levels the reader knows are ever entered.
TEST(ExifContainers, DeeplyNestedBoxesEnd) {
  std::vector<std::uint8_t> boxes = {0,   0,   0,   16,  'f', 't', 'y', 'p',
                                     'c', 'r', 'x', ' ', 0,   0,   0,   1};
  const std::size_t depth = 10000;
  const std::size_t total = 8 * depth;
  for (std::size_t level = 0; level < depth; ++level) {
    // Each box consists of its eight-byte header and everything deeper, so the sizes run 80000,
    // 79992 and so on down to 8. They are consistent with each other, so no size error can end the
    // descent early.
    const auto size = static_cast<std::uint32_t>(total - 8 * level);
    boxes.insert(boxes.end(),
                 {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                  static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    const char* type = level % 2 == 0 ? "moov" : "uuid";
    boxes.insert(boxes.end(), type, type + 4);
  }
  EXPECT_FALSE(readExif(boxes.data(), boxes.size()).valid);
}

TEST(ExifContainers, RafNeedsItsWholeHeader) {
  std::vector<std::uint8_t> raf = test::fileBytes(test::exifFixtures() / "raw-fuji.raf");
  EXPECT_TRUE(readExif(raf.data(), raf.size()).valid);
  // The reader is called directly to test its own length check: the offset and length of the
  // embedded JPEG fill bytes 84 to 91, so 91 bytes are one too few.
  EXPECT_FALSE(readRafExif(raf.data(), 91).valid);
  raf[84 + 3] = 0xFF;  // the JPEG offset now lies past the end
  EXPECT_FALSE(readExif(raf.data(), raf.size()).valid);
}

TEST(ExifOrientation, Descriptions) {
  // The index is the EXIF value. 1 is an upright picture and needs no words; 0 and 9 lie outside
  // the defined range and must give an empty text too.
  const char* texts[] = {"",
                         "",
                         "mirrored left to right",
                         "rotated 180\xC2\xB0",
                         "mirrored top to bottom",
                         "rotated 90\xC2\xB0 clockwise and mirrored",
                         "rotated 90\xC2\xB0 clockwise",
                         "rotated 90\xC2\xB0 anticlockwise and mirrored",
                         "rotated 90\xC2\xB0 anticlockwise",
                         ""};
  for (std::uint32_t n = 0; n <= 9; ++n)
    EXPECT_EQ(describeExifOrientation(n).utf8_string(), texts[n]) << n;
}

}  // namespace
}  // namespace tsl
