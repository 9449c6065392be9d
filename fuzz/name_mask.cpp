// Input: a line of flags (r: regular expression, c: match case, m: the select-by-mask form),
// a line with the pattern, then one name per line to match.
#include "core/text.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "model/name_mask.h"

#include <cctype>

namespace tsl {

namespace {

// A glob of printable ASCII whose only wildcards are "*" and "?" is matched directly rather
// than through PCRE2. The same glob with every letter and digit put in a class of its own
// means the same but goes through PCRE2: the two must agree.
bool isPlainGlob(std::string_view glob) {
  for (const char c : glob)
    if (c < 0x20 || c > 0x7E || c == '[' || c == ']' || c == '`' || c == '/') return false;
  return !glob.empty();
}

std::string bracketed(std::string_view glob) {
  std::string out;
  for (const char c : glob) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

bool isPlainName(std::string_view name) {
  for (const char c : name)
    if (c < 0x20 || c > 0x7E || c == '/') return false;
  return true;
}

}  // namespace

int fuzzNameMask(const std::uint8_t* data, std::size_t size) {
  const auto lines = fuzzLines(data, size);
  if (lines.size() < 2) return 0;
  const std::string_view flags = lines[0];
  const bool isRegex = flags.find('r') != std::string_view::npos;
  const bool matchCase = flags.find('c') != std::string_view::npos;
  const wxString pattern = fromUtf8(lines[1]);
  bool ok = false;
  const NameMatcher matcher = flags.find('m') != std::string_view::npos
                                  ? makeMaskMatcher(pattern, ok)
                                  : makeNameMatcher(pattern, isRegex, matchCase, ok);
  if (!matcher) return 0;
  (void)matcher(pattern);
  for (std::size_t i = 2; i < lines.size() && i < 66; ++i) (void)matcher(fromFileName(lines[i]));

  if (isRegex || !isPlainGlob(lines[1])) return 0;
  bool slowOk = false;
  const NameMatcher direct = makeNameMatcher(pattern, false, matchCase, ok);
  const NameMatcher slow = makeNameMatcher(fromUtf8(bracketed(lines[1])), false, matchCase, slowOk);
  if (!direct || !slow) return 0;
  for (std::size_t i = 2; i < lines.size() && i < 66; ++i) {
    if (!isPlainName(lines[i])) continue;
    const wxString name = fromUtf8(lines[i]);
    if (direct(name) != slow(name)) __builtin_trap();
  }
  return 0;
}

}  // namespace tsl
