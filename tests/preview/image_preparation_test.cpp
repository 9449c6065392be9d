#include "preview/prepare/image_preparation.h"

#include "core/text.h"
#include "imageio/image_format_description.h"
#include "imageio/image_handlers.h"
#include "imageio/magick.h"
#include "preview/prepare/preview_preparation.h"
#include "preview/preview_fixtures.h"
#include "support/temp_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/mstream.h>

#include <atomic>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

class ImagePreparation : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  // The toolkit frees its handlers only when it shuts down, which a test program never does.
  static void TearDownTestSuite() { wxImage::CleanUpHandlers(); }
};

// What a panel's view asks for a local file shown in a box of the given size.
std::shared_ptr<PreparedPreview> prepareShown(const std::string& path, wxSize box,
                                              const CancelToken& cancel = {}) {
  const wxString name = fromFileName(path.substr(path.rfind('/') + 1));
  PreviewRequest request = requestForEntry(fromFileName(path), name, {}, false, false, nullptr);
  request.viewSize = box;
  request.loader = std::make_unique<test::CollectingLoader>(std::make_shared<std::string>());
  return preparePreview(request, cancel);
}

void iconPut16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void iconPut32(std::string& s, std::size_t at, std::uint32_t v) {
  iconPut16(s, at, v & 0xFFFF);
  iconPut16(s, at + 2, v >> 16);
}

// A JPEG with an EXIF block whose orientation is given, put right behind the start marker.
std::string withOrientation(const std::string& jpeg, int orientation) {
  std::string tiff = std::string("II*\0\x08\0\0\0", 8);
  tiff += std::string("\x01\0", 2);                        // one entry
  tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8);      // orientation, SHORT, 1 value
  tiff += std::string(1, static_cast<char>(orientation));  // the value, padded
  tiff += std::string(3, '\0');
  tiff += std::string(4, '\0');  // no next directory
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  std::string app1 = "\xFF\xE1";
  app1.push_back(static_cast<char>((body.size() + 2) >> 8));
  app1.push_back(static_cast<char>(body.size() + 2));
  return jpeg.substr(0, 2) + app1 + body + jpeg.substr(2);
}

TEST_F(ImagePreparation, PictureComesReducedToTheBoxWithItsFullSize) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const std::string big = dir / "big.jpg";
  ASSERT_TRUE(test::runConvert({"-size", "4000x3000", "gradient:red-blue", big}));
  const auto result = prepareShown(big, {800, 800});
  ASSERT_TRUE(result->is<prepared::Picture>());
  // The decoder hands over only what the box shows; the full size travels as its facts.
  EXPECT_EQ(result->as<prepared::Picture>().image.GetSize(), wxSize(800, 600));
  EXPECT_EQ(result->as<prepared::Picture>().image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH),
            4000);
  EXPECT_EQ(result->as<prepared::Picture>().image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT),
            3000);
  EXPECT_FALSE(result->as<prepared::Picture>().scaledImage.IsOk());
  ASSERT_TRUE(result->as<prepared::Picture>().headBytes);
  EXPECT_EQ(result->as<prepared::Picture>().headBytes->substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(result->as<prepared::Picture>().sourceSize,
            static_cast<std::int64_t>(test::readBytes(big).size()));

  // A viewer window measures no box: the whole picture, nothing scaled.
  const auto whole = prepareShown(big, {0, 0});
  EXPECT_EQ(whole->as<prepared::Picture>().image.GetSize(), wxSize(4000, 3000));
  EXPECT_FALSE(whole->as<prepared::Picture>().scaledImage.IsOk());

  // A picture that fits needs no scaled copy.
  const std::string small = dir / "small.png";
  ASSERT_TRUE(test::runConvert({"-size", "100x50", "xc:green", small}));
  const auto fits = prepareShown(small, {800, 800});
  ASSERT_TRUE(fits->is<prepared::Picture>());
  EXPECT_EQ(fits->as<prepared::Picture>().image.GetSize(), wxSize(100, 50));
  EXPECT_FALSE(fits->as<prepared::Picture>().scaledImage.IsOk());
}

TEST_F(ImagePreparation, ExifOrientationTurnsTheJpegUpright) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  // Stored 40 × 20 with a blue left edge; orientation 6 turns it a quarter clockwise.
  const std::string stored = dir / "stored.jpg";
  ASSERT_TRUE(test::runConvert({"-size", "40x20", "xc:red", "-fill", "blue", "-draw",
                                "rectangle 0,0 9,19", "-quality", "95", stored}));
  const std::string turned =
      dir.writeFile("turned.jpg", withOrientation(test::readBytes(stored), 6));
  const auto result = prepareShown(turned, {800, 800});
  ASSERT_TRUE(result->is<prepared::Picture>());
  EXPECT_EQ(result->as<prepared::Picture>().exif.orientation, 6u);
  ASSERT_EQ(result->as<prepared::Picture>().image.GetSize(), wxSize(20, 40));
  EXPECT_GT(result->as<prepared::Picture>().image.GetBlue(10, 3),
            200);  // the left edge is now on top
  EXPECT_GT(result->as<prepared::Picture>().image.GetRed(10, 35), 200);
  // What the decoder told about the file survives the turn.
  EXPECT_EQ(result->as<prepared::Picture>().image.GetType(), wxBITMAP_TYPE_JPEG);
  EXPECT_EQ(result->as<prepared::Picture>().image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), 20);
  EXPECT_EQ(result->as<prepared::Picture>().image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT), 40);
  // Reduced for a small box, it still says its own size, turned as the picture shown is.
  const auto reduced = prepareShown(turned, {10, 10});
  ASSERT_TRUE(reduced->is<prepared::Picture>());
  EXPECT_EQ(reduced->as<prepared::Picture>().image.GetSize(), wxSize(5, 10));
  EXPECT_EQ(reduced->as<prepared::Picture>().image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), 20);
  EXPECT_EQ(reduced->as<prepared::Picture>().image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT),
            40);

  // Held bytes (an archive member) are read the same way.
  PreviewRequest member = requestForMemberBytes(test::readBytes(turned), "turned.jpg",
                                                "a.zip/turned.jpg", false, false);
  const auto fromBytes = preparePreview(member, {});
  ASSERT_TRUE(fromBytes->is<prepared::Picture>());
  EXPECT_EQ(fromBytes->as<prepared::Picture>().image.GetSize(), wxSize(20, 40));
}

TEST_F(ImagePreparation, TiffIsNotTurnedTwice) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const std::string tiff = dir / "turned.tif";
  ASSERT_TRUE(test::runConvert({"-size", "40x20", "xc:red", "-orient", "RightTop", tiff}));
  const auto result = prepareShown(tiff, {800, 800});
  ASSERT_TRUE(result->is<prepared::Picture>());
  EXPECT_EQ(result->as<prepared::Picture>().exif.orientation, 0u);
  EXPECT_EQ(result->as<prepared::Picture>().image.GetType(), wxBITMAP_TYPE_TIFF);
  // Reduced, it says its own size the way round its pixels are.
  const wxSize whole = result->as<prepared::Picture>().image.GetSize();
  const auto reduced = prepareShown(tiff, {10, 10});
  ASSERT_TRUE(reduced->is<prepared::Picture>());
  const wxImage& image = reduced->as<prepared::Picture>().image;
  EXPECT_EQ(image.GetWidth() > image.GetHeight(), whole.x > whole.y);
  EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), whole.x);
  EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT), whole.y);
}

// Which corner of the picture holds the blue mark: 0 top left, then clockwise; -1 for none or
// more than one.
int blueCorner(const wxImage& image) {
  const int right = image.GetWidth() - 1, bottom = image.GetHeight() - 1;
  const wxPoint corners[] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
  int found = -1;
  for (int i = 0; i < 4; ++i) {
    const wxPoint at = corners[i];
    if (image.GetBlue(at.x, at.y) < 150 || image.GetRed(at.x, at.y) > 100) continue;
    if (found >= 0) return -1;
    found = i;
  }
  return found;
}

TEST_F(ImagePreparation, TiffOrientationsComeUprightAsJpegExifDoes) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  // Stored 40 × 20, its top left quarter blue: each orientation puts it in a corner of its own.
  // Its density differs across and down, so that it shows when it is not turned with it.
  const std::vector<std::string> mark = {
      "-size",  "40x20",         "xc:red",   "-fill",  "blue", "-draw", "rectangle 0,0 19,9",
      "-units", "PixelsPerInch", "-density", "300x100"};
  const std::string stored = dir / "stored.jpg";
  std::vector<std::string> jpegArgs = mark;
  jpegArgs.insert(jpegArgs.end(), {"-quality", "95", stored});
  ASSERT_TRUE(test::runConvert(jpegArgs));
  const struct {
    int orientation;
    const char* name;
    wxSize size;
    int corner;
  } cases[] = {{1, "TopLeft", {40, 20}, 0},     {2, "TopRight", {40, 20}, 1},
               {3, "BottomRight", {40, 20}, 2}, {4, "BottomLeft", {40, 20}, 3},
               {5, "LeftTop", {20, 40}, 0},     {6, "RightTop", {20, 40}, 1},
               {7, "RightBottom", {20, 40}, 2}, {8, "LeftBottom", {20, 40}, 3}};
  for (const auto& c : cases) {
    const std::string tiff = dir / fmt::format("{}.tif", c.orientation);
    std::vector<std::string> tiffArgs = mark;
    tiffArgs.insert(tiffArgs.end(), {"-orient", c.name, tiff});
    ASSERT_TRUE(test::runConvert(tiffArgs));
    const std::string jpeg = dir.writeFile(fmt::format("{}.jpg", c.orientation),
                                           withOrientation(test::readBytes(stored), c.orientation));
    // A box larger than the picture takes the toolkit's reader, a smaller one the reducing one.
    for (const int box : {800, 10}) {
      const wxSize shown = box == 800 ? c.size : wxSize(c.size.x / 4, c.size.y / 4);
      for (const std::string& path : {tiff, jpeg}) {
        SCOPED_TRACE(fmt::format("{} in a box of {}", path.substr(path.rfind('/') + 1), box));
        const auto result = prepareShown(path, {box, box});
        ASSERT_TRUE(result->is<prepared::Picture>());
        const wxImage& image = result->as<prepared::Picture>().image;
        EXPECT_EQ(image.GetSize(), shown);
        EXPECT_EQ(blueCorner(image), c.corner);
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), c.size.x);
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT), c.size.y);
        const bool across = c.size.x < c.size.y;
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX), across ? 100 : 300);
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY), across ? 300 : 100);
      }
    }
  }
}

// A JPEG whose file ends before its picture does is shown as far as it goes, in the box and
// whole, with a line saying it is cut short; the whole file says nothing.
TEST_F(ImagePreparation, ACutJpegSaysItIsCutShort) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const std::string whole = dir / "whole.jpg";
  ASSERT_TRUE(test::runConvert({"-size", "640x480", "gradient:red-blue", whole}));
  const std::string bytes = test::readBytes(whole);
  const std::string cut = dir.writeFile("cut.jpg", bytes.substr(0, bytes.size() * 3 / 5));
  for (const wxSize box : {wxSize(800, 800), wxSize(320, 320), wxSize(0, 0)}) {
    SCOPED_TRACE(testing::Message() << box.x);
    const auto shown = prepareShown(cut, box);
    ASSERT_TRUE(shown->is<prepared::Picture>());
    EXPECT_EQ(shown->notice,
              "cut.jpg is cut short. Shown is the part of the picture it holds; the rest is grey.");
    const auto complete = prepareShown(whole, box);
    ASSERT_TRUE(complete->is<prepared::Picture>());
    EXPECT_EQ(complete->notice, "");
  }
}

TEST_F(ImagePreparation, UndecodableOrDeclinedPictures) {
  TempDir dir;
  const auto broken = prepareShown(dir.writeFile("photo.png", "\x89PNG\r\n\x1A\nnot really"), {});
  EXPECT_TRUE(broken->is<prepared::Message>());
  EXPECT_EQ(broken->as<prepared::Message>().text, "Cannot load image");

  // An SVG the handler cannot draw is shown as its text.
  PreviewRequest svg = test::scriptedRequest(
      std::make_shared<test::ScriptedInput>("<svg xmlns='http://www.w3.org/2000/svg'><broken"),
      "drawing.svg", std::make_shared<std::string>());
  EXPECT_TRUE(preparePreview(svg, {})->is<prepared::Text>());
  PreviewRequest drawn =
      test::scriptedRequest(std::make_shared<test::ScriptedInput>(
                                "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'/>"),
                            "drawing.svg", std::make_shared<std::string>());
  const auto drawing = preparePreview(drawn, {});
  ASSERT_TRUE(drawing->is<prepared::Picture>());
  EXPECT_EQ(drawing->as<prepared::Picture>().image.GetSize(), wxSize(1024, 512));
}

// A name that promises text does not hide a picture; the answer travels back for the cache.
TEST_F(ImagePreparation, PictureUnderAnotherNameIsRecognised) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const std::string png = dir / "picture";
  ASSERT_TRUE(test::runConvert({"-size", "30x20", "xc:red", "png:" + png}));
  const auto picture = prepareShown(png, {});
  EXPECT_TRUE(picture->is<prepared::Picture>());
  EXPECT_EQ(picture->isImageFact, std::optional<bool>(true));
  const auto text = prepareShown(dir.writeFile("notes", "plain words\n"), {});
  EXPECT_TRUE(text->is<prepared::Text>());
  EXPECT_EQ(text->isImageFact, std::optional<bool>(false));
}

// A PNG keeps its density in pixels per metre: 90 dpi is 3543 of them, which the toolkit hands
// on as 35 whole pixels per centimetre, 89 dpi. The picture shown says 90.
TEST_F(ImagePreparation, PngDensityIsShownAsStored) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  for (const int dpi : {90, 72, 300}) {
    const std::string png = dir / ("dense-" + std::to_string(dpi) + ".png");
    ASSERT_TRUE(test::runConvert({"-size", "8x8", "xc:red", "-units", "PixelsPerInch", "-density",
                                  std::to_string(dpi), "png:" + png}));
    const auto picture = prepareShown(png, {});
    ASSERT_TRUE(picture->is<prepared::Picture>());
    EXPECT_EQ(densityText(picture->as<prepared::Picture>().image), wxString::Format("%d dpi", dpi));
  }
}

// An input that asks the job to stop at its second read and counts the reads after that.
class StoppingInput : public test::ScriptedInput {
 public:
  StoppingInput(std::string bytes, CancelSource& source)
      : ScriptedInput(std::move(bytes)), source_(source) {}
  std::int64_t read(void* buffer, size_t count) override {
    if (stopped_) ++readsAfterStop;
    if (++seen_ == 2) {
      source_.cancel();
      stopped_ = true;
    }
    return ScriptedInput::read(buffer, count);
  }
  int readsAfterStop = 0;

 private:
  CancelSource& source_;
  int seen_ = 0;
  bool stopped_ = false;
};

TEST_F(ImagePreparation, StopRequestEndsTheDecodeAtItsNextRead) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  const std::string file = dir / "noise.png";
  ASSERT_TRUE(test::runConvert({"-size", "600x600", "xc:", "+noise", "Random", file}));
  CancelSource source;
  auto input = std::make_shared<StoppingInput>(test::readBytes(file), source);
  PreviewRequest request = test::scriptedRequest(input, "noise.png", nullptr);
  wxImage image;
  EXPECT_FALSE(loadPreviewImage(request, image, source.token(), wxBITMAP_TYPE_ANY));
  EXPECT_EQ(input->readsAfterStop, 0);
}

// ---- icon directories

struct IconEntry {
  int width, height, colours, hotX, hotY;
  std::string image;
};

std::string iconFile(int reserved, int type, int count, const std::vector<IconEntry>& entries) {
  std::string bytes(6 + 16 * entries.size(), '\0');
  iconPut16(bytes, 0, reserved);
  iconPut16(bytes, 2, type);
  iconPut16(bytes, 4, count);
  std::size_t offset = bytes.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 6 + 16 * i;
    bytes[at] = static_cast<char>(entries[i].width);
    bytes[at + 1] = static_cast<char>(entries[i].height);
    bytes[at + 2] = static_cast<char>(entries[i].colours);
    iconPut16(bytes, at + 4, entries[i].hotX);
    iconPut16(bytes, at + 6, entries[i].hotY);
    iconPut32(bytes, at + 8, entries[i].image.size());
    iconPut32(bytes, at + 12, offset);
    offset += entries[i].image.size();
  }
  for (const IconEntry& entry : entries) bytes += entry.image;
  return bytes;
}

std::string iconPngHead(int depth, int colourType) {
  std::string head = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  head += std::string("\0\0\x01\0\0\0\x01\0", 8);  // 256 × 256
  head.push_back(static_cast<char>(depth));
  head.push_back(static_cast<char>(colourType));
  return head + std::string(20, '\0');
}

std::string iconBitmapHead(int bits) {
  std::string head(40, '\0');
  iconPut32(head, 0, 40);
  iconPut32(head, 4, 16);
  iconPut32(head, 8, 32);
  iconPut16(head, 14, bits);
  return head;
}

bool readIconBytesDirectory(const std::string& bytes, IconDirectory& out) {
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  return readIconDirectory(stream, out);
}

TEST(IconDirectoryReading, EntriesAndTheirImages) {
  IconDirectory directory;
  ASSERT_TRUE(readIconBytesDirectory(iconFile(0, 1, 3,
                                              {{0, 0, 0, 5, 6, iconPngHead(8, 6)},
                                               {16, 16, 16, 0, 0, iconBitmapHead(4)},
                                               {48, 48, 0, 0, 0, iconPngHead(8, 0)}}),
                                     directory));
  EXPECT_FALSE(directory.isCursor);
  ASSERT_EQ(directory.entries.size(), 3u);
  const IconDirectory::Entry& big = directory.entries[0];
  EXPECT_EQ(big.width, 256);  // stored as 0
  EXPECT_EQ(big.height, 256);
  EXPECT_TRUE(big.isPng);
  EXPECT_EQ(big.bitsPerPixel, 32);
  EXPECT_EQ(big.hotspotX, -1);  // icons have none
  EXPECT_EQ(directory.entries[1].bitsPerPixel, 4);
  EXPECT_FALSE(directory.entries[1].isPng);
  EXPECT_EQ(directory.entries[1].imageHeight, 16);  // the mask rows are not the picture's
  EXPECT_EQ(directory.entries[2].bitsPerPixel, 8);

  ASSERT_TRUE(readIconBytesDirectory(iconFile(0, 2, 1, {{32, 32, 0, 5, 6, iconBitmapHead(32)}}),
                                     directory));
  EXPECT_TRUE(directory.isCursor);
  EXPECT_EQ(directory.entries[0].hotspotX, 5);
  EXPECT_EQ(directory.entries[0].hotspotY, 6);

  // A damaged image leaves its bit count unknown; the directory still counts.
  std::string cut = iconFile(0, 1, 1, {{16, 16, 0, 0, 0, iconBitmapHead(8)}});
  cut.resize(30);
  ASSERT_TRUE(readIconBytesDirectory(cut, directory));
  EXPECT_EQ(directory.entries[0].bitsPerPixel, 0);
}

TEST(IconDirectoryReading, NoIconDirectory) {
  const IconEntry one{16, 16, 0, 0, 0, iconBitmapHead(8)};
  std::vector<IconEntry> many(257, one);
  const std::string cases[] = {
      iconFile(0, 1, 0, {}),    iconFile(0, 1, 257, many), iconFile(0, 0, 1, {one}),
      iconFile(0, 3, 1, {one}), iconFile(1, 1, 1, {one}),  iconFile(0, 1, 2, {one}).substr(0, 22),
  };
  for (const std::string& bytes : cases) {
    IconDirectory directory;
    EXPECT_FALSE(readIconBytesDirectory(bytes, directory)) << bytes.size();
  }
}

TEST_F(ImagePreparation, IconFileBecomesAnIconSheet) {
  TempDir dir;
  const std::string bytes = iconFile(0, 1, 1, {{16, 16, 0, 0, 0, iconBitmapHead(8)}});
  const auto result = prepareShown(dir.writeFile("app.ico", bytes), {});
  EXPECT_TRUE(result->is<prepared::IconSheet>());
  ASSERT_TRUE(result->bytes);
  EXPECT_EQ(*result->bytes, bytes);
  // Not a directory after all: decoded as a picture, which this is not.
  const auto broken = prepareShown(dir.writeFile("bad.ico", iconFile(0, 3, 1, {})), {});
  EXPECT_TRUE(broken->is<prepared::Message>());
}

}  // namespace
}  // namespace tsl
