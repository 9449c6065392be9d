#include "preview/prepare/html_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace tsl {

namespace {

constexpr std::size_t kNoEnd = static_cast<std::size_t>(-1);

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Elements that never hold content, and those HTML ends by itself when the next one starts.
bool staysFlatWhenOpen(std::string_view name) {
  static constexpr std::array<std::string_view, 26> kFlat = {
      "area", "base",  "br",     "col",    "embed", "hr",    "img",   "input",   "link",
      "meta", "param", "source", "track",  "wbr",   "p",     "li",    "dt",      "dd",
      "tr",   "td",    "th",     "option", "thead", "tbody", "tfoot", "colgroup"};
  return std::find(kFlat.begin(), kFlat.end(), name) != kFlat.end();
}

struct Tag {
  std::string name;  // lower case, without the slash of an end tag
  bool closing = false;
  bool selfClosed = false;
  std::size_t end = kNoEnd;  // opening tags: the index of their matching end tag
};

// The tags in order, as the parser's tag cache finds them: a name runs to the first space or
// ">", comments are skipped, and the first "<" without a later ">" ends the scan.
std::vector<Tag> scanTags(std::string_view html) {
  std::vector<Tag> tags;
  std::size_t i = 0;
  const std::size_t n = html.size();
  while ((i = html.find('<', i)) != std::string_view::npos) {
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    const std::size_t close = html.find('>', i + 1);
    if (close == std::string_view::npos) break;
    std::size_t nameEnd = i + 1;
    while (nameEnd < close && !isTagSpace(html[nameEnd])) ++nameEnd;
    std::string_view name = html.substr(i + 1, nameEnd - i - 1);
    i = close + 1;
    if (name.empty() || name[0] == '!' || name[0] == '?') continue;
    Tag tag;
    tag.closing = name[0] == '/';
    if (tag.closing) name.remove_prefix(1);
    tag.selfClosed = !tag.closing && html[close - 1] == '/';
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    tag.name.assign(name);
    std::transform(tag.name.begin(), tag.name.end(), tag.name.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    tags.push_back(std::move(tag));
    // Script and style hold text, not elements, up to their own end tag.
    const std::string& last = tags.back().name;
    if (!tags.back().closing && !tags.back().selfClosed && (last == "script" || last == "style")) {
      std::size_t at = i;
      for (;;) {
        at = html.find("</", at);
        if (at == std::string_view::npos) break;
        std::string_view rest = html.substr(at + 2, last.size());
        if (std::equal(rest.begin(), rest.end(), last.begin(), last.end(),
                       [](char a, char b) { return (a | 0x20) == b; }))
          break;
        at += 2;
      }
      i = at == std::string_view::npos ? n : at;
    }
  }
  return tags;
}

}  // namespace

int htmlNestingDepth(std::string_view html, int stopAbove) {
  std::vector<Tag> tags = scanTags(html);
  // An end tag closes the latest still open tag of its name.
  std::unordered_map<std::string, std::vector<std::size_t>> open;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    Tag& tag = tags[i];
    if (tag.selfClosed) continue;
    std::vector<std::size_t>& waiting = open[tag.name];
    if (!tag.closing) {
      waiting.push_back(i);
    } else if (!waiting.empty()) {
      tags[waiting.back()].end = i;
      waiting.pop_back();
    }
  }
  // Each element is parsed by a call of its own that returns only past its end tag, even when
  // that lies beyond the end of the element around it; the stack follows those calls.
  std::vector<std::size_t> ends;
  int deepest = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    while (!ends.empty() && ends.back() < i) ends.pop_back();
    const Tag& tag = tags[i];
    if (tag.closing || tag.selfClosed) continue;
    std::size_t end = tag.end;
    if (end == kNoEnd) {
      if (staysFlatWhenOpen(tag.name)) continue;
      end = ends.empty() ? kNoEnd - 1 : ends.back();
    }
    ends.push_back(end);
    deepest = std::max(deepest, static_cast<int>(ends.size()));
    if (deepest > stopAbove) break;
  }
  return deepest;
}

bool startsWithAt(const wxString& text, std::size_t position, const char* literal) {
  const std::size_t length = std::strlen(literal);
  if (text.length() < position + length) return false;
  for (std::size_t k = 0; k < length; ++k)
    if (text[position + k] != static_cast<wxUniChar>(static_cast<unsigned char>(literal[k])))
      return false;
  return true;
}

namespace {

bool isDelimiter(wxUniChar c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// The ">" that closes the tag opened at from; a ">" inside a quoted attribute value does not.
std::size_t closingBracket(const wxString& text, std::size_t from) {
  bool inSingle = false;
  bool inDouble = false;
  for (std::size_t k = from; k < text.length(); ++k) {
    const wxUniChar c = text[k];
    if (inSingle) {
      if (c == '\'') inSingle = false;
    } else if (inDouble) {
      if (c == '"') inDouble = false;
    } else if (c == '"') {
      inDouble = true;
    } else if (c == '\'') {
      inSingle = true;
    } else if (c == '>') {
      return k;
    }
  }
  return wxString::npos;
}

}  // namespace

std::size_t htmlInsertionPoint(const wxString& html) {
  const wxString text = html.Lower();
  const std::size_t n = text.length();
  std::size_t result = 0;
  std::size_t c = 0;
  while (c < n) {
    const std::size_t f = text.find('<', c);
    if (f == wxString::npos) break;
    if (startsWithAt(text, f, "<!--")) {
      const std::size_t end = text.find("-->", f + 4);
      c = end == wxString::npos ? n : end + 3;
      continue;
    }
    if (startsWithAt(text, f, "<!") || startsWithAt(text, f, "<?")) {
      const std::size_t k = closingBracket(text, f);
      if (k == wxString::npos) break;
      result = k + 1;
      c = k + 1;
      continue;
    }
    const std::size_t k = closingBracket(text, f);
    if (k == wxString::npos) return f;
    const bool nameEndsAfter4 = f + 5 >= n || isDelimiter(text[f + 5]);
    if (startsWithAt(text, f + 1, "head") && nameEndsAfter4) return k + 1;
    if (startsWithAt(text, f + 1, "html")) {
      if (!nameEndsAfter4) return f;
      result = k + 1;
      c = k + 1;
      continue;
    }
    return f;
  }
  return result;
}

wxString insertIntoHtml(const wxString& html, const wxString& snippet) {
  const std::size_t at = htmlInsertionPoint(html);
  return html.substr(0, at) + snippet + html.substr(at);
}

}  // namespace tsl
