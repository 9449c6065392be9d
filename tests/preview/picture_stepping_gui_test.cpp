// The quick view under a cursor running through many pictures, and a picture whose header
// claims far more pixels than memory holds.
#include "imageio/image_handlers.h"
#include "imageio/magick.h"
#include "preview/file_view.h"

#include "file_view_frame.h"
#include "preview/info_card.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "viewers/image_view.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/zstream.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Notes, at every idle event the view receives, which path a build since the last note
// showed. The view builds at most one result per idle event, so no build goes unnoted whether
// the note comes before the view's own handler or after it.
class BuildRecorder {
 public:
  explicit BuildRecorder(FileView* view) : view_(view), seen_(view->builtCount()) {
    view_->Bind(wxEVT_IDLE, &BuildRecorder::onIdle, this);
  }
  ~BuildRecorder() { view_->Unbind(wxEVT_IDLE, &BuildRecorder::onIdle, this); }

  void onIdle(wxIdleEvent& event) {
    event.Skip();
    note();
  }
  void note() {
    const std::int64_t now = view_->builtCount();
    if (now == seen_) return;
    // More than one build between two notes would hide which path each showed.
    if (now - seen_ > 1) ++unseenBuilds;
    seen_ = now;
    builtPaths.push_back(view_->shownPath().utf8_string());
  }

  std::vector<std::string> builtPaths;
  int unseenBuilds = 0;

 private:
  FileView* view_;
  std::int64_t seen_;
};

class PictureSteppingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  void SetUp() override {
    view = test::openFileViewFrame(frame, "pictures", FontScope::Panels, TextMode::Rich,
                                   wxSize(640, 400));
    ASSERT_TRUE(view->IsShownOnScreen());
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
};

struct Picture {
  std::string path;
  wxSize size;
};

// 200 small pictures in five formats, each of a size of its own so the shown one is known by
// its size. GIF and WebP are written by ImageMagick (the toolkit writes no WebP, and no GIF
// without a palette), four of each copied round; without it three formats remain.
std::vector<Picture> makePictures(const test::TempDir& dir) {
  const std::array<std::pair<const char*, wxBitmapType>, 3> ownFormats = {{
      {"png", wxBITMAP_TYPE_PNG},
      {"jpg", wxBITMAP_TYPE_JPEG},
      {"bmp", wxBITMAP_TYPE_BMP},
  }};
  const std::array<const char*, 2> convertedFormats = {"gif", "webp"};
  const int formats = test::haveConvert() ? 5 : 3;
  std::vector<Picture> pictures;
  std::map<std::string, std::string> converted;
  for (int i = 0; i < 200; ++i) {
    const int format = i % formats;
    if (format >= 3) {
      const char* extension = convertedFormats[static_cast<std::size_t>(format - 3)];
      const int kind = (i / formats) % 4;
      const wxSize size(30 + kind, 20 + kind);
      const std::string source = dir / fmt::format("source-{}.{}", kind, extension);
      if (!converted.contains(source)) {
        const std::string png = dir / fmt::format("source-{}.png", kind);
        wxImage image(size);
        image.SetRGB(wxRect(size), 200, 80, static_cast<unsigned char>(kind * 60));
        EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(png), wxBITMAP_TYPE_PNG));
        EXPECT_TRUE(test::runConvert({png, source})) << source;
        converted[source] = test::readBytes(source);
      }
      const std::string path = dir / fmt::format("{:03}.{}", i, extension);
      std::ofstream(path, std::ios::binary) << converted[source];
      pictures.push_back({path, size});
      continue;
    }
    const wxSize size(16 + i % 50, 12 + i / 50);
    wxImage image(size);
    image.SetRGB(wxRect(size), static_cast<unsigned char>(i), 120, 200);
    const auto [extension, type] = ownFormats[static_cast<std::size_t>(format)];
    const std::string path = dir / fmt::format("{:03}.{}", i, extension);
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), type)) << path;
    pictures.push_back({path, size});
  }
  return pictures;
}

TEST_F(PictureSteppingTest, CursorRunningThroughPicturesEndsOnTheLastBuiltOnce) {
  const std::vector<Picture> pictures = makePictures(dir);
  BuildRecorder recorder(view);
  // A held-down cursor key: the next step comes as soon as the window has taken the events
  // queued so far, so most steps come while the pictures before them are still being read.
  std::size_t step = 0;
  bool keyAnswered = true;
  for (step = 0; step < pictures.size(); ++step) {
    if (!keyAnswered) break;
    keyAnswered = false;
    // A build runs in the view's idle handler after the recorder's: one that came since the
    // recorder last looked belongs to the target shown until now, not to the next one.
    recorder.note();
    view->showPath(wxString::FromUTF8(pictures[step].path));
    ASSERT_EQ(view->shownPath().utf8_string(), pictures[step].path);
    wxTheApp->CallAfter([&] { keyAnswered = true; });
    ASSERT_TRUE(test::waitFor([&] { return keyAnswered; }, std::chrono::seconds(5)))
        << "step " << step << " was not answered";
    // Now and then the cursor rests until the picture is shown, so that many are built.
    if (step % 7 == 0) {
      ASSERT_TRUE(test::waitFor([&] { return !view->isPreparing(); }, std::chrono::seconds(60)));
    }
  }
  ASSERT_EQ(step, pictures.size());

  ASSERT_TRUE(test::waitFor([&] { return !view->isPreparing(); }, std::chrono::seconds(60)));
  recorder.note();
  test::pumpEvents();
  auto* shown = dynamic_cast<ImageView*>(view->contentWindow());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->imageSize(), pictures.back().size);
  ASSERT_FALSE(recorder.builtPaths.empty());
  EXPECT_EQ(recorder.builtPaths.back(), pictures.back().path);

  EXPECT_GE(recorder.builtPaths.size(), pictures.size() / 7);
  // Each target is reached once, so a path built twice is one picture built twice.
  EXPECT_EQ(recorder.unseenBuilds, 0);
  std::map<std::string, int> builds;
  for (const std::string& path : recorder.builtPaths) ++builds[path];
  for (const auto& [path, count] : builds) EXPECT_EQ(count, 1) << path << " was built " << count;
}

// ---- a picture claiming 50,000 × 50,000 pixels ----

std::uint32_t crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void appendBigEndian(std::string& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
  appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = type + data;
  png += typed;
  appendBigEndian(png, crc32Of(typed));
}

// An RGB PNG whose header claims width × height and whose data holds rows of zeros, deflated
// to almost nothing: a decoder trusting the header allocates the whole picture and fills the
// given rows, so it takes their memory for real (without them the pages are never touched).
std::string pngBomb(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
  appendChunk(png, "IHDR", header);
  wxMemoryOutputStream deflated;
  {
    wxZlibOutputStream zlib(deflated, 9, wxZLIB_ZLIB);
    const std::string row(std::size_t{width} * 3 + 1, '\0');  // filter byte, then pixels
    for (std::uint32_t i = 0; i < rows; ++i) zlib.Write(row.data(), row.size());
  }
  std::string data(static_cast<std::size_t>(deflated.GetLength()), '\0');
  deflated.CopyTo(data.data(), data.size());
  appendChunk(png, "IDAT", data);
  appendChunk(png, "IEND", "");
  return png;
}

// A QOI picture of the largest size allowed, all one colour: run codes of 62 pixels each, two
// megabytes for half a gigabyte of pixels.
std::string qoiBomb(std::uint32_t side) {
  std::string qoi = "qoif";
  appendBigEndian(qoi, side);
  appendBigEndian(qoi, side);
  qoi += std::string("\x04\x00", 2);  // RGBA, sRGB
  const std::uint64_t pixels = std::uint64_t{side} * side;
  qoi.append(static_cast<std::size_t>((pixels + 61) / 62), '\xFD');
  qoi += std::string(7, '\0') + '\x01';
  return qoi;
}

// A small real JPEG whose frame header is made to claim side × side pixels.
std::string jpegBomb(std::uint16_t side) {
  wxImage small(16, 16);
  wxMemoryOutputStream out;
  EXPECT_TRUE(small.SaveFile(out, wxBITMAP_TYPE_JPEG));
  std::string jpeg(static_cast<std::size_t>(out.GetLength()), '\0');
  out.CopyTo(jpeg.data(), jpeg.size());
  const std::size_t frame = jpeg.find("\xFF\xC0");
  EXPECT_NE(frame, std::string::npos);
  if (frame == std::string::npos) return jpeg;
  for (const std::size_t at : {frame + 5, frame + 7}) {
    jpeg[at] = static_cast<char>(side >> 8);
    jpeg[at + 1] = static_cast<char>(side & 0xFF);
  }
  return jpeg;
}

std::string svgBomb(std::uint32_t side) {
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{0}\">"
      "<rect width=\"100%\" height=\"100%\" fill=\"#3070c0\"/></svg>",
      side);
}

std::int64_t statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size() + 1));
  return -1;
}

// Small files that unpack to a giant picture: those beyond the size bounds say so, those within
// them are shown, and neither takes more memory than a picture of the view's size needs.
TEST_F(PictureSteppingTest, PictureBombsTakeLittleMemory) {
  const char* const kBeyondLimits = "The picture could not be shown within the limits";
  struct Case {
    const char* name;
    std::string bytes;
    bool shown;           // false: refused with the message
    const char* message;  // what a refused picture says
  };
  const Case cases[] = {
      // The first overflows the toolkit's own size arithmetic, which then refuses it by luck;
      // the second it would decode, touching the memory of every row the file holds.
      {"bomb-50000.png", pngBomb(50000, 50000, 4000), false, kBeyondLimits},
      {"bomb-20000.png", pngBomb(20000, 20000, 10000), false, kBeyondLimits},
      // Within the bounds: half a gigabyte decoded at full size.
      {"bomb-11585.qoi", qoiBomb(11585), true, ""},
      {"bomb-11585.svg", svgBomb(11585), true, ""},
      // A few hundred bytes claiming four billion pixels.
      {"bomb-65500.jpg", jpegBomb(65500), false, "Cannot load image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 3u << 20);
    const std::string bomb = dir.writeFile(c.name, c.bytes);

    // The peak is set back to what is held now, so the peak after is what the picture added.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const std::int64_t before = statusKiB("VmRSS:");
    ASSERT_GT(before, 0);

    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(bomb));
    ASSERT_TRUE(
        test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)));
    test::pumpEvents();
    if (c.shown) {
      auto* image = dynamic_cast<ImageView*>(view->contentWindow());
      ASSERT_NE(image, nullptr);
      EXPECT_TRUE(image->shownImage().IsOk());
      // The copy held is no larger than twice the view's longer side: decoded for the view, not
      // at full size (the view itself counts in the file's own pixels).
      EXPECT_LE(image->shownImage().GetWidth(), 2 * 640);
      EXPECT_LE(image->shownImage().GetHeight(), 2 * 640);
    } else {
      auto* card = dynamic_cast<CenteredCard*>(view->contentWindow());
      ASSERT_NE(card, nullptr);
      ASSERT_EQ(card->lines().size(), 1u);
      EXPECT_EQ(card->lines()[0][0].text, c.message);
    }

    const std::int64_t peak = statusKiB("VmHWM:");
    EXPECT_LT(peak - before, 300 * 1024) << "peak " << peak << " KiB, before " << before << " KiB";
  }
}

}  // namespace
}  // namespace tsl
