#include "model/regex.h"

#include "core/text.h"

#include <fmt/format.h>

#include <string>

namespace tsl {

namespace {

// A legitimate search needs far fewer backtracking steps per start position; catastrophic
// patterns such as (a+)+$ need exponentially many and are cut off here within milliseconds.
constexpr uint32_t kMatchLimit = 1'000'000;
// Nested backtracking frames; bounds the memory a single match can claim.
constexpr uint32_t kDepthLimit = 100'000;

}  // namespace

pcre2_match_context* limitedMatchContext() {
  static pcre2_match_context* const context = [] {
    pcre2_match_context* made = pcre2_match_context_create(nullptr);
    if (made != nullptr) {
      pcre2_set_match_limit(made, kMatchLimit);
      pcre2_set_depth_limit(made, kDepthLimit);
    }
    return made;
  }();
  return context;
}

bool Regex::compile(const wxString& pattern, bool matchCase, bool multiline, wxString& error) {
  matchData.reset();
  code.reset();
  const std::string utf8 = toUtf8(pattern);
  uint32_t options = kRegexCompileOptions;
  if (!matchCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(),
                                       options, &errorCode, &errorOffset, nullptr);
  if (compiled == nullptr) {
    PCRE2_UCHAR message[256] = {};
    pcre2_get_error_message(errorCode, message, sizeof message);
    error = fromUtf8(
        fmt::format("{} at position {}", reinterpret_cast<const char*>(message), errorOffset));
    return false;
  }
  code.reset(compiled, pcre2_code_free);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(compiled, nullptr);
  if (data != nullptr) matchData.reset(data, pcre2_match_data_free);
  error.clear();
  return static_cast<bool>(matchData);
}

bool Regex::search(const char* bytes, int64_t length, int64_t startOffset) {
  matchStart = 0;
  matchLength = 0;
  if (!code || !matchData || bytes == nullptr || length < 0 || startOffset < 0 ||
      startOffset > length) {
    return false;
  }
  const int rc =
      pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(bytes), static_cast<PCRE2_SIZE>(length),
                  static_cast<PCRE2_SIZE>(startOffset), 0, matchData.get(), limitedMatchContext());
  if (rc < 0) return false;
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(matchData.get());
  matchStart = static_cast<int64_t>(vector[0]);
  // \K in a lookahead can put the end before the start; report an empty match then.
  matchLength = vector[1] > vector[0] ? static_cast<int64_t>(vector[1] - vector[0]) : 0;
  return true;
}

int Regex::replace(wxString* text, const wxString& replacement, bool all) {
  if (text == nullptr || !code) return 0;
  const std::string subject = toUtf8(*text);
  const std::string with = toUtf8(replacement);
  // Text the converter rejects must not be replaced by what the pattern made of nothing.
  if ((subject.empty() && !text->empty()) || (with.empty() && !replacement.empty())) return 0;
  uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  if (all) options |= PCRE2_SUBSTITUTE_GLOBAL;
  std::string output(subject.size() + 64, '\0');
  PCRE2_SIZE outputLength = output.size();
  auto substitute = [&] {
    return pcre2_substitute(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                            subject.size(), 0, options, nullptr, limitedMatchContext(),
                            reinterpret_cast<PCRE2_SPTR>(with.data()), with.size(),
                            reinterpret_cast<PCRE2_UCHAR*>(output.data()), &outputLength);
  };
  int rc = substitute();
  if (rc == PCRE2_ERROR_NOMEMORY) {
    // The first call reported the length it needs (in code units, with the final NUL).
    output.assign(outputLength, '\0');
    rc = substitute();
  }
  if (rc < 1) return 0;
  output.resize(outputLength);
  *text = fromUtf8(output);
  return rc;
}

}  // namespace tsl
