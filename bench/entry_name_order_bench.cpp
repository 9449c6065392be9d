// Sorting a large listing by name in each collation mode.
#include "core/entry_name_order.h"

#include <benchmark/benchmark.h>
#include <wx/uilocale.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The fixed seed gives every mode the same names for a given count, so their timings compare like
// with like.
std::vector<tsl::FileEntry> makeEntries(size_t count) {
  std::mt19937 random(42);
  const wxString alphabet =
      wxString::FromUTF8("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789._-\xC3\xA9");
  std::vector<tsl::FileEntry> entries(count);
  for (auto& entry : entries) {
    // Lengths run from 4 to 23 characters.
    const size_t length = 4 + random() % 20;
    for (size_t i = 0; i < length; ++i) entry.name += alphabet[random() % alphabet.length()];
  }
  return entries;
}

void BM_SortByName(benchmark::State& state) {
  wxUILocale::UseDefault();
  const auto mode = static_cast<std::int32_t>(state.range(0));
  const auto source = makeEntries(static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    // Each iteration sorts a fresh unsorted copy; sorting in place would hand later iterations
    // already ordered input. The copy is made inside the timed loop, so its cost is in the result.
    auto entries = source;
    std::stable_sort(entries.begin(), entries.end(), [mode](const auto& a, const auto& b) {
      return tsl::compareEntryNames(a, b, mode) < 0;
    });
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
// The product gives eight runs: modes 0 to 3, each at both sizes.
BENCHMARK(BM_SortByName)
    ->ArgsProduct({{0, 1, 2, 3}, {10000, 100000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
