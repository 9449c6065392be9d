#include "textview/text_replace.h"

#include "core/text.h"
#include "model/regex.h"
#include "model/search_query.h"
#include "textview/text_search.h"

#include <wx/stc/stc.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace tsl {

namespace {

unsigned char lowerAsciiLetter(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

// The byte length of the UTF-8 character at text[at], 1 for a byte that starts none, so an
// empty match is never followed by a replacement inside a character.
std::int64_t characterLength(const char* text, std::int64_t at, std::int64_t length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::int64_t n = 1;
  if (lead >= 0xF0 && lead < 0xF8)
    n = 4;
  else if (lead >= 0xE0)
    n = 3;
  else if (lead >= 0xC2)
    n = 2;
  if (n == 1 || lead >= 0xF8 || at + n > length) return 1;
  for (std::int64_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return n;
}

std::int64_t endOfLineAt(const char* text, std::int64_t length, std::int64_t from) {
  if (from >= length) return length;
  const void* lf = std::memchr(text + from, '\n', static_cast<size_t>(length - from));
  return lf ? static_cast<const char*>(lf) - text : length;
}

std::int64_t startOfLineAt(const char* text, std::int64_t position) {
  if (position <= 0) return 0;
  const void* lf = ::memrchr(text, '\n', static_cast<size_t>(position));
  return lf ? static_cast<const char*>(lf) - text + 1 : 0;
}

// The replacement of the match the last pcre2_match left in the expression's match data,
// expanded on the same subject. False when it names a group the pattern lacks; a group that
// took no part in the match inserts nothing, as in sed.
class Expander {
 public:
  Expander(Regex& regex, const wxString& replacement)
      : regex_(regex),
        replacement_(toUtf8(replacement)),
        literal_(replacement_.find('$') == std::string::npos) {}

  bool append(const char* subject, std::int64_t subjectLength, std::string& out) {
    if (literal_) {
      out += replacement_;
      return true;
    }
    constexpr uint32_t kOptions = PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY |
                                  PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    if (buffer_.size() < replacement_.size() + 64) buffer_.resize(replacement_.size() + 64);
    for (int attempt = 0; attempt < 2; ++attempt) {
      PCRE2_SIZE produced = buffer_.size();
      const int rc = pcre2_substitute(
          regex_.code.get(), reinterpret_cast<PCRE2_SPTR>(subject),
          static_cast<PCRE2_SIZE>(subjectLength), 0, kOptions, regex_.matchData.get(),
          limitedMatchContext(), reinterpret_cast<PCRE2_SPTR>(replacement_.data()),
          replacement_.size(), reinterpret_cast<PCRE2_UCHAR*>(buffer_.data()), &produced);
      if (rc == PCRE2_ERROR_NOMEMORY) {
        // produced now holds the length needed, with room for the final NUL.
        buffer_.resize(produced);
        continue;
      }
      if (rc < 0) return false;
      out.append(buffer_.data(), produced);
      return true;
    }
    return false;
  }

 private:
  Regex& regex_;
  std::string replacement_;
  bool literal_;
  std::string buffer_;
};

// Runs the expression on subject from offset; the match's bounds, or false (no match, or a
// match or depth limit reached: as for finding, the rest of the line then has no match).
bool matchAt(Regex& regex, const char* subject, std::int64_t subjectLength, std::int64_t offset,
             std::int64_t& start, std::int64_t& end) {
  const int rc =
      pcre2_match(regex.code.get(), reinterpret_cast<PCRE2_SPTR>(subject),
                  static_cast<PCRE2_SIZE>(subjectLength), static_cast<PCRE2_SIZE>(offset), 0,
                  regex.matchData.get(), limitedMatchContext());
  if (rc < 0) return false;
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(regex.matchData.get());
  start = static_cast<std::int64_t>(vector[0]);
  // \K in a lookahead can put the end before the start.
  end = std::max(start, static_cast<std::int64_t>(vector[1]));
  return true;
}

// The plain matches left to right without overlap, folding ASCII letters when asked: the same
// comparison as a plain search, so Replace All changes what Find shows.
class PlainMatches {
 public:
  PlainMatches(const char* text, std::int64_t length, const std::string& needle, bool ignoreCase)
      : text_(text), length_(length), needle_(needle), ignoreCase_(ignoreCase) {
    if (ignoreCase_) {
      bool letters = false;
      for (char& c : needle_) {
        const auto folded = lowerAsciiLetter(static_cast<unsigned char>(c));
        letters = letters || folded != static_cast<unsigned char>(c) || (c >= 'a' && c <= 'z');
        c = static_cast<char>(folded);
      }
      // Without letters folding changes nothing, and memmem is far faster than a byte loop.
      ignoreCase_ = letters;
    }
  }

  // The first match at or after from, or -1.
  std::int64_t next(std::int64_t from) const {
    const auto n = static_cast<std::int64_t>(needle_.size());
    if (n == 0 || from + n > length_) return -1;
    if (!ignoreCase_) {
      const void* at = ::memmem(text_ + from, static_cast<size_t>(length_ - from), needle_.data(),
                                needle_.size());
      return at ? static_cast<const char*>(at) - text_ : -1;
    }
    const auto first = static_cast<unsigned char>(needle_[0]);
    const unsigned char upper = first >= 'a' && first <= 'z' ? first - 32 : first;
    const std::int64_t last = length_ - n;
    for (std::int64_t i = from; i <= last; ++i) {
      const auto byte = static_cast<unsigned char>(text_[i]);
      if (byte != first && byte != upper) continue;
      std::int64_t j = 1;
      while (j < n && lowerAsciiLetter(static_cast<unsigned char>(text_[i + j])) ==
                          static_cast<unsigned char>(needle_[j]))
        ++j;
      if (j == n) return i;
    }
    return -1;
  }

 private:
  const char* text_;
  std::int64_t length_;
  std::string needle_;
  bool ignoreCase_;
};

// Collects the replaced span: the bytes between matches copied, each match's replacement
// appended, from the first match to the end of the last.
class SpanBuilder {
 public:
  SpanBuilder(const char* text, std::int64_t length) : text_(text), length_(length) {}

  std::string& at(std::int64_t matchStart) {
    if (result.offset < 0) {
      result.offset = matchStart;
      copied_ = matchStart;
      // Room for the rest of the text at once: growing a span of many megabytes step by step
      // copies it again and again.
      result.text.reserve(static_cast<size_t>(length_ - matchStart) + 4096);
    }
    result.text.append(text_ + copied_, static_cast<size_t>(matchStart - copied_));
    return result.text;
  }
  void matched(std::int64_t matchEnd) {
    copied_ = matchEnd;
    ++result.count;
  }
  TextReplaceAll finish() {
    if (result.count == 0) return {};
    result.length = copied_ - result.offset;
    return std::move(result);
  }

  TextReplaceAll result;

 private:
  const char* text_;
  std::int64_t length_;
  std::int64_t copied_ = 0;
};

TextReplaceAll replaceAllPlain(const char* data, std::int64_t length,
                               const TextReplaceQuery& query) {
  const std::string needle = toUtf8(query.find);
  const std::string with = toUtf8(query.replacement);
  if (needle.empty() || (with.empty() && !query.replacement.empty())) return {};
  const PlainMatches matches(data, length, needle, !query.matchCase);
  SpanBuilder span(data, length);
  const auto n = static_cast<std::int64_t>(needle.size());
  for (std::int64_t at = matches.next(0); at >= 0; at = matches.next(at + n)) {
    span.at(at) += with;
    span.matched(at + n);
  }
  return span.finish();
}

TextReplaceAll replaceAllRegex(const char* data, std::int64_t length,
                               const TextReplaceQuery& query) {
  Regex regex;
  wxString error;
  if (!compileSearchRegex(query.find, query.matchCase, regex, error)) return {};
  Expander expander(regex, query.replacement);
  SpanBuilder span(data, length);
  std::int64_t lineStart = 0;
  // The empty line after a final line feed is no line of the file: ^ and $ do not reach it.
  while (lineStart < length) {
    const std::int64_t lineEnd = endOfLineAt(data, length, lineStart);
    const char* subject = data + lineStart;
    const std::int64_t subjectLength = std::min(lineEnd - lineStart, kMaxSearchedLineBytes);
    std::int64_t offset = 0;
    std::int64_t previousEnd = -1;
    std::int64_t start = 0, end = 0;
    while (offset <= subjectLength && matchAt(regex, subject, subjectLength, offset, start, end)) {
      // As sed does, an empty match touching the previous match is no match of its own: a*
      // on baaac gives XbXcX, not XbXXcX.
      if (end > start || start != previousEnd) {
        if (!expander.append(subject, subjectLength, span.at(lineStart + start))) return {};
        span.matched(lineStart + end);
        previousEnd = end;
      }
      if (end > start)
        offset = end;
      else if (start < subjectLength)
        offset = start + characterLength(subject, start, subjectLength);
      else
        break;
    }
    if (lineEnd >= length) break;
    lineStart = lineEnd + 1;
  }
  return span.finish();
}

int clampCount(std::int64_t count) {
  return static_cast<int>(std::min<std::int64_t>(count, INT_MAX));
}

}  // namespace

TextReplacement findReplacement(const char* data, std::int64_t length, std::int64_t start,
                                const TextReplaceQuery& query) {
  if (query.find.empty() || data == nullptr || length <= 0) return {};
  TextSearchRequest request;
  request.data = data;
  request.length = length;
  request.pattern = query.find;
  request.regex = query.regex;
  request.matchCase = query.matchCase;
  request.start = start;
  request.forward = true;
  request.wrap = true;
  const TextSearchResult found = searchText(request, nullptr);
  if (found.status != TextSearchResult::Status::found) return {};
  TextReplacement result;
  if (!query.regex) {
    result.text = toUtf8(query.replacement);
    if (result.text.empty() && !query.replacement.empty()) return {};
    result.offset = found.offset;
    result.length = found.length;
    return result;
  }
  // The groups are those of the match in its own line, so look-behind and anchors see what
  // the search saw.
  Regex regex;
  wxString error;
  if (!compileSearchRegex(query.find, query.matchCase, regex, error)) return {};
  const std::int64_t lineStart = startOfLineAt(data, found.offset);
  const std::int64_t subjectLength =
      std::min(endOfLineAt(data, length, found.offset) - lineStart, kMaxSearchedLineBytes);
  const char* subject = data + lineStart;
  std::int64_t matchStart = 0, matchEnd = 0;
  if (!matchAt(regex, subject, subjectLength, found.offset - lineStart, matchStart, matchEnd) ||
      lineStart + matchStart != found.offset || matchEnd - matchStart != found.length)
    return {};
  Expander expander(regex, query.replacement);
  if (!expander.append(subject, subjectLength, result.text)) return {};
  result.offset = found.offset;
  result.length = found.length;
  return result;
}

TextReplaceAll replaceAllMatches(const char* data, std::int64_t length,
                                 const TextReplaceQuery& query) {
  if (query.find.empty() || data == nullptr || length <= 0) return {};
  return query.regex ? replaceAllRegex(data, length, query) : replaceAllPlain(data, length, query);
}

int replaceOnceIn(wxStyledTextCtrl& control, const TextReplaceQuery& query) {
  if (query.find.empty()) return 0;
  const auto length = static_cast<std::int64_t>(control.GetLength());
  if (length == 0) return 0;
  // The control's own buffer, without a copy; it stays valid until the text changes.
  const TextReplacement replacement =
      findReplacement(control.GetCharacterPointer(), length, control.GetSelectionEnd(), query);
  if (replacement.offset < 0) return 0;
  const auto at = static_cast<int>(replacement.offset);
  control.BeginUndoAction();
  control.SetTargetRange(at, static_cast<int>(replacement.offset + replacement.length));
  control.ReplaceTargetRaw(replacement.text.data(), static_cast<int>(replacement.text.size()));
  control.EndUndoAction();
  control.SetSelection(at, at + static_cast<int>(replacement.text.size()));
  control.EnsureCaretVisible();
  return 1;
}

int replaceAllIn(wxStyledTextCtrl& control, const TextReplaceQuery& query) {
  if (query.find.empty()) return 0;
  const auto length = static_cast<std::int64_t>(control.GetLength());
  if (length == 0) return 0;
  const TextReplaceAll all = replaceAllMatches(control.GetCharacterPointer(), length, query);
  if (all.count == 0) return 0;
  // Only the span from the first match to the end of the last changes: the control keeps its
  // styling and the undo step its size outside it. The control's modification events are held
  // back meanwhile: each would carry the span's old and new bytes converted to wide strings,
  // which takes five times as long as the replacing itself.
  const int eventMask = control.GetModEventMask();
  control.SetModEventMask(0);
  control.BeginUndoAction();
  control.SetTargetRange(static_cast<int>(all.offset), static_cast<int>(all.offset + all.length));
  control.ReplaceTargetRaw(all.text.data(), static_cast<int>(all.text.size()));
  control.EndUndoAction();
  control.SetModEventMask(eventMask);
  if (query.regex) control.GotoPos(0);
  return clampCount(all.count);
}

}  // namespace tsl
