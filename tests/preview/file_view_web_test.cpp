/*
 * Checks the helper functions behind the web preview: turning a file path into a page address and
 * back, deciding where a shown page may move, and building the values the PDF page is given. Most
 * tests run a table of inputs and expected results in a loop, streaming the input into the failure
 * message. The toolbar test is the one that changes state outside itself, so it puts that state
 * back.
 */
#include "core/preferences.h"
#include "preview/file_view_web.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

TEST(WebPageAddress, PathsArePercentEncodedByteByByteAndThePdfPageGetsItsSuffix) {
  struct Case {
    std::string path;
    bool pdf;
    std::string address;
  };
  // The suffix follows the flag, not the file name, and a relative path gains a leading slash.
  // Slashes stay as they are, while é, two bytes in UTF-8, becomes %C3%A9.
  const Case cases[] = {
      {"/home/u/a b.pdf", true, "tslweb://local/home/u/a%20b.pdf.tslpdfview"},
      {"/d/\xC3\xA9t\xC3\xA9.html", false, "tslweb://local/d/%C3%A9t%C3%A9.html"},
      {"rel/x.pdf", true, "tslweb://local/rel/x.pdf.tslpdfview"},
      // A backslash is a character of the name here, not a separator.
      {"/d/a\\b.pdf", false, "tslweb://local/d/a%5Cb.pdf"},
      {"/d/100%#?.pdf", false, "tslweb://local/d/100%25%23%3F.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(localPageAddress(c.path, c.pdf), c.address) << c.path;
}

TEST(WebPageAddress, OnlyAddressesOfTheLocalHostNameAPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"tslweb://local/a%20b/c.pdf#page=2", "/a b/c.pdf"},
      {"tslweb://local/d/e.html?x=1", "/d/e.html"},
      {"tslweb://localhost/etc/passwd", ""},
      {"https://example.com/etc/passwd", ""},
      {"file:///etc/passwd", ""},
      {"tslweb://local/a%00b", ""},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(pathOfPageUrl(url), path) << url;
}

TEST(WebPageAddress, APageMovesOnlyWithinItsDocumentsFolder) {
  const std::string document = "/home/u/docs/page.html";
  // Paths are judged after decoding and resolving: docs%2F..%2Fsecret.html means
  // /home/u/secret.html, outside the folder. A plain prefix comparison would wrongly accept docsx.
  const std::pair<std::string, bool> cases[] = {
      {"tslweb://local/home/u/docs/page.html#part", true},
      {"tslweb://local/home/u/docs/other.html", true},
      {"tslweb://local/home/u/docs/sub/frame.html", true},
      {"tslweb://local/home/u/docs/./sub/../frame.html", true},
      {"tslweb://local/home/u/secret.html", false},
      {"tslweb://local/home/u/docs/../secret.html", false},
      {"tslweb://local/home/u/docs%2F..%2Fsecret.html", false},
      {"tslweb://local/home/u/docsx/page.html", false},
      {"tslweb://local/home/u/docs", false},
      {"tslweb://localhost/home/u/docs/page.html", false},
      {"https://example.com/", false},
      {"file:///home/u/docs/page.html", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hello", true},
      {"about:blank", true},
      {"blob:tslweb://local/0f3c", true},
  };
  for (const auto& [url, allowed] : cases)
    EXPECT_EQ(pageMayNavigate(url, document), allowed) << url;
  // Before a document is known nothing local may load.
  EXPECT_FALSE(pageMayNavigate("tslweb://local/home/u/docs/page.html", ""));
}

TEST(PdfPageTexts, ToolbarArgumentsFollowThePreferences) {
  // These preferences are globals that outlive the test. The checks below use EXPECT, which
  // carries on after a failure, so the restoring lines are still reached.
  const ToolbarEdge savedEdge = toolbarEdge;
  const ToolbarPlacement savedPlacement = toolbarPlacement;
  struct Case {
    ToolbarEdge edge;
    ToolbarPlacement placement;
    const char* arguments;
  };
  const Case cases[] = {
      {ToolbarEdge::Bottom, ToolbarPlacement::Left, "'bottom', 'left'"},
      {ToolbarEdge::Top, ToolbarPlacement::Right, "'top', 'right'"},
      {ToolbarEdge::Top, ToolbarPlacement::Middle, "'top', 'middle'"},
      {ToolbarEdge::Bottom, static_cast<ToolbarPlacement>(7), "'bottom', 'left'"},
  };
  for (const Case& c : cases) {
    toolbarEdge = c.edge;
    toolbarPlacement = c.placement;
    EXPECT_EQ(pdfToolbarArguments(), c.arguments);
  }
  toolbarEdge = savedEdge;
  toolbarPlacement = savedPlacement;
}

TEST(PdfPageTexts, ActualSizeUsesTheScreensResolutionOnlyWhenItIsBelievable) {
  struct Case {
    wxSize ppi;
    double content, dpi, expected;
  };
  // The two sides are averaged, then scaled by content / dpi: 120 and 100 give 110, and 100 × 1 /
  // 2 gives 50. An average of 35 or 670 falls back to 96, while 50 and 600 are still accepted.
  // Each side must also be positive: -1 and 120 average 59.5, yet yield 96.
  const Case cases[] = {
      {{0, 0}, 1, 1, 96},      {{-1, 120}, 1, 1, 96},   {{120, 100}, 1, 1, 110},
      {{30, 40}, 1, 1, 96},    {{700, 640}, 1, 1, 96},  {{50, 50}, 1, 1, 50},
      {{600, 600}, 1, 1, 600}, {{144, 144}, 2, 2, 144}, {{100, 100}, 1, 2, 50},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(actualPixelsPerInch(c.ppi, c.content, c.dpi), c.expected)
        << c.ppi.x << "x" << c.ppi.y;
}

TEST(PdfPageTexts, JsonStringsKeepUtf8AndEscapeWhatScriptsWouldRead) {
  EXPECT_EQ(jsonString("caf\xC3\xA9 \"q\" \\ </script>\n"),
            "\"caf\xC3\xA9 \\\"q\\\" \\\\ </script>\\n\"");
  // A broken byte must not end the message with an exception.
  EXPECT_EQ(jsonString("a\xFF"), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace tsl
