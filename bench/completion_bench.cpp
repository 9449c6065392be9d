// Path completion in a directory of 100,000 entries: the sorted name index is built once per
// listing, and each keystroke only filters it (two binary searches), adds the history entries
// of the same directory and makes the rows the list has in view (at most 8).
//
// BM_Keystroke/N types the first N characters of a common stem, so N = 0 offers every entry
// (the worst case: the user has just typed the directory's separator).
#include "core/history_list.h"
#include "ui/locator_source.h"
#include "ui/path_completion.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace {

using namespace tsl;

constexpr int kEntries = 100000;

// Assorted case, stems and extensions in no particular order; 2% directories.
const std::vector<LocatorEntry>& listing() {
  static const std::vector<LocatorEntry> entries = [] {
    static const char* const kStems[] = {"report", "Photo", "notes",  "IMG_",    "draft",
                                         "Backup", "data",  "_cache", ".config", "Zeta"};
    static const char* const kExtensions[] = {"txt", "JPG", "dat", "tmp", "log", "tar.gz"};
    std::vector<LocatorEntry> out;
    out.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      const unsigned scrambled = static_cast<unsigned>(i) * 2654435761u % 1000003u;
      const bool directory = i % 50 == 0;
      out.push_back({wxString::FromUTF8(fmt::format("{}{:07}{}{}", kStems[scrambled % 10],
                                                    scrambled, directory ? "" : ".",
                                                    directory ? "" : kExtensions[i % 6])),
                     directory});
    }
    return out;
  }();
  return entries;
}

void fillHistories() {
  std::vector<wxString> entries;
  for (int i = 0; i < 50; ++i)
    entries.push_back(wxString::FromUTF8(fmt::format("/data/big/report{:07}/sub{}", i * 7, i)));
  HistoryList::get(HistoryKind::ChangeDir).assign(entries);
  HistoryList::get(HistoryKind::Directories).assign(std::move(entries));
}

void BM_BuildNameIndex(benchmark::State& state) {
  const std::vector<LocatorEntry>& entries = listing();
  for (auto _ : state) benchmark::DoNotOptimize(buildNameIndex(entries, false));
  state.SetLabel("once per listing");
}
BENCHMARK(BM_BuildNameIndex)->Unit(benchmark::kMillisecond);

void BM_Keystroke(benchmark::State& state) {
  fillHistories();
  const std::vector<NameIndexEntry> index = buildNameIndex(listing(), false);
  const wxString partial = wxString("report0").Left(static_cast<size_t>(state.range(0)));
  const std::vector<HistoryKind> kinds = {HistoryKind::ChangeDir, HistoryKind::Directories};
  const wxString head = "/data/big/";
  std::size_t offered = 0;
  for (auto _ : state) {
    const NameMatches matches = matchNames(index, partial);
    std::vector<CompletionCandidate> history;
    appendHistoryCandidates("/data/big", partial, kinds, index, history);
    offered = matches.size() + history.size();
    for (std::size_t row = 0; row < std::min<std::size_t>(offered, 8); ++row) {
      const CompletionCandidate candidate =
          row < matches.size() ? CompletionCandidate{head + index[matches.at(row)].name,
                                                     index[matches.at(row)].lowerName, wxString(),
                                                     index[matches.at(row)].isDirectory}
                               : history[row - matches.size()];
      benchmark::DoNotOptimize(completionRow(candidate, false));
    }
  }
  state.counters["offered"] = static_cast<double>(offered);
}
BENCHMARK(BM_Keystroke)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
