/*
 * Runs FileView against the real page of the web library and the built viewer bundle, covering
 * actual loading, drawing and ranged reads. SetUp installs WatchedWebPage::make as the page maker,
 * so the view gets a wrapper that notes loads and events and passes them on to the real page or
 * back to the view. Results arrive through the event loop, so the tests wait on those notes and on
 * the window shown. Where no web view is available the tests are skipped.
 */
#include "core/preferences.h"
#include "core/text.h"
#include "preview/file_view.h"
#include "preview/file_view_frame.h"
#include "preview/file_view_web.h"
#include "preview/viewer_bundle_fixture.h"
#include "preview/web/web_page_view.h"
#include "preview/web_page_loader.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// The real page of the web library, with what it was asked and what it reported kept for the
// test: the file view sees it as its own page.
class WatchedWebPage : public WebPage {
 public:
  // The live wrappers, oldest first. The pointers do not own anything: make adds one only after
  // the real page exists, and the destructor takes it out again, so the list never names a deleted
  // page.
  static std::vector<WatchedWebPage*>& made() {
    static std::vector<WatchedWebPage*> pages;
    return pages;
  }
  static std::unique_ptr<WebPage> make(WebPageSetup setup) {
    auto watched = std::make_unique<WatchedWebPage>();
    // The view's callbacks are moved out and the setup is filled again with ones that note the
    // event first and then call the view's. A callback added to WebPageEvents must be passed on
    // here as well, or the view would no longer hear of it.
    WebPageEvents viewEvents = std::move(setup.events);
    // The lambdas need a plain pointer, as ownership passes to the caller on return. The object
    // itself stays where it is.
    WatchedWebPage* self = watched.get();
    setup.events.navigating = viewEvents.navigating;
    setup.events.loaded = [self, viewEvents](const std::string& url) {
      self->loaded.push_back(url);
      viewEvents.loaded(url);
    };
    setup.events.pressed = viewEvents.pressed;
    setup.events.failed = [self, viewEvents](const std::string& url, const std::string& why) {
      self->failures.push_back(url + " " + why);
      viewEvents.failed(url, why);
    };
    setup.events.message = [self, viewEvents](const std::string& text, bool fromPage) {
      // Messages of the key script are passed on but not noted, so posted looks only at what the
      // page itself sent.
      if (fromPage) self->pageMessages.push_back(text);
      viewEvents.message(text, fromPage);
    };
    watched->inner = makeWebPage(std::move(setup));
    if (!watched->inner) return nullptr;
    made().push_back(self);
    return watched;
  }
  ~WatchedWebPage() override { std::erase(made(), this); }

  wxWindow* window() override { return inner->window(); }
  void load(const std::string& url, WebPageDocument document) override {
    // Counts full loads only. A document that the page opens itself goes through setDocument and
    // leaves this list alone, which is how the tests tell the two ways apart.
    loads.push_back(url);
    inner->load(url, std::move(document));
  }
  void setDocument(WebPageDocument document) override { inner->setDocument(std::move(document)); }
  void runPageScript(const std::string& script) override { inner->runPageScript(script); }
  void runProgramScript(const std::string& script) override { inner->runProgramScript(script); }
  void focus() override { inner->focus(); }
  void setZoom(double factor) override { inner->setZoom(factor); }
  double zoom() const override { return inner->zoom(); }

  bool posted(const std::string& text) const {
    return std::find(pageMessages.begin(), pageMessages.end(), text) != pageMessages.end();
  }

  std::unique_ptr<WebPage> inner;
  std::vector<std::string> loads;
  std::vector<std::string> loaded;
  std::vector<std::string> pageMessages;
  std::vector<std::string> failures;
};

class FileViewWebPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once, yet TearDown still runs. That is why TearDown tests the frame
    // and logReplaced before it undoes anything.
    if (!webViewAvailable()) GTEST_SKIP() << "no WebKit web view here";
    previousLog = wxLog::SetActiveTarget(&stderrLog);
    logReplaced = true;
    useWebPageMaker(&WatchedWebPage::make, test::builtViewerBundlePath());
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    test::pumpEvents();
    // Takes the wrapper out again, after the frame and its pages are gone, so that later tests do
    // not get watched pages.
    useWebPageMaker(nullptr, {});
    htmlFullRender = true;
    if (logReplaced) {
      wxLog::FlushActive();
      wxLog::SetActiveTarget(previousLog);
    }
  }
  void open(FontScope scope) {
    view = test::openFileViewFrame(frame, "web page", scope, TextMode::Rich, wxSize(700, 560));
  }
  WatchedWebPage* page() {
    return WatchedWebPage::made().empty() ? nullptr : WatchedWebPage::made().back();
  }
  std::string writePdf(const std::string& fileName, int pages) {
    return dir.writeFile(fileName, test::makePdf(test::pdfWithPages(pages, fileName)));
  }
  // Shows the file and waits until the page shows it ("pdf:ready" with its size for a PDF).
  void showPdf(const std::string& filePath) {
    // The same page may serve several documents and keeps all its messages, so a new one must
    // arrive after this point.
    const std::size_t readyBefore = page() ? page()->pageMessages.size() : 0;
    view->showPath(fromFileName(filePath));
    // The message carries the size of the file in bytes, so the ready message of an earlier
    // document of another size does not match.
    const std::string ready = "pdf:ready:" + std::to_string(test::readFile(filePath).size());
    ASSERT_TRUE(test::waitFor(
        [&] {
          return page() && page()->pageMessages.size() > readyBefore && page()->posted(ready) &&
                 view->contentWindow() == page()->window();
        },
        std::chrono::seconds(90)))
        << (page() && !page()->failures.empty() ? page()->failures.back() : "no failure");
  }

  wxLogStderr stderrLog;
  wxLog* previousLog = nullptr;
  bool logReplaced = false;
  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
};

TEST_F(FileViewWebPageTest, APdfIsShownByTheViewerPageAndTheNextOneOpensInIt) {
  open(FontScope::Panels);
  const std::string first = writePdf("first.pdf", 2);
  showPdf(first);
  ASSERT_EQ(page()->loads, std::vector<std::string>{localPageAddress(first, true)});
  const std::string second = writePdf("second document.pdf", 5);
  showPdf(second);
  // The page opened it itself: still one page, loaded once.
  EXPECT_EQ(page()->loads.size(), 1u);
  // The page is reused for the second PDF, so no second wrapper was ever added to the list.
  EXPECT_EQ(WatchedWebPage::made().size(), 1u);
  EXPECT_TRUE(page()->failures.empty()) << page()->failures.front();
}

// Past its first piece the document is read in ranges as pdf.js asks for them: its cross
// reference table at the end is one, so the document opens only when ranges are answered.
TEST_F(FileViewWebPageTest, ADocumentLargerThanItsFirstPieceOpensFromItsRanges) {
  open(FontScope::Viewers);
  const std::string large =
      dir.writeFile("large.pdf", test::makePdf(test::pdfWithPages(2500, std::string(200, 'x'))));
  // Guards the premise of the test: the file must exceed 4 * 256 * 1024 = 1,048,576 bytes, or it
  // might open without any range being asked for.
  ASSERT_GT(test::readFile(large).size(), 4u * 256 * 1024);
  showPdf(large);
  // Ready means the document is open; the first page is drawn only later and gets a wait of its
  // own.
  EXPECT_TRUE(
      test::waitFor([&] { return page()->posted("pdf:drawn:1"); }, std::chrono::seconds(90)));
  // The next one, small enough to be read whole, opens in the same page.
  const std::string small = writePdf("small.pdf", 2);
  showPdf(small);
  EXPECT_EQ(page()->loads.size(), 1u);
  EXPECT_TRUE(page()->failures.empty()) << page()->failures.front();
}

TEST_F(FileViewWebPageTest, HtmlIsAPageWithFullRenderingAndTheLightPaneWithout) {
  open(FontScope::Viewers);
  const std::string html = dir.writeFile("page.html", "<html><body><h1>Hello</h1></body></html>");
  htmlFullRender = false;
  const std::int64_t built = view->builtCount();
  view->showPath(fromFileName(html));
  // The light pane makes no web page, so the build count is the only sign that it is there.
  ASSERT_TRUE(test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)));
  EXPECT_EQ(view->contentWindow()->GetName(), "htmlWindow");
  EXPECT_EQ(page(), nullptr);

  htmlFullRender = true;
  view->showPath(fromFileName(html));
  // The same path again, now with full rendering. The old pane stays in place until the page has
  // loaded, so the wait is for the page's window to become the content.
  ASSERT_TRUE(test::waitFor([&] { return page() && view->contentWindow() == page()->window(); },
                            std::chrono::seconds(90)));
  // HTML is loaded from its own address, without the viewer page that a PDF is opened in.
  EXPECT_EQ(page()->loads, std::vector<std::string>{localPageAddress(html, false)});
}

}  // namespace
}  // namespace tsl
