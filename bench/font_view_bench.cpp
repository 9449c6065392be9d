// The font view's first sheet for a face of 65,000 glyphs: what the GUI thread spends from the
// prepared font to the painted first screen (facts, samples, layout and the visible cells), and
// for comparison what the preview worker spends opening the file.
//
// Run under a display: xvfb-run -a build/bench/bench/font_view_bench
#include "formats/fonts/font_file.h"
#include "gui_bench_main.h"
#include "viewers/font_view.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kGlyphs = 65000;

void be16(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void be32(std::string& out, std::uint32_t v) {
  be16(out, v >> 16);
  be16(out, v & 0xFFFF);
}

// A TrueType font of kGlyphs square glyphs; the characters of ASCII, both CJK ideograph blocks
// of the first plane and then plane 2 map to them in order, as a large CJK face would.
std::string bigFont() {
  std::map<std::string, std::string> tables;
  std::string& head = tables["head"];
  be32(head, 0x00010000);
  be32(head, 0x00010000);
  be32(head, 0);
  be32(head, 0x5F0F3CF5);
  be16(head, 0x000B);
  be16(head, 1000);
  head.append(16, '\0');  // created, modified
  be16(head, 100);
  be16(head, 0);
  be16(head, 900);
  be16(head, 700);
  be16(head, 0);
  be16(head, 8);
  be16(head, 2);
  be16(head, 1);  // long offsets
  be16(head, 0);

  std::string& hhea = tables["hhea"];
  be32(hhea, 0x00010000);
  be16(hhea, 800);
  be16(hhea, static_cast<std::uint16_t>(-200));
  be16(hhea, 0);
  be16(hhea, 1000);
  be16(hhea, 100);
  be16(hhea, 100);
  be16(hhea, 900);
  be16(hhea, 1);
  be16(hhea, 0);
  hhea.append(10, '\0');
  be16(hhea, 0);
  be16(hhea, kGlyphs);

  std::string& maxp = tables["maxp"];
  be32(maxp, 0x00010000);
  be16(maxp, kGlyphs);
  be16(maxp, 4);
  be16(maxp, 1);
  maxp.append(4, '\0');
  be16(maxp, 2);
  maxp.append(16, '\0');

  std::string& hmtx = tables["hmtx"];
  for (int i = 0; i < kGlyphs; ++i) {
    be16(hmtx, 1000);
    be16(hmtx, 100);
  }

  std::string& glyf = tables["glyf"];
  std::string& loca = tables["loca"];
  for (int i = 0; i < kGlyphs; ++i) {
    be32(loca, static_cast<std::uint32_t>(glyf.size()));
    const int inset = 100 + (i % 7) * 20;
    be16(glyf, 1);
    be16(glyf, inset);
    be16(glyf, 0);
    be16(glyf, 900);
    be16(glyf, 700);
    be16(glyf, 3);
    be16(glyf, 0);
    glyf.append(4, '\x01');
    for (const int x : {inset, inset, 900, 900}) be16(glyf, static_cast<std::uint16_t>(x));
    for (const int y : {0, 700, 700, 0}) be16(glyf, static_cast<std::uint16_t>(y));
    while (glyf.size() % 4) glyf += '\0';
  }
  be32(loca, static_cast<std::uint32_t>(glyf.size()));

  struct Group {
    std::uint32_t first, last;
  };
  std::vector<Group> groups = {{0x20, 0x7E}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}};
  std::uint32_t mapped = 0;
  for (const Group& g : groups) mapped += g.last - g.first + 1;
  groups.push_back({0x20000, 0x20000 + (kGlyphs - 1 - mapped) - 1});
  std::string& cmap = tables["cmap"];
  be16(cmap, 0);
  be16(cmap, 1);
  be16(cmap, 3);
  be16(cmap, 10);
  be32(cmap, 12);
  be16(cmap, 12);
  be16(cmap, 0);
  be32(cmap, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  be32(cmap, 0);
  be32(cmap, static_cast<std::uint32_t>(groups.size()));
  std::uint32_t glyph = 1;
  for (const Group& g : groups) {
    be32(cmap, g.first);
    be32(cmap, g.last);
    be32(cmap, glyph);
    glyph += g.last - g.first + 1;
  }

  std::string& name = tables["name"];
  const std::vector<std::pair<int, std::string>> names = {
      {1, "Bench Sans"}, {2, "Regular"}, {4, "Bench Sans Regular"}, {6, "BenchSans-Regular"}};
  std::string strings;
  be16(name, 0);
  be16(name, static_cast<std::uint32_t>(names.size()));
  be16(name, static_cast<std::uint32_t>(6 + 12 * names.size()));
  for (const auto& [id, text] : names) {
    be16(name, 3);
    be16(name, 1);
    be16(name, 0x409);
    be16(name, id);
    be16(name, static_cast<std::uint32_t>(text.size() * 2));
    be16(name, static_cast<std::uint32_t>(strings.size()));
    for (const char c : text) be16(strings, static_cast<unsigned char>(c));
  }
  name += strings;

  std::string& post = tables["post"];
  be32(post, 0x00030000);
  post.append(28, '\0');

  std::string font;
  be32(font, 0x00010000);
  be16(font, static_cast<std::uint32_t>(tables.size()));
  be16(font, 128);
  be16(font, 3);
  be16(font, static_cast<std::uint32_t>(tables.size() * 16 - 128));
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
  std::string data;
  for (auto& [tag, body] : tables) {
    font += tag;
    be32(font, 0);
    be32(font, offset + static_cast<std::uint32_t>(data.size()));
    be32(font, static_cast<std::uint32_t>(body.size()));
    data += body;
    while (data.size() % 4) data += '\0';
  }
  return font + data;
}

const std::string& fontPath() {
  static const std::string path = [] {
    const std::string file = "/tmp/tsl-bench-font-" + std::to_string(getpid()) + ".ttf";
    std::ofstream(file, std::ios::binary) << bigFont();
    return file;
  }();
  return path;
}

std::unique_ptr<tsl::FontFile> openFont() {
  auto font = std::make_unique<tsl::FontFile>();
  if (!font->openPath(wxString::FromUTF8(fontPath()))) return nullptr;
  return font;
}

// The preview worker's part: opening the file and reading the face's facts.
void BM_FontOpen(benchmark::State& state) {
  for (auto _ : state) {
    auto font = openFont();
    if (!font || font->facts().glyphCount != kGlyphs) {
      state.SkipWithError("the generated font does not open");
      return;
    }
    benchmark::DoNotOptimize(font->codePoints().size());
  }
}
BENCHMARK(BM_FontOpen)->Unit(benchmark::kMillisecond);

// The GUI thread's part, in a quick-view-sized window: the view is made from the opened font,
// laid out and painted once; the first screen's cells are then on it.
void BM_FontViewFirstSheet(benchmark::State& state) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "font", wxPoint(0, 0), wxSize(800, 600));
  frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  frame->Show();
  wxYield();
  const tsl::FontView::Colours colours{wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                                       wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                                       wxColour(138, 90, 0)};
  std::int64_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto font = openFont();
    state.ResumeTiming();
    auto* view = new tsl::FontView(frame, std::move(font), tsl::FontScope::Panels, colours);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Layout();
    // The first paint comes with the window's first expose, which the event loop delivers.
    for (int turn = 0; turn < 10000 && view->sheetWindow()->cachedCells().empty(); ++turn)
      wxTheApp->Yield(true);
    cells = static_cast<std::int64_t>(view->sheetWindow()->cachedCells().size());
    state.PauseTiming();
    if (cells == 0) {
      state.SkipWithError("the first sheet was not painted");
      break;
    }
    frame->GetSizer()->Detach(view);
    view->Destroy();
    wxYield();
    state.ResumeTiming();
  }
  state.counters["cells drawn"] = static_cast<double>(cells);
  frame->Destroy();
  wxYield();
}
BENCHMARK(BM_FontViewFirstSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// A screen of nothing but glyphs in the middle of the face, as Page Down brings them: the cells
// there are rendered for the first time.
void BM_FontViewScreenOfGlyphs(benchmark::State& state) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "font", wxPoint(0, 0), wxSize(800, 600));
  frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  frame->Show();
  wxYield();
  const tsl::FontView::Colours colours{*wxWHITE, *wxBLACK, wxColour(138, 90, 0)};
  auto* view = new tsl::FontView(frame, openFont(), tsl::FontScope::Panels, colours);
  frame->GetSizer()->Add(view, 1, wxEXPAND);
  frame->Layout();
  tsl::FontView::Sheet* sheet = view->sheetWindow();
  const int unit = sheet->FromDIP(16);
  int row = 0;
  std::size_t cells = 0;
  for (auto _ : state) {
    // Far enough apart that no cell of the last screen is still kept.
    row = (row + 4000) % 60000;
    sheet->Scroll(0,
                  (sheet->gridTopY() + row / sheet->columnCount() * sheet->cellRowHeight()) / unit);
    sheet->Refresh();
    const std::int64_t first =
        static_cast<std::int64_t>(row / sheet->columnCount()) * sheet->columnCount();
    for (int turn = 0; turn < 10000 && !sheet->cachedCells().count(first); ++turn)
      wxTheApp->Yield(true);
    cells = sheet->cachedCells().size();
  }
  state.counters["cells kept"] = static_cast<double>(cells);
  frame->Destroy();
  wxYield();
}
BENCHMARK(BM_FontViewScreenOfGlyphs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int result = bench::runGuiBenchmarks(argc, argv, "font_view_bench");
  std::remove(fontPath().c_str());
  return result;
}
