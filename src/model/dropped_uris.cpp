/*
 * Turns the text of a dropped URI list into local paths. parseUriList cuts it into lines and
 * passes each to localPathOfUri, which checks scheme and host, then decodes the path one step at a
 * time with percentDecode. A line that fails any check is kept as refused, so one bad URI does not
 * cost the others.
 */
#include "model/dropped_uris.h"

#include "core/text.h"

#include <algorithm>
#include <cctype>

namespace tsl {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts matter because std::tolower is undefined for negative char values other
           // than EOF.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "ab%4" has size 4 and its "%" at 2, so it fails, while "%41" gives 4
    // * 16 + 1 = 65, "A".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Skips the digits, so output is not decoded twice: "%2541" becomes "%41".
    i += 2;
  }
  return out;
}

std::optional<std::string> localPathOfUri(std::string_view uri, std::string_view hostName) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size() || !equalsNoCase(uri.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  // A fragment has no meaning for a file, and a sender that leaves "#" unescaped in a name
  // cannot be told from one that means a fragment.
  if (rest.find('#') != std::string_view::npos) return std::nullopt;
  // The host part is optional: "file:/a" goes straight to the path check.
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equalsNoCase(host, "localhost") &&
        (hostName.empty() || !equalsNoCase(host, hostName)))
      return std::nullopt;
    // The slash stays in rest, as the path must begin with it.
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;

  // Decoded step by step: an escaped "/" would otherwise split a name into two steps.
  std::string path;
  std::size_t start = 0;
  // "/a//b%20c/" yields the steps "a" and "b c" and becomes "/a/b c"; empty steps are skipped.
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view raw = rest.substr(start, end - start);
    start = end + 1;
    if (raw.empty()) continue;
    const std::optional<std::string> step = percentDecode(raw);
    if (!step || step->find('/') != std::string::npos || step->find('\0') != std::string::npos)
      return std::nullopt;
    // Compared after decoding, so "%2e%2e" is refused just like "..".
    if (*step == "." || *step == "..") return std::nullopt;
    path += '/';
    path += *step;
  }
  if (path.empty()) return std::nullopt;
  return path;
}

DroppedUris parseUriList(std::string_view list, std::string_view hostName) {
  DroppedUris dropped;
  // Everything from the first NUL on is dropped.
  if (const std::size_t nul = list.find('\0'); nul != std::string_view::npos)
    list = list.substr(0, nul);
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    start = end + 1;
    // Removed before the blanks, since a "\r" at the end would shield the spaces in front of it
    // from trimming.
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (std::optional<std::string> path = localPathOfUri(line, hostName))
      dropped.paths.push_back(fromFileName(*path));
    else
      dropped.refused.emplace_back(line);
  }
  return dropped;
}

}  // namespace tsl
