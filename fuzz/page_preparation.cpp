// Pages the program prepares out of untrusted bytes: an HTML file as the light HTML pane gets
// it, and the PDF viewer page that names a document by its file name.
#include "core/utf8.h"
#include "fuzz_targets.h"
#include "preview/prepare/html_text.h"
#include "preview/prepare/local_page.h"
#include "preview/prepare/preview_preparation.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace tsl {

namespace {

class DroppedPage : public TextDocumentLoader {
 public:
  int addData(const char*, std::size_t) override { return 0; }
};

bool isAddressByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '%';
}

}  // namespace

// The pane gets valid UTF-8 nested no deeper than it can take, or the page is shown as text;
// the nesting count stops one above where it was asked to, and markup goes in within the page.
int fuzzHtmlPage(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (htmlNestingDepth(bytes, kHtmlNestingLimit) > kHtmlNestingLimit + 1) std::abort();
  if (htmlInsertionPoint(bytes) > bytes.size()) std::abort();
  PreviewRequest request = requestForMemberBytes(bytes, "page.html", "a.zip", false, false);
  request.loader = std::make_unique<DroppedPage>();
  const std::shared_ptr<PreparedPreview> result = preparePreview(request, {});
  if (result->is<prepared::HtmlText>()) {
    const std::string page = result->as<prepared::HtmlText>().html.utf8_string();
    if (!isValidUtf8(page)) std::abort();
    if (htmlNestingDepth(page, kHtmlNestingLimit) > kHtmlNestingLimit) std::abort();
  } else if (!result->is<prepared::Text>() && !result->is<prepared::Message>() &&
             !result->is<prepared::Picture>()) {
    std::abort();
  }
  return 0;
}

// The bytes are a document's file name. The viewer page names the document inside a script
// string: only letters, digits, "-._~" and percent escapes may stand there, and they must
// decode to the name again.
int fuzzPdfViewerPage(const std::uint8_t* data, std::size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") return 0;
  static const auto held = std::make_shared<const std::string>("%PDF-1.7");
  WebPageDocument document;
  document.path = "/tsl-fuzz-no-such-folder/" + name;
  document.bytes = held;
  document.pageScripts = true;
  const std::string address = localUrlFromPath(document.path) + std::string(pdfViewerPageSuffix);
  if (pathFromLocalUrl(address) != document.path + std::string(pdfViewerPageSuffix)) std::abort();
  const LocalPageAnswer answer = answerLocalPage(address, document);
  if (!answer.answered() || !answer.bytes) std::abort();
  const std::string& page = *answer.bytes;
  constexpr std::string_view kStart = "const DOCUMENT_URL = './";
  const std::size_t start = page.find(kStart);
  if (start == std::string::npos) std::abort();
  const std::size_t from = start + kStart.size();
  std::size_t end = from;
  while (end < page.size() && isAddressByte(page[end])) ++end;
  if (page.compare(end, 3, "';\n") != 0) std::abort();
  const std::string encoded = page.substr(from, end - from);
  if (pathFromLocalUrl(std::string(localWebOrigin) + "/" + encoded) != "/" + name) std::abort();
  // The page itself is the program's: it may not depend on the name anywhere else.
  if (page.find(kStart, end) != std::string::npos) std::abort();
  return 0;
}

}  // namespace tsl
