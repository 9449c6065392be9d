// Every format the viewer shows, at actual size, through the decoder process: a decode for a
// small box says the picture's own size (so that a view zoomed past the copy asks for more),
// and the whole picture then has the file's own pixels, as the format's reference decoder
// reads the same file: ImageMagick, or the format's own tool where it has one (dwebp,
// opj_decompress, rsvg-convert).
#include "imageio/image_handlers.h"
#include "imageio/magick.h"
#include "imageio/picture_decoder.h"

#include "core/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

class ActualSize : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  static void TearDownTestSuite() { wxImage::CleanUpHandlers(); }
};

void putLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A QOI file of 8-bit RGB pixels, every pixel a plain RGB chunk.
std::string qoiOfRgb(const std::string& rgb, int width, int height) {
  std::string out = "qoif";
  for (const std::uint32_t side :
       {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(side >> shift);
  out += '\x03';
  out += '\x00';
  for (std::size_t at = 0; at + 3 <= rgb.size(); at += 3) out += '\xFE' + rgb.substr(at, 3);
  out.append("\0\0\0\0\0\0\0\1", 8);
  return out;
}

// A DNG whose first directory holds only a camera's make and model, the DNG version and a JPEG
// preview: the smallest file the camera raw handler takes for a camera's.
std::string dngAround(const std::string& jpeg) {
  const std::string make("Acme Optics\0", 12);
  const std::string model("Probe One\0", 10);
  const std::uint32_t entries = 5;
  const std::uint32_t makeAt = 8 + 2 + entries * 12 + 4;
  const std::uint32_t modelAt = makeAt + static_cast<std::uint32_t>(make.size());
  const std::uint32_t jpegAt = modelAt + static_cast<std::uint32_t>(model.size());
  std::string out("II*\0", 4);
  putLittle(out, 8, 4);
  putLittle(out, entries, 2);
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                   std::uint32_t value) {
    putLittle(out, tag, 2);
    putLittle(out, type, 2);
    putLittle(out, count, 4);
    putLittle(out, value, 4);
  };
  entry(0x010F, 2, static_cast<std::uint32_t>(make.size()), makeAt);
  entry(0x0110, 2, static_cast<std::uint32_t>(model.size()), modelAt);
  entry(0x0201, 4, 1, jpegAt);
  entry(0x0202, 4, 1, static_cast<std::uint32_t>(jpeg.size()));
  entry(0xC612, 1, 4, 0x00000401);  // DNG 1.4.0.0
  putLittle(out, 0, 4);
  return out + make + model + jpeg;
}

// A drawing of every kind of edge a renderer rounds: curves, strokes, a gradient, a
// translucent shape over an opaque ground; 640 × 480 units drawn at width × height.
std::string testDrawing(int width, int height) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
         std::to_string(height) +
         "' viewBox='0 0 640 480'><defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' "
         "stop-color='#f02010'/>"
         "<stop offset='1' stop-color='#1040e0'/></linearGradient></defs>"
         "<rect width='100%' height='100%' fill='url(#g)'/>"
         "<circle cx='320' cy='240' r='170' fill='#20e040' fill-opacity='0.6' stroke='#000' "
         "stroke-width='7'/>"
         "<path d='M20 460 C 200 20, 440 20, 620 460' fill='none' stroke='white' "
         "stroke-width='3.5'/>"
         "<rect x='31.3' y='27.7' width='90.6' height='401.2' fill='white' transform='rotate(4)'/>"
         "</svg>";
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct Difference {
  int largest = 0;  // the largest difference of one channel
  double psnr = 0;  // over every channel
};

Difference compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  Difference d;
  for (std::size_t i = 0; i < count; ++i) d.largest = std::max(d.largest, std::abs(a[i] - b[i]));
  d.psnr = test::psnr(a, b, count);
  return d;
}

enum class Reference { Magick, Dwebp, OpjDecompress, RsvgConvert, MagickOfSource, MagickOfJpeg };

struct FormatCase {
  const char* name;
  // What writes the file from the source picture (source.png, source.ppm and the raw RGB
  // source.rgb lie beside it); "qoi", "dng" and "svg" are written by the test itself.
  std::vector<std::string> writer;
  const char* file;
  int type;
  Reference reference;
  // Lossless formats: 0, every byte equal. Lossy ones are decoded by the same library as their
  // reference decoder, or by one that rounds differently (the DXT blends, the HDR exponent).
  int largestDifference;
  double leastPsnr;
};

TEST_F(ActualSize, EveryFormatShowsItsOwnPixelsAtActualSize) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (const char* tool : {"dwebp", "cwebp", "opj_compress", "opj_decompress", "rsvg-convert"})
    if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps --tests)";
  test::TempDir dir;
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const std::string source = dir / "source.png";
  ASSERT_TRUE(test::runConvert({"-size",
                                size,
                                "gradient:#ff2000-#0030ff",
                                "-fill",
                                "#20e040",
                                "-draw",
                                "circle 320,240 320,70",
                                "-fill",
                                "white",
                                "-draw",
                                "rectangle 20,20 120,440",
                                "-seed",
                                "7",
                                "-attenuate",
                                "0.4",
                                "+noise",
                                "Gaussian",
                                "-depth",
                                "8",
                                "-type",
                                "truecolor",
                                source}));
  ASSERT_TRUE(test::runConvert({source, dir / "source.ppm"}));
  ASSERT_TRUE(test::runConvert({source, "-depth", "8", "rgb:" + (dir / "source.rgb")}));
  const std::string sourceRgb = test::readBytes(dir / "source.rgb");
  ASSERT_EQ(sourceRgb.size(), std::size_t{kWidth} * kHeight * 3);
  ASSERT_TRUE(test::runConvert({source, "-quality", "90", dir / "preview.jpg"}));
  dir.writeFile("p.qoi", qoiOfRgb(sourceRgb, kWidth, kHeight));
  dir.writeFile("p.dng", dngAround(test::readBytes(dir / "preview.jpg")));
  // Drawn at its own size only from 1,024 pixels on: this one is.
  const wxSize drawing(1280, 960);
  dir.writeFile("p.svg", testDrawing(drawing.x, drawing.y));

  const std::string c = "convert";
  const std::string in = source;
  const FormatCase cases[] = {
      {"png", {c, in, dir / "p.png"}, "p.png", wxBITMAP_TYPE_PNG, Reference::Magick, 0, 0},
      {"jpeg",
       {c, in, "-quality", "90", dir / "p.jpg"},
       "p.jpg",
       wxBITMAP_TYPE_JPEG,
       Reference::Magick,
       0,
       0},
      {"jpeg progressive",
       {c, in, "-interlace", "JPEG", dir / "pp.jpg"},
       "pp.jpg",
       wxBITMAP_TYPE_JPEG,
       Reference::Magick,
       0,
       0},
      {"webp lossy",
       {"cwebp", "-q", "80", in, "-o", dir / "p.webp"},
       "p.webp",
       kBitmapTypeWebp,
       Reference::Dwebp,
       0,
       0},
      {"webp lossless",
       {"cwebp", "-lossless", in, "-o", dir / "pl.webp"},
       "pl.webp",
       kBitmapTypeWebp,
       Reference::Dwebp,
       0,
       0},
      {"gif",
       {c, in, "-colors", "256", dir / "p.gif"},
       "p.gif",
       wxBITMAP_TYPE_GIF,
       Reference::Magick,
       0,
       0},
      {"bmp",
       {c, in, "-type", "truecolor", "bmp3:" + (dir / "p.bmp")},
       "p.bmp",
       wxBITMAP_TYPE_BMP,
       Reference::Magick,
       0,
       0},
      {"bmp rle8",
       {c, in, "-colors", "200", "-compress", "RLE", "bmp3:" + (dir / "pr.bmp")},
       "pr.bmp",
       wxBITMAP_TYPE_BMP,
       Reference::Magick,
       0,
       0},
      {"tiff",
       {c, in, "-compress", "lzw", dir / "p.tif"},
       "p.tif",
       wxBITMAP_TYPE_TIFF,
       Reference::Magick,
       0,
       0},
      {"tiff tiled",
       {c, in, "-define", "tiff:tile-geometry=128x128", "-compress", "zip", dir / "pt.tif"},
       "pt.tif",
       wxBITMAP_TYPE_TIFF,
       Reference::Magick,
       0,
       0},
      {"tga", {c, in, dir / "p.tga"}, "p.tga", wxBITMAP_TYPE_TGA, Reference::Magick, 0, 0},
      {"tga rle",
       {c, in, "-compress", "RLE", dir / "pr.tga"},
       "pr.tga",
       wxBITMAP_TYPE_TGA,
       Reference::Magick,
       0,
       0},
      {"pcx", {c, in, dir / "p.pcx"}, "p.pcx", wxBITMAP_TYPE_PCX, Reference::Magick, 0, 0},
      {"ppm", {c, in, dir / "p.ppm"}, "p.ppm", wxBITMAP_TYPE_PNM, Reference::Magick, 0, 0},
      {"pgm", {c, in, dir / "p.pgm"}, "p.pgm", wxBITMAP_TYPE_PNM, Reference::Magick, 0, 0},
      {"pam", {c, in, dir / "p.pam"}, "p.pam", wxBITMAP_TYPE_PNM, Reference::Magick, 0, 0},
      // No tool of Debian's reads QOI: the file holds the source's pixels as they are.
      {"qoi", {}, "p.qoi", kBitmapTypeQoi, Reference::MagickOfSource, 0, 0},
      {"ico",
       {c, in, "-resize", "256x192!", dir / "p.ico"},
       "p.ico",
       wxBITMAP_TYPE_ICO,
       Reference::Magick,
       0,
       0},
      // The program reads an RGBE sample at the middle of its step, as Radiance does,
      // ImageMagick at its bottom: after the sRGB curve that lifts the darkest by up to 13.
      {"radiance hdr",
       {c, in, dir / "p.hdr"},
       "p.hdr",
       kBitmapTypeRadianceHdr,
       Reference::Magick,
       13,
       45},
      {"dds uncompressed",
       {c, in, "-define", "dds:compression=none", dir / "p.dds"},
       "p.dds",
       kBitmapTypeDds,
       Reference::Magick,
       0,
       0},
      {"dds dxt1",
       {c, in, "-define", "dds:compression=dxt1", dir / "p1.dds"},
       "p1.dds",
       kBitmapTypeDds,
       Reference::Magick,
       2,
       45},
      {"jpeg 2000",
       {"opj_compress", "-i", dir / "source.ppm", "-o", dir / "p.jp2"},
       "p.jp2",
       kBitmapTypeJpeg2000,
       Reference::OpjDecompress,
       0,
       0},
      {"jpeg 2000 lossy",
       {"opj_compress", "-r", "20", "-i", dir / "source.ppm", "-o", dir / "pl.jp2"},
       "pl.jp2",
       kBitmapTypeJpeg2000,
       Reference::OpjDecompress,
       0,
       0},
      {"camera raw preview", {}, "p.dng", kBitmapTypeCameraRaw, Reference::MagickOfJpeg, 0, 0},
      {"svg", {}, "p.svg", kBitmapTypeSvg, Reference::RsvgConvert, 1, 50},
  };
  // The first copy is made for a box well inside the picture, as the quick view's.
  const wxSize box(160, 160);
  for (const FormatCase& f : cases) {
    SCOPED_TRACE(f.name);
    const std::string file = dir / f.file;
    if (!f.writer.empty()) {
      ASSERT_TRUE(test::runProgram(f.writer));
    }
    const wxSize own = f.type == wxBITMAP_TYPE_ICO ? wxSize(256, 192)
                       : f.type == kBitmapTypeSvg  ? drawing
                                                   : wxSize(kWidth, kHeight);

    PictureRequest request;
    request.source = PictureSource::file(fromFileName(file));
    request.want = PictureWant::Fitted;
    request.box = box;
    const PictureResult fitted = PictureDecoder::instance().decode(request);
    ASSERT_TRUE(fitted.ok()) << pictureFailureName(fitted.failure);
    EXPECT_EQ(static_cast<int>(fitted.facts.type), f.type);
    EXPECT_EQ(wxSize(fitted.facts.width, fitted.facts.height), own);
    ASSERT_TRUE(fitted.image.IsOk());
    EXPECT_LE(std::max(fitted.image.GetWidth(), fitted.image.GetHeight()), box.x);
    // What the view takes for the picture's own size, and so how far it can zoom in before it
    // asks for a sharper copy.
    EXPECT_EQ(fitted.image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), own.x);
    EXPECT_EQ(fitted.image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT), own.y);

    request.want = PictureWant::Full;
    request.box = wxSize(0, 0);
    const PictureResult full = PictureDecoder::instance().decode(request);
    ASSERT_TRUE(full.ok()) << pictureFailureName(full.failure);
    ASSERT_EQ(full.image.GetSize(), own);

    std::string decodedByReference;
    switch (f.reference) {
      case Reference::Magick:
        decodedByReference = file;
        break;
      case Reference::Dwebp:
        ASSERT_TRUE(test::runProgram({"dwebp", file, "-o", dir / "reference.png"}));
        decodedByReference = dir / "reference.png";
        break;
      case Reference::OpjDecompress:
        ASSERT_TRUE(test::runProgram({"opj_decompress", "-i", file, "-o", dir / "reference.ppm"}));
        decodedByReference = dir / "reference.ppm";
        break;
      case Reference::RsvgConvert:
        ASSERT_TRUE(test::runProgram({"rsvg-convert", file, "-o", dir / "reference.png"}));
        decodedByReference = dir / "reference.png";
        break;
      case Reference::MagickOfSource:
        decodedByReference = source;
        break;
      case Reference::MagickOfJpeg:
        decodedByReference = dir / "preview.jpg";
        break;
    }
    // The lossless intermediaries (PNG, PPM) are read back by ImageMagick.
    const std::vector<std::uint8_t> reference =
        test::magickRgb(decodedByReference, dir / "reference.rgb", true);
    ASSERT_EQ(reference.size(), std::size_t(own.x) * own.y * 3);
    const Difference d = compare(full.image.GetData(), reference.data(), reference.size());
    EXPECT_LE(d.largest, f.largestDifference) << d.psnr << " dB";
    if (f.largestDifference > 0) {
      EXPECT_GE(d.psnr, f.leastPsnr);
    }
  }
}

}  // namespace
}  // namespace tsl
