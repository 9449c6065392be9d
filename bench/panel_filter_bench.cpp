// Switching a panel's tab between two saved filters over a 100,000-entry folder: the GUI
// thread's whole share of it (the rules compiled, the listing filtered again, the view reloaded
// and repainted, the header's count updated). It must stay under 50 ms. Next to it, choosing
// the same tab again, which finds the rules unchanged and only repaints.
//
// TSL_PANEL_FILTER_BENCH_DIR names the folder to use (made when missing or incomplete, and
// kept); without it a fresh one is made under /tmp and removed at the end. It needs an X
// display (run it under xvfb-run); without one it says so and skips.
#include "model/filter.h"
#include "model/filter_store.h"
#include "panel/panel.h"
#include "views/listing_view.h"
#include "fixture_dir.h"
#include "gui_bench_main.h"
#include "large_folder.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kEntries = 100000;

tsl::FilterRule benchRule(int32_t action, const char* mask, std::optional<tsl::Rgb> colour = {}) {
  tsl::FilterRule rule;
  rule.name = "bench";
  rule.action = action;
  rule.colour = colour;
  tsl::FilterCondition condition;
  condition.kind = tsl::FilterCondition::Name;
  condition.mask = mask;
  rule.conditions.push_back(condition);
  return rule;
}

struct Fixture : FixtureDir {
  Fixture() : FixtureDir("TSL_PANEL_FILTER_BENCH_DIR", "/tmp/tsl-panel-filter-bench-XXXXXX") {
    fillLargeFolder(dir, kEntries, true);
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 900));
    panel = new tsl::Panel(frame, nullptr, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    panel->navigateTo(wxString::FromUTF8(dir));
    if (!runUntil([&] { return !panel->isLoading() && panel->model(); })) {
      std::fprintf(stderr, "panel_filter_bench: the folder was not listed\n");
      std::exit(1);
    }

    auto& store = tsl::SavedFilterStore::instance();
    using R = tsl::FilterRule;
    const auto logs = store.add({0,
                                 "logs and text",
                                 {{benchRule(R::Ignore, "*.log"),
                                   benchRule(R::Recolour, "*.txt", tsl::Rgb{200, 40, 40})}}});
    const auto photos =
        store.add({0,
                   "photos",
                   {{benchRule(R::Recolour, "photo*", tsl::Rgb{40, 40, 200}),
                     benchRule(R::Ignore, "*.tmp"), benchRule(R::Ignore, "*.tar.gz")}}});
    panel->tabBar().tabs().add({0, "logs", wxString(), static_cast<std::uint64_t>(logs)});
    panel->tabBar().tabs().add({0, "photos", wxString(), static_cast<std::uint64_t>(photos)});
    settle();
  }

  bool runUntil(const std::function<bool()>& done) {
    wxGUIEventLoop* loop = static_cast<wxGUIEventLoop*>(wxEventLoopBase::GetActive());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop->DispatchTimeout(1);
      wxTheApp->ProcessPendingEvents();
    }
    return true;
  }

  void settle() {
    wxTheApp->ProcessPendingEvents();
    panel->Update();
  }

  wxGUIEventLoop loop;
  wxEventLoopActivator activate{&loop};
  wxFrame* frame = nullptr;
  tsl::Panel* panel = nullptr;
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

// The tab's choice as a click on the strip makes it, then the repaint it asked for.
void switchTo(Fixture& f, int index) {
  f.panel->tabBar().selectTab(index);
  f.panel->Update();
}

void BM_SwitchTabFilter(benchmark::State& state) {
  Fixture& f = fixture();
  int next = 0;
  for (auto _ : state) {
    switchTo(f, next);
    next = 1 - next;
  }
  state.counters["rows"] = static_cast<double>(f.panel->model()->rowCount());
  state.counters["entries"] = static_cast<double>(f.panel->model()->totalEntries());
  f.settle();
}
BENCHMARK(BM_SwitchTabFilter)->Unit(benchmark::kMillisecond);

void BM_ChooseTheSameTabAgain(benchmark::State& state) {
  Fixture& f = fixture();
  switchTo(f, 0);
  for (auto _ : state) switchTo(f, 0);
  f.settle();
}
BENCHMARK(BM_ChooseTheSameTabAgain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runGuiBenchmarks(argc, argv, "panel_filter_bench");
}
