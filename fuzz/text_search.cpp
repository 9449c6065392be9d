// Input: a line of flags (r: regular expression, c: match case, b: backwards, w: wrap) with
// the start offset in decimal among them, a line with the pattern, and the rest as the text.
// A plain search must give exactly the match a search one position at a time gives.
#include "core/text.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "textview/text_search.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tsl {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::int64_t slowFind(std::string_view text, std::string_view needle, bool matchCase,
                      std::int64_t start, bool forward) {
  const auto n = static_cast<std::int64_t>(needle.size());
  const auto last = static_cast<std::int64_t>(text.size()) - n;
  if (n == 0 || last < 0) return -1;
  const auto matchesAt = [&](std::int64_t i) {
    for (std::int64_t j = 0; j < n; ++j) {
      const char t = text[static_cast<std::size_t>(i + j)];
      const char p = needle[static_cast<std::size_t>(j)];
      if (matchCase ? t != p : fold(t) != fold(p)) return false;
    }
    return true;
  };
  if (forward) {
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i <= last; ++i)
      if (matchesAt(i)) return i;
  } else {
    for (std::int64_t i = std::min(start - 1, last); i >= 0; --i)
      if (matchesAt(i)) return i;
  }
  return -1;
}

}  // namespace

int fuzzTextSearch(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t flagsEnd = input.find('\n');
  if (flagsEnd == std::string_view::npos) return 0;
  const std::size_t patternEnd = input.find('\n', flagsEnd + 1);
  if (patternEnd == std::string_view::npos) return 0;
  const std::string_view flags = input.substr(0, flagsEnd);
  const std::string_view pattern = input.substr(flagsEnd + 1, patternEnd - flagsEnd - 1);
  const std::string_view text = input.substr(patternEnd + 1);

  std::int64_t start = 0;
  for (const char c : flags)
    if (c >= '0' && c <= '9' && start < 100'000'000) start = start * 10 + (c - '0');
  TextSearchRequest request;
  request.data = text.data();
  request.length = static_cast<std::int64_t>(text.size());
  request.pattern = fromUtf8(pattern);
  request.regex = flags.find('r') != std::string_view::npos;
  request.matchCase = flags.find('c') != std::string_view::npos;
  request.forward = flags.find('b') == std::string_view::npos;
  request.wrap = flags.find('w') != std::string_view::npos;
  request.start = start;
  const TextSearchResult result = searchText(request, nullptr);
  if (result.status == TextSearchResult::Status::found &&
      (result.offset < 0 || result.length < 0 || result.offset + result.length > request.length))
    __builtin_trap();  // a match outside the text would be shown from past its end

  if (!request.regex && !request.pattern.empty()) {
    const std::string needle = toUtf8(request.pattern);
    std::int64_t want = slowFind(text, needle, request.matchCase, start, request.forward);
    if (want < 0 && request.wrap)
      want = slowFind(text, needle, request.matchCase, request.forward ? 0 : request.length,
                      request.forward);
    if (result.offset != want) __builtin_trap();  // the fast scan skipped or invented a match
  }
  return 0;
}

}  // namespace tsl
