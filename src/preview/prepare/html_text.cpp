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

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lowerHtmlAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the tag opened at at is named name (lower case, without "<"): "<header" is no "<head".
bool tagNamed(std::string_view html, std::size_t at, std::string_view name) {
  const std::size_t from = at + 1;
  if (html.size() - from < name.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (lowerHtmlAscii(html[from + k]) != name[k]) return false;
  const std::size_t end = from + name.size();
  return end == html.size() || isHtmlSpace(html[end]) || html[end] == '/' || html[end] == '>';
}

// The ">" that closes the start tag opened at from, as the parser's tokenizer finds it: a quote
// opens an attribute value only right after "=", so in `<html "><p>x">` the first ">" ends
// the tag.
std::size_t closingBracket(std::string_view html, std::size_t from) {
  enum State { Name, BeforeAttribute, Attribute, AfterAttribute, BeforeValue, Quoted, Unquoted };
  State state = Name;
  char quote = 0;
  for (std::size_t k = from + 1; k < html.size(); ++k) {
    const char c = html[k];
    if (state == Quoted) {
      if (c == quote) state = BeforeAttribute;
      continue;
    }
    if (c == '>') return k;
    const bool space = isHtmlSpace(c);
    switch (state) {
      case Name:
      case Unquoted:
        if (space || (state == Name && c == '/')) state = BeforeAttribute;
        break;
      case BeforeAttribute:
        if (!space && c != '/') state = Attribute;
        break;
      case Attribute:
        if (space)
          state = AfterAttribute;
        else if (c == '/')
          state = BeforeAttribute;
        else if (c == '=')
          state = BeforeValue;
        break;
      case AfterAttribute:
        if (c == '=')
          state = BeforeValue;
        else if (c == '/')
          state = BeforeAttribute;
        else if (!space)
          state = Attribute;
        break;
      case BeforeValue:
        if (c == '"' || c == '\'') {
          quote = c;
          state = Quoted;
        } else if (!space) {
          state = Unquoted;
        }
        break;
      case Quoted:
        break;
    }
  }
  return std::string_view::npos;
}

// The end (one past) of the comment, doctype or bogus comment opened at from ("<!" or "<?"),
// as the tokenizer ends them: "<!-->" and "<!--->" are whole comments, a comment ends at "-->"
// or "--!>", and everything else at its first ">", quotes or not. npos when the text ends first.
std::size_t markupDeclarationEnd(std::string_view html, std::size_t from) {
  if (html.substr(from).starts_with("<!--")) {
    const std::size_t body = from + 4;
    if (html.substr(body).starts_with(">")) return body + 1;
    if (html.substr(body).starts_with("->")) return body + 2;
    for (std::size_t k = body; (k = html.find("--", k)) != std::string_view::npos; ++k) {
      if (html.substr(k + 2).starts_with(">")) return k + 3;
      if (html.substr(k + 2).starts_with("!>")) return k + 4;
    }
    return std::string_view::npos;
  }
  const std::size_t close = html.find('>', from + 2);
  return close == std::string_view::npos ? close : close + 1;
}

// The insertion point in a page of one byte per ASCII character, from at on.
std::size_t bytePageInsertionPoint(std::string_view html, std::size_t at) {
  std::size_t result = at;
  while (at < html.size()) {
    if (isHtmlSpace(html[at])) {
      ++at;
      continue;
    }
    // Text starts the body: markup after it would no longer be in the head, where a
    // Content-Security-Policy element counts.
    if (html[at] != '<') return result;
    if (html.substr(at).starts_with("<!") || html.substr(at).starts_with("<?")) {
      const std::size_t end = markupDeclarationEnd(html, at);
      // An unfinished comment or declaration runs to the end of the text.
      if (end == std::string_view::npos) return result;
      at = result = end;
      continue;
    }
    const std::size_t close = closingBracket(html, at);
    // An unfinished tag is dropped by the parser; what goes before it stays in front.
    if (close == std::string_view::npos) return at;
    if (tagNamed(html, at, "html")) {
      at = result = close + 1;
      continue;
    }
    return tagNamed(html, at, "head") ? close + 1 : at;
  }
  return result;
}

enum class PageUnits { Bytes, Utf16LE, Utf16BE };

// The browser reads a page by its byte order mark before anything else, so UTF-16 is only ever
// taken from one.
PageUnits pageUnits(std::string_view html) {
  if (html.starts_with("\xFF\xFE")) return PageUnits::Utf16LE;
  if (html.starts_with("\xFE\xFF")) return PageUnits::Utf16BE;
  return PageUnits::Bytes;
}

}  // namespace

std::size_t htmlInsertionPoint(std::string_view html) {
  const PageUnits units = pageUnits(html);
  if (units == PageUnits::Bytes)
    // A byte order mark must stay first, or the page's encoding is guessed anew.
    return bytePageInsertionPoint(html, html.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  // Each code unit as one byte: ASCII as itself and anything else as a byte that is no markup,
  // so the byte scan finds the same place, counted in code units after the mark.
  const bool big = units == PageUnits::Utf16BE;
  std::string narrow;
  narrow.reserve(html.size() / 2);
  for (std::size_t k = 2; k + 1 < html.size(); k += 2) {
    const auto low = static_cast<unsigned char>(html[big ? k + 1 : k]);
    const auto high = static_cast<unsigned char>(html[big ? k : k + 1]);
    narrow += high == 0 && low < 0x80 ? static_cast<char>(low) : '\x80';
  }
  return 2 + 2 * bytePageInsertionPoint(narrow, 0);
}

std::string insertIntoHtml(std::string_view html, std::string_view snippet) {
  const std::size_t at = htmlInsertionPoint(html);
  const PageUnits units = pageUnits(html);
  std::string out;
  out.reserve(html.size() + 2 * snippet.size());
  out.append(html.substr(0, at));
  if (units == PageUnits::Bytes) {
    out.append(snippet);
  } else {
    // Written in the page's own encoding, or the browser would read it as other characters.
    for (const char c : snippet) {
      if (units == PageUnits::Utf16BE) out += '\0';
      out += c;
      if (units == PageUnits::Utf16LE) out += '\0';
    }
  }
  out.append(html.substr(at));
  return out;
}

}  // namespace tsl
