#include "search/content_match.h"

#include "core/text.h"
#include "model/search_query.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

// A stretch of bytes scanned between two looks at the cancel flag.
constexpr std::int64_t kScanWindow = 4 * 1024 * 1024;

unsigned char foldAscii(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

bool isAsciiLetter(unsigned char byte) {
  const unsigned char folded = foldAscii(byte);
  return folded >= 'a' && folded <= 'z';
}

bool foldedEqual(const unsigned char* at, const std::string& lowerNeedle) {
  for (std::size_t i = 0; i < lowerNeedle.size(); ++i)
    if (foldAscii(at[i]) != static_cast<unsigned char>(lowerNeedle[i])) return false;
  return true;
}

// The first place in [from, end) that holds either form of a letter; end when none. Each
// form's next place is remembered, so every byte is looked at about once per form.
class EitherCase {
 public:
  EitherCase(const unsigned char* end, unsigned char letter)
      : end_(end), lower_(foldAscii(letter)), upper_(static_cast<unsigned char>(lower_ - 32)) {}

  const unsigned char* next(const unsigned char* from) {
    if (nextLower_ < from) nextLower_ = scan(from, lower_);
    if (nextUpper_ < from) nextUpper_ = scan(from, upper_);
    return std::min(nextLower_, nextUpper_);
  }

 private:
  const unsigned char* scan(const unsigned char* from, unsigned char byte) const {
    if (from >= end_) return end_;
    const void* hit = std::memchr(from, byte, static_cast<std::size_t>(end_ - from));
    return hit ? static_cast<const unsigned char*>(hit) : end_;
  }

  const unsigned char* end_;
  unsigned char lower_;
  unsigned char upper_;
  const unsigned char* nextLower_ = nullptr;
  const unsigned char* nextUpper_ = nullptr;
};

}  // namespace

ContentPattern::ContentPattern(const SearchForm::Pattern& pattern)
    : regex_(pattern.regex), ignoreCase_(!pattern.matchCase) {
  if (pattern.text.empty()) return;
  if (regex_) {
    wxString error;
    usable_ = compileSearchRegex(pattern.text, pattern.matchCase, compiled_, error);
    return;
  }
  needle_ = toUtf8(pattern.text);
  usable_ = !needle_.empty();
  if (ignoreCase_) {
    for (char& c : needle_) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < needle_.size(); ++i) {
      if (!isAsciiLetter(static_cast<unsigned char>(needle_[i]))) {
        anchor_ = i;
        break;
      }
    }
  }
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
    lineStart = lineEnd + 1;
  }
  return false;
}

bool ContentPattern::findInLine(const char* line, std::int64_t length) const {
  if (!usable_ || !regex_ || length <= 0) return false;
  length = std::min(length, kMaxLineBytes);
  std::int64_t offset = 0;
  // An empty match finds nothing: the search goes on one byte further.
  while (offset < length && compiled_.search(line, length, offset)) {
    if (compiled_.matchLength > 0) return true;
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
    const std::int64_t end = std::min(length, start + kScanWindow + n - 1);
    const auto* text = reinterpret_cast<const unsigned char*>(bytes + start);
    const auto span = static_cast<std::size_t>(end - start);
    if (!ignoreCase_) {
      if (::memmem(text, span, needle_.data(), needle_.size())) return true;
      continue;
    }
    const auto* needle = reinterpret_cast<const unsigned char*>(needle_.data());
    const unsigned char* last = text + span - n;  // the last place a match may start
    const unsigned char anchorByte = needle[anchor_];
    if (!isAsciiLetter(anchorByte)) {
      const unsigned char* from = text + anchor_;
      const unsigned char* stop = last + anchor_ + 1;
      while (from < stop) {
        const void* hit = std::memchr(from, anchorByte, static_cast<std::size_t>(stop - from));
        if (!hit) break;
        const unsigned char* at = static_cast<const unsigned char*>(hit) - anchor_;
        if (foldedEqual(at, needle_)) return true;
        from = static_cast<const unsigned char*>(hit) + 1;
      }
    } else {
      EitherCase first(last + 1, anchorByte);
      for (const unsigned char* at = first.next(text); at <= last; at = first.next(at + 1))
        if (foldedEqual(at, needle_)) return true;
    }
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
    const std::size_t room =
        static_cast<std::size_t>(ContentPattern::kMaxLineBytes) - carry_.size();
    if (lineExhausted_) {
      // What the window no longer shows is dropped unread.
    } else if (lf && carry_.empty()) {
      searchLine(p, static_cast<std::int64_t>(segment));
    } else {
      carry_.append(p, std::min(segment, room));
      if (lf || carry_.size() >= static_cast<std::size_t>(ContentPattern::kMaxLineBytes)) {
        searchLine(carry_.data(), static_cast<std::int64_t>(carry_.size()));
        carry_.clear();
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

bool StreamTextMatcher::finish() {
  if (!matched_ && pattern_.isRegex() && !lineExhausted_ && !carry_.empty())
    searchLine(carry_.data(), static_cast<std::int64_t>(carry_.size()));
  carry_.clear();
  lineExhausted_ = false;
  return matched_;
}

void StreamTextMatcher::reset() {
  carry_.clear();
  lineExhausted_ = false;
  matched_ = false;
}

void StreamTextMatcher::searchLine(const char* line, std::int64_t length) {
  searched_ += std::min(length, ContentPattern::kMaxLineBytes);
  if (pattern_.findInLine(line, length)) matched_ = true;
}

}  // namespace tsl
