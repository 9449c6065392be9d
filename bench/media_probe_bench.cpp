// The media and audio probes over the committed fixtures, and a command mode that describes
// every file it is given, for bench/compare-ffprobe.sh:
//   media_probe_bench --probe-list FILE   one path a line; prints one line of facts per path
#include "formats/media/audio_probe.h"
#include "formats/media/media_probe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A video file's facts, or else an audio file's, on one line.
std::string describe(const std::string& path) {
  const tsl::MediaInfo media = tsl::probeMedia(path);
  if (media.found)
    return media.format + " | " + tsl::describeVideoStream(media.video) + " | " +
           tsl::describeAudioStream(media.audio) + " | " + tsl::formatDuration(media.durationMs);
  const tsl::AudioInfo audio = tsl::probeAudio(path);
  return tsl::describeAudioStream(audio.stream) + " | " + tsl::formatDuration(audio.durationMs) +
         " | " + audio.title;
}

std::vector<std::string> fixtureFiles() {
  std::vector<std::string> files;
  const std::filesystem::path root =
      std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/formats/fixtures";
  for (const char* folder : {"audio", "video"})
    for (const auto& item : std::filesystem::directory_iterator(root / folder))
      if (item.path().extension() != ".json") files.push_back(item.path().string());
  return files;
}

void BM_DescribeEveryFixture(benchmark::State& state) {
  const std::vector<std::string> files = fixtureFiles();
  for (auto _ : state)
    for (const std::string& file : files) benchmark::DoNotOptimize(describe(file));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}
BENCHMARK(BM_DescribeEveryFixture);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--probe-list") == 0) {
    std::ifstream list(argv[2]);
    std::string path;
    while (std::getline(list, path)) std::printf("%s\t%s\n", path.c_str(), describe(path).c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
