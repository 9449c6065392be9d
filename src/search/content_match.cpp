/*
 * Searches bytes for one pattern, either in a whole buffer or piece by piece from a stream.
 * Construction compiles a regular expression, or folds a plain needle and picks two rare bytes of
 * it to filter candidate places. ContentPattern::find then cuts plain searches into overlapping
 * windows and regular expressions into lines. StreamTextMatcher drives the same searches through
 * find and findInLine, holding back the tail or unfinished line that a later piece may complete.
 * Its calls run feed for the pieces, finish at the stream's end, and reset before the next stream.
 */
#include "search/content_match.h"

#include "core/text.h"
#include "model/search_query.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsl {

namespace {

// A stretch of bytes scanned between two looks at the cancel flag.
constexpr std::int64_t kScanWindow = 4 * 1024 * 1024;

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 letters still differ by case.
unsigned char foldAscii(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

bool isAsciiLetter(unsigned char byte) {
  const unsigned char folded = foldAscii(byte);
  return folded >= 'a' && folded <= 'z';
}

// Only the text side is folded here: lowerNeedle must already be, and at must have
// lowerNeedle.size() readable bytes.
bool foldedEqual(const unsigned char* at, const std::string& lowerNeedle) {
  for (std::size_t i = 0; i < lowerNeedle.size(); ++i)
    if (foldAscii(at[i]) != static_cast<unsigned char>(lowerNeedle[i])) return false;
  return true;
}

// How common a byte is in the text people search (source code, prose, logs): a higher rank
// is more common. Bytes not listed (capitals, rare punctuation, control and non-ASCII bytes)
// rank lowest. A capital when case is ignored ranks as its small letter.
int commonness(unsigned char byte, bool ignoreCase) {
  // Ordered from rare to common, the rank being the position plus one: 'q' gives 1, 'z' gives 3,
  // and the space at the end ranks highest.
  static constexpr std::string_view kByFrequency =
      "qjz!+|&:][><}{x#'\"\t9876543210kvwb-=/*)(;,.ygfpm_\nucdlhrsnioate ";
  if (ignoreCase) byte = foldAscii(byte);
  const std::size_t at = kByFrequency.find(static_cast<char>(byte));
  if (at != std::string_view::npos) return static_cast<int>(at) + 1;
  return 0;
}

}  // namespace

ContentPattern::ContentPattern(const SearchForm::Pattern& pattern)
    : regex_(pattern.regex), ignoreCase_(!pattern.matchCase) {
  // usable_ stays false here, which makes every search answer false.
  if (pattern.text.empty()) return;
  if (regex_) {
    wxString error;
    usable_ = compileSearchRegex(pattern.text, pattern.matchCase, compiled_, error);
    return;
  }
  needle_ = toUtf8(pattern.text);
  usable_ = !needle_.empty();
  if (ignoreCase_)
    for (char& c : needle_) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  // The rarest byte first, then the rarest other one; the last byte of the needle breaks ties,
  // as the end of a word varies more than its start.
  const auto rank = [&](std::size_t i) {
    return commonness(static_cast<unsigned char>(needle_[i]), ignoreCase_);
  };
  // Walking down from the end, only a strictly rarer byte replaces the choice, save for a tie with
  // position 0, where the later one wins. In "size" the 'z' at 2 is chosen, and the loop below
  // then settles on the 's' at 0.
  for (std::size_t i = needle_.size(); i-- > 0;)
    if (rank(i) < rank(rareFirst_) || (rank(i) == rank(rareFirst_) && i > rareFirst_))
      rareFirst_ = i;
  rareSecond_ = rareFirst_;
  for (std::size_t i = needle_.size(); i-- > 0;) {
    // A second look at the same byte value would filter little, so equal bytes are passed over.
    if (i == rareFirst_ || needle_[i] == needle_[rareFirst_]) continue;
    if (rareSecond_ == rareFirst_ || rank(i) < rank(rareSecond_)) rareSecond_ = i;
  }
  // Every byte is the same, as in "aaa": the two checks are put at opposite ends (2 and 0). A
  // one-byte needle checks its only position twice.
  if (rareSecond_ == rareFirst_ && needle_.size() > 1)
    rareSecond_ = rareFirst_ == 0 ? needle_.size() - 1 : 0;
  // Only letters get the bit: 'Z' (0x5A) becomes 'z' (0x7A), but setting it on '_' (0x5F) would
  // give 0x7F, and a real match would be missed.
  const auto maskOf = [&](std::size_t i) {
    return ignoreCase_ && isAsciiLetter(static_cast<unsigned char>(needle_[i]))
               ? static_cast<unsigned char>(0x20)
               : static_cast<unsigned char>(0);
  };
  firstMask_ = maskOf(rareFirst_);
  secondMask_ = maskOf(rareSecond_);
}

bool ContentPattern::find(const char* bytes, std::int64_t length, const CancelToken& cancel) const {
  if (!usable_ || !bytes || length <= 0) return false;
  if (!regex_) return findPlain(bytes, length, cancel);
  std::int64_t lineStart = 0;
  while (lineStart < length) {
    if (cancel.cancelled()) return false;
    const void* lf =
        std::memchr(bytes + lineStart, '\n', static_cast<std::size_t>(length - lineStart));
    const std::int64_t lineEnd = lf ? static_cast<const char*>(lf) - bytes : length;
    if (findInLine(bytes + lineStart, lineEnd - lineStart)) return true;
    // Steps over the line feed. After a last line without one this passes length and ends the
    // loop; text ending in a line feed yields no extra empty line.
    lineStart = lineEnd + 1;
  }
  return false;
}

// Though const, a search leaves its match in compiled_, so one regular expression must not be
// searched from two threads at once.
bool ContentPattern::findInLine(const char* line, std::int64_t length) const {
  if (!usable_ || !regex_ || length <= 0) return false;
  length = std::min(length, kMaxLineBytes);
  std::int64_t offset = 0;
  // An empty match finds nothing: the search goes on one byte further.
  while (offset < length && compiled_.search(line, length, offset)) {
    if (compiled_.matchLength > 0) return true;
    // With x* on "abx" the empty matches at 0 and 1 are stepped over, and the search from 2 finds
    // the "x".
    offset = compiled_.matchStart + 1;
  }
  return false;
}

bool ContentPattern::findPlain(const char* bytes, std::int64_t length,
                               const CancelToken& cancel) const {
  const auto n = static_cast<std::int64_t>(needle_.size());
  if (n > length) return false;
  // Windows overlap by the needle's length less one, so no occurrence falls between two.
  for (std::int64_t start = 0; start + n <= length; start += kScanWindow) {
    if (cancel.cancelled()) return false;
    // For a 5-byte needle the first window holds 4194308 bytes and tries starts 0 to 4194303; the
    // next begins at 4194304, so no start is tried twice.
    const std::int64_t end = std::min(length, start + kScanWindow + n - 1);
    const auto* text = reinterpret_cast<const unsigned char*>(bytes + start);
    const auto span = static_cast<std::size_t>(end - start);
    if (findPlainIn(text, span)) return true;
  }
  return false;
}

bool ContentPattern::equalsAt(const unsigned char* at) const {
  if (ignoreCase_) return foldedEqual(at, needle_);
  return std::memcmp(at, needle_.data(), needle_.size()) == 0;
}

bool ContentPattern::findPlainIn(const unsigned char* text, std::size_t span) const {
  const std::size_t n = needle_.size();
  // Without this the unsigned subtraction below would wrap to a huge count.
  if (span < n) return false;
  const std::size_t places = span - n + 1;  // where a match may start
  const auto first = static_cast<unsigned char>(needle_[rareFirst_]);
  const auto second = static_cast<unsigned char>(needle_[rareSecond_]);
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen places at a time; the loads stay inside the span, since no place past the last
  // one is looked at.
  const __m128i firstMask = _mm_set1_epi8(static_cast<char>(firstMask_));
  const __m128i secondMask = _mm_set1_epi8(static_cast<char>(secondMask_));
  const __m128i firstByte = _mm_set1_epi8(static_cast<char>(first));
  const __m128i secondByte = _mm_set1_epi8(static_cast<char>(second));
  // The furthest byte loaded is i + 15 + n - 1, at most span - 1. With a span of 20 and a 5-byte
  // needle there are 16 places, and one round reads no further than byte 19.
  for (; i + 16 <= places; i += 16) {
    const __m128i a = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + rareFirst_)), firstMask);
    const __m128i b = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + rareSecond_)), secondMask);
    // Bit k is set when both rare bytes fit a match starting at i + k.
    auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(a, firstByte), _mm_cmpeq_epi8(b, secondByte))));
    while (candidates != 0) {
      if (equalsAt(text + i + static_cast<std::size_t>(__builtin_ctz(candidates)))) return true;
      // Clears the lowest set bit, moving on to the next candidate; the loop's test also keeps
      // zero from __builtin_ctz, which is undefined for it.
      candidates &= candidates - 1;
    }
  }
#endif
  // Takes the last places, fewer than sixteen, or all of them without SSE2.
  for (; i < places; ++i) {
    if ((text[i + rareFirst_] | firstMask_) == first &&
        (text[i + rareSecond_] | secondMask_) == second && equalsAt(text + i))
      return true;
  }
  return false;
}

bool StreamTextMatcher::feed(const char* bytes, std::size_t length, const CancelToken& cancel) {
  if (matched_) return true;
  if (length == 0) return false;
  if (!pattern_.isRegex()) {
    carry_.append(bytes, length);
    searched_ += static_cast<std::int64_t>(carry_.size());
    if (pattern_.find(carry_.data(), static_cast<std::int64_t>(carry_.size()), cancel)) {
      matched_ = true;
      carry_.clear();
      return true;
    }
    // For "needle" the last 5 bytes stay, so "nee" followed by "dle" is found. The floor of 0
    // covers an empty needle, whose length less one would be negative.
    const auto keep =
        static_cast<std::size_t>(std::max<std::int64_t>(pattern_.needleLength() - 1, 0));
    if (carry_.size() > keep) carry_.erase(0, carry_.size() - keep);
    return false;
  }
  const char* p = bytes;
  std::size_t left = length;
  while (left > 0 && !matched_) {
    if (cancel.cancelled()) return false;
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', left));
    const std::size_t segment = lf ? static_cast<std::size_t>(lf - p) : left;
    // Cannot wrap: carry_ is filled by at most room bytes and emptied as soon as it reaches the
    // limit.
    const std::size_t room =
        static_cast<std::size_t>(ContentPattern::kMaxLineBytes) - carry_.size();
    if (lineExhausted_) {
      // What the window no longer shows is dropped unread.
    } else if (lf && carry_.empty()) {
      // The line lies whole in this piece, so it is searched in place without a copy; findInLine
      // cuts it if too long.
      searchLine(p, static_cast<std::int64_t>(segment));
    } else {
      carry_.append(p, std::min(segment, room));
      if (lf || carry_.size() >= static_cast<std::size_t>(ContentPattern::kMaxLineBytes)) {
        searchLine(carry_.data(), static_cast<std::int64_t>(carry_.size()));
        carry_.clear();
        // At the limit with no line feed yet, the rest of the line must be skipped, or it would be
        // searched as a line of its own.
        lineExhausted_ = !lf;
      }
    }
    if (!lf) break;
    lineExhausted_ = false;
    p = lf + 1;
    left -= segment + 1;
  }
  return matched_;
}

// A plain text needs no last search, since feed has already searched each piece. matched_ stays
// set until reset.
bool StreamTextMatcher::finish() {
  if (!matched_ && pattern_.isRegex() && !lineExhausted_ && !carry_.empty())
    searchLine(carry_.data(), static_cast<std::int64_t>(carry_.size()));
  carry_.clear();
  lineExhausted_ = false;
  return matched_;
}

// searched_ is left alone, as it counts over all streams.
void StreamTextMatcher::reset() {
  carry_.clear();
  lineExhausted_ = false;
  matched_ = false;
}

void StreamTextMatcher::searchLine(const char* line, std::int64_t length) {
  // Counts with the same cut findInLine applies, so skipped bytes of a long line are not included.
  searched_ += std::min(length, ContentPattern::kMaxLineBytes);
  if (pattern_.findInLine(line, length)) matched_ = true;
}

}  // namespace tsl
