/*
 * Checks the HTML text that buildPdfViewerPage returns, by string search alone; no browser runs
 * it. Each test builds a page through pdfPage with fixed addresses and looks for exact fragments,
 * so a change in attribute order or spacing in the builder fails here too. The tests cover the
 * security policy and its nonce, the values written into the script, and the elements with the
 * order of the toolbar buttons.
 */
#include "preview/prepare/pdf_viewer_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

// The toolbar text lands verbatim between the parentheses of a script call, so it brings its own
// quotes and comma.
std::string pdfPage(std::string_view toolbar = "'bottom', 'left'") {
  return buildPdfViewerPage("./annual%20report.pdf", "./pdf.min.mjs", "./pdf.worker.min.mjs",
                            "./pdf_viewer.mjs", toolbar);
}

// The nonce the page's policy names.
std::string pageNonce(const std::string& page) {
  const std::string mark = "'nonce-";
  // The first match is taken and the value runs to the next single quote: in 'nonce-abc' the mark
  // is 7 characters long, so start is 7, the closing quote is at 10 and abc comes back. Without a
  // mark the result is empty, which the length check in the policy test catches.
  const std::size_t at = page.find(mark);
  if (at == std::string::npos) return {};
  const std::size_t start = at + mark.size();
  return page.substr(start, page.find('\'', start) - start);
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character after each match, so overlapping matches count as well: "aa"
  // is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(PdfViewerPage, ItsPolicyLetsOnlyItsOwnScriptsRunAndNothingEvaluate) {
  const std::string page = pdfPage();
  const std::string nonce = pageNonce(page);
  ASSERT_GE(nonce.size(), 32U);
  const std::string policy =
      "default-src 'none'; script-src tslweb: tslweb://local 'nonce-" + nonce +
      "' blob:; style-src tslweb: tslweb://local 'unsafe-inline'; img-src tslweb: "
      "tslweb://local data: blob:; font-src tslweb: tslweb://local; connect-src tslweb: "
      "tslweb://local; worker-src tslweb: tslweb://local blob:; form-action 'none'; base-uri "
      "'none';";
  // Searching backwards from position 0 can match only at the very start, so 0 means the page
  // begins with this text. The place matters: a policy in a meta element governs only what follows
  // it, so it has to precede the stylesheet link and the styles.
  EXPECT_EQ(page.rfind("<!doctype html><html><head><meta charset=\"utf-8\"><meta "
                       "http-equiv=\"Content-Security-Policy\" content=\"" +
                           policy + "\"><link rel=\"stylesheet\" href=\"./pdf_viewer.css\"><style>",
                       0),
            0U);
  EXPECT_EQ(page.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(countOf(page, "'unsafe-inline'"), 1U);  // the styles'

  // Both scripts carry the nonce, and no script goes without it.
  EXPECT_EQ(countOf(page, "<script"), 2U);
  // One plain and one module tag with the nonce make up the two script tags counted above, leaving
  // none without it.
  EXPECT_EQ(countOf(page, "<script nonce=\"" + nonce + "\">"), 1U);
  EXPECT_EQ(countOf(page, "<script type=\"module\" nonce=\"" + nonce + "\">"), 1U);
  // A page built again gets a nonce of its own.
  EXPECT_NE(pageNonce(pdfPage()), nonce);
}

TEST(PdfViewerPage, TheAddressesAndTheToolbarHomeAreBakedIn) {
  // Differs from the default of pdfPage, so a toolbar place fixed in the builder would not pass.
  const std::string page = pdfPage("'top', 'right'");
  for (const char* line :
       {"const DOCUMENT_URL = './annual%20report.pdf';", "const LIBRARY_URL = './pdf.min.mjs';",
        "const WORKER_URL = './pdf.worker.min.mjs';", "const VIEWER_URL = './pdf_viewer.mjs';",
        "window.tslPdfToolbarAt('top', 'right');"})
    EXPECT_NE(page.find(line), std::string::npos) << line;
  // The call to start comes last, after the constants it may need have been set.
  EXPECT_TRUE(page.ends_with("start();\n</script></body></html>"));
}

TEST(PdfViewerPage, HasItsElementsAndButtons) {
  const std::string page = pdfPage();
  for (const char* element :
       {"<div id=\"tsln-pdf-side\"><nav id=\"tsln-pdf-outline\"></nav><div "
        "id=\"tsln-pdf-thumbs\"></div></div>",
        "<div id=\"tsln-pdf-container\" tabindex=\"-1\" data-tsln-keyboard><div "
        "id=\"tsln-pdf-viewer\" class=\"pdfViewer\"></div></div>",
        "<div id=\"tsln-pdf-msg\"></div>",
        "<button id=\"tsln-pdf-unlock\">Enter Password&hellip;</button>",
        "<div id=\"tsln-pdf-info\"></div>", "<div id=\"tsln-pdf-tools\" role=\"toolbar\">",
        "<div class=\"tsln-pdf-grip\" title=\"Move\"></div>",
        "<input id=\"tsln-pdf-page\" type=\"text\" inputmode=\"numeric\" autocomplete=\"off\" "
        "spellcheck=\"false\" title=\"Go to page\" value=\"1\">",
        "<div class=\"tsln-pdf-row\" id=\"tsln-pdf-findrow\"><input id=\"tsln-pdf-find\"",
        "placeholder=\"Find in document\">", "id=\"tsln-pdf-case\">Match case</label>",
        "id=\"tsln-pdf-word\">Whole words</label>", "<span id=\"tsln-pdf-found\"></span>"})
    EXPECT_NE(page.find(element), std::string::npos) << element;

  // Listed in the order the page must have them. The outline title closes its own quote so that
  // the disabled attribute can follow it.
  const struct {
    const char* action;
    const char* title;
  } buttons[] = {{"out", "Zoom out"},
                 {"in", "Zoom in"},
                 {"fit", "Fit page"},
                 {"actual", "Actual size"},
                 {"left", "Rotate left"},
                 {"right", "Rotate right"},
                 {"hand", "Hand tool"},
                 {"outline", "No outline in this document\" disabled"},
                 {"thumbs", "Thumbnails"},
                 {"find", "Find"},
                 {"info", "Document properties"},
                 {"prev", "Previous match"},
                 {"next", "Next match"}};
  std::size_t last = 0;
  for (const auto& b : buttons) {
    // The closing quote is left out for outline, whose title already holds it. Making one side a
    // std::string compares the characters, not the pointers.
    const std::string tag = std::string("<button data-act=\"") + b.action + "\" title=\"" +
                            b.title + (b.action == std::string("outline") ? "" : "\"") +
                            "><svg viewBox=\"0 0 16 16\">";
    const std::size_t at = page.find(tag);
    EXPECT_NE(at, std::string::npos) << tag;
    // Each tag must start after the one before it. A missing button gives npos, which passes here
    // but then fails every later button as well, so the first failure reported is the one to read.
    EXPECT_GT(at, last) << b.action << " is out of order";
    last = at;
  }
}

}  // namespace
}  // namespace tsl
