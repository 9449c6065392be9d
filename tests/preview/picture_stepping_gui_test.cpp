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
    if (step % 7 == 0)
      ASSERT_TRUE(test::waitFor([&] { return !view->isPreparing(); }, std::chrono::seconds(60)));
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

std::int64_t statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size() + 1));
  return -1;
}

TEST_F(PictureSteppingTest, PictureClaimingTooManyPixelsSaysSoWithoutTakingTheMemory) {
  struct Case {
    std::uint32_t side;
    std::uint32_t rows;  // decoded: 600 MB either way, each file under a megabyte
  };
  // The first overflows the toolkit's own size arithmetic, which then refuses it by luck; the
  // second it would decode, touching the memory of every row the file holds.
  for (const Case& c : {Case{50000, 4000}, Case{20000, 10000}}) {
    SCOPED_TRACE(fmt::format("{0} x {0}", c.side));
    const std::string bytes = pngBomb(c.side, c.side, c.rows);
    ASSERT_LT(bytes.size(), 1u << 20);
    const std::string bomb = dir.writeFile(fmt::format("bomb-{}.png", c.side), bytes);

    // The peak is set back to what is held now, so the peak after is what the picture added.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const std::int64_t before = statusKiB("VmRSS:");
    ASSERT_GT(before, 0);

    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(bomb));
    ASSERT_TRUE(
        test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)));
    test::pumpEvents();
    auto* card = dynamic_cast<CenteredCard*>(view->contentWindow());
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->lines().size(), 1u);
    EXPECT_EQ(card->lines()[0][0].text, "Cannot load image");

    const std::int64_t peak = statusKiB("VmHWM:");
    EXPECT_LT(peak - before, 500 * 1024) << "peak " << peak << " KiB, before " << before << " KiB";
  }
}

}  // namespace
}  // namespace tsl
