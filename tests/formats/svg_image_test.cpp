/*
 * Feeds small SVG drawings, as literal text, generated strings or fixture files, to the sniffing,
 * probing, inflating and rendering functions and compares the answers with known values. The tests
 * go from cheap to costly: recognising the root element, working out the drawing size, unpacking
 * gzip within a limit, then pixels. The svgTest helpers build the input strings and pass them on
 * as bytes with a length. The last tests cover references to outside files, entity expansion and
 * deep nesting, using a file watch, a thread with a small stack and a child process.
 */
#include "formats/pictures/svg_image.h"
#include "texture_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/mstream.h>
#include <wx/zstream.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tsl {
namespace {

bool svgTestSniff(const std::string& text) {
  return looksLikeSvg(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(SvgSniff, RecognisesTheRootElementAfterAnyPrologue) {
  struct Case {
    std::string text;
    bool svg;
  };
  // The first case hides a '>' in a comment and another in a quoted entity value, so a scan that
  // simply skips to the next '>' would fail it. The refused ones include a longer name, the wrong
  // case, an empty prefix, a tag cut off after its name, and prologue parts that never close.
  const Case cases[] = {
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a > b -->\n<!DOCTYPE svg [ <!ENTITY e \"a>b\"> "
       "]>\n<svg>",
       true},
      {"  \r\n\t<svg width='1'/>", true},
      {"<svg/>", true},
      {"<svg:svg xmlns:svg='http://www.w3.org/2000/svg'>", true},
      {"<?>\n<!-->\n<svg>", true},
      {"<svgx>", false},
      {"<SVG>", false},
      {"<:svg>", false},
      {"<svg", false},
      {"<!-- never closed <svg>", false},
      {"<?xml never closed <svg>", false},
      {"<!DOCTYPE svg [ <!ENTITY e 'x'> <svg>", false},
      {" \t\r\n", false},
      {"", false},
      {"<html><svg>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(svgTestSniff(c.text), c.svg) << c.text;
  // A null pointer must give false even when the length claims bytes to read.
  EXPECT_FALSE(looksLikeSvg(nullptr, 10));
}

std::string svgTestGzipped(const std::string& text) {
  wxMemoryOutputStream memory;
  {
    // wxZLIB_GZIP writes a gzip header instead of a zlib one, and that header's first two bytes
    // mark the data as compressed. The stream must be closed before memory is read, or the last
    // block and the trailer would be missing.
    wxZlibOutputStream zip(memory, 9, wxZLIB_GZIP);
    zip.Write(text.data(), text.size());
    zip.Close();
  }
  std::string out(memory.GetSize(), '\0');
  memory.CopyTo(out.data(), out.size());
  return out;
}

// The rectangle is sized in percent, so the red fill follows whatever width and height the caller
// asks for.
std::string svgTestDrawingOfSize(const std::string& width, const std::string& height) {
  return "<svg xmlns='http://www.w3.org/2000/svg' width='" + width + "' height='" + height +
         "'><rect width='100%' height='100%' fill='red'/></svg>";
}

SvgFacts svgTestFacts(const std::string& bytes) {
  return probeSvg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(SvgProbe, BringsTheLongerSideIntoRange) {
  struct Case {
    const char* width;
    const char* height;
    int drawWidth, drawHeight;
  };
  // A longer side below 1024 is scaled up to it and one above 4096 down to it; 2000 lies between
  // and stays. 10000 by 2000 shrinks by 0.4096, giving 4096 by 819 (819.2 rounded). For 1 by 10000
  // the short side would be 0.4 pixels and is held at 1.
  for (const Case& c : {Case{"100", "50", 1024, 512}, Case{"10000", "2000", 4096, 819},
                        Case{"2000", "1000", 2000, 1000}, Case{"1", "10000", 1, 4096}}) {
    const SvgFacts f = svgTestFacts(svgTestDrawingOfSize(c.width, c.height));
    ASSERT_TRUE(f.valid) << c.width;
    EXPECT_FALSE(f.compressed);
    EXPECT_EQ(f.drawWidth, c.drawWidth) << c.width;
    EXPECT_EQ(f.drawHeight, c.drawHeight) << c.width;
  }
  // A zero side makes the drawing invalid and leaves the draw size at 0.
  const SvgFacts zero = svgTestFacts(svgTestDrawingOfSize("0", "10"));
  EXPECT_FALSE(zero.valid);
  EXPECT_EQ(zero.drawWidth, 0);
  // Without width and height the view box gives the size.
  const SvgFacts viewBox =
      svgTestFacts("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30 60'/>");
  EXPECT_TRUE(viewBox.valid);
  // The box is 30 by 60: the height is the longer side and becomes 1024, the width half of that.
  EXPECT_EQ(viewBox.drawHeight, 1024);
  EXPECT_EQ(viewBox.drawWidth, 512);
  const SvgFacts packed = svgTestFacts(svgTestGzipped(svgTestDrawingOfSize("100", "50")));
  EXPECT_TRUE(packed.valid);
  EXPECT_TRUE(packed.compressed);
  // The two leading gzip bytes alone set compressed, even though nothing after them can be
  // inflated.
  EXPECT_TRUE(svgTestFacts("\x1F\x8B not really").compressed);
  EXPECT_FALSE(probeSvg(nullptr, 0).valid);
}

TEST(SvgText, InflatesWithinTheLimitOnly) {
  std::string text;
  // Seventy million spaces pack into less than 200,000 bytes, so the limit has to be held against
  // the inflated size; the packed size gives no warning.
  const std::string bomb = svgTestGzipped(std::string(70000000, ' '));
  ASSERT_LT(bomb.size(), 200000u);
  EXPECT_FALSE(readSvgText(reinterpret_cast<const std::uint8_t*>(bomb.data()), bomb.size(),
                           kSvgTextLimit, text));
  const std::string small = svgTestGzipped("<svg/>");
  ASSERT_TRUE(
      readSvgText(reinterpret_cast<const std::uint8_t*>(small.data()), small.size(), 100, text));
  EXPECT_EQ(text, "<svg/>");
  // Cut short, or inflating to nothing: refused.
  EXPECT_FALSE(readSvgText(reinterpret_cast<const std::uint8_t*>(small.data()), small.size() - 10,
                           100, text));
  const std::string nothing = svgTestGzipped("");
  EXPECT_FALSE(readSvgText(reinterpret_cast<const std::uint8_t*>(nothing.data()), nothing.size(),
                           100, text));
  // The limit holds for text that was never packed as well: 6 bytes against a limit of 5.
  const std::string plain = "<svg/>";
  EXPECT_FALSE(
      readSvgText(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), 5, text));
}

TEST(SvgDecode, MatchesImageMagicksRasterisation) {
  const test::PamReference ref = test::referencePixels("svg/drawing.ref8.pam");
  // An unreadable reference has width 0, and comparing against it would report a difference of 0,
  // so this check must come before the comparison.
  ASSERT_EQ(ref.width, 128);
  for (const char* name : {"svg/drawing.svg", "svg/drawing.svgz"}) {
    SCOPED_TRACE(name);
    const auto bytes = test::readDecoderFixture(name);
    DecodedImage image;
    ASSERT_TRUE(decodeSvg(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 512);
    ASSERT_FALSE(image.alpha.empty());  // the top right is clear
    // The sample points lie inside flat areas, where renderers agree up to rounding.
    EXPECT_LE(test::largestPictureDifference(image, ref, 8, 4), 2);
  }
}

// The drawing covers its whole area with opaque red, so decodeSvg leaves alpha empty, which stands
// for 255 everywhere. renderSvgText takes the size from its caller and fills alpha with one entry
// per pixel, 10 × 7 = 70.
TEST(SvgDecode, DropsAnOpaqueAlphaAndRendersAtAGivenSize) {
  const std::string text = svgTestDrawingOfSize("64", "32");
  DecodedImage image;
  ASSERT_TRUE(decodeSvg(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), image));
  EXPECT_TRUE(image.alpha.empty());
  EXPECT_EQ(image.rgb[0], 255);
  ASSERT_TRUE(renderSvgText(text, 10, 7, image));
  EXPECT_EQ(image.width, 10);
  EXPECT_EQ(image.alpha.size(), 70u);
  EXPECT_FALSE(renderSvgText(text, 0, 7, image));
  // Translucent paint comes out straight, not premultiplied.
  const std::string half =
      "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
      "<rect width='8' height='8' fill='#40c080' fill-opacity='0.5'/></svg>";
  // At half opacity a premultiplied red of 0x40 would read about 0x20. The tolerance of 2 allows
  // for rounding when the colour is divided by alpha again.
  ASSERT_TRUE(renderSvgText(half, 8, 8, image));
  EXPECT_NEAR(image.alpha[0], 128, 1);
  EXPECT_NEAR(image.rgb[0], 0x40, 2);
  EXPECT_NEAR(image.rgb[1], 0xC0, 2);
  EXPECT_NEAR(image.rgb[2], 0x80, 2);
  EXPECT_FALSE(renderSvgText("not a drawing", 10, 7, image));
}

// Watches a file for being opened or read while a drawing that names it is decoded.
class SvgUntouchedFile {
 public:
  // The file is written before the watch is added; the other way round, this constructor's own
  // open would count as a touch.
  explicit SvgUntouchedFile(const std::filesystem::path& path) : path_(path) {
    std::ofstream(path)
        << "<svg xmlns='http://www.w3.org/2000/svg'><rect width='9' height='9'/></svg>";
    // Without IN_NONBLOCK the read in touched() would wait for ever when nothing has opened the
    // file.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~SvgUntouchedFile() {
    if (fd_ >= 0) ::close(fd_);
    std::filesystem::remove(path_);
  }
  bool watching() const { return fd_ >= 0; }
  // Reading takes events off the queue, so after a true result a later call reports only what is
  // left or has arrived since.
  bool touched() const {
    char buffer[4096];
    return ::read(fd_, buffer, sizeof buffer) > 0;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

TEST(SvgDecode, NeverFollowsReferencesOutsideTheDocument) {
  const test::TempDir scratch;
  const std::filesystem::path folder = scratch.path();
  const std::filesystem::path target =
      folder / ("tsl-svg-ref-" + std::to_string(::getpid()) + ".svg");
  // Declared after scratch and so destroyed before it: the watched file is removed while its
  // folder still exists.
  SvgUntouchedFile watched(target);
  ASSERT_TRUE(watched.watching());
  const std::string path = target.string();
  const std::string text =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"
      " xmlns:xi='http://www.w3.org/2001/XInclude' width='40' height='20'>"
      "<rect width='40' height='20' fill='#0000ff'/>"
      "<image x='0' y='0' width='20' height='20' href='file://" +
      path +
      "'/>"
      "<image x='20' y='0' width='20' height='20' xlink:href='" +
      path +
      "'/>"
      "<image width='20' height='20' href='http://127.0.0.1:9/picture.png'/>"
      "<use href='" +
      path +
      "#a'/>"
      "<text><xi:include href='" +
      path +
      "' parse='text'/></text>"
      "<xi:include href='file://" +
      path +
      "'/>"
      "</svg>";
  DecodedImage image;
  const bool decoded =
      decodeSvg(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), image);
  EXPECT_FALSE(watched.touched());
  // Refusing the drawing is an accepted outcome too, so the colours are checked only when it was
  // decoded.
  if (decoded) {
    // Drawn without the references: blue all over.
    EXPECT_EQ(image.rgb[2], 255);
    EXPECT_EQ(image.rgb[0], 0);
  }
  // Probing is a separate entry point that reads the same text, so the watch is asked again after
  // it.
  const SvgFacts f = probeSvg(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  (void)f;
  EXPECT_FALSE(watched.touched());
}

std::string svgTestNested(int depth) {
  std::string nested = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
  for (int i = 0; i < depth; ++i) nested += "<g>";
  nested += "<rect width='10' height='10'/>";
  for (int i = 0; i < depth; ++i) nested += "</g>";
  return nested + "</svg>";
}

// Runs in the child process of the last test. Whether either drawing is accepted is left open;
// what counts is that the calls return.
void svgTestDecodeHostile() {
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY l0 'lol'>";
  // Each entity refers ten times to the one before, so l9 stands for 10^9 copies of the three
  // letters of l0, about 3 GB if fully expanded.
  for (int i = 1; i <= 9; ++i)
    laughs += "<!ENTITY l" + std::to_string(i) + " '" + std::string() + [&] {
      std::string ten;
      for (int k = 0; k < 10; ++k) ten += "&l" + std::to_string(i - 1) + ";";
      return ten;
    }() + "'>";
  laughs +=
      "]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&l9;</text></svg>";
  DecodedImage image;
  (void)decodeSvg(reinterpret_cast<const std::uint8_t*>(laughs.data()), laughs.size(), image);

  const std::string nested = svgTestNested(10000);
  const bool decoded =
      decodeSvg(reinterpret_cast<const std::uint8_t*>(nested.data()), nested.size(), image);
  // An accepted drawing must still have its 10 by 10 size brought up to 1024. Exit code 2 tells a
  // wrong size apart from a crash.
  if (decoded && image.width != 1024) ::_exit(2);
}

// A worker with a small stack can decode the deepest drawing the parser accepts.
TEST(SvgDecode, DrawsDeepNestingFromASmallStack) {
  struct Call {
    bool decoded = false;
    int width = 0;
  } call;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The size must be in the attributes before pthread_create, which fixes the stack when the
  // thread starts.
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  auto* c = static_cast<Call*>(argument);
                  const std::string text = svgTestNested(250);
                  DecodedImage image;
                  c->decoded = decodeSvg(reinterpret_cast<const std::uint8_t*>(text.data()),
                                         text.size(), image);
                  c->width = image.width;
                  return nullptr;
                },
                &call),
            0);
  // The thread writes into call, which lives on this test's stack, so the join must come before
  // the results are read and before the test returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(call.decoded);
  EXPECT_EQ(call.width, 1024);
}

// In a child process: the XML library keeps a little of every entity declaration for good,
// which the leak checker of this process would report.
TEST(SvgDecode, SurvivesEntityExpansionAndDeepNesting) {
  // The threadsafe style runs the test binary afresh for the child instead of carrying on from a
  // fork of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        svgTestDecodeHostile();
        std::fflush(nullptr);
        ::_exit(0);
      },
      testing::ExitedWithCode(0), "");
}
}  // namespace
}  // namespace tsl
