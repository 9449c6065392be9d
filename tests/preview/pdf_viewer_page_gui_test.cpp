#include "preview/prepare/local_page.h"
#include "preview/prepare/viewer_bundle.h"
#include "preview/web/local_page_scheme.h"
#include "preview/viewer_bundle_fixture.h"
#include "support/gui_test.h"
#include "support/process_tree.h"
#include "support/temp_dir.h"
#include "support/test_pdf.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::waitFor;

// Page-side helpers every probe may use: wait for a condition within the page, read the scale.
constexpr const char* kPdfProbePrelude = R"js(
const until = async (f, ms = 20000) => {
  const end = Date.now() + ms;
  for (;;) {
    const v = f();
    if (v !== null && v !== undefined && v !== false) return v;
    if (Date.now() > end) return 'timed out';
    await new Promise(r => setTimeout(r, 25));
  }
};
const $ = id => document.getElementById(id);
const scale = () =>
  parseFloat(getComputedStyle($('tsln-pdf-viewer')).getPropertyValue('--scale-factor')) * 72 / 96;
const found = () => $('tsln-pdf-found').textContent;
const drawnThumbs = () =>
  [...document.querySelectorAll('.tsln-pdf-thumb canvas')].filter(c => c.width > 0).length;
)js";

// A real WebKit view showing the PDF viewer page of a generated document through the program's
// scheme, with the page's messages collected as the host gets them.
class PdfViewerPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bundle = test::builtViewerBundlePath();
    if (::access(bundle.c_str(), R_OK) != 0)
      GTEST_SKIP() << "the build has not made the viewer bundle " << bundle;
    setViewerBundlePath(bundle);
    registerLocalPageScheme();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(
        content, "script-message-received::tslPage",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
          char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
          static_cast<PdfViewerPageTest*>(self)->messages.emplace_back(text);
          g_free(text);
        }),
        this);
    webkit_user_content_manager_register_script_message_handler(content, "tslPage");
    WebKitUserScript* alias = webkit_user_script_new(
        "window.tslKey = {postMessage: m => "
        "window.webkit.messageHandlers.tslPage.postMessage(String(m))};",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(content, alias);
    webkit_user_script_unref(alias);
    window = gtk_offscreen_window_new();
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_object_unref(content);
    gtk_widget_set_size_request(GTK_WIDGET(view), 900, 700);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
  }
  void TearDown() override {
    if (window != nullptr) gtk_widget_destroy(window);
  }

  std::string writePdf(const std::string& name, const test::PdfDocument& document) {
    return dir.writeFile(name, test::makePdf(document));
  }

  void show(const std::string& path) {
    setLocalPageDocument(view, {path, nullptr, true, "'bottom', 'left'"});
    webkit_web_view_load_uri(view, localUrlFromPath(path + ".tslpdfview").c_str());
  }

  bool received(const std::string& message) {
    return waitFor(
        [&] {
          for (const auto& m : messages)
            if (m == message) return true;
          return false;
        },
        std::chrono::seconds(30));
  }

  // Runs an async function body in the page's world (with the probe helpers) and returns its
  // result as text.
  std::string run(const std::string& body) {
    struct Result {
      bool done = false;
      std::string text;
    } result;
    const std::string script = std::string(kPdfProbePrelude) + body;
    webkit_web_view_call_async_javascript_function(
        view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* async, gpointer data) {
          auto* out = static_cast<Result*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), async, &error);
          if (value != nullptr) {
            char* text = jsc_value_to_string(value);
            out->text = text;
            g_free(text);
            g_object_unref(value);
          } else {
            out->text = std::string("<error: ") + (error ? error->message : "") + ">";
            g_clear_error(&error);
          }
          out->done = true;
        },
        &result);
    EXPECT_TRUE(waitFor([&] { return result.done; }, std::chrono::seconds(60)));
    return result.text;
  }

  // What the page says went wrong, for a test that waited in vain.
  std::string failure() {
    return run(
        "return location.href + ': ' + ($('tsln-pdf-msg') ? "
        "$('tsln-pdf-msg').textContent : document.documentElement.outerHTML.slice(0, 200));");
  }

  test::TempDir dir;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::vector<std::string> messages;
};

test::PdfDocument threePageReport() {
  test::PdfDocument doc = test::pdfWithPages(3, "The quick brown fox");
  doc.pages[0].lines.emplace_back("Visit the makers");
  doc.pages[0].lines.emplace_back("See the last page");
  doc.pages[0].links.push_back({2, "https://example.com/a:b", 0});
  doc.pages[0].links.push_back({3, "", 3});
  doc.outline = {{"Chapter One", 1, {{"Section A", 2, {}, true}}, true},
                 {"Chapter Two", 3, {}, true}};
  doc.info = {{"Title", "Quarterly report"}, {"Author", "Ann Author"}};
  return doc;
}

TEST_F(PdfViewerPageTest, ShowsTheDocumentAndZoomsRotatesAndFollowsLinks) {
  const std::string content = test::makePdf(threePageReport());
  const std::string path = dir.writeFile("report one.pdf", content);
  show(path);
  ASSERT_TRUE(received(fmt::format("pdf:ready:{}", content.size()))) << failure();

  EXPECT_EQ(run("return await until(() => { const t = document.querySelector('.textLayer');"
                " return t && t.textContent.includes('quick') ? 'text' : null; });"),
            "text");
  // The canvas holds dark pixels: the text was drawn, not only laid out.
  EXPECT_EQ(run("return await until(() => { const c = document.querySelector('.page canvas');"
                " if (!c || !c.width) return null;"
                " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                " for (let i = 0; i < d.length; i += 4) if (d[i] < 100) return 'drawn';"
                " return null; });"),
            "drawn");

  EXPECT_EQ(run("return scale().toFixed(4);"), "1.0500");
  EXPECT_EQ(run("tslPdfZoom('+'); tslPdfZoom('='); tslPdfZoom('+'); return scale().toFixed(4);"),
            "1.3976");
  EXPECT_EQ(run("for (let i = 0; i < 40; ++i) tslPdfZoom('-'); return scale().toFixed(4);"),
            "0.1000");
  EXPECT_EQ(run("return [tslPdfZoom('0'), tslPdfZoom('x'), scale().toFixed(4)].join();"),
            "true,false,1.0500");
  EXPECT_EQ(run("const page = () => document.querySelector('.page');"
                " if (page().offsetWidth >= page().offsetHeight) return 'not upright';"
                " tslPdfKey('r');"
                " return await until(() => page().offsetWidth > page().offsetHeight ? 'turned' "
                ": null);"),
            "turned");

  EXPECT_EQ(run("const b = document.querySelector('button[data-act=outline]');"
                " const titles = [...document.querySelectorAll('.tsln-pdf-ol-row a')]"
                ".map(a => a.textContent);"
                " return [b.disabled, b.title, ...titles].join('|');"),
            "false|Outline|Chapter One|Section A|Chapter Two");

  // A web link goes to the host; a link to a page scrolls there without a message.
  EXPECT_EQ(run("const a = await until(() => document.querySelector("
                "'.annotationLayer a[href^=\"https:\"]'));"
                " a.click(); return 'clicked';"),
            "clicked");
  EXPECT_TRUE(received("pdf:open:https://example.com/a:b"));
  // The page reports where it turned to; nothing else goes to the host.
  const auto besidePageReports = [&] {
    return std::count_if(messages.begin(), messages.end(),
                         [](const std::string& m) { return m.rfind("pdf:page:", 0) != 0; });
  };
  const auto before = besidePageReports();
  EXPECT_EQ(run("document.querySelector('.annotationLayer a[href^=\"#\"]').click();"
                " return await until(() => $('tsln-pdf-page').value === '3' ? 'page 3' : null);"),
            "page 3");
  EXPECT_TRUE(received("pdf:page:3"));
  EXPECT_EQ(besidePageReports(), before);
}

TEST_F(PdfViewerPageTest, ThumbnailsOfALongDocumentAreDrawnOnlyNearTheView) {
  const std::string path = writePdf("long.pdf", test::pdfWithPages(2000));
  show(path);
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }, std::chrono::seconds(30)));
  ASSERT_EQ(messages.front().rfind("pdf:ready:", 0), 0U) << messages.front();

  EXPECT_EQ(run("document.querySelector('button[data-act=thumbs]').click();"
                " return await until(() => drawnThumbs() >= 3 ?"
                " document.querySelectorAll('.tsln-pdf-thumb').length : null);"),
            "2000");
  // Those in view and within the look-ahead, far from all two thousand.
  EXPECT_LT(std::stoi(run("return drawnThumbs();")), 20);
  EXPECT_EQ(run("return document.querySelector('.tsln-pdf-current').dataset.n;"), "1");

  // Far down the panel the thumbnails there are drawn in turn.
  EXPECT_EQ(run("$('tsln-pdf-side').scrollTop = $('tsln-pdf-side').scrollHeight / 2;"
                " return await until(() => document.querySelector("
                "'.tsln-pdf-thumb[data-n=\"1001\"] canvas').width > 0 ? 'drawn' : null);"),
            "drawn");

  // Asking twice closes the panel; the outline of a document without one stays unusable.
  EXPECT_EQ(run("document.querySelector('button[data-act=thumbs]').click();"
                " const b = document.querySelector('button[data-act=outline]');"
                " return [document.body.className, b.disabled, b.title].join('|');"),
            "|true|No outline in this document");
}

// A page view laid out for each of thousands of pages held the web process for tens of seconds
// before the first page was drawn: a long document shows one page at a time, and the keys and
// the wheel that would move past the page's edge turn to the next or previous page instead.
TEST_F(PdfViewerPageTest, ALongDocumentShowsOnePageAtATimeAndTurnsAtItsEdges) {
  const std::string path = writePdf("long.pdf", test::pdfWithPages(2000));
  show(path);
  ASSERT_TRUE(received("pdf:drawn:1")) << failure();
  EXPECT_EQ(run("return String(document.querySelectorAll('#tsln-pdf-viewer .page').length);"), "1");

  // Each probe: where the view is put, what is pressed there, and the page and the place shown.
  struct Turn {
    const char* at;
    const char* input;
    const char* expected;
  };
  const Turn turns[] = {
      {"top", "key('PageDown')", "1 top"},  // inside the page it only scrolls
      {"bottom", "key('PageDown')", "2 top"},
      {"bottom", "key(' ')", "3 top"},
      {"top", "key('PageUp')", "2 bottom"},
      {"top", "key(' ', {shiftKey: true})", "1 bottom"},
      {"top", "key('ArrowUp')", "1 top"},  // nothing before the first page
      {"middle", "key('End', {ctrlKey: true})", "2000 bottom"},
      {"bottom", "key('ArrowDown')", "2000 bottom"},  // nor after the last
      {"bottom", "wheel(-100)", "2000 bottom"},
      {"top", "wheel(-100)", "1999 bottom"},
      {"bottom", "wheel(100)", "2000 top"},
      {"middle", "key('Home', {ctrlKey: true})", "1 top"},
  };
  for (const Turn& turn : turns) {
    SCOPED_TRACE(std::string(turn.at) + ": " + turn.input);
    EXPECT_EQ(
        run(std::string("const c = $('tsln-pdf-container');"
                        " const key = (k, o = {}) => c.dispatchEvent(new KeyboardEvent('keydown',"
                        " Object.assign({key: k, bubbles: true, cancelable: true}, o)));"
                        " const wheel = dy => c.dispatchEvent(new WheelEvent('wheel',"
                        " {deltaY: dy, bubbles: true, cancelable: true}));"
                        " const end = () => c.scrollHeight - c.clientHeight;"
                        " c.scrollTop = {top: 0, middle: end() / 2, bottom: end()}['") +
            turn.at + "']; " + turn.input +
            "; const place = c.scrollTop <= 0 ? 'top' : c.scrollTop >= end() - 1 ? 'bottom'"
            " : 'middle'; return $('tsln-pdf-page').value + ' ' + place;"),
        turn.expected);
  }

  // A zoom and a rotation made on one page hold for a page first shown after them.
  EXPECT_EQ(run("const page = () => document.querySelector('#tsln-pdf-viewer .page');"
                " const size = () => page().offsetWidth + 'x' + page().offsetHeight;"
                " tslPdfZoom('+'); tslPdfKey('r');"
                " await until(() => page().offsetWidth > page().offsetHeight);"
                " const turned = size(), scaled = scale().toFixed(4);"
                " const box = $('tsln-pdf-page'); box.value = '1500';"
                " box.dispatchEvent(new KeyboardEvent('keydown',"
                " {key: 'Enter', bubbles: true, cancelable: true}));"
                " await until(() => page().dataset.pageNumber === '1500' &&"
                "   page().querySelector('canvas'));"
                " return [page().dataset.pageNumber, scaled, scale().toFixed(4),"
                "   size() === turned ? 'as turned' : turned + ' then ' + size()].join(' ');"),
            "1500 1.1550 1.1550 as turned");

  // A short document in the same page has every page laid out again, and its keys only scroll.
  const std::string shortPath = writePdf("short.pdf", test::pdfWithPages(3));
  setLocalPageDocument(view, {shortPath, nullptr, true, "'bottom', 'left'"});
  run("tslPdfOpen('" + localUrlFromPath(shortPath) + "'); return '';");
  EXPECT_EQ(run("return await until(() => $('tsln-pdf-count').textContent === 'of 3' ?"
                " String(document.querySelectorAll('#tsln-pdf-viewer .page').length) : null);"),
            "3");
}

// A document whose ten thousand pages all hang from one node was read whole before its first
// page was drawn, every page object twice over: once fetched all at once as soon as any page
// was asked for, once walked through to check the last page; and a page far in, reached by
// Ctrl+End, by its number or by a link, walked every page before it, reading them a range after
// another. Now each comes having read a small part of the document, and a tree that claims more
// pages than it holds is still counted by what it holds.
TEST_F(PdfViewerPageTest, AFlatLongDocumentShowsItsPagesHavingReadLittleOfIt) {
  show(writePdf("first.pdf", test::pdfWithPages(1)));
  ASSERT_TRUE(received("pdf:drawn:1")) << failure();
  test::PdfDocument document = test::pdfWithPages(10000, std::string(400, 'M'));
  document.pages[0].lines.emplace_back("To page 9000");
  document.pages[0].links.push_back({2, "", 9000});
  const std::string path = writePdf("long.pdf", document);
  const auto size = static_cast<double>(std::filesystem::file_size(path));
  // Every byte the page asks for from now on, by the ranges of its requests.
  run("window.tslAsked = 0; const set = XMLHttpRequest.prototype.setRequestHeader;"
      " XMLHttpRequest.prototype.setRequestHeader = function (name, value) {"
      "   const m = /^bytes=(\\d+)-(\\d+)$/.exec(value);"
      "   if (name === 'Range' && m) window.tslAsked += Number(m[2]) - Number(m[1]) + 1;"
      "   return set.call(this, name, value); }; return '';");
  // Opens the document afresh, which reads it anew, and says how much its first page read.
  const auto open = [&] {
    run("window.tslAsked = 0; return '';");
    messages.clear();
    setLocalPageDocument(view, {path, nullptr, true, "'bottom', 'left'"});
    run("tslPdfOpen('" + localUrlFromPath(path) + "'); return '';");
    EXPECT_TRUE(received("pdf:drawn:1")) << failure();
    return std::stod(run("return String(window.tslAsked);"));
  };
  const double asked = open();
  EXPECT_GT(asked, 0) << "the document was not read in pieces";
  EXPECT_LT(asked, size / 4) << "the first page read " << asked << " of " << size << " bytes";

  struct Jump {
    const char* how;
    const char* script;
    const char* page;
  };
  const Jump jumps[] = {
      {"a link",
       "(await until(() => document.querySelector('.annotationLayer a[href^=\"#\"]'))).click();",
       "9000"},
      {"Ctrl+End",
       "$('tsln-pdf-container').dispatchEvent(new KeyboardEvent('keydown',"
       " {key: 'End', ctrlKey: true, bubbles: true, cancelable: true}));",
       "10000"},
      {"its number",
       "const box = $('tsln-pdf-page'); box.focus(); box.value = '5000';"
       " box.dispatchEvent(new KeyboardEvent('keydown',"
       " {key: 'Enter', bubbles: true, cancelable: true}));",
       "5000"},
  };
  for (const Jump& jump : jumps) {
    SCOPED_TRACE(std::string("page ") + jump.page + " by " + jump.how);
    open();
    run("window.tslAsked = 0; return '';");
    EXPECT_EQ(run(std::string(jump.script) +
                  " return await until(() => { const t = document.querySelector("
                  "   '#tsln-pdf-viewer .textLayer');"
                  "   return t && t.textContent.includes('Page " +
                  jump.page + "') ? $('tsln-pdf-page').value : null; }, 50000);"),
              jump.page);
    // The box shows the number whole.
    EXPECT_EQ(run("const box = $('tsln-pdf-page'); return box.scrollWidth <= box.clientWidth ?"
                  " 'whole' : box.scrollWidth + ' > ' + box.clientWidth;"),
              "whole");
    const double jumpAsked = std::stod(run("return String(window.tslAsked);"));
    EXPECT_LT(jumpAsked, size / 4) << "the jump read " << jumpAsked << " of " << size << " bytes";
  }

  std::string overclaiming = test::makePdf(test::pdfWithPages(3));
  const std::size_t count = overclaiming.find("/Count 3 >>");
  ASSERT_NE(count, std::string::npos);
  overclaiming.replace(count, 11, "/Count 5 >>");
  const std::string overclaimingPath = dir.writeFile("overclaiming.pdf", overclaiming);
  setLocalPageDocument(view, {overclaimingPath, nullptr, true, "'bottom', 'left'"});
  run("tslPdfOpen('" + localUrlFromPath(overclaimingPath) + "'); return '';");
  EXPECT_EQ(run("return await until(() => $('tsln-pdf-count').textContent === 'of 3' ? 'of 3' :"
                " null);"),
            "of 3");
}

// pdf.js found a page by the counts of the nodes before it, and trusted them: a node saying 50
// pages where it holds 100, and the next one saying 150, had the number 951 show page 1001, and
// pages 951 to 1000 could not be reached. One empty page node among the kids of a flat tree had
// the whole document read before its first page, and put every later page off by one for the
// shortcut that takes a kid by its place. Each document shows the page asked for by its number,
// by Ctrl+End and by a link, and the flat one opens having read little of itself.
TEST_F(PdfViewerPageTest, TreesWithCountsThatLieOrEmptyNodesShowThePageAskedFor) {
  show(writePdf("first.pdf", test::pdfWithPages(1)));
  ASSERT_TRUE(received("pdf:drawn:1")) << failure();
  test::PdfDocument lying = test::pdfWithPages(10000);
  lying.pagesPerNode = 100;
  lying.claimedCounts = {{9, 50}, {10, 150}};
  lying.pages[0].lines.emplace_back("To page 960");
  lying.pages[0].links.push_back({1, "", 960});
  test::PdfDocument withEmptyNode = test::pdfWithPages(10000, std::string(400, 'M'));
  withEmptyNode.emptyNodesAt = {5000};
  withEmptyNode.pages[0].lines.emplace_back("To page 9000");
  withEmptyNode.pages[0].links.push_back({2, "", 9000});
  struct Jump {
    const char* how;
    std::string script;
    const char* page;
  };
  const auto number = [](const char* page) {
    return std::string("const box = $('tsln-pdf-page'); box.focus(); box.value = '") + page +
           "'; box.dispatchEvent(new KeyboardEvent('keydown',"
           " {key: 'Enter', bubbles: true, cancelable: true}));";
  };
  const std::string link =
      "(await until(() => document.querySelector('.annotationLayer a[href^=\"#\"]'))).click();";
  const std::string end =
      "$('tsln-pdf-container').dispatchEvent(new KeyboardEvent('keydown',"
      " {key: 'End', ctrlKey: true, bubbles: true, cancelable: true}));";
  struct Case {
    const char* name;
    const test::PdfDocument& document;
    bool readsLittle;
    std::vector<Jump> jumps;
  };
  const Case cases[] = {
      {"counts that lie",
       lying,
       false,
       {{"its number", number("951"), "951"},
        {"its number", number("1000"), "1000"},
        {"its number", number("1001"), "1001"},
        {"its number", number("5000"), "5000"},
        {"a link", link, "960"},
        {"Ctrl+End", end, "10000"}}},
      {"an empty node",
       withEmptyNode,
       true,
       {{"its number", number("2"), "2"},
        {"its number", number("7000"), "7000"},
        {"its number", number("5001"), "5001"},
        {"a link", link, "9000"},
        {"Ctrl+End", end, "10000"}}},
  };
  // Every byte the page asks for from now on, by the ranges of its requests.
  run("window.tslAsked = 0; const set = XMLHttpRequest.prototype.setRequestHeader;"
      " XMLHttpRequest.prototype.setRequestHeader = function (name, value) {"
      "   const m = /^bytes=(\\d+)-(\\d+)$/.exec(value);"
      "   if (name === 'Range' && m) window.tslAsked += Number(m[2]) - Number(m[1]) + 1;"
      "   return set.call(this, name, value); }; return '';");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writePdf(std::string(c.name) + ".pdf", c.document);
    const auto size = static_cast<double>(std::filesystem::file_size(path));
    for (const Jump& jump : c.jumps) {
      SCOPED_TRACE(std::string("page ") + jump.page + " by " + jump.how);
      // Opened afresh, so that nothing learnt of the tree before helps.
      run("window.tslAsked = 0; return '';");
      messages.clear();
      setLocalPageDocument(view, {path, nullptr, true, "'bottom', 'left'"});
      run("tslPdfOpen('" + localUrlFromPath(path) + "'); return '';");
      ASSERT_TRUE(received("pdf:drawn:1")) << failure();
      const double asked = std::stod(run("return String(window.tslAsked);"));
      if (c.readsLittle) {
        EXPECT_LT(asked, size / 4) << "the first page read " << asked << " of " << size << " bytes";
      }
      EXPECT_EQ(run("return $('tsln-pdf-count').textContent;"), "of 10000");
      // The text of the page view the viewer made for that number: another page's text there
      // is the fault.
      EXPECT_EQ(run(jump.script +
                    " return await until(() => { const t = document.querySelector("
                    "   '#tsln-pdf-viewer .page[data-page-number=\"" +
                    jump.page +
                    "\"] .textLayer');"
                    "   const m = t && /Page (\\d+)/.exec(t.textContent);"
                    "   return m ? m[1] : null; }, 50000);"),
                jump.page);
    }
  }
}

// pdf.js made a page view for every page of a document before drawing its first, on the web
// process's main thread: for ten thousand pages shown one at a time, most of a second and a half
// more than for a hundred. Now a page's view is made when it is first shown, and twenty thousand
// pages cost that thread about what a hundred do before their first page is drawn.
TEST_F(PdfViewerPageTest, ALongDocumentsFirstPageCostsLittleMoreThanAShortOnes) {
  show(writePdf("first.pdf", test::pdfWithPages(1)));
  ASSERT_TRUE(received("pdf:drawn:1")) << failure();
  // The processor time of the web process's main thread, where the page and pdf.js's viewer run
  // (the document is read on the worker's), from the opening of a document to its first page.
  const auto firstPageCpu = [&](int pages) {
    const std::string path =
        writePdf(fmt::format("pages-{}.pdf", pages), test::pdfWithPages(pages, "Text"));
    messages.clear();
    setLocalPageDocument(view, {path, nullptr, true, "'bottom', 'left'"});
    const double before = test::childMainThreadsCpuSeconds("WebKitWebProces");
    run("tslPdfOpen('" + localUrlFromPath(path) + "'); return '';");
    EXPECT_TRUE(received("pdf:drawn:1")) << failure();
    return test::childMainThreadsCpuSeconds("WebKitWebProces") - before;
  };
  // The first opening of a document of many pages is left out: the engine compiles the code
  // that draws a page then.
  firstPageCpu(100);
  const double hundred = firstPageCpu(100);
  const double many = firstPageCpu(20000);
  std::printf(
      "[ measure  ] first page: %.2f s of the web process's main thread for 100 pages, "
      "%.2f s for 20,000\n",
      hundred, many);
  // Every page view made came to 1.6 s here, against 0.1-0.2 s for either document now.
  EXPECT_LT(many, hundred + 0.4);
}

TEST_F(PdfViewerPageTest, FindCountsTheMatchesAndStepsThroughThem) {
  const std::string path = writePdf("find.pdf", threePageReport());
  show(path);
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }, std::chrono::seconds(30)));

  EXPECT_EQ(run("tslPdfFindAgain(false); const f = $('tsln-pdf-find');"
                " if (document.activeElement !== f) return 'field not focused';"
                " f.value = 'quick'; f.dispatchEvent(new Event('input'));"
                " return await until(() => found() === '1 of 3' ? found() : null);"),
            "1 of 3");
  EXPECT_TRUE(received("pdf:find:1:1"));
  EXPECT_EQ(run("$('tsln-pdf-find').dispatchEvent(new KeyboardEvent('keydown', "
                "{key: 'Enter', bubbles: true}));"
                " return await until(() => found() === '2 of 3' ? found() : null);"),
            "2 of 3");
  EXPECT_EQ(run("tslPdfFindAgain(false);"
                " return await until(() => found() === '3 of 3' ? found() : null);"),
            "3 of 3");
  EXPECT_EQ(run("tslPdfFindAgain(true);"
                " return await until(() => found() === '2 of 3' ? found() : null);"),
            "2 of 3");

  EXPECT_EQ(run("const f = $('tsln-pdf-find'); f.value = 'zebra';"
                " f.dispatchEvent(new Event('input'));"
                " return await until(() => found() === 'No matches' ?"
                " found() + '|' + f.className : null);"),
            "No matches|tsln-pdf-none");
  EXPECT_EQ(run("const f = $('tsln-pdf-find'); f.value = '';"
                " f.dispatchEvent(new Event('input'));"
                " return '[' + found() + '|' + f.className + ']';"),
            "[|]");

  EXPECT_EQ(run("tslPdfCloseFind(); return [$('tsln-pdf-tools').className, "
                "document.activeElement.id].join('|');"),
            "|tsln-pdf-container");
  EXPECT_TRUE(received("pdf:find:0:0"));
}

TEST_F(PdfViewerPageTest, ThePropertiesBoxDescribesThePageShownAndCanBeDragged) {
  test::PdfDocument doc = test::pdfWithPages(4);
  doc.pages[1].rotate = 90;
  doc.pages[2].width = 612;  // US letter
  doc.pages[2].height = 792;
  doc.pages[3].width = doc.pages[3].height = 100 / 25.4 * 72;
  doc.info = {{"Title", std::string(70, 'T')},
              {"CreationDate", "D:20240307"},
              {"ModDate", "yesterday"},
              {"Subject", "   "}};
  show(writePdf("sizes.pdf", doc));
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }, std::chrono::seconds(30)));

  const std::string rows =
      "const box = $('tsln-pdf-info');"
      " const cells = [...box.children].map(c => c.textContent);"
      " const rows = [];"
      " for (let i = 0; i < cells.length; i += 2)"
      " rows.push(cells[i] + '=' + cells[i + 1]);"
      " return rows.join('|');";
  EXPECT_EQ(run("tslPdfInfo({shown: true, x: -1, y: -1, inset: 14, font: 'DejaVu Sans Mono',"
                " size: 13, pad: 12, opacity: 0.82, slop: 3, fileSize: ' 1 KB '});"
                " await until(() => $('tsln-pdf-info').classList.contains('tsln-pdf-shown'));" +
                rows),
            "Format=PDF 1.7|File size=1 KB|Pages=4|Page size=210 \u00D7 297 mm (A4)|Title=" +
                std::string(59, 'T') + "\u2026|Created=2024-03-07 00:00:00|Modified=yesterday");
  EXPECT_EQ(run("const b = $('tsln-pdf-info');"
                " return [b.style.left, b.style.top, b.style.fontFamily].join('|');"),
            "14px|14px|\"DejaVu Sans Mono\", monospace");

  const struct {
    int page;
    const char* size;
  } sizes[] = {{2, "297 \u00D7 210 mm (A4 landscape)"},
               {3, "8.5 \u00D7 11 in (Letter)"},
               {4, "100 \u00D7 100 mm"}};
  for (const auto& size : sizes) {
    EXPECT_EQ(run(fmt::format("const p = $('tsln-pdf-page'); p.focus(); p.value = '{}';"
                              " p.dispatchEvent(new KeyboardEvent('keydown', "
                              "{{key: 'Enter', bubbles: true}}));"
                              " return await until(() => {{ const cells = [...$('tsln-pdf-info')"
                              ".children].map(c => c.textContent);"
                              " const v = cells[cells.indexOf('Page size') + 1];"
                              " return v === '{}' ? v : null; }});",
                              size.page, size.size)),
              size.size)
        << "page " << size.page;
  }

  // A press moved no further than the slop is a click; a longer move drags the box.
  const std::string drag =
      "const b = $('tsln-pdf-info'); const r = b.getBoundingClientRect();"
      " const at = (type, dx, dy) => b.dispatchEvent(new PointerEvent(type,"
      " {pointerId: 7, button: 0, bubbles: true, clientX: r.left + 5 + dx,"
      " clientY: r.top + 5 + dy}));";
  run(drag +
      " at('pointerdown', 0, 0); at('pointermove', 3, -3); at('pointerup', 3, -3);"
      " return '';");
  EXPECT_TRUE(received("pdf:info"));
  run(drag +
      " at('pointerdown', 0, 0); at('pointermove', 40, 30); at('pointerup', 40, 30);"
      " return '';");
  EXPECT_TRUE(received("pdf:infopos:54:44"));
  // Dragged beyond the window it stays the inset away from the edge.
  run(drag +
      " at('pointerdown', 0, 0); at('pointermove', -500, -500);"
      " at('pointerup', -500, -500); return '';");
  EXPECT_TRUE(received("pdf:infopos:14:14"));

  EXPECT_EQ(run("tslPdfInfo({shown: false}); return $('tsln-pdf-info').className;"), "");
}

TEST_F(PdfViewerPageTest, APasswordIsAskedForUntilItIsRight) {
  if (test::qpdfProgram().empty()) GTEST_SKIP() << "qpdf is not installed (install-deps --tests)";
  const std::string plain = writePdf("plain.pdf", threePageReport());
  const std::string locked = dir / "locked.pdf";
  ASSERT_TRUE(test::encryptPdf(plain, locked, "secret", "owner"));
  show(locked);

  ASSERT_TRUE(received("pdf:password:1:0"));
  EXPECT_EQ(run("return document.body.className;"), "tsln-pdf-locked");
  run("tslPdfPassword('x'); return '';");
  ASSERT_TRUE(received("pdf:password:2:0"));
  // Cancelled: the screen stays, and its button asks the host again.
  EXPECT_EQ(run("tslPdfPassword(null); $('tsln-pdf-unlock').click();"
                " return document.body.className;"),
            "tsln-pdf-locked");
  EXPECT_TRUE(received("pdf:password:1:1"));

  run("tslPdfPassword('secret'); return '';");
  EXPECT_TRUE(waitFor([&] { return messages.back().rfind("pdf:ready:", 0) == 0; },
                      std::chrono::seconds(30)));
  EXPECT_EQ(run("return document.body.className;"), "");
}

TEST_F(PdfViewerPageTest, TheNextDocumentOpensInTheSamePage) {
  const std::string first = writePdf("first.pdf", threePageReport());
  test::PdfDocument other = test::pdfWithPages(2, "Another document entirely");
  const std::string secondContent = test::makePdf(other);
  const std::string second = dir.writeFile("second.pdf", secondContent);
  show(first);
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }, std::chrono::seconds(30)));
  run("document.querySelector('button[data-act=outline]').click();"
      " tslPdfFindAgain(false); return '';");

  messages.clear();
  setLocalPageDocument(view, {second, nullptr, true, "'bottom', 'left'"});
  run("tslPdfOpen('" + localUrlFromPath(second) + "'); return '';");
  ASSERT_TRUE(received(fmt::format("pdf:ready:{}", secondContent.size())));
  EXPECT_EQ(run("return await until(() => { const t = document.querySelector('.textLayer');"
                " return t && t.textContent.includes('Another') ? 'second' : null; });"),
            "second");
  // Nothing of the first document is left: its outline, the open panel and the find row.
  EXPECT_EQ(run("const b = document.querySelector('button[data-act=outline]');"
                " return [document.body.className, $('tsln-pdf-tools').className, b.disabled,"
                " $('tsln-pdf-outline').childElementCount,"
                " await until(() => $('tsln-pdf-count').textContent)].join('|');"),
            "||true|0|of 2");
}

}  // namespace
}  // namespace tsl
