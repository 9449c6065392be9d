#include "core/preferences.h"
#include "core/text.h"
#include "preview/file_view.h"
#include "preview/file_view_frame.h"
#include "preview/file_view_web.h"
#include "preview/viewer_bundle_fixture.h"
#include "preview/web/web_page_view.h"
#include "preview/web_page_loader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// The web library's real page under the file view, which keeps what a program script of the
// test posts back ("probe:…") away from the view and counts the loads.
class ProbedWebPage : public WebPage {
 public:
  static ProbedWebPage*& last() {
    static ProbedWebPage* page = nullptr;
    return page;
  }
  static std::unique_ptr<WebPage> make(WebPageSetup setup) {
    auto probed = std::make_unique<ProbedWebPage>();
    ProbedWebPage* self = probed.get();
    WebPageEvents viewEvents = setup.events;
    setup.events.loaded = [self, viewEvents](const std::string& url) {
      ++self->loadedCount;
      viewEvents.loaded(url);
    };
    setup.events.message = [self, viewEvents](const std::string& text, bool fromPage) {
      if (!fromPage && text.starts_with("probe:"))
        self->probes.push_back(text.substr(6));
      else
        viewEvents.message(text, fromPage);
    };
    probed->inner = makeWebPage(std::move(setup));
    if (!probed->inner) return nullptr;
    last() = self;
    return probed;
  }
  ~ProbedWebPage() override {
    if (last() == this) last() = nullptr;
  }

  wxWindow* window() override { return inner->window(); }
  void load(const std::string& url, WebPageDocument document) override {
    inner->load(url, std::move(document));
  }
  void setDocument(WebPageDocument document) override { inner->setDocument(std::move(document)); }
  void runPageScript(const std::string& script) override { inner->runPageScript(script); }
  void runProgramScript(const std::string& script) override { inner->runProgramScript(script); }
  void focus() override { inner->focus(); }
  void setZoom(double factor) override { inner->setZoom(factor); }
  double zoom() const override { return inner->zoom(); }

  std::unique_ptr<WebPage> inner;
  int loadedCount = 0;
  std::vector<std::string> probes;
};

class Utf16PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!webViewAvailable()) GTEST_SKIP() << "no WebKit web view here";
    useWebPageMaker(&ProbedWebPage::make, test::builtViewerBundlePath());
    htmlFullRender = true;
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    test::pumpEvents();
    useWebPageMaker(nullptr, {});
  }
  ProbedWebPage* page() { return ProbedWebPage::last(); }

  // What an expression gives in the program's script world, which reads the page's document.
  std::string probe(const std::string& expression) {
    page()->probes.clear();
    page()->runProgramScript("window.webkit.messageHandlers.tslKey.postMessage('probe:' + (" +
                             expression + "))");
    EXPECT_TRUE(
        test::waitFor([&] { return page() && !page()->probes.empty(); }, std::chrono::seconds(30)))
        << expression;
    return page() == nullptr || page()->probes.empty() ? "<none>" : page()->probes.front();
  }

  wxFrame* frame = nullptr;
  test::TempDir dir;
};

std::string utf16Bytes(std::u16string_view text, bool big) {
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big ? high : low;
    out += big ? low : high;
  }
  return out;
}

// A page in UTF-16 with its byte order mark is read in it, whichever order, with the
// program's policy inside it: before, the policy went in ahead of the mark in 8-bit bytes
// and the page showed as "ÿþ<\0h\0…".
TEST_F(Utf16PageTest, AMarkedUtf16PageShowsItsText) {
  FileView* view = test::openFileViewFrame(frame, "utf-16", FontScope::Viewers, TextMode::Rich,
                                           wxSize(700, 560));
  const std::u16string text =
      u"<html><head><title>Gr\u00FC\u00DFe</title></head>"
      u"<body><p>Gr\u00FC\u00DFe aus K\u00F6ln \u2014 \u65E5\u672C</p></body></html>";
  struct Case {
    const char* name;
    bool big;
    const char* characterSet;
  };
  for (const Case c : {Case{"le.html", false, "UTF-16LE"}, Case{"be.html", true, "UTF-16BE"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.writeFile(c.name, utf16Bytes(text, c.big));
    const int loadsBefore = page() ? page()->loadedCount : 0;
    view->showPath(fromFileName(path));
    ASSERT_TRUE(test::waitFor(
        [&] {
          return page() && page()->loadedCount > loadsBefore &&
                 view->contentWindow() == page()->window();
        },
        std::chrono::seconds(90)));
    EXPECT_EQ(probe("document.characterSet"), c.characterSet);
    EXPECT_EQ(probe("document.body.innerText.trim()"),
              "Gr\xC3\xBC\xC3\x9F"
              "e aus K\xC3\xB6ln \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(probe("document.title"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    // The policy stayed in the head, where it counts.
    EXPECT_EQ(probe("document.head.querySelectorAll('meta[http-equiv]').length"), "1");
  }
}

}  // namespace
}  // namespace tsl
