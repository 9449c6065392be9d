// A PDF in the viewer window's file view until its first page is on screen: the page's first
// canvas drawn and its text laid over it, which pdf.js does only once the canvas is finished.
// Goals: a 20-page document's first page in at most three times what pdftoppm takes to render
// that page at 96 dpi; the next document in the same view in at most one and a half times;
// a 10,000-page document opening, thumbnails shown, without drawing anywhere near every
// thumbnail.
//
//   pdf_view_bench --show FILE        shows FILE, exits once its first page is drawn
//   pdf_view_bench --show A B         shows A, then B in the same view; exits once B's first
//                                     page is drawn and prints B's time alone in milliseconds
//   pdf_view_bench --empty            starts the toolkit and paints an empty frame: the share
//                                     of --show that is no PDF at all
//   pdf_view_bench --make-pdf N FILE  writes an N-page document whose pages say "Page <n>"
//   pdf_view_bench                    the Google Benchmark cases, in one process (under an X
//                                     display); TSL_PDF_BENCH_A, TSL_PDF_BENCH_B and
//                                     TSL_PDF_BENCH_LARGE name the files
//
// The page's state is read through WebKit directly: a benchmark may look inside the page, the
// program never does.
#include "preview/file_view.h"
#include "preview/web/web_page_view.h"
#include "preview/web_page_loader.h"

#include "../tests/support/test_pdf.h"
#include "gui_bench_main.h"

#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

// The web page comes from the library linked here rather than the module the program loads,
// with the bundle the build made beside the program.
void useLinkedWebPage() {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path bundle =
      self.parent_path() / ".." / "src" / "share" / "tessaline" / "viewer-bundle.tar.gz";
  tsl::useWebPageMaker(&tsl::makeWebPage, bundle.lexically_normal().string());
}

// A frame of the viewer window's usual size holding a file view as the viewer window has it.
struct Viewer {
  Viewer() {
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(900, 800));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    view = new tsl::FileView(frame, tsl::FontScope::Viewers, tsl::TextMode::Rich);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Layout();
  }
  ~Viewer() { frame->Destroy(); }
  wxFrame* frame = nullptr;
  tsl::FileView* view = nullptr;
};

bool runUntil(const std::function<bool()>& done,
              std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    loop.DispatchTimeout(2);
  }
  return true;
}

// Asks the page one question at a time, in its own world, and keeps the latest answer.
class PageProbe {
 public:
  explicit PageProbe(std::string script) : script_(std::move(script)) {}
  PageProbe(const PageProbe&) = delete;
  PageProbe& operator=(const PageProbe&) = delete;
  ~PageProbe() { settle(); }

  // The answer to the last question, asking the next one when none is pending.
  std::string poll(WebKitWebView* view) {
    if (!pending_ && view) {
      pending_ = true;
      webkit_web_view_evaluate_javascript(view, script_.data(), static_cast<gssize>(script_.size()),
                                          nullptr, nullptr, nullptr, &PageProbe::answered, this);
    }
    return answer_;
  }
  void forget() { answer_.clear(); }
  // Waits for the question in flight, whose answer would otherwise reach a dead probe.
  void settle() {
    if (pending_) runUntil([this] { return !pending_; }, std::chrono::seconds(10));
  }

 private:
  static void answered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<PageProbe*>(data);
    self->pending_ = false;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (!value) return;
    if (jsc_value_is_string(value)) {
      gchar* text = jsc_value_to_string(value);
      self->answer_ = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  }

  std::string script_;
  std::string answer_;
  bool pending_ = false;
};

WebKitWebView* nativeView(tsl::FileView* view) { return tsl::webKitViewIn(view->contentWindow()); }

// The first page's text layer, which pdf.js fills only after that page's canvas is drawn.
constexpr const char* kFirstPageText =
    "(() => { const p = document.querySelector('.page[data-page-number=\"1\"]');"
    "  const c = p && p.querySelector('canvas');"
    "  const t = p && p.querySelector('.textLayer');"
    "  return c && c.width > 0 && t && t.textContent ? t.textContent : ''; })()";

// Shows file (the next document when the view already shows a PDF) and runs the event loop
// until its first page is drawn, known by text that only that page holds; false after a
// minute.
bool showFirstPage(tsl::FileView* view, const std::string& file, const std::string& pageText) {
  PageProbe probe(kFirstPageText);
  view->showPath(wxString::FromUTF8(file));
  return runUntil([&] { return probe.poll(nativeView(view)).find(pageText) != std::string::npos; });
}

std::string firstPageTextOf(const std::string& file) {
  return "Page 1 of " + std::filesystem::path(file).filename().string();
}

int makePdfFile(int pages, const char* file) {
  tsl::test::PdfDocument doc;
  const std::string name = std::filesystem::path(file).filename().string();
  for (int n = 1; n <= pages; ++n) {
    tsl::test::PdfPage page;
    page.lines.push_back(fmt::format("Page {} of {}", n, name));
    for (int line = 0; line < 40; ++line)
      page.lines.push_back(
          fmt::format("Line {} of page {}: the quick brown fox jumps over it.", line + 1, n));
    doc.pages.push_back(std::move(page));
  }
  std::ofstream out(file, std::ios::binary);
  out << tsl::test::makePdf(doc);
  return out ? 0 : 1;
}

int showOnce(char* argv0, const char* first, const char* second) {
  if (!bench::startToolkit(argv0)) return 2;
  useLinkedWebPage();
  auto* viewer = new Viewer();
  runUntil([&] { return viewer->view->IsShownOnScreen(); });
  if (!showFirstPage(viewer->view, first, firstPageTextOf(first))) std::_Exit(1);
  if (second) {
    const auto start = std::chrono::steady_clock::now();
    if (!showFirstPage(viewer->view, second, firstPageTextOf(second))) std::_Exit(1);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%.1f\n", took.count());
    std::fflush(stdout);
  }
  // Exits at once: tearing the window down is not what the user waits for.
  std::_Exit(0);
}

int emptyOnce(char* argv0) {
  if (!bench::startToolkit(argv0)) return 2;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(900, 800));
  bool painted = false;
  frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
    painted = true;
    event.Skip();
  });
  frame->Show();
  runUntil([&] { return painted; });
  std::_Exit(painted ? 0 : 1);
}

const char* fileOrSkip(benchmark::State& state, const char* variable) {
  const char* file = std::getenv(variable);
  if (file == nullptr || *file == '\0') {
    state.SkipWithError((std::string(variable) + " is not set").c_str());
    return nullptr;
  }
  return file;
}

// The first document in a new view, as F3 shows it in a running program: the toolkit's start
// is left out, the web view's and its page's are not.
void BM_FirstDocument(benchmark::State& state) {
  const char* a = fileOrSkip(state, "TSL_PDF_BENCH_A");
  if (!a) return;
  useLinkedWebPage();
  for (auto _ : state) {
    state.PauseTiming();
    auto viewer = std::make_unique<Viewer>();
    runUntil([&] { return viewer->view->IsShownOnScreen(); });
    state.ResumeTiming();
    if (!showFirstPage(viewer->view, a, firstPageTextOf(a))) {
      state.SkipWithError("the document never showed");
      return;
    }
    state.PauseTiming();
    viewer.reset();
    runUntil([] { return !wxTheApp->Pending(); }, std::chrono::seconds(5));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The next document in a view already showing the viewer page: the two files take turns, so
// every step opens a document other than the one shown.
void BM_NextDocument(benchmark::State& state) {
  const char* a = fileOrSkip(state, "TSL_PDF_BENCH_A");
  const char* b = fileOrSkip(state, "TSL_PDF_BENCH_B");
  if (!a || !b) return;
  useLinkedWebPage();
  Viewer viewer;
  runUntil([&] { return viewer.view->IsShownOnScreen(); });
  if (!showFirstPage(viewer.view, a, firstPageTextOf(a))) {
    state.SkipWithError("the first document never showed");
    return;
  }
  bool onA = true;
  for (auto _ : state) {
    const std::string next = onA ? b : a;
    if (!showFirstPage(viewer.view, next, firstPageTextOf(next))) {
      state.SkipWithError("the next document never showed");
      return;
    }
    onA = !onA;
  }
}
BENCHMARK(BM_NextDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Counts what the page has drawn once the thumbnails are open and have had their time: every
// thumbnail has a canvas from the start, but only a drawn one has pixels.
constexpr const char* kDrawnCounts =
    "(() => { const thumbs = document.getElementById('tsln-pdf-thumbs');"
    "  const drawn = thumbs ? [...thumbs.querySelectorAll('canvas')].filter(c => c.width > 0)"
    "                           .length : -1;"
    "  const pages = document.querySelectorAll('.page canvas').length;"
    "  return drawn + ' ' + pages; })()";

// A 10,000-page document: its first page, then the thumbnails opened. Counters: the thumbnails
// and page canvases drawn after a second with the thumbnails open.
void BM_TenThousandPages(benchmark::State& state) {
  const char* large = fileOrSkip(state, "TSL_PDF_BENCH_LARGE");
  if (!large) return;
  useLinkedWebPage();
  int thumbnails = 0;
  int pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Viewer viewer;
    runUntil([&] { return viewer.view->IsShownOnScreen(); });
    state.ResumeTiming();
    if (!showFirstPage(viewer.view, large, firstPageTextOf(large))) {
      state.SkipWithError("the document never showed");
      return;
    }
    state.PauseTiming();
    WebKitWebView* native = nativeView(viewer.view);
    webkit_web_view_evaluate_javascript(
        native, "document.querySelector('button[data-act=\"thumbs\"]').click()", -1, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    // The side panel opens on the first thumbnails; a second after the first one is drawn, the
    // ones in view (and a little ahead) are done and the rest must stay undrawn.
    PageProbe counts(kDrawnCounts);
    std::string answer;
    runUntil(
        [&] {
          answer = counts.poll(native);
          return std::atoi(answer.c_str()) > 0;
        },
        std::chrono::seconds(30));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    counts.forget();
    runUntil([&] {
      answer = counts.poll(native);
      return std::chrono::steady_clock::now() > until && !answer.empty();
    });
    std::sscanf(answer.c_str(), "%d %d", &thumbnails, &pages);
    counts.settle();
    state.ResumeTiming();
  }
  state.counters["thumbnails"] = thumbnails;
  state.counters["pageCanvases"] = pages;
}
BENCHMARK(BM_TenThousandPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make-pdf") == 0)
    return makePdfFile(std::atoi(argv[2]), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return showOnce(argv[0], argv[2], nullptr);
  if (argc == 4 && std::strcmp(argv[1], "--show") == 0) return showOnce(argv[0], argv[2], argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "--empty") == 0) return emptyOnce(argv[0]);
  return bench::runGuiBenchmarks(argc, argv, "pdf_view_bench");
}
