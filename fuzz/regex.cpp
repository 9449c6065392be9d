// Input: a line of flags (c: match case, m: multiline, a: replace every match), a line with
// the pattern, a line with the replacement, and the rest as the subject, searched as raw
// bytes and replaced in as text.
#include "core/text.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "model/regex.h"

#include <string_view>

namespace tsl {

int fuzzRegex(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view fields[3];
  std::size_t at = 0;
  for (std::string_view& field : fields) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return 0;
    field = text.substr(at, end - at);
    at = end + 1;
  }
  const std::string_view subject = text.substr(at);
  const std::string_view flags = fields[0];
  const bool matchCase = flags.find('c') != std::string_view::npos;
  const bool multiline = flags.find('m') != std::string_view::npos;
  const bool all = flags.find('a') != std::string_view::npos;

  Regex regex;
  wxString error;
  if (!regex.compile(fromUtf8(fields[1]), matchCase, multiline, error)) return 0;
  // Every match in turn, as find-next walks a file.
  std::int64_t start = 0;
  const auto length = static_cast<std::int64_t>(subject.size());
  for (int found = 0; found < 1000 && start <= length; ++found) {
    if (!regex.search(subject.data(), length, start)) break;
    if (regex.matchStart < start || regex.matchLength < 0 ||
        regex.matchStart + regex.matchLength > length)
      __builtin_trap();  // a match outside the subject would be read past its end
    start = regex.matchStart + (regex.matchLength > 0 ? regex.matchLength : 1);
  }
  wxString replaced = fromUtf8(subject);
  (void)regex.replace(&replaced, fromUtf8(fields[2]), all);
  return 0;
}

}  // namespace tsl
