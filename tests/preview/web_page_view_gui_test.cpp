#include "preview/prepare/local_page.h"
#include "preview/web/web_page_view.h"
#include "preview/viewer_bundle_fixture.h"
#include "support/gui_test.h"
#include "support/loopback_listener.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"
#include "support/ui_actions.h"
#include "support/build_tree.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/frame.h>
#include <webkit2/webkit2.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using test::waitFor;

WebPageDocument documentAt(const std::string& path, bool pageScripts = false) {
  WebPageDocument document;
  document.path = path;
  document.pageScripts = pageScripts;
  return document;
}

struct PageMessage {
  std::string text;
  bool fromPage;
  bool operator==(const PageMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageMessage& message) {
  return out << '"' << message.text << '"' << (message.fromPage ? " from the page" : "");
}

// A shown frame with one web page filling it, and everything the page reported.
class WebPageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "web page", wxPoint(20, 20), wxSize(600, 420));
    frame->Show();
    waitFor([&] { return frame->IsShownOnScreen(); });
  }
  void TearDown() override {
    page.reset();
    frame->Destroy();
    test::pumpEvents();
  }

  WebPageSetup setup() {
    WebPageSetup made;
    made.parent = frame;
    made.events.navigating = [this](const std::string& url) {
      asked.push_back(url);
      return allow(url);
    };
    made.events.loaded = [this](const std::string& url) { loads.push_back(url); };
    made.events.failed = [this](const std::string& url, const std::string&) {
      failures.push_back(url);
    };
    made.events.message = [this](const std::string& text, bool fromPage) {
      if (text.starts_with("probe:"))
        probes.push_back(text.substr(6));
      else
        messages.push_back({text, fromPage});
    };
    return made;
  }

  void make() {
    page = makeWebPage(setup());
    ASSERT_TRUE(page) << "no web view";
    page->window()->SetSize(frame->GetClientSize());
    page->window()->Show();
  }

  // Loads a document as its own page and waits until it has loaded.
  void show(const std::string& path, bool pageScripts = false) {
    const std::size_t before = loads.size();
    page->load(localUrlFromPath(path), documentAt(path, pageScripts));
    ASSERT_TRUE(waitFor([&] { return loads.size() > before; }, std::chrono::seconds(60)));
  }

  // What an expression gives in the program's script world (which shares the page's document).
  std::string probe(const std::string& expression) {
    probes.clear();
    page->runProgramScript("window.webkit.messageHandlers.tslKey.postMessage('probe:' + (" +
                           expression + "))");
    EXPECT_TRUE(waitFor([&] { return !probes.empty(); }, std::chrono::seconds(30))) << expression;
    return probes.empty() ? "<none>" : probes.front();
  }

  // Gives the page the keyboard, as a click does. WebKit handles input on its own time: keys
  // sent before it has seen the click could land anywhere, so they wait for it. True once an
  // Escape has reached the key script; the messages are cleared before.
  bool takeKeyboard() {
    frame->Raise();
    page->window()->SetFocus();
    probes.clear();
    page->runProgramScript(
        "document.addEventListener('click', () => "
        "window.webkit.messageHandlers.tslKey.postMessage('probe:clicked'), {once: true})");
    test::clickOn(page->window());
    if (!waitFor([&] { return !probes.empty(); })) return false;
    messages.clear();
    const PageMessage escape{"Escape", false};
    const auto arrived = [&] {
      return std::find(messages.begin(), messages.end(), escape) != messages.end();
    };
    return waitFor(
        [&] {
          if (arrived()) return true;
          test::typeKey(WXK_ESCAPE);
          return waitFor(arrived, std::chrono::milliseconds(500));
        },
        std::chrono::seconds(20));
  }

  bool asked_for(const std::string& prefix) const {
    return std::any_of(asked.begin(), asked.end(),
                       [&](const std::string& url) { return url.starts_with(prefix); });
  }

  // Only the document's folder and below, and the page's own kinds of address.
  std::function<bool(const std::string&)> allow = [this](const std::string& url) {
    if (url.starts_with("about:") || url.starts_with("data:")) return true;
    const std::string path = pathFromLocalUrl(url);
    return !path.empty() && path.starts_with(dir.path() + "/docs/");
  };

  test::TempDir dir;
  wxFrame* frame = nullptr;
  std::unique_ptr<WebPage> page;
  std::vector<std::string> asked, loads, failures, probes;
  std::vector<PageMessage> messages;
};

TEST_F(WebPageViewTest, AHostilePageReadsNothingReachesNothingAndPostsNothing) {
  test::LoopbackListener listener;
  ASSERT_GT(listener.port(), 0);
  const std::string outside = dir.writeFile("outside.html", "<title>outside</title>");
  dir.writeFile("docs/inner.html", "<html><head><meta http-equiv=\"refresh\" content=\"0;url=" +
                                       localUrlFromPath(outside) +
                                       "\"></head><body>inner</body></html>");
  const std::string hostile = dir.writeFile(
      "docs/page.html",
      "<html><head><title>hostile</title>"
      "<meta http-equiv=\"refresh\" content=\"0;url=" +
          listener.url("/refresh") +
          "\"></head>"
          "<body onload=\"document.title = 'onload ran'\">"
          "<script>document.title = 'script ran';"
          "try { window.webkit.messageHandlers.tslKey.postMessage('cmd:q'); } catch (e) {}"
          "try { window.tslKey.postMessage('pdf:ready:1'); } catch (e) {}"
          "window.open('inner.html');</script>"
          "<iframe src=\"file:///etc/passwd\"></iframe>"
          "<iframe id=\"passwd\" src=\"" +
          localUrlFromPath("/etc/passwd") +
          "\"></iframe>"
          "<iframe id=\"inner\" src=\"inner.html\"></iframe>"
          "<img src=\"" +
          listener.url("/image.png") +
          "\" onerror=\"document.title = 'handler ran'\">"
          "<a id=\"away\" target=\"_blank\" href=\"inner.html\">away</a>"
          "</body></html>");
  const std::size_t windows = wxTopLevelWindows.GetCount();
  make();
  show(hostile);

  // Both refreshes were asked for and refused: the page's to the network, its frame's to a
  // page outside the document's folder.
  EXPECT_TRUE(waitFor(
      [&] { return asked_for(listener.url("/refresh")) && asked_for(localUrlFromPath(outside)); }));
  // New windows, from the page or from a click on a link to one, never open.
  page->runProgramScript("document.getElementById('away').click();");
  page->runPageScript("window.open('inner.html'); window.open = null; window.open('inner.html');");
  EXPECT_EQ(probe("document.title"), "hostile");
  EXPECT_EQ(probe("document.getElementById('inner').contentDocument.body.textContent"), "inner");
  EXPECT_EQ(probe("String((document.getElementById('passwd').contentDocument || {body: {}})"
                  ".body.textContent).includes('root:')"),
            "false");
  EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
  EXPECT_EQ(loads, std::vector<std::string>{localUrlFromPath(hostile)});
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_FALSE(listener.reached());
  for (const std::string& url : asked) EXPECT_FALSE(url.starts_with("file:") && allow(url)) << url;
}

TEST_F(WebPageViewTest, TheNetworkIsClosedAlsoWhereNoPagePolicyApplies) {
  // A plain-text document gets no policy of its own, and the program's world is not bound by
  // one anyway: only the content rules stand between these requests and the network.
  test::LoopbackListener listener;
  ASSERT_GT(listener.port(), 0);
  const std::string text = dir.writeFile("docs/notes.txt", "plain words");
  make();
  show(text);
  EXPECT_EQ(probe("document.body.textContent.trim()"), "plain words");
  page->runProgramScript("fetch('" + listener.url("/fetch") +
                         "').then(() => 'reached', () => 'blocked').then(r => "
                         "window.webkit.messageHandlers.tslKey.postMessage('probe:' + r))");
  probes.clear();
  ASSERT_TRUE(
      waitFor([&] { return !probes.empty() || listener.reached(); }, std::chrono::seconds(30)));
  EXPECT_FALSE(listener.reached());
  EXPECT_EQ(probes, std::vector<std::string>{"blocked"});
  // The local scheme itself stays open to the same script.
  page->runProgramScript(
      "fetch('notes.txt').then(r => r.text()).then(t => "
      "window.webkit.messageHandlers.tslKey.postMessage('probe:' + t), () => "
      "window.webkit.messageHandlers.tslKey.postMessage('probe:failed'))");
  probes.clear();
  ASSERT_TRUE(waitFor([&] { return !probes.empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(probes.front(), "plain words");
}

TEST_F(WebPageViewTest, KeysInThePageReachTheProgramByTheKeyRules) {
  test::PointerBack pointerBack;
  const std::string keys =
      dir.writeFile("docs/keys.html",
                    "<html><head><title>keys</title></head><body style=\"height: 2000px\">"
                    "<p>Some words to read.</p><input id=\"field\" value=\"typed\"></body></html>");
  make();
  show(keys);
  ASSERT_TRUE(takeKeyboard());

  struct Case {
    int key;
    int modifiers;
    const char* message;
  };
  // (Shift+Tab is left out: the test server's key map has no symbol for it.)
  const Case cases[] = {
      {'x', wxMOD_ALT, "cmd:x"},
      {'7', wxMOD_ALT, "cmd:7"},
      {WXK_F3, wxMOD_SHIFT, "F3:shift"},
      {WXK_F3, wxMOD_NONE, "F3"},
      {'=', wxMOD_CONTROL | wxMOD_SHIFT, "zoom:+"},
      {'=', wxMOD_CONTROL, "zoom:="},
      {'-', wxMOD_ALT, "zoom:-"},
      {'0', wxMOD_NONE, "pagezoom:0"},
      {'/', wxMOD_NONE, "/"},
      {WXK_TAB, wxMOD_NONE, "Tab"},
  };
  for (const Case& c : cases) {
    messages.clear();
    test::typeKey(c.key, c.modifiers);
    EXPECT_TRUE(waitFor([&] { return !messages.empty(); })) << c.message;
    if (!messages.empty()) {
      EXPECT_EQ(messages.front(), (PageMessage{c.message, false}));
    }
  }

  // Keys that are no command stay with the page; the next key that is the program's shows
  // that nothing came before it. Alt with Shift is no command, and Alt+C with nothing selected
  // is the program's.
  messages.clear();
  test::typeKey('x', wxMOD_ALT | wxMOD_SHIFT);
  test::typeKey('c', wxMOD_ALT);
  EXPECT_TRUE(waitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<PageMessage>{{"cmd:c", false}}));

  // In a text field the keys of typing stay with the page, and Alt+V pastes.
  page->runProgramScript(
      "const field = document.getElementById('field');"
      "field.focus();"
      "field.setSelectionRange(5, 5);");
  EXPECT_EQ(probe("document.activeElement.id"), "field");
  messages.clear();
  for (const int key : {'a', 'x', 'v', 'q'}) test::typeKey(key, wxMOD_ALT);
  test::typeKey(WXK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return messages.size() >= 3; }));
  EXPECT_EQ(messages,
            (std::vector<PageMessage>{{"clip:paste", false}, {"cmd:q", false}, {"Escape", false}}));
}

TEST_F(WebPageViewTest, TheProgramsPdfPageRunsItsScriptsAndKeepsItsZoomKeys) {
  test::PointerBack pointerBack;
  const std::string pdf = dir.writeFile("docs/two pages.pdf", test::makePdf(test::pdfWithPages(2)));
  WebPageSetup made = setup();
  made.bundlePath = test::builtViewerBundlePath();
  if (::access(made.bundlePath.c_str(), R_OK) != 0)
    GTEST_SKIP() << "the build has not made the viewer bundle";
  page = makeWebPage(std::move(made));
  ASSERT_TRUE(page);
  page->window()->SetSize(frame->GetClientSize());
  page->window()->Show();
  page->load(localUrlFromPath(pdf + ".tslpdfview"), documentAt(pdf, true));
  const auto ready = [&] {
    return std::any_of(messages.begin(), messages.end(), [](const PageMessage& message) {
      return message.fromPage && message.text.starts_with("pdf:ready:");
    });
  };
  ASSERT_TRUE(waitFor(ready, std::chrono::seconds(60)));

  // The page zooms by the plain zoom keys itself; the program's keys still reach the program.
  ASSERT_TRUE(takeKeyboard());
  messages.clear();
  test::typeKey('=');
  test::typeKey('-');
  test::typeKey(WXK_F3);
  ASSERT_TRUE(waitFor([&] {
    return std::find(messages.begin(), messages.end(), PageMessage{"F3", false}) != messages.end();
  }));
  std::erase_if(messages, [](const PageMessage& message) { return message.fromPage; });
  EXPECT_EQ(messages, (std::vector<PageMessage>{{"F3", false}}));
}

TEST_F(WebPageViewTest, ThePageAndTheProgramShareTheDocumentButNotTheirScripts) {
  const std::string plain = dir.writeFile("docs/plain.html", "<title>plain</title><p>words</p>");
  make();
  show(plain);
  page->runPageScript("window.pageSecret = 'kept'; document.title = 'by the page';");
  EXPECT_EQ(probe("typeof window.pageSecret + ':' + document.title"), "undefined:by the page");
  page->runProgramScript("document.body.setAttribute('data-mark', 'set by the program')");
  // The page's own posts arrive as its own, and it cannot post as the program's key script.
  page->runPageScript(
      "try { window.webkit.messageHandlers.tslKey.postMessage('cmd:q'); } catch (e) {"
      " window.tslKey.postMessage('pdf:' + document.body.getAttribute('data-mark')); }");
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, (std::vector<PageMessage>{{"pdf:set by the program", true}}));
}

TEST_F(WebPageViewTest, ANewDocumentChangesWhatTheShownPageMayRead) {
  const std::string first = dir.writeFile("docs/a/first.html", "<title>first</title>");
  const std::string second = dir.writeFile("docs/b/second.txt", "second words");
  make();
  show(first);
  page->setDocument(documentAt(second));
  const auto fetched = [&](const std::string& path) {
    probes.clear();
    page->runProgramScript("fetch('" + localUrlFromPath(path) +
                           "').then(r => r.text(), () => 'refused').then(t => "
                           "window.webkit.messageHandlers.tslKey.postMessage('probe:' + t))");
    EXPECT_TRUE(waitFor([&] { return !probes.empty(); }, std::chrono::seconds(30)));
    return probes.empty() ? "<none>" : probes.front();
  };
  EXPECT_EQ(fetched(second), "second words");
  EXPECT_EQ(fetched(first), "refused");
  EXPECT_EQ(loads.size(), 1u);  // nothing was loaded anew
}

TEST_F(WebPageViewTest, LoadsReportTheirEndOnceAndVetoedOnesNotAtAll) {
  const std::string first = dir.writeFile("docs/first.html", "<title>first</title>");
  const std::string missing = dir / "docs/missing.html";
  const std::string outside = dir.writeFile("outside.html", "<title>outside</title>");
  make();
  page->load(localUrlFromPath(missing), documentAt(missing));
  ASSERT_TRUE(waitFor([&] { return !failures.empty(); }, std::chrono::seconds(60)));
  EXPECT_EQ(failures, std::vector<std::string>{localUrlFromPath(missing)});
  EXPECT_TRUE(loads.empty());

  failures.clear();
  page->load(localUrlFromPath(outside), documentAt(outside));  // the navigation rule refuses it
  show(first);
  EXPECT_EQ(loads, std::vector<std::string>{localUrlFromPath(first)});
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(asked_for(localUrlFromPath(outside)));
  EXPECT_EQ(probe("document.title"), "first");

  page->setZoom(1.5);
  EXPECT_DOUBLE_EQ(page->zoom(), 1.5);

  // A page whose process goes away is blank: that is a failed page, not a shown one.
  WebKitWebView* view = webKitViewIn(page->window());
  ASSERT_NE(view, nullptr);
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
  EXPECT_EQ(failures, std::vector<std::string>{localUrlFromPath(first)});
}

TEST_F(WebPageViewTest, APageLoadsOnlyWhatItIsAskedForAndNotInTheTurnThatMadeIt) {
  const std::string first = dir.writeFile("docs/first.html", "<title>first</title>");
  make();
  WebKitWebView* view = webKitViewIn(page->window());
  ASSERT_NE(view, nullptr);
  // Asked for in the turn that made the page, the load starts in a later turn: the first load
  // launches the page's process, which would add to the making's own stretch.
  page->load(localUrlFromPath(first), documentAt(first));
  EXPECT_EQ(webkit_web_view_get_uri(view), nullptr);
  ASSERT_TRUE(waitFor([&] { return !loads.empty(); }, std::chrono::seconds(60)));
  EXPECT_EQ(loads, std::vector<std::string>{localUrlFromPath(first)});
  // No blank page went before it.
  EXPECT_EQ(asked, std::vector<std::string>{localUrlFromPath(first)});

  // A page never asked for anything loads nothing.
  auto idle = makeWebPage(setup());
  ASSERT_TRUE(idle);
  test::pumpEvents();
  EXPECT_EQ(webkit_web_view_get_uri(webKitViewIn(idle->window())), nullptr);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(WebPageViewTest, TheSwitchLeavesTheProgramWithoutAWebView) {
  ::setenv("TSL_NO_WEB_VIEW", "1", 1);
  EXPECT_FALSE(webViewAvailable());
  EXPECT_EQ(makeWebPage(setup()), nullptr);
  ::unsetenv("TSL_NO_WEB_VIEW");
  EXPECT_TRUE(webViewAvailable());
}

TEST_F(WebPageViewTest, TheBuiltModuleMakesPages) {
  void* module =
      ::dlopen((tsl::test::buildDir() / TSL_WEB_MODULE_IN_BUILD).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto maker = reinterpret_cast<WebPageMaker>(::dlsym(module, webPageMakerSymbol));
  ASSERT_NE(maker, nullptr) << ::dlerror();
  const std::string shown = dir.writeFile("docs/shown.html", "<title>shown</title>");
  page = maker(setup());
  ASSERT_TRUE(page);
  page->window()->Show();
  show(shown);
  EXPECT_EQ(probe("document.title"), "shown");
  // The module stays loaded, as it does in the program: WebKit's types live on in it.
}

}  // namespace
}  // namespace tsl
