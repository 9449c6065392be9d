// Pictures decoded in this process, as the preview and the thumbnails did before the decoder
// process, beside the same pictures decoded by the decoder process: fitted into the quick
// view's box, whole as the viewer window asks for them, and a folder of pictures made into
// thumbnails as the thumbnailer makes them. callerCpuMs is the processor time of the thread
// that asked, per picture: the decode itself before, only the hand-over after.
//
//   TSL_PICTURE_DECODE_DIR   a folder with p16.png, p4000.png, p11585.png, p4000.jpg, agnes.svg
//                            and thumbs/ (bench/compare-picture-preview.sh makes it)
#include "imageio/image_handlers.h"
#include "imageio/picture_decode.h"
#include "imageio/picture_decoder.h"
#include "ui/thumbnailer.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <wx/init.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string folder() {
  const char* dir = std::getenv("TSL_PICTURE_DECODE_DIR");
  return dir ? dir : "";
}

double threadMs() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

bool decodeOnce(const std::string& path, bool inProcess, tsl::PictureWant want, wxSize box) {
  if (inProcess) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    tsl::PictureDecodeParams params;
    params.want = want;
    params.box = box;
    const bool ok = tsl::decodePictureHere(fd, params, nullptr).ok();
    ::close(fd);
    return ok;
  }
  tsl::PictureRequest request;
  request.source = tsl::PictureSource::file(wxString::FromUTF8(path));
  request.want = want;
  request.box = box;
  return tsl::PictureDecoder::instance().decode(request).ok();
}

void run(benchmark::State& state, const std::vector<std::string>& files, bool inProcess,
         tsl::PictureWant want, wxSize box) {
  if (files.empty() || folder().empty()) {
    state.SkipWithError("TSL_PICTURE_DECODE_DIR names no folder of pictures");
    return;
  }
  // The decoder's start belongs to the first picture of a run, not to every one.
  if (!inProcess && !decodeOnce(files.front(), false, want, box)) {
    state.SkipWithError("the decoder refused the picture");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const double before = threadMs();
    for (const std::string& file : files)
      if (!decodeOnce(file, inProcess, want, box)) {
        state.SkipWithError(("could not decode " + file).c_str());
        return;
      }
    cpu += threadMs() - before;
  }
  state.counters["callerCpuMs"] = benchmark::Counter(cpu / static_cast<double>(files.size()),
                                                     benchmark::Counter::kAvgIterations);
}

// Ends the running decoders (the shown lane's spare too), so that the next picture starts one
// (the client sees it gone as it sends, and sends again to a new one).
void endDecoder() {
  bool ended = false;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const std::string stat = std::string("/proc/") + entry->d_name + "/stat";
      char text[512] = {};
      const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      const ssize_t got = ::read(fd, text, sizeof text - 1);
      ::close(fd);
      const std::string line(text, got > 0 ? static_cast<std::size_t>(got) : 0);
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos || line.find("(tessaline-dec") == std::string::npos) continue;
      if (std::atoi(line.c_str() + close + 4) != ::getpid()) continue;
      ::kill(std::atoi(entry->d_name), SIGKILL);
      ended = true;
    }
    ::closedir(proc);
  }
  if (!ended) return;
  timespec pause{0, 2000000};
  nanosleep(&pause, nullptr);
}

// A picture of a session's first picture: the decoder's start and the picture's decode.
void runFirst(benchmark::State& state, const std::string& file) {
  if (folder().empty()) {
    state.SkipWithError("TSL_PICTURE_DECODE_DIR names no folder of pictures");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    endDecoder();
    state.ResumeTiming();
    if (!decodeOnce(file, false, tsl::PictureWant::Fitted, {900, 900})) {
      state.SkipWithError(("could not decode " + file).c_str());
      return;
    }
  }
}

// The first SVG of a session, after another picture: the decoder that picture started draws it.
void runSvgAfterAPicture(benchmark::State& state, bool inProcess) {
  const std::string png = folder() + "/p16.png", svg = folder() + "/agnes.svg";
  if (folder().empty()) {
    state.SkipWithError("TSL_PICTURE_DECODE_DIR names no folder of pictures");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!inProcess) endDecoder();
    const bool before = decodeOnce(png, inProcess, tsl::PictureWant::Fitted, {900, 900});
    state.ResumeTiming();
    if (!before || !decodeOnce(svg, inProcess, tsl::PictureWant::Fitted, {900, 900})) {
      state.SkipWithError("could not decode p16.png or agnes.svg");
      return;
    }
  }
}

std::vector<std::string> thumbnailFiles() {
  std::vector<std::string> files;
  const std::string dir = folder() + "/thumbs";
  if (DIR* listing = ::opendir(dir.c_str())) {
    while (dirent* entry = ::readdir(listing))
      if (entry->d_name[0] != '.') files.push_back(dir + "/" + entry->d_name);
    ::closedir(listing);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A folder's thumbnails: each file's picture decoded fitted into twice the thumbnail's side,
// and the thumbnail fitted from it.
constexpr int kThumbnailPixels = 48;

// As the thumbnailer made one before the decoder process, in this process: the file asked
// after, the thumbnail cache looked up (nothing there), the picture decoded by the handler its
// name says, the thumbnail fitted.
bool thumbnailInProcess(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const wxString name = wxString::FromUTF8(path);
  const std::string cached = tsl::thumbnailCacheName(tsl::thumbnailUri(name));
  const std::string cache = std::string(g_get_user_cache_dir()) + "/thumbnails/";
  for (const char* flavour : {"normal", "large", "x-large", "xx-large"}) {
    const int fd = ::open((cache + flavour + "/" + cached).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  wxImageHandler* handler = wxImage::FindHandler(name.AfterLast('.').Lower(), wxBITMAP_TYPE_ANY);
  if (handler == nullptr) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  tsl::PictureDecodeParams params;
  params.want = tsl::PictureWant::Fitted;
  params.box = {kThumbnailPixels * 2, kThumbnailPixels * 2};
  params.type = handler->GetType();
  const tsl::PictureResult result = tsl::decodePictureHere(fd, params, nullptr);
  ::close(fd);
  return result.ok() && tsl::fitThumbnail(result.image, kThumbnailPixels).IsOk();
}

enum class ThumbnailWay { InProcess, OneByOne, Ahead };

// The folder's thumbnails made one way: in this process; through the thumbnailer's chain one
// after another (makeThumbnail); or as the thumbnailer's worker makes them, the next file's
// begun before the one before is finished (beginThumbnail).
void runThumbnails(benchmark::State& state, const std::vector<std::string>& files,
                   ThumbnailWay way) {
  if (files.empty() || folder().empty()) {
    state.SkipWithError("TSL_PICTURE_DECODE_DIR names no folder of pictures");
    return;
  }
  // The decoder's start belongs to the first picture of a run, not to every one.
  if (way != ThumbnailWay::InProcess &&
      !tsl::makeThumbnail(wxString::FromUTF8(files.front()), kThumbnailPixels).IsOk()) {
    state.SkipWithError("the decoder refused the picture");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const double before = threadMs();
    bool ok = true;
    if (way == ThumbnailWay::Ahead) {
      std::unique_ptr<tsl::BegunThumbnail> begun;
      for (const std::string& file : files) {
        auto next =
            tsl::beginThumbnail(wxString::FromUTF8(file), kThumbnailPixels, {}, begun.get());
        if (begun != nullptr) ok = begun->finish({}).IsOk() && ok;
        begun = std::move(next);
      }
      if (begun != nullptr) ok = begun->finish({}).IsOk() && ok;
    } else {
      for (const std::string& file : files)
        ok = (way == ThumbnailWay::InProcess
                  ? thumbnailInProcess(file)
                  : tsl::makeThumbnail(wxString::FromUTF8(file), kThumbnailPixels).IsOk()) &&
             ok;
    }
    cpu += threadMs() - before;
    if (!ok) {
      state.SkipWithError("a thumbnail could not be made");
      return;
    }
  }
  state.counters["callerCpuMs"] = benchmark::Counter(cpu / static_cast<double>(files.size()),
                                                     benchmark::Counter::kAvgIterations);
}

void registerCases() {
  struct Picture {
    const char* name;
  } pictures[] = {{"p16.png"}, {"p4000.png"}, {"p11585.png"}, {"p4000.jpg"}};
  for (const Picture& picture : pictures) {
    const std::vector<std::string> one = {folder() + "/" + picture.name};
    for (const bool inProcess : {true, false}) {
      const std::string where = inProcess ? "InProcess" : "Decoder";
      benchmark::RegisterBenchmark(
          ("BM_QuickViewFitted/" + where + "/" + picture.name).c_str(),
          [one, inProcess](benchmark::State& state) {
            run(state, one, inProcess, tsl::PictureWant::Fitted, {900, 900});
          })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("BM_ViewerFull/" + where + "/" + picture.name).c_str(),
                                   [one, inProcess](benchmark::State& state) {
                                     run(state, one, inProcess, tsl::PictureWant::Full, {0, 0});
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  for (const char* name : {"p16.png", "agnes.svg", "p4000.jpg"})
    benchmark::RegisterBenchmark(
        (std::string("BM_FirstPicture/Decoder/") + name).c_str(),
        [file = folder() + "/" + name](benchmark::State& state) { runFirst(state, file); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (const bool inProcess : {true, false})
    benchmark::RegisterBenchmark(
        (std::string("BM_SvgAfterAPicture/") + (inProcess ? "InProcess" : "Decoder")).c_str(),
        [inProcess](benchmark::State& state) { runSvgAfterAPicture(state, inProcess); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  const std::vector<std::string> thumbs = thumbnailFiles();
  for (const auto& [way, name] : {std::pair{ThumbnailWay::InProcess, "InProcess"},
                                  std::pair{ThumbnailWay::OneByOne, "DecoderOneByOne"},
                                  std::pair{ThumbnailWay::Ahead, "Decoder"}})
    benchmark::RegisterBenchmark(
        (std::string("BM_Thumbnails/") + name).c_str(),
        [thumbs, way = way](benchmark::State& state) { runThumbnails(state, thumbs, way); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
  wxInitializer toolkit;
  tsl::registerImageHandlers();
  registerCases();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
