// Input: a line of flags (r: regular expression, c: match case, m: the select-by-mask form),
// a line with the pattern, then one name per line to match.
#include "core/text.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "model/name_mask.h"

namespace tsl {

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
  return 0;
}

}  // namespace tsl
