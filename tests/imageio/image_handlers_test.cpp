#include "imageio/image_handlers.h"

#include "imageio/magick.h"
#include "imageio/tiff_reader.h"
#include "imageio/toolkit_handlers.h"
#include "support/temp_dir.h"
#include "ui/thumbnailer.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>
#include <wx/gifdecod.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace tsl {
namespace {

class ImageHandlers : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  // The toolkit frees its handlers only when it shuts down, which a test program never does.
  static void TearDownTestSuite() { wxImage::CleanUpHandlers(); }
};

// Decodes a file the way the preview does: every handler asked, by content alone.
wxImage loadAny(const std::string& path) {
  wxLogNull quiet;
  wxFileInputStream stream(path);
  wxImage image;
  if (!stream.IsOk() || !image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1)) return {};
  return image;
}

wxImage loadBytes(const std::string& bytes, wxBitmapType type = wxBITMAP_TYPE_ANY) {
  wxLogNull quiet;
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxImage image;
  if (!image.LoadFile(stream, type, -1)) return {};
  return image;
}

// Counts how far into its source a decoder read.
class CountingStream : public wxFilterInputStream {
 public:
  explicit CountingStream(wxInputStream& stream) : wxFilterInputStream(stream) {}
  std::size_t furthest = 0;
  wxFileOffset GetLength() const override { return m_parent_i_stream->GetLength(); }
  bool IsSeekable() const override { return true; }

 protected:
  size_t OnSysRead(void* buffer, size_t size) override {
    const wxFileOffset at = m_parent_i_stream->TellI();
    const size_t got = m_parent_i_stream->Read(buffer, size).LastRead();
    m_lasterror = m_parent_i_stream->GetLastError();
    furthest = std::max<std::size_t>(furthest, static_cast<std::size_t>(at) + got);
    return got;
  }
  wxFileOffset OnSysSeek(wxFileOffset offset, wxSeekMode mode) override {
    return m_parent_i_stream->SeekI(offset, mode);
  }
  wxFileOffset OnSysTell() const override { return m_parent_i_stream->TellI(); }
};

// A QOI file of the picture, written with the plain RGB(A) chunks only.
std::string encodeQoi(const wxImage& image) {
  const bool alpha = image.HasAlpha();
  std::string out = "qoif";
  auto be32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  be32(image.GetWidth());
  be32(image.GetHeight());
  out.push_back(alpha ? 4 : 3);
  out.push_back(0);
  const int pixels = image.GetWidth() * image.GetHeight();
  for (int i = 0; i < pixels; ++i) {
    out.push_back(static_cast<char>(0xFF));
    out.append(reinterpret_cast<const char*>(image.GetData() + i * 3), 3);
    out.push_back(alpha ? static_cast<char>(image.GetAlpha()[i]) : static_cast<char>(255));
  }
  out.append("\0\0\0\0\0\0\0\1", 8);
  return out;
}

struct PixelCase {
  const char* name;
  const char* file;  // what convert writes: its extension picks the format
  std::vector<std::string> options;
  int type;
  bool lossless;
};

// Every format is written by ImageMagick from one textured picture with a gradient and hard
// edges, then decoded by the handlers and by ImageMagick. Lossless formats must agree to the
// byte; lossy ones (where the two decoders may round differently) above 40 dB.
TEST_F(ImageHandlers, DecodePixelsAsImageMagickDoes) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  const std::string source = dir / "source.png";
  ASSERT_TRUE(test::runConvert({"-size", "61x47", "gradient:#ff2000-#0030ff", "-fill", "#20e040",
                                "-draw", "circle 30,23 30,8", "-fill", "white", "-draw",
                                "rectangle 2,2 12,40", "-depth", "8", source}));
  const PixelCase cases[] = {
      {"png", "p.png", {}, wxBITMAP_TYPE_PNG, true},
      {"bmp", "bmp3:p.bmp", {"-type", "truecolor"}, wxBITMAP_TYPE_BMP, true},
      // Run-length encoded with an odd number of pixels a row, which the toolkit misplaces.
      {"bmp rle8", "bmp3:p.bmp", {"-colors", "200", "-compress", "RLE"}, wxBITMAP_TYPE_BMP, true},
      {"gif", "p.gif", {}, wxBITMAP_TYPE_GIF, true},
      {"tiff", "p.tif", {"-compress", "lzw"}, wxBITMAP_TYPE_TIFF, true},
      {"pcx", "p.pcx", {}, wxBITMAP_TYPE_PCX, true},
      {"jpeg", "p.jpg", {"-quality", "95"}, wxBITMAP_TYPE_JPEG, false},
      {"webp lossless", "p.webp", {"-define", "webp:lossless=true"}, kBitmapTypeWebp, true},
      {"webp lossy", "p.webp", {"-quality", "90"}, kBitmapTypeWebp, false},
      {"ppm raw", "p.ppm", {}, wxBITMAP_TYPE_PNM, true},
      {"ppm plain", "p.ppm", {"-compress", "none"}, wxBITMAP_TYPE_PNM, true},
      {"pgm", "p.pgm", {}, wxBITMAP_TYPE_PNM, true},
      {"pam", "p.pam", {}, wxBITMAP_TYPE_PNM, true},
      {"dds uncompressed", "p.dds", {"-define", "dds:compression=none"}, kBitmapTypeDds, true},
      {"dds dxt1", "p.dds", {"-define", "dds:compression=dxt1"}, kBitmapTypeDds, false},
      {"jpeg 2000", "p.jp2", {}, kBitmapTypeJpeg2000, false},
      {"radiance hdr", "p.hdr", {}, kBitmapTypeRadianceHdr, false},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target = c.file;
    const std::size_t colon = target.find(':');
    const std::string file = dir / (colon == std::string::npos ? target : target.substr(colon + 1));
    std::vector<std::string> arguments{source};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(colon == std::string::npos ? file : target.substr(0, colon + 1) + file);
    ASSERT_TRUE(test::runConvert(arguments));
    const std::vector<std::uint8_t> reference = test::magickRgb(file, dir / "reference.rgb");
    const wxImage image = loadAny(file);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetType(), c.type);
    ASSERT_EQ(image.GetWidth(), 61);
    ASSERT_EQ(image.GetHeight(), 47);
    ASSERT_EQ(reference.size(), 61u * 47 * 3);
    const double quality = test::psnr(image.GetData(), reference.data(), reference.size());
    if (c.lossless)
      EXPECT_TRUE(std::isinf(quality)) << quality << " dB";
    else
      EXPECT_GT(quality, 40.0);
  }
}

// Transparency survives: straight alpha, as ImageMagick reads it back.
TEST_F(ImageHandlers, KeepStraightAlpha) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  // Colour and transparency that vary independently, so premultiplying would show.
  wxImage original(33, 20, false);
  original.SetAlpha();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 33; ++x) {
      original.SetRGB(x, y, static_cast<unsigned char>(x * 7), 200,
                      static_cast<unsigned char>(y * 12));
      original.SetAlpha(x, y, static_cast<unsigned char>((x * 8 + y * 3) % 256));
    }
  const std::string source = dir / "alpha.png";
  ASSERT_TRUE(original.SaveFile(source, wxBITMAP_TYPE_PNG));
  const std::string webp = dir / "alpha.webp";
  ASSERT_TRUE(test::runConvert(
      {source, "-define", "webp:lossless=true", "-define", "webp:exact=true", webp}));
  const wxImage fromPng = loadAny(source);
  const wxImage fromWebp = loadAny(webp);
  const wxImage fromQoi = loadBytes(encodeQoi(original));
  EXPECT_EQ(fromWebp.GetType(), kBitmapTypeWebp);
  EXPECT_EQ(fromQoi.GetType(), kBitmapTypeQoi);
  for (const wxImage* image : {&fromPng, &fromWebp, &fromQoi}) {
    ASSERT_TRUE(image->IsOk());
    ASSERT_TRUE(image->HasAlpha());
    EXPECT_EQ(0, std::memcmp(image->GetAlpha(), original.GetAlpha(), 33 * 20));
    // Colour counts where something shows: an encoder may drop it under full transparency.
    int differ = 0;
    for (int i = 0; i < 33 * 20; ++i)
      if (original.GetAlpha()[i] != 0)
        differ += std::memcmp(image->GetData() + i * 3, original.GetData() + i * 3, 3) != 0;
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(ImageHandlers, ProgramHandlersTakeTheirTypes) {
  // The toolkit's own Netpbm reader is gone; the program's takes its type.
  wxImageHandler* pnm = wxImage::FindHandler(wxBITMAP_TYPE_PNM);
  ASSERT_NE(pnm, nullptr);
  EXPECT_NE(dynamic_cast<PictureImageHandler*>(pnm), nullptr);
  // A camera raw file with a TIFF header is asked before the toolkit's TIFF reader sees it.
  auto* first = static_cast<wxImageHandler*>(wxImage::GetHandlers().GetFirst()->GetData());
  EXPECT_EQ(first->GetType(), kBitmapTypeCameraRaw);
  for (const char* extension : {"blp", "dds", "qoi", "hdr", "jp2", "svg", "dng", "webp", "pnm"})
    EXPECT_NE(wxImage::FindHandler(extension, wxBITMAP_TYPE_ANY), nullptr) << extension;
  // Registering twice changes nothing.
  const std::size_t count = wxImage::GetHandlers().GetCount();
  registerImageHandlers();
  EXPECT_EQ(wxImage::GetHandlers().GetCount(), count);
}

// Every handler a load may reach is the program's own or one of the toolkit's that it guards;
// any other (an XBM or PICT reader, say) would decode whatever size a header claims.
TEST_F(ImageHandlers, OnlyGuardedOrOwnHandlersAreRegistered) {
  const std::vector<int> known = {wxBITMAP_TYPE_BMP,   wxBITMAP_TYPE_ICO,  wxBITMAP_TYPE_CUR,
                                  wxBITMAP_TYPE_ANI,   wxBITMAP_TYPE_PNG,  wxBITMAP_TYPE_JPEG,
                                  wxBITMAP_TYPE_GIF,   wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_TGA,
                                  wxBITMAP_TYPE_PCX,   wxBITMAP_TYPE_XPM,  wxBITMAP_TYPE_IFF,
                                  wxBITMAP_TYPE_PNM,   kBitmapTypeWebp,    kBitmapTypeBlp,
                                  kBitmapTypeDds,      kBitmapTypeQoi,     kBitmapTypeRadianceHdr,
                                  kBitmapTypeJpeg2000, kBitmapTypeSvg,     kBitmapTypeCameraRaw};
  for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node;
       node = node->GetNext()) {
    const auto* handler = static_cast<const wxImageHandler*>(node->GetData());
    EXPECT_NE(std::find(known.begin(), known.end(), handler->GetType()), known.end())
        << handler->GetName();
  }
}

TEST_F(ImageHandlers, SvgIsDrawnAndGzippedSvgRecognised) {
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
      "height=\"100\"><rect width=\"100\" height=\"100\" fill=\"#ff0000\"/>"
      "<rect x=\"100\" width=\"100\" height=\"100\" fill=\"#0000ff\"/></svg>";
  const wxImage image = loadBytes(svg);
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.GetType(), kBitmapTypeSvg);
  // Drawn with its longer side at 1,024 at least.
  EXPECT_EQ(image.GetWidth(), 1024);
  EXPECT_EQ(image.GetHeight(), 512);
  EXPECT_EQ(image.GetRed(10, 10), 255);
  EXPECT_EQ(image.GetBlue(1000, 10), 255);
  EXPECT_FALSE(image.HasAlpha());  // fully opaque: the alpha is dropped

  std::string gz(svg.size() + 64, '\0');
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(svg.data()));
  z.avail_in = static_cast<uInt>(svg.size());
  z.next_out = reinterpret_cast<Bytef*>(gz.data());
  z.avail_out = static_cast<uInt>(gz.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  gz.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_TRUE(looksLikeSvgOrSvgz(reinterpret_cast<const std::uint8_t*>(gz.data()), gz.size()));
  const wxImage unpacked = loadBytes(gz);
  ASSERT_TRUE(unpacked.IsOk());
  EXPECT_EQ(unpacked.GetType(), kBitmapTypeSvg);
  // Gzip bytes that are no drawing are no SVG.
  EXPECT_FALSE(looksLikeSvgOrSvgz(reinterpret_cast<const std::uint8_t*>("\x1F\x8B\x08\0"), 4));
}

// A DDS header that announces more data than the file holds fails instead of reading past it.
TEST_F(ImageHandlers, DdsCutShortFails) {
  std::string dds(128, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) dds[at + i] = static_cast<char>(v >> (8 * i));
  };
  std::memcpy(dds.data(), "DDS ", 4);
  put32(4, 124);
  put32(8, 0x100F);  // caps, height, width, pixel format, pitch
  put32(12, 16);     // height
  put32(16, 16);     // width
  put32(76, 32);     // pixel format size
  put32(80, 0x41);   // RGB with alpha
  put32(88, 32);
  put32(92, 0x00FF0000);
  put32(96, 0x0000FF00);
  put32(100, 0x000000FF);
  put32(104, 0xFF000000);
  ASSERT_TRUE(probeDds(reinterpret_cast<const std::uint8_t*>(dds.data()), dds.size()));
  const std::string whole = dds + std::string(16 * 16 * 4, '\x7F');
  EXPECT_TRUE(loadBytes(whole, static_cast<wxBitmapType>(kBitmapTypeDds)).IsOk());
  EXPECT_FALSE(
      loadBytes(whole.substr(0, whole.size() - 1), static_cast<wxBitmapType>(kBitmapTypeDds))
          .IsOk());
}

// A PNG whose header claims 50,000 × 50,000 pixels is refused after its header: the toolkit's
// decoder, which would allocate the whole picture first, never sees it.
TEST_F(ImageHandlers, OversizedPngIsRefusedAfterItsHeader) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  const std::string small = dir / "small.png";
  ASSERT_TRUE(test::runConvert({"-size", "100x100", "xc:red", small}));
  std::string bytes = test::readBytes(small);
  ASSERT_TRUE(loadBytes(bytes).IsOk());

  for (const std::uint32_t side : {50000u, 40000u}) {
    for (int i = 0; i < 4; ++i) {
      bytes[16 + i] = static_cast<char>(side >> (24 - 8 * i));
      bytes[20 + i] = static_cast<char>(side >> (24 - 8 * i));
    }
    const std::uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);  // type and data
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    wxMemoryInputStream memory(bytes.data(), bytes.size());
    CountingStream counted(memory);
    wxImage image;
    {
      wxLogNull quiet;
      EXPECT_FALSE(image.LoadFile(counted, wxBITMAP_TYPE_PNG, -1));
    }
    EXPECT_LE(counted.furthest, 32u);
    EXPECT_FALSE(loadBytes(bytes).IsOk());
  }
}

TEST_F(ImageHandlers, HeaderSizesOfTheToolkitFormats) {
  auto u8 = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
  // BMP: a 12-byte header keeps 16-bit sides at offset 18; a top-down one a negative height.
  std::string bmp(30, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 12;
  bmp[18] = '\x10';
  bmp[20] = '\x20';
  ClaimedSize size = bmpClaimedSize(u8(bmp), bmp.size());
  EXPECT_TRUE(size.known);
  EXPECT_EQ(size.width, 16);
  EXPECT_EQ(size.height, 32);
  bmp[14] = 40;
  std::memcpy(bmp.data() + 18, "\x00\x01\x00\x00\x00\xFF\xFF\xFF", 8);  // 256 × -256
  size = bmpClaimedSize(u8(bmp), bmp.size());
  EXPECT_EQ(size.width, 256);
  EXPECT_EQ(size.height, 256);
  // TGA and PCX keep 16-bit sides, up to 65,536 × 65,536: far beyond the bounds.
  std::string tga(18, '\0');
  tga[12] = tga[13] = tga[14] = tga[15] = '\xFF';
  size = tgaClaimedSize(u8(tga), tga.size());
  EXPECT_FALSE(imageSizeAllowed(size.width, size.height));
  EXPECT_FALSE(loadBytes(tga + std::string(64, '\0'), wxBITMAP_TYPE_TGA).IsOk());
  // A colour-mapped picture (types 1 and 9) is read only with its colour map.
  std::string mapped(18, '\0');
  mapped[12] = mapped[14] = 8;
  mapped[16] = 8;
  for (const char type : {'\x01', '\x09'}) {
    mapped[2] = type;
    mapped[1] = 0;
    EXPECT_FALSE(tgaClaimedSize(u8(mapped), mapped.size()).known);
    mapped[1] = 1;
    EXPECT_TRUE(tgaClaimedSize(u8(mapped), mapped.size()).known);
  }
  mapped[1] = 2;
  EXPECT_FALSE(tgaClaimedSize(u8(mapped), mapped.size()).known);
  std::string pcx(128, '\0');
  pcx[0] = 0x0A;
  pcx[8] = pcx[9] = pcx[10] = pcx[11] = '\xFF';
  size = pcxClaimedSize(u8(pcx), pcx.size());
  EXPECT_EQ(size.width, 65536);
  EXPECT_FALSE(loadBytes(pcx, wxBITMAP_TYPE_PCX).IsOk());
  // JPEG: the frame header behind the bytes at hand asks for more; a cut-off marker segment
  // before it too; SOF2 gives its size.
  const std::string jpeg =
      std::string("\xFF\xD8\xFF\xE0\x00\x04xx\xFF\xC2\x00\x0B\x08\x01\x02\x03\x04\x03", 19);
  bool needMore = false;
  size = jpegClaimedSize(u8(jpeg), jpeg.size(), &needMore);
  EXPECT_TRUE(size.known);
  EXPECT_TRUE(size.progressive);
  EXPECT_EQ(size.height, 0x0102);
  EXPECT_EQ(size.width, 0x0304);
  size = jpegClaimedSize(u8(jpeg), 8, &needMore);
  EXPECT_FALSE(size.known);
  EXPECT_TRUE(needMore);
  // XPM and IFF say their size in a text line and a chunk; a sound small XPM still loads.
  const std::string xpm =
      "/* XPM */\nstatic char *x[] = {\n\"50000 50000 1 1\",\n\"a c #ff0000\",\n";
  size = xpmClaimedSize(u8(xpm), xpm.size());
  EXPECT_EQ(size.width, 50000);
  EXPECT_FALSE(loadBytes(xpm + "\"a\"};\n", wxBITMAP_TYPE_XPM).IsOk());
  EXPECT_TRUE(
      loadBytes("/* XPM */\nstatic char *x[] = {\n\"2 1 1 1\",\n\"a c #ff0000\",\n\"aa\"};\n",
                wxBITMAP_TYPE_XPM)
          .IsOk());
  // The values line is the one the toolkit's reader takes, whatever decoy comes first: a
  // comment's text is no line, and a quote inside single quotes is one.
  for (const char* decoy : {"/* \"1 1 1 1\" */", "/*/ \"1 1 1 1\" */", "'/*' ", "'", "/* ' */"}) {
    SCOPED_TRACE(decoy);
    const std::string hidden = std::string("/* XPM */\nstatic char *x[] = {") + decoy +
                               "\"50000 50000 1 1\",\n\"a c #ff0000\",\n";
    size = xpmClaimedSize(u8(hidden), hidden.size());
    EXPECT_TRUE(size.known);
    EXPECT_EQ(size.width, 50000);
    EXPECT_FALSE(loadBytes(hidden + "\"a\"};\n", wxBITMAP_TYPE_XPM).IsOk());
  }
  const std::string iff =
      std::string("FORM\0\0\0\x30ILBMBMHD\0\0\0\x14\xFF\xFF\xFF\xFF", 24) + std::string(16, '\0');
  size = iffClaimedSize(u8(iff), iff.size());
  EXPECT_EQ(size.width, 65535);
  EXPECT_FALSE(loadBytes(iff, wxBITMAP_TYPE_IFF).IsOk());
  // Icons: the bitmap's own header counts, whatever the directory says; an animated cursor's
  // frames are icons too.
  std::string ico = std::string("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x28\0\0\0\x16\0\0\0", 22);
  std::string dib(40, '\0');
  dib[0] = 40;
  std::memcpy(dib.data() + 4, "\x50\xC3\0\0\xA0\x86\x01\0", 8);  // 50,000 × 2 × 50,000
  dib[12] = 1;
  dib[14] = 32;
  ico += dib + std::string(1024, '\0');
  EXPECT_FALSE(loadBytes(ico, wxBITMAP_TYPE_ICO).IsOk());
  std::string ani = "RIFF\0\0\0\0ACONLIST\0\0\0\0framicon";
  ani += std::string(4, '\0') + ico;
  ani[ani.size() - ico.size() - 4] = static_cast<char>(ico.size() & 0xFF);
  ani[ani.size() - ico.size() - 3] = static_cast<char>(ico.size() >> 8);
  EXPECT_FALSE(aniFramesAllowed(u8(ani), ani.size()));
  EXPECT_FALSE(loadBytes(ani, wxBITMAP_TYPE_ANI).IsOk());
  // GIF: the frames count, not only the screen.
  std::string gif = std::string("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13);
  gif += std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\x00\x02\x00\x3B", 13);  // 65535² frame
  EXPECT_FALSE(gifFramesAllowed(u8(gif), gif.size()));
  gif[18] = gif[19] = gif[20] = gif[21] = 0x10;
  EXPECT_TRUE(gifFramesAllowed(u8(gif), gif.size()));
}

// A TIFF claiming a picture beyond the bounds never reaches libtiff's allocation.
// A 4-bit encoded bitmap: a run of alternating colours, then three pixels given as they are.
// A 32-bit bitmap with a BITMAPV5HEADER and bit fields: blue, green, red and alpha bytes in
// each pixel as the masks say, 2 × 2, rows bottom-up unless topDown.
std::string alphaBitmap(const std::vector<std::uint32_t>& pixels, std::uint32_t alphaMask,
                        bool topDown) {
  std::string file(14 + 124, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size() + pixels.size() * 4));
  put32(10, static_cast<std::uint32_t>(file.size()));
  put32(14, 124);
  put32(18, 2);
  put32(22, topDown ? static_cast<std::uint32_t>(-2) : 2u);
  file[26] = 1;
  file[28] = 32;
  put32(30, 3);  // bit fields
  put32(34, static_cast<std::uint32_t>(pixels.size() * 4));
  put32(54, 0x00FF0000);
  put32(58, 0x0000FF00);
  put32(62, 0x000000FF);
  put32(66, alphaMask);
  put32(70, 0x73524742);  // sRGB
  for (const std::uint32_t pixel : pixels) {
    const std::size_t at = file.size();
    file.resize(at + 4);
    put32(at, pixel);
  }
  return file;
}

// The alpha its mask names is the picture's transparency, the rows in their order; a mask over
// bytes that are all 0 (as writers leave the fourth byte) and no mask leave it opaque.
TEST_F(ImageHandlers, BitmapAlphaMaskGivesTransparency) {
  // Stored order: bottom-up, the last row first.
  const std::vector<std::uint32_t> pixels = {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0x40102030};
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> alpha;  // top left, top right, bottom left, bottom right; empty: opaque
  } cases[] = {
      {"bottom-up", alphaBitmap(pixels, 0xFF000000, false), {0xFF, 0x40, 0x80, 0x00}},
      {"top-down", alphaBitmap(pixels, 0xFF000000, true), {0x80, 0x00, 0xFF, 0x40}},
      {"no alpha mask", alphaBitmap(pixels, 0, false), {}},
      {"every alpha 0",
       alphaBitmap({0x00FF0000, 0x0000FF00, 0x000000FF, 0x00102030}, 0xFF000000, false),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wxImage image = loadBytes(c.bytes);
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(image.GetSize(), wxSize(2, 2));
    ASSERT_EQ(image.HasAlpha(), !c.alpha.empty());
    for (int i = 0; i < 4 && !c.alpha.empty(); ++i)
      EXPECT_EQ(image.GetAlpha(i % 2, i / 2), c.alpha[i]) << "pixel " << i;
  }
  // The colours stay as the masks say: the bottom-up picture's top left is the last row's first.
  const wxImage image = loadBytes(cases[0].bytes);
  EXPECT_EQ(image.GetRed(0, 0), 0);
  EXPECT_EQ(image.GetBlue(0, 0), 0xFF);
  EXPECT_EQ(image.GetRed(0, 1), 0xFF);
}

TEST_F(ImageHandlers, RunLengthEncodedFourBitBitmap) {
  std::string bmp(54 + 8, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(10, 54 + 8);
  put32(14, 40);
  put32(18, 3);  // width
  put32(22, 2);  // height, bottom-up
  bmp[26] = 1;
  bmp[28] = 4;
  put32(30, 2);  // RLE4
  put32(46, 2);  // two colours: red, blue
  std::memcpy(bmp.data() + 54, "\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
  bmp += std::string("\x03\x01\x00\x00", 4);          // bottom row: 0 1 0, end of row
  bmp += std::string("\x00\x03\x10\x10\x00\x01", 6);  // top row as is: 1 0 1, end
  const wxImage image = loadBytes(bmp);
  ASSERT_TRUE(image.IsOk());
  const char* expected[2] = {"brb", "rbr"};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(image.GetRed(x, y), expected[y][x] == 'r' ? 255 : 0);
      EXPECT_EQ(image.GetBlue(x, y), expected[y][x] == 'b' ? 255 : 0);
    }
}

TEST_F(ImageHandlers, OversizedTiffIsRefused) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  const std::string file = dir / "small.tif";
  ASSERT_TRUE(test::runConvert({"-size", "20x10", "xc:blue", "-compress", "none", file}));
  std::string bytes = test::readBytes(file);
  ASSERT_TRUE(loadBytes(bytes).IsOk());
  ASSERT_EQ(bytes.substr(0, 2), "II");
  const std::uint32_t ifd =
      static_cast<std::uint8_t>(bytes[4]) | (static_cast<std::uint8_t>(bytes[5]) << 8);
  const int entries = static_cast<std::uint8_t>(bytes[ifd]);
  for (int e = 0; e < entries; ++e) {
    char* entry = bytes.data() + ifd + 2 + e * 12;
    const int tag =
        static_cast<std::uint8_t>(entry[0]) | (static_cast<std::uint8_t>(entry[1]) << 8);
    if (tag != 256 && tag != 257) continue;
    entry[2] = 4;                                   // LONG
    std::memcpy(entry + 8, "\x60\xEA\x00\x00", 4);  // 60,000
  }
  EXPECT_FALSE(loadBytes(bytes).IsOk());
}

// GIF pieces: a frame of zeros coded a clear code before each pixel (so every code is three
// bits), in sub-blocks of at most 255 bytes; the end code left out when asked.
std::string gifPixelCodes(int pixels, bool endCode) {
  std::vector<int> codes;
  for (int i = 0; i < pixels; ++i) {
    codes.push_back(4);  // clear
    codes.push_back(0);
  }
  if (endCode) codes.push_back(5);
  std::string packed;
  std::uint32_t bits = 0;
  int held = 0;
  for (const int code : codes) {
    bits |= static_cast<std::uint32_t>(code) << held;
    held += 3;
    while (held >= 8) {
      packed += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      held -= 8;
    }
  }
  if (held > 0) packed += static_cast<char>(bits & 0xFF);
  return packed;
}
std::string gifSubBlocks(const std::string& data, bool terminated = true) {
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string piece = data.substr(at, 255);
    out += static_cast<char>(piece.size());
    out += piece;
  }
  if (terminated) out += '\0';
  return out;
}
std::string gifFrameHead(int width, int height, bool interlaced = false) {
  std::string out(",\0\0\0\0", 5);
  out += static_cast<char>(width);
  out += '\0';
  out += static_cast<char>(height);
  out += '\0';
  out += interlaced ? '\x40' : '\0';
  out += '\x02';  // code size
  return out;
}
std::string gifFrame(int width, int height, bool interlaced = false) {
  return gifFrameHead(width, height, interlaced) +
         gifSubBlocks(gifPixelCodes(width * height, true));
}

// The guard finds every frame the toolkit's reader decodes, also those hidden from a reader
// that walks the blocks as the format lays them out: behind a byte that starts no block, inside
// a control block longer than its six bytes, or in a frame's sub-blocks after its end code or
// after its last pixel. Each file here is checked against the reader itself.
TEST_F(ImageHandlers, GifGuardFindsTheFramesTheReaderDecodes) {
  const std::string head =
      std::string("GIF89a\x10\0\x10\0\x80\0\0", 13) + std::string("\0\0\0\xFF\xFF\xFF", 6);
  const std::string hidden = gifFrame(5, 3);
  // A sub-block holding the hidden frame, its length 0x2C (the frame's own introducer).
  const std::string carrier =
      std::string(1, '\x2C') + hidden.substr(1) + std::string(0x2C - (hidden.size() - 1), '\0');
  struct Case {
    const char* name;
    std::string body;
    std::size_t readerFrames;
  };
  const std::string pixelsThenEnd = gifPixelCodes(16, true);
  const Case cases[] = {
      {"plain frames", gifFrame(4, 4) + gifFrame(5, 3, true), 2},
      {"a byte that starts no block", gifFrame(4, 4) + "Z" + hidden, 2},
      {"a long control block",
       gifFrame(4, 4) + std::string("!\xF9\x28\x01\x00\x00\x00\x00", 8) + hidden +
           std::string(0x28 - 5 - hidden.size(), 'Z') + std::string(1, '\0'),
       2},
      {"sub-blocks after the end code",
       gifFrameHead(4, 4) + gifSubBlocks(pixelsThenEnd, false) + carrier + std::string(1, '\0'), 2},
      {"sub-blocks after the last pixel",
       gifFrameHead(4, 4) + gifSubBlocks(gifPixelCodes(16, false), false) + "\x01Z" + hidden +
           std::string(1, '\0'),
       2},
      {"an interlaced frame's sub-blocks after its last pixel",
       gifFrameHead(4, 4, true) + gifSubBlocks(gifPixelCodes(16, false), false) + "\x01Z" + hidden +
           std::string(1, '\0'),
       2},
      // Their sub-blocks are read as such.
      {"a comment", gifFrame(4, 4) + "!\xFE" + gifSubBlocks("Z" + hidden), 1},
      {"an application block", gifFrame(4, 4) + "!\xFF" + gifSubBlocks("NETSCAPE2.0" + hidden), 1},
  };
  auto u8 = [](const std::string& text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gif = head + c.body + ";";
    wxMemoryInputStream stream(gif.data(), gif.size());
    wxGIFDecoder reader;
    std::vector<wxSize> decoded;
    if (reader.LoadGIF(stream) == wxGIF_OK)
      for (unsigned i = 0; i < reader.GetFrameCount(); ++i)
        decoded.push_back(reader.GetFrameSize(i));
    EXPECT_EQ(decoded.size(), c.readerFrames);
    std::vector<ClaimedSize> found;
    EXPECT_TRUE(gifFrameSizes(u8(gif), gif.size(), found));
    ASSERT_EQ(found.size(), decoded.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].width, decoded[i].x);
      EXPECT_EQ(found[i].height, decoded[i].y);
    }
  }
  // Hidden so, a frame of 65,535 × 65,535 in a few bytes is refused before the reader sees it.
  std::string huge = hidden;
  huge[5] = huge[6] = huge[7] = huge[8] = '\xFF';
  const std::string gif = head + gifFrame(4, 4) + "Z" + huge + ";";
  EXPECT_FALSE(gifFramesAllowed(u8(gif), gif.size()));
  EXPECT_FALSE(loadBytes(gif, wxBITMAP_TYPE_GIF).IsOk());
}

// A little-endian TIFF of 300 × 20 grey zeros whose width is given by the entries listed (each
// tag, type, count, value; an eight-byte value goes behind the directory), its height twice: 20,
// then 10.
struct TiffWidthEntry {
  std::uint16_t type;
  std::uint32_t count;
  std::int64_t value;
};
std::string tiffWithWidths(std::initializer_list<TiffWidthEntry> widths) {
  std::string out("II*\0", 4);
  auto put = [&out](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  };
  const std::uint32_t entries = static_cast<std::uint32_t>(widths.size()) + 9;
  const std::uint32_t wideAt = 8 + 2 + entries * 12 + 4;
  const std::uint32_t pixelsAt = wideAt + 8;
  std::uint64_t wide = 0;
  put(8, 4);
  put(entries, 2);
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint64_t v) {
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    if (type == 16 || type == 17 || type == 18) {
      wide = v;
      v = wideAt;
    }
    const int bytes = type == 3 || type == 8 ? 2 : type == 1 || type == 2 || type == 6 ? 1 : 4;
    put(v, bytes);
    put(0, 4 - bytes);
  };
  for (const TiffWidthEntry& width : widths)
    entry(256, width.type, width.count, static_cast<std::uint64_t>(width.value));
  entry(257, 3, 1, 20);
  entry(257, 3, 1, 10);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 1);
  entry(273, 4, 1, pixelsAt);
  entry(277, 3, 1, 1);
  entry(278, 3, 1, 20);
  entry(279, 4, 1, 300 * 20);
  put(0, 4);
  put(wide, 8);
  return out + std::string(300 * 20, '\0');
}

// The guard sizes a TIFF by the entries libtiff reads: the first of a repeated tag, of any
// whole-number type, and none at all when libtiff refuses that first entry.
TEST_F(ImageHandlers, TiffGuardReadsTheSizeLibtiffReads) {
  struct Case {
    const char* name;
    std::initializer_list<TiffWidthEntry> widths;
    std::int64_t width;  // 0: no size, libtiff refuses the directory
  };
  const Case cases[] = {
      {"short, then a smaller short", {{3, 1, 300}, {3, 1, 10}}, 300},
      {"short, then a larger short", {{3, 1, 10}, {3, 1, 300}}, 10},
      {"long, then a smaller long", {{4, 1, 300}, {4, 1, 10}}, 300},
      {"signed short", {{8, 1, 300}, {3, 1, 10}}, 300},
      {"byte", {{1, 1, 200}, {3, 1, 10}}, 200},
      {"eight bytes behind the directory", {{16, 1, 300}, {3, 1, 10}}, 300},
      {"two values", {{3, 2, 300}, {3, 1, 10}}, 0},
      {"text", {{2, 1, 300}, {3, 1, 10}}, 0},
      {"negative", {{9, 1, -5}, {3, 1, 10}}, 0},
      {"a fraction", {{5, 1, 300}, {3, 1, 10}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = tiffWithWidths(c.widths);
    wxMemoryInputStream claimedStream(bytes.data(), bytes.size());
    const ClaimedSize claimed = tiffClaimedSize(claimedStream, -1);
    EXPECT_EQ(claimed.known, c.width != 0);
    if (claimed.known) {
      EXPECT_EQ(claimed.width, c.width);
      EXPECT_EQ(claimed.height, 20);
    }
    // libtiff itself, through the reader that decodes into a box.
    wxLogNull quiet;
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage decoded;
    ASSERT_EQ(loadTiffToFit(stream, -1, 1000, 1000, decoded), c.width != 0);
    if (c.width != 0) {
      EXPECT_EQ(decoded.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), c.width);
    }
  }
}

TEST_F(ImageHandlers, JpegScaleCoversTheFitBox) {
  struct Case {
    std::int64_t width, height;
    int fitWidth, fitHeight, maxWidth, maxHeight;
    int scale;
    bool progressive = false;
  };
  const Case cases[] = {
      {4000, 3000, 800, 800, 0, 0, 4},    // 1000 × 750 still covers 800 × 600
      {4000, 3000, 0, 0, 0, 0, 1},        // no box: full size
      {4000, 3000, 5000, 5000, 0, 0, 1},  // the box is larger than the picture
      {16000, 12000, 100, 100, 0, 0, 8},  // never below 1/8
      {60000, 30000, 0, 0, 0, 0, 4},      // beyond the bounds: reduced until it fits
      {65535, 65535, 0, 0, 0, 0, 8},      // the largest a JPEG can be fits at 1/8
      {400, 300, 0, 0, 256, 256, 2},      // the caller's own maximum
      // Progressive: the full size must be within the bounds, whatever the scale.
      {60000, 30000, 0, 0, 0, 0, 0, true},
      {16000, 8000, 800, 800, 0, 0, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(jpegScaleDenominator(c.width, c.height, c.fitWidth, c.fitHeight, c.maxWidth,
                                   c.maxHeight, c.progressive),
              c.scale);
  }
}

TEST_F(ImageHandlers, OversizedJpegMustHoldItsBlocks) {
  struct Case {
    std::int64_t side;
    bool sequentialHuffman;
    std::int64_t length;
    bool plausible;
    bool sequentialArithmetic = false;
  };
  // 65,500 × 65,500 is 8,188 × 8,188 blocks: at two bits each, 16,760,836 bytes at least.
  const Case cases[] = {
      {65500, true, 291, false},       // a header alone
      {65500, true, 16760835, false},  // a byte short
      {65500, true, 16760836, true},
      {65500, false, 1 << 30, false},  // progressive: never beyond the bounds
      // Arithmetic coding may spend next to nothing on a block: no length rules it out.
      {65500, false, 291, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ClaimedSize size;
    size.known = true;
    size.width = size.height = c.side;
    size.sequentialHuffman = c.sequentialHuffman;
    size.sequentialArithmetic = c.sequentialArithmetic;
    EXPECT_EQ(oversizedJpegPlausible(size, c.length), c.plausible);
  }
}

// The reduced decode itself, through the toolkit's JPEG reader: sides that do not divide
// evenly round up as libjpeg scales them.
TEST_F(ImageHandlers, JpegDecodesReducedForAFitBox) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  struct Case {
    const char* size;
    int original, width, height;
  };
  for (const Case& c : {Case{"4000x3000", 4000, 1000, 750}, Case{"4001x3003", 4001, 1001, 751}}) {
    SCOPED_TRACE(c.size);
    const std::string file = dir / "big.jpg";
    ASSERT_TRUE(test::runConvert({"-size", c.size, "gradient:red-blue", file}));
    wxFileInputStream stream(file);
    wxImage image;
    image.SetOption(kImageOptionFitWidth, 800);
    image.SetOption(kImageOptionFitHeight, 800);
    ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1));
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), c.original);
  }
}

TEST_F(ImageHandlers, StreamReadingStopsAtTheEnd) {
  const std::string bytes(3 * 1048576 + 5, 'x');
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  std::vector<std::uint8_t> out{1, 2};
  ASSERT_TRUE(readStreamToEnd(stream, out, 2));
  EXPECT_EQ(out.size(), bytes.size() + 2);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out.back(), 'x');
  wxMemoryInputStream empty("", 0);
  std::uint8_t buffer[4];
  EXPECT_EQ(readStreamBytes(empty, buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

// The icon grid's thumbnails decode through the registered handlers: the program's own formats
// too, and a picture whose name lies about its format.
TEST_F(ImageHandlers, ThumbnailsUseTheRegisteredHandlers) {
  if (!test::haveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  test::TempDir dir;
  wxImage picture(40, 30);
  picture.SetRGB(wxRect(0, 0, 40, 30), 10, 200, 30);
  const std::string qoi = dir.writeFile("picture.qoi", encodeQoi(picture));
  const std::string lying = dir / "photo.png";
  ASSERT_TRUE(test::runConvert({"-size", "40x30", "xc:blue", "jpg:" + lying}));
  for (const std::string& file : {qoi, lying}) {
    SCOPED_TRACE(file);
    const wxImage thumbnail = makeThumbnail(wxString::FromUTF8(file), 32);
    ASSERT_TRUE(thumbnail.IsOk());
    EXPECT_EQ(thumbnail.GetWidth(), 32);
  }
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {

std::string savedSeed(const std::string& target, const std::string& name) {
  return test::readBytes(tsl::test::sourceDir().string() + "/fuzz/seeds/" + target + "/" + name);
}

// The raw handler finds the embedded preview of every camera format, before the TIFF reader.
TEST_F(ImageHandlers, CameraRawFilesShowTheirPreview) {
  for (const char* name : {"raw-acme.dng", "raw-canon.cr3", "raw-canon.crw", "raw-fuji.raf",
                           "raw-minolta.mrw", "raw-nikon.nef", "raw-sigma.x3f"}) {
    SCOPED_TRACE(name);
    const std::string bytes = savedSeed("raw_preview", name);
    ASSERT_FALSE(bytes.empty());
    const wxImage image = loadBytes(bytes);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetType(), kBitmapTypeCameraRaw);
  }
}

TEST_F(ImageHandlers, BlpTexturesAndTheirSizeBound) {
  for (const char* name : {"bgra.blp", "blp1-jpeg.blp", "dxt5.blp", "palette-a8.blp"}) {
    SCOPED_TRACE(name);
    const wxImage image = loadBytes(savedSeed("blp_image", name));
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetType(), kBitmapTypeBlp);
  }
  // A first level said to lie 300 MiB in is refused after the header is read.
  std::string bytes = savedSeed("blp_image", "bgra.blp");
  ASSERT_GE(bytes.size(), 160u);
  const std::uint32_t far = 300u << 20;
  for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<char>(far >> (8 * i));
  wxMemoryInputStream memory(bytes.data(), bytes.size());
  CountingStream counted(memory);
  wxImage image;
  EXPECT_FALSE(image.LoadFile(counted, static_cast<wxBitmapType>(kBitmapTypeBlp), -1));
  EXPECT_LE(counted.furthest, 160u);
}

}  // namespace
}  // namespace tsl
