// The delimited-text parser over generated tables, and a command mode for
// bench/compare-csv-python.sh:
//   csv_bench --parse FILE   reads the whole file, parses it without a row limit, prints the
//                            row and column counts
#include "formats/text/csv_table.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Rows of a customer list: numbers, plain words, quoted text with the delimiter and doubled
// quotes in it, and now and then a quoted line break, as spreadsheets write them.
std::string makeTable(std::size_t bytes) {
  std::string text = "id,name,city,amount,note\n";
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    text += std::to_string(i);
    text += ",Customer ";
    text += std::to_string(i % 977);
    text += i % 3 == 0 ? ",\"Berlin, Mitte\"," : ",K\xC3\xB6ln,";
    text += std::to_string(i * 37 % 100'000);
    text += ".";
    text += std::to_string(i % 100);
    text += i % 50 == 0 ? ",\"said \"\"hi\"\"\nthen left\"\n" : ",ok\n";
  }
  return text;
}

void BM_ParseWhole(benchmark::State& state) {
  const std::string text = makeTable(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    tsl::CsvTable table = tsl::parseCsv(text, 0, 0);
    benchmark::DoNotOptimize(table.rows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseWhole)->Arg(10)->Unit(benchmark::kMillisecond);

// What the preview asks for: the first 200,000 rows of a file far longer.
void BM_ParsePreviewLimit(benchmark::State& state) {
  const std::string text = makeTable(100U << 20);
  for (auto _ : state) {
    tsl::CsvTable table = tsl::parseCsv(text, 200'000, 0);
    benchmark::DoNotOptimize(table.rows.data());
  }
}
BENCHMARK(BM_ParsePreviewLimit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--parse") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const tsl::CsvTable table = tsl::parseCsv(text, 0, 0);
    std::printf("%zu rows, %zu columns\n", table.rows.size(), table.columns.size());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    std::ofstream(argv[2], std::ios::binary) << makeTable(std::stoul(argv[3]) << 20);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
