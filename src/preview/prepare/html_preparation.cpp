#include "preview/prepare/html_preparation.h"

#include "core/codec.h"
#include "core/format_size.h"
#include "core/text.h"
#include "preview/prepare/html_text.h"
#include "preview/prepare/preview_preparation.h"

#include <md4c-html.h>

#include <memory>
#include <utility>

namespace tsl {

namespace {

// Said above a page cut for the light pane.
std::string lightPageNote(std::uint64_t fileSize) {
  const std::string size = toUtf8(formatByteSize(static_cast<std::int64_t>(fileSize)));
  return "<p><i>This page (" + size +
         ") is too long to be laid out here: only its beginning is shown.</i></p><hr>";
}

}  // namespace

std::string limitLightPage(std::string_view page, std::size_t limit, std::string_view note) {
  if (page.size() <= limit) return std::string(page);
  const std::string_view head = page.substr(0, limit);
  std::size_t cut = limit;
  const std::size_t tag = head.rfind('<');
  if (tag != std::string_view::npos && head.find('>', tag) == std::string_view::npos) {
    // Inside a tag, perhaps a long one (an inline picture's data): the tag goes.
    cut = tag;
  } else {
    while (cut > 0 && (static_cast<unsigned char>(page[cut]) & 0xC0) == 0x80) --cut;
    // An entity is at most a few dozen bytes long; one left without its ";" goes.
    const std::size_t from = cut > 40 ? cut - 40 : 0;
    const std::size_t amp = page.substr(from, cut - from).rfind('&');
    if (amp != std::string_view::npos &&
        page.substr(from + amp, cut - from - amp).find(';') == std::string_view::npos)
      cut = from + amp;
  }
  std::string out;
  out.reserve(note.size() + cut);
  out.append(note);
  out.append(page.substr(0, cut));
  return out;
}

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
  std::shared_ptr<const std::string> whole;
  if (body.size() > kLightPageLimit) {
    const std::string light = limitLightPage(body, kLightPageLimit, lightPageNote(bytes.size()));
    whole = std::make_shared<const std::string>(
        body.size() > kWholeMarkdownLimit
            ? limitLightPage(body, kWholeMarkdownLimit, lightPageNote(bytes.size()))
            : std::move(body));
    body = light;
  }
  // The page is the program's own, without colours: the view gives it those of the theme.
  result.shown = prepared::HtmlText{"<html><body>" + fromUtf8(body) + "</body></html>", true,
                                    std::move(whole)};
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
  std::shared_ptr<const std::string> whole;
  if (bytes.size() > kLightPageLimit) {
    std::string light = limitLightPage(bytes, kLightPageLimit, lightPageNote(bytes.size()));
    // A longer file the web page would refuse to read.
    if (bytes.size() <= kWholePageLimit)
      whole = std::make_shared<const std::string>(std::move(bytes));
    bytes = std::move(light);
  }
  result.shown = prepared::HtmlText{fromUtf8(bytes), false, std::move(whole)};
  return true;
}

}  // namespace tsl
