/*
 * Loads pages into a real WebKitGTK view through the program's own scheme and checks which
 * addresses give bytes, which scripts run and what the content policy stops. A test hands the view
 * its document with setLocalPageDocument(), then calls load(), which navigates and waits for the
 * end of the load. The signal handlers report through the shared flags loaded and failed, which
 * load() resets. Afterwards evaluate() looks into the page from the program's side, and fetched()
 * uses it to make requests as the page.
 */
#include "preview/web/local_page_scheme.h"
#include "preview/prepare/local_page.h"
#include "preview/prepare/viewer_bundle.h"
#include "preview/viewer_bundle_fixture.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tsl {
namespace {

using test::waitFor;

// Has to be an image of nonzero width, because the folder test tells a loaded image from a refused
// one by naturalWidth.
const unsigned char kPixel[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
    0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92,
    0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The defaults describe a previewed page read from disk, without scripts of its own. The viewer
// tests pass true for pageScripts, and bytes serves a document from memory instead of from path.
WebPageDocument viewDocument(const std::string& path, bool pageScripts = false,
                             std::shared_ptr<const std::string> bytes = nullptr) {
  WebPageDocument document;
  document.path = path;
  document.bytes = std::move(bytes);
  document.pageScripts = pageScripts;
  return document;
}

// A real WebKit view in an off-screen window, loading through the program's scheme.
class LocalPageSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bundle path and the scheme are set up before the view exists, so they are in place for
    // its first load.
    setViewerBundlePath(test::builtViewerBundlePath());
    registerLocalPageScheme();
    window = gtk_offscreen_window_new();
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    // The unary plus turns the lambda into the plain function pointer that G_CALLBACK needs; the
    // fixture travels as user data. A failed load ends in WEBKIT_LOAD_FINISHED too, so loaded
    // means over, not successful.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED)
                         static_cast<LocalPageSchemeTest*>(self)->loaded = true;
                     }),
                     this);
    // Handled here, so that no error page loads after it and finishes during the next load.
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                    gpointer self) -> gboolean {
                       static_cast<LocalPageSchemeTest*>(self)->failed = true;
                       return TRUE;
                     }),
                     this);
  }
  void TearDown() override { gtk_widget_destroy(window); }

  void load(const std::string& document) {
    // Both flags are reset before the load starts, or a result of the previous load would satisfy
    // the wait. The assertion below leaves only load(), not the calling test.
    loaded = false;
    failed = false;
    webkit_web_view_load_uri(view, localUrlFromPath(document).c_str());
    ASSERT_TRUE(waitFor([&] { return loaded; }, std::chrono::seconds(60)));
  }

  // What a fetch of address from the shown page gives: "status type bytes", or "failed".
  std::string fetched(const std::string& address) {
    // The promise settles after evaluate() has returned, so its result is parked in a window
    // property and polled; '?' marks it as pending. The address goes into a single-quoted script
    // string and must not contain such a quote.
    evaluate(("window.tslFetched = '?'; fetch('" + address +
              "').then(async r => { const b = await r.blob(); "
              "window.tslFetched = r.status + ' ' + b.type + ' ' + b.size; }, "
              "() => window.tslFetched = 'failed')")
                 .c_str());
    std::string seen;
    EXPECT_TRUE(waitFor([&] { return (seen = evaluate("String(window.tslFetched)")) != "?"; },
                        std::chrono::seconds(30)));
    return seen;
  }

  // The program's own script, which the page's policy does not govern.
  std::string evaluate(const char* script) {
    // The evaluation ends in a callback on the main loop, which writes here through a pointer. It
    // sets done last, when text is complete.
    struct Result {
      bool done = false;
      std::string text;
    } result;
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* async, gpointer data) {
          auto* out = static_cast<Result*>(data);
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
          // A script that throws gives null, which is reported as "<error>". Otherwise the value
          // and its string belong to the caller, so both are released.
          if (value != nullptr) {
            char* text = jsc_value_to_string(value);
            out->text = text;
            g_free(text);
            g_object_unref(value);
          } else {
            out->text = "<error>";
          }
          out->done = true;
        },
        &result);
    EXPECT_TRUE(waitFor([&] { return result.done; }, std::chrono::seconds(30)));
    return result.text;
  }

  test::TempDir dir;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool loaded = false;
  bool failed = false;
};

TEST_F(LocalPageSchemeTest, APageReachesOnlyItsFolderAndRunsNoScript) {
  // The explicit length matters, since the data contains zero bytes.
  const std::string pixel(reinterpret_cast<const char*>(kPixel), sizeof kPixel);
  dir.writeFile("secret.png", pixel);
  dir.writeFile("docs/sub/ok.png", pixel);
  // The link lies inside the page's folder but leads out of it, so checking the address alone
  // would let it through.
  ASSERT_EQ(::symlink("../secret.png", (dir / "docs/link.png").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "docs/fifo.png").c_str(), 0600), 0);  // would hang a blocking open
  const std::string page =
      dir.writeFile("docs/page.html",
                    "<html><head><title>page</title></head><body>"
                    "<img src=\"sub/ok.png\"><img src=\"../secret.png\"><img src=\"link.png\">"
                    "<img src=\"%2e%2e/secret.png\"><img src=\"fifo.png\"><img src=\"" +
                        localUrlFromPath(dir / "secret.png") +
                        "\">"
                        "<script>document.title = 'ran'</script>"
                        "<img src=\"x.png\" onerror=\"document.title = 'handler ran'\">"
                        "</body></html>");
  setLocalPageDocument(view, viewDocument(page));
  load(page);

  EXPECT_EQ(evaluate("document.readyState === 'complete' ? 'ready' : 'not'"), "ready");
  EXPECT_EQ(std::string(webkit_web_view_get_title(view)), "page");
  // Image loads finish after the document does; wait until each has succeeded or failed.
  const char* states =
      "Array.from(document.images).map(i => !i.complete ? '?' : i.naturalWidth > 0 ? '1' : "
      "'0').join('')";
  std::string seen;
  EXPECT_TRUE(waitFor([&] { return (seen = evaluate(states)).find('?') == std::string::npos; },
                      std::chrono::seconds(30)));
  // One digit per image in page order. Only sub/ok.png loads; the parent path, the symlink, the
  // escaped parent path, the fifo, the full address outside the folder and the absent x.png fail.
  // The last would also run its onerror handler if the page were allowed scripts.
  EXPECT_EQ(seen, "1000000");
}

TEST_F(LocalPageSchemeTest, AViewGivenNoDocumentGetsNothing) {
  const std::string page = dir.writeFile("docs/page.html", "<title>page</title>");
  setLocalPageDocument(view, viewDocument(page));
  // The empty document replaces the one just set, so the view must lose its access to the page.
  setLocalPageDocument(view, {});
  load(page);
  EXPECT_NE(std::string(webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : ""),
            "page");
}

TEST_F(LocalPageSchemeTest, OnlyTheViewersOwnPageLoadsItAndPdfJs) {
  const std::string* script = viewerBundleMember("pdf.min.mjs");
  ASSERT_NE(script, nullptr) << test::builtViewerBundlePath();
  // The space and the '#' need escaping in an address, hence Report%20%231.pdf below. The content
  // is 9 + 6 = 15 bytes, the size the fetch must report.
  const std::string pdf = dir.writeFile("docs/Report #1.pdf", "%PDF-1.4\n%%EOF\n");

  // With pageScripts set the view may load the viewer page, which is addressed by the document's
  // path plus ".tslpdfview"; no such file is written to disk.
  setLocalPageDocument(view, viewDocument(pdf, true));
  load(pdf + ".tslpdfview");
  EXPECT_FALSE(failed);
  EXPECT_EQ(fetched("./pdf.min.mjs"), "200 text/javascript " + std::to_string(script->size()));
  EXPECT_EQ(fetched("./Report%20%231.pdf"), "200 application/pdf 15");
  // pdf.js's worker is a module loaded through the scheme too; it says it is ready.
  evaluate(
      "window.tslWorker = '?'; const w = new Worker('./pdf.worker.min.mjs', {type: 'module'}); "
      "w.onmessage = e => window.tslWorker = String(e.data && e.data.action); "
      "w.onerror = () => window.tslWorker = 'failed';");
  std::string worker;
  EXPECT_TRUE(waitFor([&] { return (worker = evaluate("String(window.tslWorker)")) != "?"; },
                      std::chrono::seconds(30)));
  EXPECT_EQ(worker, "ready");

  // The same addresses from a view whose page is a previewed one.
  setLocalPageDocument(view, viewDocument(pdf));
  load(pdf + ".tslpdfview");
  EXPECT_TRUE(failed);
  load(dir / "docs/pdf.min.mjs");
  EXPECT_TRUE(failed);
}

TEST_F(LocalPageSchemeTest, AHeldDocumentNeedsNoFileOnDisk) {
  // Nothing is created at this path, so a reply can only come from the held bytes.
  const std::string path = dir / "pack.zip/inner/Doc.pdf";
  const auto bytes = std::make_shared<const std::string>(70000, 'x');  // several read pieces
  setLocalPageDocument(view, viewDocument(path, true, bytes));
  load(path + ".tslpdfview");
  EXPECT_FALSE(failed);
  // The full 70000 shows that the later pieces arrive as well as the first.
  EXPECT_EQ(fetched("./Doc.pdf"), "200 application/pdf 70000");
}

TEST_F(LocalPageSchemeTest, AWindows1252PageKeepsItsBytesApartFromThePolicy) {
  // These accented bytes are not valid UTF-8, so decoding and re-encoding the page on the way
  // would change them.
  const std::string html = "<html><head><title>caf\xE9 na\xEFve</title></head><body>\xC0</body>";
  const std::string page = dir.writeFile("docs/latin.html", html);
  setLocalPageDocument(view, viewDocument(page));
  load(page);
  ASSERT_FALSE(failed);
  struct Data {
    bool done = false;
    std::string bytes;
  } data;
  webkit_web_resource_get_data(
      webkit_web_view_get_main_resource(view), nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer out) {
        gsize length = 0;
        guchar* got = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), async,
                                                          &length, nullptr);
        auto* into = static_cast<Data*>(out);
        // The data comes with a length and is copied by it, then freed; g_free() accepts null, so
        // the failure path needs no branch.
        if (got != nullptr) into->bytes.assign(reinterpret_cast<const char*>(got), length);
        g_free(got);
        into->done = true;
      },
      &data);
  ASSERT_TRUE(waitFor([&] { return data.done; }, std::chrono::seconds(30)));
  // Equality with the raw bytes plus the inserted policy shows that nothing else changed.
  EXPECT_EQ(data.bytes, withContentPolicy(html));
  EXPECT_NE(data.bytes.find("<head><meta http-equiv=\"Content-Security-Policy\""),
            std::string::npos);
}

// Whatever a page writes before its head, the policy still governs it: a data: frame or object
// would carry a document of its own outside the page's folder and rules.
TEST_F(LocalPageSchemeTest, NoPrefixOfAPageLetsADataFrameLoad) {
  const std::string body =
      "<html><head><title>page</title></head><body>"
      "<iframe src=\"data:text/html,<p>framed</p>\"></iframe>"
      "<object data=\"data:text/html,<p>object</p>\" type=\"text/html\">"
      "<span id=\"fallback\">fallback</span></object>"
      "<script>document.title = 'ran'</script></body></html>";
  // Each prefix tries to mislead a search for the place where the policy belongs. "<!-->" is
  // already a complete comment, so a paragraph after it opens the body. In a doctype or a "<?"
  // construct a '>' ends the markup even between quotes, whereas in the quoted attribute value of
  // "<html lang=" it does not. "<!-- <head> -->" only pretends to hold a head.
  const std::string prefixes[] = {
      "",
      "<!-->",
      "<!--><p>x<!-- -->",
      "<!---><p>x<!-- -->",
      "<!-- <head> -->",
      "<!DOCTYPE html PUBLIC \"><p>x\">",
      "<!DOCTYPE html SYSTEM '><p>x'>",
      "<?x ' ><p>x ' ?>",
      "<?x \" ><p>x \" ?>",
      "<! x=\"><p>x\">",
      "\xEF\xBB\xBF<!-->",
      "\xEF\xBB\xBF \n\t<?x ' ><p>x ' ?>",
      "\n \r\n<!--x--!><p>x",
      "<p>text first",
      "<html lang=\"><p>x\">",
      "<html \"><p>x\">",
      "<head x=\"><p>x\">",
  };
  for (const std::string& prefix : prefixes) {
    // Prints the prefix with its control bytes escaped, so that a failing byte order mark or
    // newline can be read.
    SCOPED_TRACE(testing::PrintToString(prefix));
    const std::string page = dir.writeFile("docs/page.html", prefix + body);
    setLocalPageDocument(view, viewDocument(page));
    load(page);
    ASSERT_FALSE(failed);
    // A frame kept from its data: document stays on its first empty one, of the page's own
    // origin; a data: document has an opaque origin that hides its document from the page.
    EXPECT_EQ(evaluate("document.querySelector('iframe').contentDocument ? 'blank' : 'loaded'"),
              "blank");
    // The fallback content of an object is laid out only when its data did not load, so having
    // client rectangles proves the refusal.
    EXPECT_EQ(evaluate("document.getElementById('fallback').getClientRects().length ? "
                       "'fallback' : 'loaded'"),
              "fallback");
    EXPECT_NE(std::string(webkit_web_view_get_title(view)), "ran");
  }
}

}  // namespace
}  // namespace tsl
