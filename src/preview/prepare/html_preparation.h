// Markdown rendered to HTML, and HTML pages read for the light HTML pane. Both run with the
// rest of the preparation (worker thread for a panel) and leave the page in the result's html
// with kind HtmlText; a page nested too deeply for that pane is declined so that it is shown as
// its source instead. A page too long for the light pane is cut for it, and kept whole beside
// for the web page, which shows it whole when the program has one.
#pragma once

#include "core/cancel_token.h"
#include "preview/prepare/local_page.h"
#include "preview/prepare/preview_request.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tsl {

// The GitHub dialect: permissive URL, e-mail and www autolinks, tables, strikethrough and
// task lists.
inline constexpr unsigned kMarkdownParserFlags = 0x0F0C;

// The most bytes of a page the light pane is given. It parses and lays out the whole page on the
// GUI thread in one go, measuring every word through the text layout engine on its own (some
// thirty milliseconds a kilobyte of prose in the sanitized build): a longer page would stand the
// window still for seconds, so only its beginning is shown, under a note that says so.
inline constexpr std::size_t kLightPageLimit = 16 * 1024;

// The most bytes of a page the web page is given whole, when the light pane would cut it: what
// the web page reads of an HTML file in any case.
inline constexpr std::size_t kWholePageLimit = LocalPageScope::maxHtmlSize;
// Rendered Markdown goes to the web page up to this many bytes, the rest cut under a note: the
// page goes on screen once WebKit has read it whole, which for tens of megabytes of dense
// markup takes it a minute and more.
inline constexpr std::size_t kWholeMarkdownLimit = std::size_t{2} << 20;

// The page cut to its first limit bytes at most, before a tag, with note (HTML) put ahead of
// it; the page itself when it fits. The cut never splits a tag, an entity or a UTF-8 sequence.
std::string limitLightPage(std::string_view page, std::size_t limit, std::string_view note);

// Markdown text as an HTML body; false when the renderer fails. Bytes that are not UTF-8 come
// out as Windows-1252 characters.
bool renderMarkdown(std::string_view markdown, std::string& html);

// False (decline) when the file cannot be read, the renderer fails, the stop request came or
// the rendered page nests deeper than the light pane can show.
bool prepareMarkdown(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);

// An HTML file's text, made valid UTF-8, for the light pane; declined like Markdown.
bool prepareHtmlPage(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel);

}  // namespace tsl
