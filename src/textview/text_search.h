// The one routine that finds a text in a block of bytes held in memory. The bytes are searched
// as they are (normally UTF-8), or as the text a view decodes them to, and every answer is a
// byte offset into them. Beside it, the
// search every read-only styled-text window runs through it.
#pragma once

#include "core/codec.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>

class wxStyledTextCtrl;

namespace tsl {

struct JobControl;
class PopupWindow;

// The longest part of one line the regular-expression engine sees, and the interval, in
// candidate positions, at which a plain scan looks at the cancel flag.
inline constexpr std::int64_t kMaxSearchedLineBytes = 4 * 1024 * 1024;

struct TextSearchRequest {
  const char* data = nullptr;  // not owned; length readable bytes
  std::int64_t length = 0;
  wxString pattern;
  bool regex = false;
  bool matchCase = false;
  std::int64_t start = 0;  // clamped to 0..length where it matters
  bool forward = true;
  bool wrap = false;  // one more pass from the other end when the first finds nothing
  // The bytes are a file's mapping, which another program may cut short while it is read:
  // the search then ends as unreadable instead of faulting.
  bool mapped = false;
  // Unset: the bytes are searched as they are. Set (as streamEncoding decides it for a view
  // that decodes the bytes): the search finds what that view shows, UTF-16 text and the
  // Windows-1252 characters of stray bytes in UTF-8 included, answered in offsets of the bytes.
  std::optional<TextEncoding> encoding;
};

struct TextSearchResult {
  enum class Status : std::int32_t { found = 0, notFound = 1, cancelled = 2, unreadable = 3 };
  Status status = Status::notFound;
  std::int64_t offset = -1;
  std::int64_t length = 0;
  bool wrapped = false;
  // A regular-expression search cut a line longer than kMaxSearchedLineBytes; never set
  // together with a match.
  bool lineTruncated = false;
};

// Synchronous: returns with the answer. A plain search of 64 MiB or more shares the scan with
// a second thread, which ends before the call returns. cancel may be null; otherwise its cancel
// flag is polled once per line (regular expression) or once per 4 MiB of positions (plain).
TextSearchResult searchText(const TextSearchRequest& request, const JobControl* cancel);

// The search of a window that shows its text read-only in a styled-text control, as the search
// dialog and F3 drive it: from the selection on, wrapping at the end, the match selected and
// scrolled into view. The last query is kept for searching again. The answer goes to the
// dialog's callback, or is a bell when nobody listens and nothing was found.
class StyledTextSearch {
 public:
  void setCallback(std::function<void(bool found, bool lineTruncated)> callback);
  // window shows the busy title while the search runs; an empty pattern does nothing.
  void find(PopupWindow& window, wxStyledTextCtrl& view, const wxString& pattern, bool regex,
            bool matchCase, bool forward);
  // The last query again; nothing before the first.
  void findAgain(PopupWindow& window, wxStyledTextCtrl& view, bool forward);

 private:
  void answer(bool found, bool lineTruncated) const;

  wxString pattern_;
  bool regex_ = false;
  bool matchCase_ = false;
  std::function<void(bool, bool)> callback_;
};

}  // namespace tsl
