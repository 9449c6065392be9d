#include "imageio/picture_decoder.h"

#include "imageio/image_handlers.h"
#include "imageio/picture_bombs.h"

#include "core/text.h"
#include "support/banded_png.h"
#include "support/flat_png.h"
#include "support/own_process.h"
#include "support/rsvg_reference.h"
#include "support/temp_dir.h"
#include "support/build_tree.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

// A PNG of width × height in one grey (RGBA when alpha, the alpha the same grey).
std::string solidPng(int width, int height, bool alpha, unsigned char grey = 0x80) {
  return test::flatPng(width, height, grey * 0x010101u, alpha, grey);
}

void putLittle16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

// An icon file whose entries are PNG pictures of the given sides.
std::string pngIcon(const std::vector<int>& sides) {
  std::string file(6 + 16 * sides.size(), '\0');
  putLittle16(file, 2, 1);
  putLittle16(file, 4, static_cast<std::uint32_t>(sides.size()));
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const std::string png = solidPng(sides[i], sides[i], true);
    const std::size_t entry = 6 + 16 * i;
    file[entry] = static_cast<char>(sides[i] & 0xFF);
    file[entry + 1] = static_cast<char>(sides[i] & 0xFF);
    putLittle16(file, entry + 4, 1);
    putLittle16(file, entry + 6, 32);
    putLittle16(file, entry + 8, static_cast<std::uint32_t>(png.size() & 0xFFFF));
    putLittle16(file, entry + 10, static_cast<std::uint32_t>(png.size() >> 16));
    putLittle16(file, entry + 12, static_cast<std::uint32_t>(file.size() & 0xFFFF));
    putLittle16(file, entry + 14, static_cast<std::uint32_t>(file.size() >> 16));
    file += png;
  }
  return file;
}

// A baseline JPEG of side × side whose three components come in three scans, every block flat:
// a few megabytes that make libjpeg keep the coefficients of the whole picture, 2.4 GB at
// 20,000², whatever scale it decodes at.
std::string multiScanJpeg(int side) {
  auto marker = [](std::string& out, unsigned char code, const std::string& body) {
    out += std::string("\xFF", 1) + static_cast<char>(code);
    out.push_back(static_cast<char>((body.size() + 2) >> 8));
    out.push_back(static_cast<char>(body.size() + 2));
    out += body;
  };
  std::string out("\xFF\xD8", 2);
  marker(out, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  std::string frame("\x08", 1);
  frame.push_back(static_cast<char>(side >> 8));
  frame.push_back(static_cast<char>(side));
  frame.push_back(static_cast<char>(side >> 8));
  frame.push_back(static_cast<char>(side));
  frame.push_back('\x03');
  for (char id = 1; id <= 3; ++id) frame += std::string{id, '\x11', '\0'};
  marker(out, 0xC0, frame);
  // One code each, two bits long: DC difference 0, and the end of block.
  std::string counts(16, '\0');
  counts[1] = 1;
  marker(out, 0xC4, std::string(1, '\x00') + counts + std::string(1, '\0'));
  marker(out, 0xC4, std::string(1, '\x10') + counts + std::string(1, '\0'));
  const std::size_t blocks = static_cast<std::size_t>((side + 7) / 8) * ((side + 7) / 8);
  for (char id = 1; id <= 3; ++id) {
    marker(out, 0xDA, std::string{'\x01', id, '\0', '\0', '\x3F', '\0'});
    out += std::string(blocks / 2, '\0');  // four bits a block
  }
  out += "\xFF\xD9";
  return out;
}

// The processor time the process has used, in clock ticks (0 when it is gone).
long cpuTicks(int pid) {
  const std::string text = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

// The children of this process whose name is the decoder's.
std::vector<int> decoderChildPids() {
  std::vector<int> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    // Read so that a process ending meanwhile gives an empty text, not an exception.
    const std::string text = test::readFile(std::string("/proc/") + entry->d_name + "/stat");
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && name.rfind("tessaline-dec", 0) == 0 && state != "Z")
      found.push_back(std::atoi(entry->d_name));
  }
  ::closedir(proc);
  return found;
}

int decoderChildren() { return static_cast<int>(decoderChildPids().size()); }

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

PictureResult decodeBytes(const std::string& bytes, PictureWant want, wxSize box = {0, 0},
                          const CancelToken& cancel = {}) {
  PictureRequest request;
  request.source = PictureSource::bytes(bytes);
  request.want = want;
  request.box = box;
  return PictureDecoder::instance().decode(request, cancel);
}

// A picture that takes the decoder a while: 64 million pixels, decoded whole before reduced.
const std::string& slowPicture() {
  static const std::string bytes = solidPng(8000, 8000, false);
  return bytes;
}

TEST(PictureDecoder, StartsAtTheFirstPictureAndIsReused) {
  const bool first = PictureDecoder::instance().processId() == 0;
  // Before any picture of this program no decoder of the shown lane runs (unless a case before
  // this one in the shared run decoded one; the thumbnails' own lane may have one).
  const int before = decoderChildren();
  const std::string png = solidPng(20, 10, false);
  ASSERT_TRUE(decodeBytes(png, PictureWant::Full).ok());
  const int pid = PictureDecoder::instance().processId();
  EXPECT_GT(pid, 0);
  // A quick picture starts no second decoder beside its own.
  if (first) {
    EXPECT_EQ(decoderChildren(), before + 1);
  }
  const int running = decoderChildren();
  ASSERT_TRUE(decodeBytes(png, PictureWant::Full).ok());
  EXPECT_EQ(PictureDecoder::instance().processId(), pid);
  EXPECT_EQ(decoderChildren(), running);
}

// Every decoder can draw SVG text: an SVG after another picture goes to the decoder that
// picture started, no other is started for it, and its text is drawn as librsvg's own renderer
// draws it (the table of fonts and scripts is in svg_text_test.cpp).
TEST(PictureDecoder, AnSvgAfterAnotherPictureIsDrawnWithItsTextByTheSameDecoder) {
  if (!test::haveRsvgConvert()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  const std::string png = solidPng(20, 10, false);
  ASSERT_TRUE(decodeBytes(png, PictureWant::Full).ok());
  const int decoder = PictureDecoder::instance().processId();
  const int running = decoderChildren();
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='1024' height='256'>"
      "<rect width='1024' height='256' fill='white'/>"
      "<text x='20' y='170' font-size='120' font-family='sans-serif' fill='black'>Agnes</text>"
      "</svg>";
  const PictureResult drawn = decodeBytes(svg, PictureWant::Fitted, {512, 512});
  ASSERT_TRUE(drawn.ok()) << pictureFailureName(drawn.failure);
  ASSERT_EQ(drawn.image.GetWidth(), 512);
  ASSERT_EQ(drawn.image.GetHeight(), 128);
  test::TempDir dir;
  const std::vector<std::uint8_t> reference =
      test::rsvgRgb(dir.writeFile("agnes.svg", svg), 512, 128, dir / "agnes.png");
  ASSERT_FALSE(reference.empty());
  const test::DrawingDifference d =
      test::compareDrawings(drawn.image.GetData(), reference.data(), 512 * 128, 2);
  EXPECT_EQ(d.beyond, 0u) << "at most " << d.largest << ", mean " << d.mean << "; ink " << d.inkA
                          << " here, " << d.inkB << " in the reference";
  EXPECT_GT(d.inkB, 1000u);
  EXPECT_EQ(PictureDecoder::instance().processId(), decoder);
  EXPECT_EQ(decoderChildren(), running);
}

TEST(PictureDecoder, WhatTheCallerAsksForComesBack) {
  test::TempDir dir;
  const std::string png = solidPng(200, 100, true, 0x40);
  const std::string path = dir.writeFile("wide.png", png);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::lseek(fd, 7, SEEK_SET);  // the caller's offset is its own
  struct Case {
    const char* name;
    PictureSource source;
    PictureWant want;
    wxSize box;
    wxSize pixels;  // 0 × 0: none
  } cases[] = {
      {"fitted from a path", PictureSource::file(path), PictureWant::Fitted, {40, 40}, {40, 20}},
      {"fitted from a descriptor",
       PictureSource::descriptor(fd),
       PictureWant::Fitted,
       {50, 80},
       {50, 25}},
      {"fitted, fits already",
       PictureSource::bytes(png),
       PictureWant::Fitted,
       {400, 400},
       {200, 100}},
      {"full from bytes", PictureSource::bytes(png), PictureWant::Full, {0, 0}, {200, 100}},
      {"facts only", PictureSource::bytes(png), PictureWant::FactsOnly, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureRequest request;
    request.source = c.source;
    request.want = c.want;
    request.box = c.box;
    const PictureResult result = PictureDecoder::instance().decode(request);
    ASSERT_TRUE(result.ok()) << pictureFailureName(result.failure);
    EXPECT_EQ(result.facts.type, wxBITMAP_TYPE_PNG);
    EXPECT_EQ(result.facts.width, 200);
    EXPECT_EQ(result.facts.height, 100);
    EXPECT_TRUE(result.facts.hasAlpha);
    if (c.pixels.x == 0) {
      EXPECT_FALSE(result.image.IsOk());
      continue;
    }
    ASSERT_TRUE(result.image.IsOk());
    EXPECT_EQ(result.image.GetSize(), c.pixels);
    EXPECT_EQ(result.image.GetType(), wxBITMAP_TYPE_PNG);
    EXPECT_EQ(result.image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), 200);
    EXPECT_EQ(result.image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_HEIGHT), 100);
    ASSERT_TRUE(result.image.HasAlpha());
    EXPECT_EQ(result.image.GetRed(c.pixels.x / 2, c.pixels.y / 2), 0x40);
    EXPECT_EQ(result.image.GetAlpha(c.pixels.x / 2, c.pixels.y / 2), 0x40);
  }
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 7);
  ::close(fd);
}

TEST(PictureDecoder, IconEntriesAndTheirCount) {
  const std::string icon = pngIcon({16, 48, 32});
  struct Case {
    int index;
    int side;
  } cases[] = {{0, 16}, {1, 48}, {2, 32}, {-1, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    PictureRequest request;
    request.source = PictureSource::bytes(icon);
    request.type = wxBITMAP_TYPE_ICO;
    request.index = c.index;
    request.box = {24, 24};
    request.countFrames = true;
    const PictureResult result = PictureDecoder::instance().decode(request);
    ASSERT_TRUE(result.ok()) << pictureFailureName(result.failure);
    EXPECT_EQ(result.facts.width, c.side);
    EXPECT_EQ(result.facts.frames, 3);
    EXPECT_EQ(result.image.GetWidth(), std::min(c.side, 24));
  }
}

TEST(PictureDecoder, FailuresSayWhy) {
  // An image the file does not hold: the toolkit's GIF reader would read past its frames.
  for (const auto& [file, index] : {std::pair<std::string, int>{"pic.gif", 1},
                                    {"pic.gif", 7},
                                    {"icon.ico", 2},
                                    {"pic.jpg", -2}}) {
    SCOPED_TRACE(file + " " + std::to_string(index));
    PictureRequest request;
    request.source = PictureSource::file(
        fromFileName(tsl::test::sourceDir().string() + "/fuzz/seeds/picture_decoder/" + file));
    request.index = index;
    EXPECT_EQ(PictureDecoder::instance().decode(request).failure, PictureFailure::Undecodable);
  }
  EXPECT_EQ(decodeBytes("not a picture at all", PictureWant::Full).failure,
            PictureFailure::Undecodable);
  const std::string cut = solidPng(300, 300, false).substr(0, 90);
  EXPECT_EQ(decodeBytes(cut, PictureWant::Full).failure, PictureFailure::Undecodable);
  test::TempDir dir;
  PictureRequest missing;
  missing.source = PictureSource::file(fromFileName(dir / "gone.png"));
  EXPECT_EQ(PictureDecoder::instance().decode(missing).failure, PictureFailure::Unreadable);
  PictureRequest folder;
  folder.source = PictureSource::file(fromFileName(dir.path()));
  EXPECT_EQ(PictureDecoder::instance().decode(folder).failure, PictureFailure::Unreadable);
}

class PictureDecoderTypes : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  static void TearDownTestSuite() { wxImage::CleanUpHandlers(); }
};

// The reduced picture and the one the program makes of the answer keep the handler's type,
// WebP's too, whose number the toolkit's SetType refuses.
TEST_F(PictureDecoderTypes, TheHandlersTypeComesWithThePicture) {
  const std::string seeds = tsl::test::sourceDir().string() + "/fuzz/seeds/picture_decoder/";
  for (const auto& [file, type] : {std::pair<std::string, int>{"pic.webp", kBitmapTypeWebp},
                                   {"pic.jpg", wxBITMAP_TYPE_JPEG},
                                   {"pic.gif", wxBITMAP_TYPE_GIF}}) {
    SCOPED_TRACE(file);
    for (const wxSize box : {wxSize(0, 0), wxSize(5, 5)}) {
      PictureRequest request;
      request.source = PictureSource::file(fromFileName(seeds + file));
      request.box = box;
      const PictureResult result = PictureDecoder::instance().decode(request);
      ASSERT_TRUE(result.ok()) << pictureFailureName(result.failure);
      EXPECT_EQ(result.facts.type, type);
      EXPECT_EQ(static_cast<int>(result.image.GetType()), type);
    }
  }
}

TEST(PictureDecoder, ConfinementLeavesNoFilesSocketsOrProcesses) {
  const DecoderConfinement seen = PictureDecoder::instance().probeConfinement();
  ASSERT_TRUE(seen.answered);
  // It may read the font files fontconfig knows, which SVG text needs, held to them by the
  // kernel (Landlock), whose refusal of any other file is EACCES; a kernel without Landlock
  // leaves it no file at all.
  if (seen.fontReads) {
    EXPECT_EQ(seen.openFile, EACCES);
    EXPECT_GT(seen.fontFiles, 0);
    EXPECT_EQ(seen.openFont, 0);
  } else {
    EXPECT_EQ(seen.openFile, EPERM);
  }
  EXPECT_EQ(seen.statPath, EPERM);
  EXPECT_EQ(seen.openSocket, EPERM);
  EXPECT_EQ(seen.spawnProcess, EPERM);
  EXPECT_TRUE(seen.noNewPrivileges);
  if (seen.dataLimitBytes != -1) {
    EXPECT_EQ(seen.dataLimitBytes, kPictureDecodeBudgetMb << 20);
  }
}

// The decoder's libraries log into its standard error, which the program relays into its own
// log under the message's domain and level: a toolkit warning of the decoder fails the test
// during which it came, as one of the program's own does.
TEST(PictureDecoder, AToolkitWarningOfTheDecoderFailsTheTestItCameIn) {
  EXPECT_NONFATAL_FAILURE(
      EXPECT_EQ(PictureDecoder::instance().probeToolkitWarning(), PictureFailure::None),
      "toolkit warning: Pango: (picture decoder) a warning the program asked the decoder for");
}

TEST(PictureDecoder, OverTheBudgetEndsTheDecoderNotTheProgram) {
  PictureDecoder& decoder = PictureDecoder::instance();
  EXPECT_EQ(decoder.probeMemory(128), PictureFailure::None);
  EXPECT_EQ(decoder.probeMemory(kPictureDecodeBudgetMb * 2), PictureFailure::OverLimits);
  EXPECT_EQ(decoder.processId(), 0);
  // A picture whose decode would keep 2.4 GB: over the budget, unless a guard refuses it first.
  const PictureFailure jpeg =
      decodeBytes(multiScanJpeg(20000), PictureWant::Fitted, {400, 400}).failure;
  EXPECT_TRUE(jpeg == PictureFailure::OverLimits || jpeg == PictureFailure::Undecodable)
      << pictureFailureName(jpeg);
  const PictureResult next = decodeBytes(solidPng(30, 30, false), PictureWant::Full);
  ASSERT_TRUE(next.ok()) << pictureFailureName(next.failure);
  EXPECT_EQ(next.image.GetSize(), wxSize(30, 30));
}

// Raises this process's peak resident size by megabytes while it lives, at the cost of a few:
// the pages of one small memfd, mapped again and again, count once for every mapping.
class ResidentPeak {
 public:
  explicit ResidentPeak(std::int64_t megabytes) {
    fd_ = ::memfd_create("resident-peak", MFD_CLOEXEC);
    if (fd_ < 0 || ::ftruncate(fd_, kPiece) != 0) return;
    for (std::int64_t mb = 0; mb < megabytes; mb += kPiece >> 20) {
      void* map =
          ::mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, 0);
      if (map == MAP_FAILED) return;
      maps_.push_back(map);
    }
  }
  ~ResidentPeak() {
    for (void* map : maps_) ::munmap(map, kPiece);
    if (fd_ >= 0) ::close(fd_);
    // The peak is set back, for the cases after this one.
    std::ofstream("/proc/self/clear_refs") << "5";
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{16} << 20;
  int fd_ = -1;
  std::vector<void*> maps_;
};

// A field of this process's /proc/self/status in KiB; -1 when it is not there.
std::int64_t ownStatusKiB(const std::string& field) {
  std::istringstream status(test::readFile("/proc/self/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  return -1;
}

// The budget holds what a decode takes now. A decoder started while the program's peak
// resident size was far over the budget (the kernel hands it to the program's children as
// theirs) has the whole budget, and so has one whose decode before held most of it.
TEST(PictureDecoder, TheBudgetCountsWhatTheDecoderHoldsNotAPeakBeforeIt) {
  PictureDecoder& decoder = PictureDecoder::instance();
  for (const int pid : decoderChildPids()) ::kill(pid, SIGKILL);
  ASSERT_TRUE(waitFor([] { return decoderChildren() == 0; }));
  {
    const ResidentPeak peak(3 * kPictureDecodeBudgetMb);
    ASSERT_GT(ownStatusKiB("VmHWM:"), 3 * kPictureDecodeBudgetMb * 1024);
    EXPECT_EQ(decoder.probeMemory(128), PictureFailure::None);
    EXPECT_TRUE(decodeBytes(solidPng(30, 30, false), PictureWant::Full).ok());
  }
  const int pid = decoder.processId();
  EXPECT_NE(pid, 0);
  EXPECT_EQ(decoder.probeMemory(kPictureDecodeBudgetMb - 256), PictureFailure::None);
  EXPECT_EQ(decoder.probeMemory(kPictureDecodeBudgetMb - 256), PictureFailure::None);
  EXPECT_EQ(decoder.processId(), pid);
}

// The processor limit a picture gets, kept by the kernel (SIGXCPU), here at one second rather
// than a picture's twenty.
TEST(PictureDecoder, OverTheProcessorTimeEndsTheDecoderNotTheProgram) {
  PictureDecoder& decoder = PictureDecoder::instance();
  EXPECT_EQ(decoder.probeProcessorTime(1), PictureFailure::OverLimits);
  EXPECT_EQ(decoder.processId(), 0);
  const PictureResult next = decodeBytes(solidPng(30, 30, false), PictureWant::Full);
  ASSERT_TRUE(next.ok()) << pictureFailureName(next.failure);
}

TEST(PictureDecoder, KilledMidDecodeLeavesAFailureAndTheNextPictureDecodes) {
  PictureDecoder& decoder = PictureDecoder::instance();
  ASSERT_TRUE(decodeBytes(solidPng(8, 8, false), PictureWant::Full).ok());
  const int pid = decoder.processId();
  const long idle = cpuTicks(pid);
  auto slow = std::async(std::launch::async, [] {
    return decodeBytes(slowPicture(), PictureWant::Fitted, {64, 64});
  });
  // It is decoding once it uses processor time; idle, it waits for a request and uses none.
  ASSERT_TRUE(waitFor([&] { return cpuTicks(pid) > idle + 1; }));
  ::kill(pid, SIGKILL);
  const PictureResult killed = slow.get();
  EXPECT_EQ(killed.failure, PictureFailure::DecoderLost) << pictureFailureName(killed.failure);
  const PictureResult next = decodeBytes(solidPng(12, 6, false), PictureWant::Full);
  ASSERT_TRUE(next.ok()) << pictureFailureName(next.failure);
  EXPECT_NE(decoder.processId(), pid);
  // Killed while idle, it is started again as well.
  ::kill(decoder.processId(), SIGKILL);
  EXPECT_TRUE(decodeBytes(solidPng(12, 6, false), PictureWant::Full).ok());
}

// Whether the process runs (it may be gone, or ended and not yet reaped by whoever took it).
bool running(int pid) {
  const std::string text = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
         text[close + 2] != 'X';
}

// The decoder stays for the next picture once the thread that started it has ended, as a
// viewer window's worker does when its window closes.
TEST(PictureDecoder, OutlivesTheThreadThatStartedIt) {
  // The running decoders are ended, so that the thread below starts the next one.
  for (const int pid : decoderChildPids()) ::kill(pid, SIGKILL);
  ASSERT_TRUE(waitFor([] { return decoderChildren() == 0; }));
  bool decoded = false;
  int decoder = 0;
  pid_t thread = 0;
  std::thread([&] {
    thread = ::gettid();
    decoded = decodeBytes(solidPng(8, 8, false), PictureWant::Full).ok();
    decoder = PictureDecoder::instance().processId();
  }).join();
  ASSERT_TRUE(decoded);
  ASSERT_GT(decoder, 0);
  // Gone from the kernel's table: whatever its end sends, it has sent.
  const std::string task = "/proc/self/task/" + std::to_string(thread);
  ASSERT_TRUE(waitFor([&] { return ::access(task.c_str(), F_OK) != 0; }));
  EXPECT_TRUE(running(decoder));
  EXPECT_TRUE(decodeBytes(solidPng(12, 6, false), PictureWant::Full).ok());
  EXPECT_EQ(PictureDecoder::instance().processId(), decoder);
}

// However the program ends, its decoder ends with it, also in the middle of a picture, instead
// of running on to its limits.
TEST(PictureDecoder, EndsWithTheProgramMidDecode) {
  // A copy of this test program, which has started no decoder yet: the child below starts one.
  if (test::rerunInOwnProcess()) return;
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    std::thread spin(
        [] { PictureDecoder::instance().probeProcessorTime(kPictureDecodeCpuSeconds); });
    int pid = 0;
    while ((pid = PictureDecoder::instance().processId()) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    (void)!::write(report[1], &pid, sizeof pid);
    spin.join();
    ::_exit(0);
  }
  ::close(report[1]);
  int decoder = 0;
  const bool reported = ::read(report[0], &decoder, sizeof decoder) == sizeof decoder;
  ::close(report[0]);
  // At work on the request once it has used more processor time than a start takes.
  const bool spinning = reported && waitFor([&] { return cpuTicks(decoder) > 50; });
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  ASSERT_TRUE(spinning);
  // Its processor limit would end it only after twenty seconds.
  EXPECT_TRUE(waitFor([&] { return !running(decoder); }, std::chrono::seconds(5)));
  if (running(decoder)) ::kill(decoder, SIGKILL);
}

// A slow picture of the shown lane, decoded on a thread of its own from its start, which the
// decoder is at work on once started() says so.
struct SlowShownDecode {
  explicit SlowShownDecode(const std::string& bytes) {
    EXPECT_TRUE(decodeBytes(solidPng(8, 8, false), PictureWant::Full).ok());
    pid = PictureDecoder::instance().processId();
    idle = cpuTicks(pid);
    result = std::async(std::launch::async, [this, &bytes] {
      return decodeBytes(bytes, PictureWant::Fitted, {64, 64}, stop.token());
    });
  }
  bool started() const {
    return waitFor([&] { return cpuTicks(pid) > idle + 1; });
  }

  int pid = 0;
  long idle = 0;
  CancelSource stop;
  std::future<PictureResult> result;
};

TEST(PictureDecoder, StopRequestEndsTheDecode) {
  SlowShownDecode slow(slowPicture());
  ASSERT_TRUE(slow.started());
  slow.stop.cancel();
  EXPECT_EQ(slow.result.get().failure, PictureFailure::Cancelled);
  EXPECT_TRUE(decodeBytes(solidPng(12, 6, false), PictureWant::Full).ok());
}

// A picture beyond the bounds at its own size that decodes reduced within them (a JPEG at 1/2
// to 1/8) is shown so; asked for whole, it cannot be held and is refused as over the limits.
TEST(PictureDecoder, APictureBeyondTheBoundsShowsReducedAndIsRefusedWhole) {
  const std::vector<std::uint8_t> rgb = {0x11, 0x11, 0x11}, cmyk = {0x11, 0x11, 0x11, 0x11};
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  } cases[] = {
      {"a 24000 x 6000 panorama", test::jpegFile(0xC0, 24000, 6000, rgb, false, true), 24000, 6000},
      {"a 16384 x 16384 picture", test::jpegFile(0xC0, 16384, 16384, rgb, false, true), 16384,
       16384},
      {"a 16384 x 16384 CMYK picture", test::jpegFile(0xC0, 16384, 16384, cmyk, false, true), 16384,
       16384},
      {"a 16384 x 16384 arithmetic-coded picture",
       test::jpegFile(0xC9, 16384, 16384, rgb, false, true), 16384, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureResult fitted = decodeBytes(c.bytes, PictureWant::Fitted, {1600, 1600});
    ASSERT_TRUE(fitted.ok()) << pictureFailureName(fitted.failure);
    EXPECT_EQ(fitted.facts.type, wxBITMAP_TYPE_JPEG);
    EXPECT_EQ(fitted.facts.width, c.width);
    EXPECT_EQ(fitted.facts.height, c.height);
    ASSERT_TRUE(fitted.image.IsOk());
    EXPECT_EQ(std::max(fitted.image.GetWidth(), fitted.image.GetHeight()), 1600);
    EXPECT_EQ(fitted.image.GetOptionInt(wxIMAGE_OPTION_ORIGINAL_WIDTH), c.width);
    EXPECT_EQ(decodeBytes(c.bytes, PictureWant::Full).failure, PictureFailure::OverLimits);
    EXPECT_TRUE(decodeBytes(c.bytes, PictureWant::FactsOnly).ok());
  }
}

// A PNG panorama beyond the bounds by a side alone is shown fitted by the decoder, within its
// budget, at the shape of the picture; asked for whole it is over the limits.
TEST(PictureDecoder, APngPanoramaShowsFittedAndIsRefusedWhole) {
  using Kind = test::BandedPngKind;
  struct Case {
    std::uint32_t width, height;
    Kind kind;
    wxSize fitted;
  } cases[] = {{100000, 500, Kind::Rgb8, {1600, 8}}, {65000, 2000, Kind::Palette8, {1600, 49}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::string bytes = test::bandedPng(c.width, c.height, c.kind);
    const PictureResult fitted = decodeBytes(bytes, PictureWant::Fitted, {1600, 1600});
    ASSERT_TRUE(fitted.ok()) << pictureFailureName(fitted.failure);
    EXPECT_EQ(fitted.facts.type, wxBITMAP_TYPE_PNG);
    EXPECT_EQ(fitted.facts.width, static_cast<int>(c.width));
    EXPECT_EQ(fitted.facts.height, static_cast<int>(c.height));
    EXPECT_EQ(fitted.image.GetSize(), c.fitted);
    test::expectBands(fitted.image, static_cast<int>(c.width), static_cast<int>(c.height), c.kind);
    EXPECT_EQ(decodeBytes(bytes, PictureWant::Full).failure, PictureFailure::OverLimits);
  }
}

// A decode that is legal but slow: a run-length bitmap whose few bytes are read at once, so
// the decoder meets no read the stop word fails. 16 million pixels.
const std::string& slowRunLengthPicture() {
  static const std::string bytes = test::runLengthBmp(4000, 4000);
  return bytes;
}

bool processGone(int pid) {
  const std::string text = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || text.compare(close + 2, 1, "Z") == 0;
}

// The picture the user moved away from gives way at once: its decoder, deaf to the stop word
// in the middle of a decoder library's work, is ended rather than waited for, and the next
// picture goes to the lane's second decoder, started while the first was at work and warmed up
// with pictures of its own, whose answers the next picture's are not taken for.
TEST(PictureDecoder, AStoppedSlowDecodeGivesWayAtOnce) {
  PictureDecoder& decoder = PictureDecoder::instance();
  ASSERT_TRUE(decodeBytes(solidPng(8, 8, false), PictureWant::Full).ok());
  const int pid = decoder.processId();
  const long idle = cpuTicks(pid);
  CancelSource stop;
  auto slow = std::async(std::launch::async, [&] {
    return decodeBytes(slowRunLengthPicture(), PictureWant::Fitted, {64, 64}, stop.token());
  });
  // At work, with the second decoder started beside it.
  ASSERT_TRUE(waitFor([&] { return cpuTicks(pid) > idle + 2 && decoderChildren() >= 2; }));
  ASSERT_EQ(decoder.processId(), pid);
  stop.cancel();
  EXPECT_EQ(slow.get().failure, PictureFailure::Cancelled);
  // Killed: it ends as soon as the kernel has taken back its memory.
  EXPECT_TRUE(waitFor([&] { return processGone(pid); }, std::chrono::seconds(10)));
  const PictureResult next = decodeBytes(solidPng(12, 6, false), PictureWant::Full);
  ASSERT_TRUE(next.ok()) << pictureFailureName(next.failure);
  EXPECT_NE(decoder.processId(), pid);
  EXPECT_EQ(next.image.GetSize(), wxSize(12, 6));
  EXPECT_EQ(next.facts.type, wxBITMAP_TYPE_PNG);
  // Undisturbed, the same picture decodes whole.
  const PictureResult whole = decodeBytes(slowRunLengthPicture(), PictureWant::Fitted, {64, 64});
  ASSERT_TRUE(whole.ok()) << pictureFailureName(whole.failure);
  EXPECT_EQ(whole.facts.width, 4000);
}

// A row's icon is decoded by decoders of its own: a slow one holds no picture the user looks
// at, which is decoded while it is still at work.
TEST(PictureDecoder, ARowsIconHoldsNoShownPicture) {
  PictureRequest icon;
  icon.source = PictureSource::bytes(slowRunLengthPicture());
  icon.lane = PictureLane::Background;
  icon.box = {32, 32};
  // At work once a decoder other than the shown lane's uses processor time.
  std::map<int, long> idle;
  for (const int pid : decoderChildPids()) idle[pid] = cpuTicks(pid);
  auto slow =
      std::async(std::launch::async, [&] { return PictureDecoder::instance().decode(icon); });
  ASSERT_TRUE(waitFor([&] {
    for (const int pid : decoderChildPids())
      if (pid != PictureDecoder::instance().processId() && cpuTicks(pid) > idle[pid] + 2)
        return true;
    return false;
  }));
  const PictureResult shown = decodeBytes(solidPng(64, 64, false), PictureWant::Fitted, {32, 32});
  ASSERT_TRUE(shown.ok()) << pictureFailureName(shown.failure);
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the shown picture waited for the row's icon";
  const PictureResult done = slow.get();
  ASSERT_TRUE(done.ok()) << pictureFailureName(done.failure);
  EXPECT_EQ(done.image.GetSize(), wxSize(32, 32));
}

// The picture the user looks at goes ahead of every row's icon: one asked for while it is
// wanted waits for it (a page of thumbnails never holds it), and is decoded once it is done.
TEST(PictureDecoder, RowsIconsWaitForTheShownPicture) {
  SlowShownDecode slow(slowRunLengthPicture());
  ASSERT_TRUE(slow.started());
  const std::string iconBytes = solidPng(48, 48, false);
  PictureRequest icon;
  icon.source = PictureSource::bytes(iconBytes);
  icon.lane = PictureLane::Background;
  icon.box = {32, 32};
  auto row =
      std::async(std::launch::async, [&] { return PictureDecoder::instance().decode(icon); });
  // A 48² PNG takes a decoder a few milliseconds; the slow picture takes it seconds.
  EXPECT_EQ(row.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
      << "a row's icon went ahead of the shown picture";
  EXPECT_EQ(slow.result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  slow.stop.cancel();
  EXPECT_EQ(slow.result.get().failure, PictureFailure::Cancelled);
  const PictureResult done = row.get();
  ASSERT_TRUE(done.ok()) << pictureFailureName(done.failure);
  EXPECT_EQ(done.image.GetSize(), wxSize(32, 32));
}

// A picture refused by the bounds (its size, a GIF frame's, the coefficients libjpeg would
// keep, a lossless WebP's whole picture) is over the limits, not damaged; damaged bytes stay undecodable.
TEST(PictureDecoder, ARefusalByTheBoundsIsOverTheLimits) {
  struct Case {
    const char* name;
    std::string bytes;
    PictureFailure failure;
  } cases[] = {
      {"a PNG of 50000 x 50000", test::blackPng(50000, 50000, 16), PictureFailure::OverLimits},
      {"a BMP of 40000 x 40000", test::bmpOf(40000, 40000, 24, 0, 96), PictureFailure::OverLimits},
      {"a JPEG whose scans keep 2.4 GB of coefficients", multiScanJpeg(20000),
       PictureFailure::OverLimits},
      {"a lossless WebP of 11585 x 11585", test::losslessWebp(11585, 11585),
       PictureFailure::OverLimits},
      {"a PNG cut short", solidPng(300, 300, false).substr(0, 90), PictureFailure::Undecodable},
      {"a GIF frame of 65535 x 65535",
       std::string("GIF89a\x10\x00\x10\x00\x00\x00\x00", 13) +
           std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\x00\x02\x00\x3B", 13),
       PictureFailure::OverLimits},
      {"no picture at all", "not a picture", PictureFailure::Undecodable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const PictureWant want : {PictureWant::Fitted, PictureWant::Full}) {
      const PictureResult result = decodeBytes(c.bytes, want, {400, 400});
      EXPECT_EQ(result.failure, c.failure) << pictureFailureName(result.failure);
    }
  }
}

// A large picture's pixels cross while the decoder is still writing them: every band comes as
// written, the last one and the alpha after the colours included, through a kept answer memfd
// and through one of the answer's own.
TEST(PictureDecoder, ALargePictureReadWhileItIsWrittenComesWhole) {
  struct Case {
    wxSize size;
    bool alpha;
    unsigned char grey;
  } cases[] = {{{2000, 1500}, true, 0x41}, {{4000, 3000}, false, 0x52}, {{6000, 4000}, true, 0x63}};
  for (const Case& c : cases) {
    const PictureResult result =
        decodeBytes(solidPng(c.size.x, c.size.y, c.alpha, c.grey), PictureWant::Full);
    ASSERT_TRUE(result.ok()) << pictureFailureName(result.failure);
    ASSERT_EQ(result.image.GetSize(), c.size);
    ASSERT_EQ(result.image.HasAlpha(), c.alpha);
    const unsigned char* rgb = result.image.GetData();
    const std::size_t pixels = static_cast<std::size_t>(c.size.x) * c.size.y;
    for (std::size_t at : {std::size_t{0}, pixels / 2, pixels - 1}) {
      EXPECT_EQ(rgb[at * 3], c.grey) << c.size.x << " pixel " << at;
      EXPECT_EQ(rgb[at * 3 + 2], c.grey) << c.size.x << " pixel " << at;
      if (c.alpha) {
        EXPECT_EQ(result.image.GetAlpha()[at], c.grey) << c.size.x << " alpha " << at;
      }
    }
  }
}

// Decodes sent ahead, as the thumbnailer sends them (PictureDecoder::submit).

PictureRequest backgroundBytes(const std::string& bytes, wxSize box = {0, 0}) {
  PictureRequest request;
  request.source = PictureSource::bytes(bytes);
  request.lane = PictureLane::Background;
  request.want = box.x > 0 ? PictureWant::Fitted : PictureWant::Full;
  request.box = box;
  return request;
}

// Whether the result is a picture of that size in that grey.
testing::AssertionResult isGreyPicture(const PictureResult& result, wxSize size,
                                       unsigned char grey) {
  if (!result.ok()) return testing::AssertionFailure() << pictureFailureName(result.failure);
  if (result.image.GetSize() != size)
    return testing::AssertionFailure()
           << result.image.GetWidth() << "x" << result.image.GetHeight() << " came";
  for (const wxPoint at : {wxPoint(0, 0), wxPoint(size.x - 1, size.y - 1)})
    if (result.image.GetRed(at.x, at.y) != grey)
      return testing::AssertionFailure()
             << "grey " << int(result.image.GetRed(at.x, at.y)) << " where " << int(grey);
  return testing::AssertionSuccess();
}

// The background lane's decoder, once it decodes a picture.
int backgroundDecoder() {
  EXPECT_TRUE(PictureDecoder::instance().decode(backgroundBytes(solidPng(4, 4, false))).ok());
  return PictureDecoder::instance().processId(PictureLane::Background);
}

// Each decode sent ahead gets its own picture, whichever order they are collected in: an
// answer the caller has not read yet is never overwritten by the next one's, and one collected
// after a later one still holds its own pixels.
TEST(PictureDecoderAhead, EveryDecodeSentAheadGetsItsOwnPicture) {
  PictureDecoder& decoder = PictureDecoder::instance();
  const int pid = backgroundDecoder();
  struct Case {
    wxSize size;
    bool alpha;
    unsigned char grey;
  };
  const Case cases[] = {{{300, 200}, true, 0x20},
                        {{200, 300}, false, 0x60},
                        {{64, 64}, false, 0xA0},
                        {{90, 30}, true, 0xE0}};
  std::vector<std::string> files;
  for (const Case& c : cases) files.push_back(solidPng(c.size.x, c.size.y, c.alpha, c.grey));
  // Four in flight at once, collected last first.
  std::vector<PendingPicture> pending;
  for (const std::string& file : files)
    pending.push_back(
        decoder.submit(backgroundBytes(file), {}, pending.empty() ? nullptr : &pending.back()));
  for (std::size_t i = pending.size(); i-- > 0;)
    EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(pending[i])), cases[i].size, cases[i].grey))
        << i;
  // As the thumbnailer sends them: the next one submitted before the one before is collected.
  PendingPicture before;
  for (int round = 0; round < 12; ++round) {
    PendingPicture next = decoder.submit(backgroundBytes(files[round % 4]), {}, &before);
    if (round > 0) {
      const Case& was = cases[(round - 1) % 4];
      EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(before)), was.size, was.grey)) << round;
    }
    before = std::move(next);
  }
  EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(before)), cases[3].size, cases[3].grey));
  // All went to the lane's one decoder.
  EXPECT_EQ(decoder.processId(PictureLane::Background), pid);
  // Fitted ones too, and a failure among them stays its own.
  PendingPicture fitted = decoder.submit(backgroundBytes(files[0], {30, 30}));
  PendingPicture broken = decoder.submit(backgroundBytes("not a picture"), {}, &fitted);
  PendingPicture last = decoder.submit(backgroundBytes(files[1], {30, 30}), {}, &broken);
  EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(fitted)), {30, 20}, 0x20));
  EXPECT_EQ(decoder.collect(std::move(broken)).failure, PictureFailure::Undecodable);
  EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(last)), {20, 30}, 0x60));
}

// A decode stopped while another sent after it is still wanted ends at once and leaves that
// one to decode (the stop word would end both); one stopped or dropped with none wanted
// behind it stops the decoder's work on it, and the next picture decodes in the same decoder.
TEST(PictureDecoderAhead, AStoppedOrDroppedDecodeLeavesTheOthersToDecode) {
  PictureDecoder& decoder = PictureDecoder::instance();
  const int pid = backgroundDecoder();
  const std::string small = solidPng(40, 20, false, 0x30);
  {
    CancelSource stop;
    PendingPicture slow = decoder.submit(backgroundBytes(slowPicture(), {64, 64}));
    PendingPicture wanted = decoder.submit(backgroundBytes(small), {}, &slow);
    stop.cancel();
    EXPECT_EQ(decoder.collect(std::move(slow), stop.token()).failure, PictureFailure::Cancelled);
    EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(wanted)), {40, 20}, 0x30));
  }
  {
    // Stopped at work, the only one wanted: the decoder stops on it.
    PendingPicture first = decoder.submit(backgroundBytes(small));
    PendingPicture slow = decoder.submit(backgroundBytes(slowPicture(), {64, 64}), {}, &first);
    EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(first)), {40, 20}, 0x30));
    const long idle = cpuTicks(pid);
    ASSERT_TRUE(waitFor([&] { return cpuTicks(pid) > idle + 1; }));
    CancelSource stop;
    stop.cancel();
    EXPECT_EQ(decoder.collect(std::move(slow), stop.token()).failure, PictureFailure::Cancelled);
  }
  {
    // Dropped uncollected, behind one collected: the next caller's picture is not stopped.
    PendingPicture first = decoder.submit(backgroundBytes(small));
    PendingPicture slow = decoder.submit(backgroundBytes(slowPicture(), {64, 64}), {}, &first);
    EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(first)), {40, 20}, 0x30));
    slow = PendingPicture();
    EXPECT_TRUE(isGreyPicture(decoder.decode(backgroundBytes(small)), {40, 20}, 0x30));
  }
  EXPECT_EQ(decoder.processId(PictureLane::Background), pid) << "a stop ended the decoder";
}

// A decoder that dies with two requests in it: the one at work fails as the decoder's loss,
// the one it had not taken goes to a new decoder and decodes there.
TEST(PictureDecoderAhead, ADecoderDyingWithTwoInItLosesOnlyTheOneAtWork) {
  PictureDecoder& decoder = PictureDecoder::instance();
  const int pid = backgroundDecoder();
  const long idle = cpuTicks(pid);
  PendingPicture slow = decoder.submit(backgroundBytes(slowPicture(), {64, 64}));
  PendingPicture behind = decoder.submit(backgroundBytes(solidPng(40, 20, false, 0x30)), {}, &slow);
  ASSERT_TRUE(waitFor([&] { return cpuTicks(pid) > idle + 1; }));
  ::kill(pid, SIGKILL);
  const PictureResult lost = decoder.collect(std::move(slow));
  EXPECT_EQ(lost.failure, PictureFailure::DecoderLost) << pictureFailureName(lost.failure);
  EXPECT_TRUE(isGreyPicture(decoder.collect(std::move(behind)), {40, 20}, 0x30));
  EXPECT_NE(decoder.processId(PictureLane::Background), pid);
  EXPECT_GT(decoder.processId(PictureLane::Background), 0);
}

}  // namespace
}  // namespace tsl
