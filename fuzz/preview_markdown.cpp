// A Markdown file as its preview renders it. The page handed to the HTML pane must be valid
// UTF-8 and nest no deeper than the pane can take; anything else is shown as text.
#include "core/utf8.h"
#include "fuzz_targets.h"
#include "preview/prepare/html_text.h"
#include "preview/prepare/preview_preparation.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace tsl {

namespace {

class DroppedDocument : public TextDocumentLoader {
 public:
  int addData(const char*, std::size_t) override { return 0; }
};

}  // namespace

int fuzzPreviewMarkdown(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PreviewRequest request = requestForMemberBytes(bytes, "read.md", "a.zip", false, false);
  request.loader = std::make_unique<DroppedDocument>();
  const std::shared_ptr<PreparedPreview> result = preparePreview(request, {});
  if (result->is<prepared::HtmlText>()) {
    const std::string page = result->as<prepared::HtmlText>().html.utf8_string();
    if (!isValidUtf8(page) || !page.starts_with("<html><body>")) std::abort();
    if (htmlNestingDepth(page, kHtmlNestingLimit) > kHtmlNestingLimit + 2) std::abort();
  } else if (!result->is<prepared::Text>() && !result->is<prepared::Message>() &&
             !result->is<prepared::Picture>()) {
    std::abort();
  }
  return 0;
}

}  // namespace tsl
