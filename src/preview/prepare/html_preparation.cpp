#include "preview/prepare/html_preparation.h"

#include "core/codec.h"
#include "core/text.h"
#include "preview/prepare/html_text.h"
#include "preview/prepare/preview_preparation.h"

#include <md4c-html.h>

namespace tsl {

bool renderMarkdown(std::string_view markdown, std::string& html) {
  std::string out;
  const int status = md_html(
      markdown.data(), static_cast<MD_SIZE>(markdown.size()),
      [](const MD_CHAR* text, MD_SIZE size, void* data) {
        static_cast<std::string*>(data)->append(text, size);
      },
      &out, kMarkdownParserFlags, 0);
  if (status != 0) return false;
  // The renderer passes bytes through as they are; the page must be UTF-8 to be shown at all.
  std::string repaired;
  html = repairUtf8(out, repaired) ? std::move(repaired) : std::move(out);
  return true;
}

bool prepareMarkdown(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  std::string bytes;
  if (!readPreviewBytes(request, bytes, cancel, 0) || cancel.cancelled()) return false;
  std::string body;
  if (!renderMarkdown(bytes, body) || cancel.cancelled()) return false;
  // A line of a hundred thousand ">" renders as as many nested quotes.
  if (htmlNestingDepth(body, kHtmlNestingLimit) > kHtmlNestingLimit) return false;
  result.html = "<html><body>" + fromUtf8(body) + "</body></html>";
  result.kind = PreparedPreview::HtmlText;
  // The page is the program's own, without colours: the view gives it those of the theme.
  result.subKind = static_cast<std::int32_t>(ExtensionKind::Markdown);
  return true;
}

bool prepareHtmlPage(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  std::string bytes;
  if (!readPreviewBytes(request, bytes, cancel, kRenderLimit) || cancel.cancelled()) return false;
  std::string converted;
  if (decodeIfUtf16(bytes, converted)) bytes = std::move(converted);
  std::string repaired;
  if (repairUtf8(bytes, repaired)) bytes = std::move(repaired);
  if (htmlNestingDepth(bytes, kHtmlNestingLimit) > kHtmlNestingLimit) return false;
  result.html = fromUtf8(bytes);
  result.kind = PreparedPreview::HtmlText;
  return true;
}

}  // namespace tsl
