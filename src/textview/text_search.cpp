#include "textview/text_search.h"

#include "core/job_control.h"
#include "core/text.h"
#include "model/regex.h"
#include "model/search_query.h"
#include "ui/popup_window.h"

#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tsl {

namespace {

bool cancelled(const JobControl* cancel) {
  return cancel && cancel->cancel.load(std::memory_order_relaxed);
}

unsigned char foldAscii(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

struct Hit {
  std::int64_t offset = -1;
  std::int64_t length = 0;
};

// The needle's bytes at every candidate position, towards the end or the beginning. Only the
// ASCII letters fold, so a multi-byte character never matches a differently cased one.
Hit plainScan(const unsigned char* text, std::int64_t length, const std::string& needle,
              bool ignoreCase, std::int64_t start, bool forward, const JobControl* cancel) {
  const auto n = static_cast<std::int64_t>(needle.size());
  if (n == 0 || n > length) return {};
  const std::int64_t last = length - n;
  std::string folded = needle;
  if (ignoreCase)
    for (char& c : folded) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  const auto* pattern = reinterpret_cast<const unsigned char*>(folded.data());
  const auto matchesAt = [&](std::int64_t i) {
    const unsigned char* at = text + i;
    if (!ignoreCase) return std::memcmp(at, pattern, static_cast<size_t>(n)) == 0;
    if (foldAscii(at[0]) != pattern[0]) return false;
    for (std::int64_t j = 1; j < n; ++j)
      if (foldAscii(at[j]) != pattern[j]) return false;
    return true;
  };
  if (forward) {
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i <= last; ++i) {
      if (i % kMaxSearchedLineBytes == 0 && cancelled(cancel)) return {};
      if (matchesAt(i)) return {i, n};
    }
  } else {
    for (std::int64_t i = std::min(start - 1, last); i >= 0; --i) {
      if (i % kMaxSearchedLineBytes == 0 && cancelled(cancel)) return {};
      if (matchesAt(i)) return {i, n};
    }
  }
  return {};
}

// Regular expressions see one line at a time (the bytes between two line feeds, a CR kept),
// cut to its first kMaxSearchedLineBytes bytes, so a file without line breaks cannot make the
// engine work on gigabytes at once.
class LineScan {
 public:
  LineScan(const char* text, std::int64_t length, Regex& regex, bool& lineTruncated)
      : text_(text), length_(length), regex_(regex), truncated_(lineTruncated) {}

  Hit forward(std::int64_t start, const JobControl* cancel) {
    const std::int64_t s = std::clamp<std::int64_t>(start, 0, length_);
    std::int64_t lineStart = lineStartOf(s);
    while (true) {
      if (cancelled(cancel)) return {};
      const std::int64_t lineEnd = lineEndOf(lineStart);
      Hit found;
      enumerate(lineStart, lineEnd, [&](std::int64_t at, std::int64_t length) {
        if (at < start) return true;
        found = {at, length};
        return false;
      });
      if (found.offset >= 0) return found;
      if (lineEnd >= length_) return {};
      lineStart = lineEnd + 1;
    }
  }

  Hit backward(std::int64_t start, const JobControl* cancel) {
    const std::int64_t s = std::clamp<std::int64_t>(start, 0, length_);
    Hit candidate;
    std::int64_t lineStart = 0;
    while (lineStart < s) {
      if (cancelled(cancel)) return {};
      const std::int64_t lineEnd = lineEndOf(lineStart);
      enumerate(lineStart, lineEnd, [&](std::int64_t at, std::int64_t length) {
        if (at >= s) return false;
        candidate = {at, length};
        return true;
      });
      if (lineEnd >= length_) break;
      lineStart = lineEnd + 1;
    }
    return candidate;
  }

 private:
  std::int64_t lineStartOf(std::int64_t position) const {
    if (position <= 0) return 0;
    const void* lf = ::memrchr(text_, '\n', static_cast<size_t>(position));
    return lf ? static_cast<const char*>(lf) - text_ + 1 : 0;
  }

  std::int64_t lineEndOf(std::int64_t lineStart) const {
    if (lineStart >= length_) return length_;
    const void* lf = std::memchr(text_ + lineStart, '\n', static_cast<size_t>(length_ - lineStart));
    return lf ? static_cast<const char*>(lf) - text_ : length_;
  }

  // Calls take(absolute offset, length) for each non-empty match of the line in order, until
  // it answers false.
  template <class Take>
  void enumerate(std::int64_t lineStart, std::int64_t lineEnd, Take&& take) {
    std::int64_t subjectLength = lineEnd - lineStart;
    if (subjectLength > kMaxSearchedLineBytes) {
      subjectLength = kMaxSearchedLineBytes;
      truncated_ = true;
    }
    // The engine wants a valid pointer even for an empty line.
    static const char kEmpty = '\0';
    const char* subject = subjectLength > 0 ? text_ + lineStart : &kEmpty;
    std::int64_t offset = 0;
    while (true) {
      if (!regex_.search(subject, subjectLength, offset)) return;
      const std::int64_t m = regex_.matchStart;
      const std::int64_t k = regex_.matchLength;
      if (k > 0 && !take(lineStart + m, k)) return;
      offset = k > 0 ? m + k : m + 1;
      if (offset >= subjectLength) return;
    }
  }

  const char* text_;
  std::int64_t length_;
  Regex& regex_;
  bool& truncated_;
};

}  // namespace

TextSearchResult searchText(const TextSearchRequest& request, const JobControl* cancel) {
  TextSearchResult result;
  const std::int64_t length = request.data ? std::max<std::int64_t>(request.length, 0) : 0;
  Hit hit;
  bool wrapped = false;
  if (!request.regex) {
    const std::string needle = toUtf8(request.pattern);
    const auto* text = reinterpret_cast<const unsigned char*>(request.data);
    const bool ignoreCase = !request.matchCase;
    hit = plainScan(text, length, needle, ignoreCase, request.start, request.forward, cancel);
    if (hit.offset < 0 && request.wrap && !cancelled(cancel)) {
      hit = plainScan(text, length, needle, ignoreCase, request.forward ? 0 : length,
                      request.forward, cancel);
      wrapped = hit.offset >= 0;
    }
  } else {
    Regex regex;
    wxString error;
    if (!request.pattern.empty() &&
        compileSearchRegex(request.pattern, request.matchCase, regex, error)) {
      LineScan scan(request.data, length, regex, result.lineTruncated);
      const auto run = [&](std::int64_t from) {
        return request.forward ? scan.forward(from, cancel) : scan.backward(from, cancel);
      };
      hit = run(request.start);
      if (hit.offset < 0 && request.wrap && !cancelled(cancel)) {
        hit = run(request.forward ? 0 : length);
        wrapped = hit.offset >= 0;
      }
    }
  }
  if (cancelled(cancel)) {
    result.status = TextSearchResult::Status::cancelled;
    return result;
  }
  if (hit.offset >= 0) {
    result.status = TextSearchResult::Status::found;
    result.offset = hit.offset;
    result.length = hit.length;
    result.wrapped = wrapped;
    result.lineTruncated = false;
  } else {
    result.status = TextSearchResult::Status::notFound;
    result.offset = -1;
    result.length = 0;
    result.wrapped = false;
  }
  return result;
}

void StyledTextSearch::setCallback(std::function<void(bool, bool)> callback) {
  callback_ = std::move(callback);
}

void StyledTextSearch::answer(bool found, bool lineTruncated) const {
  if (callback_)
    callback_(found, lineTruncated);
  else if (!found)
    wxBell();
}

void StyledTextSearch::findAgain(PopupWindow& window, wxStyledTextCtrl& view, bool forward) {
  if (!pattern_.empty()) find(window, view, pattern_, regex_, matchCase_, forward);
}

void StyledTextSearch::find(PopupWindow& window, wxStyledTextCtrl& view, const wxString& pattern,
                            bool regex, bool matchCase, bool forward) {
  if (pattern.empty()) return;
  pattern_ = pattern;
  regex_ = regex;
  matchCase_ = matchCase;
  const wxCharBuffer bytes = view.GetTextRaw();
  const auto length = static_cast<std::int64_t>(bytes.length());
  if (length == 0) {
    window.setSearching(false);
    answer(false, false);
    return;
  }
  TextSearchRequest request;
  request.data = bytes.data();
  request.length = length;
  request.pattern = pattern;
  request.regex = regex;
  request.matchCase = matchCase;
  request.start = forward ? view.GetSelectionEnd() : view.GetSelectionStart();
  request.forward = forward;
  request.wrap = true;
  window.setSearching(true);
  const TextSearchResult result = searchText(request, nullptr);
  const bool found = result.status == TextSearchResult::Status::found;
  if (found) {
    view.SetSelection(static_cast<int>(result.offset),
                      static_cast<int>(result.offset + result.length));
    view.EnsureCaretVisible();
  }
  window.setSearching(false);
  answer(found, result.lineTruncated);
}

}  // namespace tsl
