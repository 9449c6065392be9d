// Preparing a delimited-text file for the table view, as the file view of a panel asks for it:
// read from disk, decoded, parsed up to the preview's row limit. Two 16 MiB files: a customer
// list as spreadsheets write it, and nothing but commas (one record of 16.7 million fields).
// Command modes for bench/compare-csv-preview-python.sh:
//   csv_preview_bench --make FILE list|commas   writes one of the two files
//   csv_preview_bench --prepare FILE            prepares it, prints the kind, rows and columns
#include "preview/prepare/preview_preparation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kSixteenMiB = std::size_t{16} << 20;

// Numbers, plain words, quoted text with the delimiter and doubled quotes in it, and now and
// then a quoted line break; cut to exactly 16 MiB.
std::string customerList() {
  std::string text = "id,name,city,amount,note\n";
  for (std::size_t i = 0; text.size() < kSixteenMiB; ++i) {
    text += std::to_string(i);
    text += ",Customer ";
    text += std::to_string(i % 977);
    text += i % 3 == 0 ? ",\"Berlin, Mitte\"," : ",K\xC3\xB6ln,";
    text += std::to_string(i * 37 % 100'000);
    text += ".";
    text += std::to_string(i % 100);
    text += i % 50 == 0 ? ",\"said \"\"hi\"\"\nthen left\"\n" : ",ok\n";
  }
  text.resize(kSixteenMiB);
  return text;
}

std::string contentOf(const std::string& kind) {
  return kind == "commas" ? std::string(kSixteenMiB, ',') : customerList();
}

std::shared_ptr<tsl::PreparedPreview> prepareFile(const std::string& path) {
  const wxString name = wxString::FromUTF8(path.substr(path.rfind('/') + 1));
  tsl::PreviewRequest request =
      tsl::requestForEntry(wxString::FromUTF8(path), name, {}, false, false, nullptr);
  return tsl::preparePreview(request, {});
}

std::string benchFile(const std::string& kind) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/tsl-bench-" + kind + ".csv";
  std::ofstream(path, std::ios::binary) << contentOf(kind);
  return path;
}

void prepareBench(benchmark::State& state, const std::string& kind) {
  const std::string path = benchFile(kind);
  for (auto _ : state) {
    const auto prepared = prepareFile(path);
    if (!prepared->is<tsl::prepared::Table>()) state.SkipWithError("no table");
    benchmark::DoNotOptimize(prepared->as<tsl::prepared::Table>().table.rows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSixteenMiB));
  std::remove(path.c_str());
}

void BM_PrepareCustomerList(benchmark::State& state) { prepareBench(state, "list"); }
BENCHMARK(BM_PrepareCustomerList)->Unit(benchmark::kMillisecond);

void BM_PrepareCommas(benchmark::State& state) { prepareBench(state, "commas"); }
BENCHMARK(BM_PrepareCommas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    std::ofstream(argv[2], std::ios::binary) << contentOf(argv[3]);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) {
    const auto prepared = prepareFile(argv[2]);
    std::printf("kind %zu, %zu rows, %zu columns\n", prepared->shown.index(),
                prepared->as<tsl::prepared::Table>().table.rows.size(),
                prepared->as<tsl::prepared::Table>().table.columns.size());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
