/*
 * Edits a list of cells one keystroke at a time and derives the rest from it: shown() builds the
 * spaced line, bytes() the search bytes and compactText() the history form. Keystrokes pass
 * through type(), which refuses what would break the pattern, and then insert(); setFromText()
 * fills the cells directly and skips those checks. The caret counts cells, not characters of the
 * line, and runs from 0 to the number of cells. A pending space lives outside the cells and exists
 * only while the caret is at the end, so adding a cell or moving the caret drops it.
 */
#include "textview/hex_pattern.h"

#include <algorithm>
#include <cstdlib>

namespace tsl {

namespace {

constexpr char32_t kQuote = U'"';

bool isHexDigit(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

// Cells hold lower-case digits, so hexValue needs one letter range and the same bytes give the
// same cells however they were typed.
char32_t lowerHex(char32_t c) { return (c >= U'A' && c <= U'F') ? c - U'A' + U'a' : c; }

// Expects a digit already put through lowerHex: 'b' gives 11, while 'B' would come out wrong.
int hexValue(char32_t c) {
  return c <= U'9' ? static_cast<int>(c - U'0') : static_cast<int>(c - U'a') + 10;
}

// A quote the keyboard may give in place of the straight one.
bool isTypedQuote(char32_t c) { return c == kQuote || c == U'\u201C' || c == U'\u201D'; }

// Characters a user can mean as text: no control characters and no lone surrogate halves,
// which have no UTF-8 form.
bool isTypableText(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c <= 0x10FFFF;
}

// Picks one to four bytes by the size of the code point; the lead byte tells the length and each
// later byte carries six bits. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, which is C3 A9.
void appendUtf8(std::vector<std::uint8_t>& out, char32_t c) {
  // Anything that cannot be encoded stands as U+FFFD, as the toolkit's converter would.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | (c >> 18)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// Encodes into a scratch list, so the length counted against the limit cannot differ from what
// bytes() will add.
std::size_t utf8Length(char32_t c) {
  std::vector<std::uint8_t> bytes;
  appendUtf8(bytes, c);
  return bytes.size();
}

}  // namespace

// The mode is worked out from the quotes before the caret rather than stored, so it follows the
// caret and needs no update after an edit.
bool HexPattern::type(char32_t c) {
  const bool inQuotes = caretInQuotes();
  if (isTypedQuote(c)) {
    // A quote after half a byte would leave that digit without a partner.
    if (!inQuotes && hexRunBeforeCaret() % 2 == 1) return false;
    // Curly quotes are stored as the straight one, the form setFromText recognises.
    insert({HexPatternCell::Quote, kQuote});
    return true;
  }
  // With 31 bytes held, "é" needs two more and 33 exceeds the limit of 32, so it is refused, while
  // a plain letter still fits.
  if (inQuotes) {
    if (!isTypableText(c)) return false;
    // A character whose bytes would cross the limit is refused whole, never cut.
    if (bytes().size() + utf8Length(c) > kTypedByteLimit) return false;
    insert({HexPatternCell::Text, c});
    return true;
  }
  if (c == U' ') {
    // A space is taken once, at the end of the line, after a whole byte or a quote. It adds no
    // cell, since shown() does the spacing itself; it is just drawn at the end until the next edit
    // or caret move.
    if (pendingSpace_ || cells_.empty() || caret_ != static_cast<int>(cells_.size()) ||
        hexRunBeforeCaret() % 2 == 1)
      return false;
    pendingSpace_ = true;
    return true;
  }
  if (isHexDigit(c)) {
    // A digit may still complete the last byte when the pattern is one short of the limit.
    if (bytes().size() >= kTypedByteLimit) return false;
    insert({HexPatternCell::Hex, lowerHex(c)});
    return true;
  }
  return false;
}

bool HexPattern::erasePrevious() {
  if (pendingSpace_) {
    pendingSpace_ = false;
    return true;
  }
  if (caret_ <= 0) return false;
  cells_.erase(cells_.begin() + caret_ - 1);
  --caret_;
  return true;
}

// A pending space needs no care here: it exists only with the caret at the end, where this returns
// early.
bool HexPattern::eraseNext() {
  if (caret_ >= static_cast<int>(cells_.size())) return false;
  cells_.erase(cells_.begin() + caret_);
  return true;
}

void HexPattern::clear() {
  cells_.clear();
  caret_ = 0;
  pendingSpace_ = false;
}

// Clamping lets callers ask for one step beyond either end.
bool HexPattern::moveCaret(int to) {
  caret_ = std::clamp(to, 0, static_cast<int>(cells_.size()));
  const bool hadSpace = pendingSpace_;
  pendingSpace_ = false;
  return hadSpace;
}

// Unlike type(), takes the straight quote alone as a delimiter, applies no byte limit and drops
// characters outside quotes that are not hex digits. So the space in "41 42" vanishes and four
// digit cells remain.
void HexPattern::setFromText(const wxString& text) {
  cells_.clear();
  bool textMode = false;
  for (wxUniChar ch : text) {
    const auto c = static_cast<char32_t>(ch.GetValue());
    if (c == kQuote) {
      cells_.push_back({HexPatternCell::Quote, kQuote});
      textMode = !textMode;
    } else if (textMode) {
      // Kept unfiltered; a lone surrogate becomes U+FFFD when bytes() encodes it.
      cells_.push_back({HexPatternCell::Text, c});
    } else if (isHexDigit(c)) {
      cells_.push_back({HexPatternCell::Hex, lowerHex(c)});
    }
  }
  caret_ = static_cast<int>(cells_.size());
  pendingSpace_ = false;
}

// A space goes before a cell where hex and quoted parts meet and after each second digit of a run.
// The digits 4, 1, 4, 2 give "41 42" with cellStarts 0, 1, 3, 4 and 5, the last being the end of
// the line.
HexPattern::Shown HexPattern::shown() const {
  Shown result;
  result.cellStarts.reserve(cells_.size() + 1);
  int digitsInRun = 0;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const bool hex = cells_[i].kind == HexPatternCell::Hex;
    if (i > 0) {
      const bool previousHex = cells_[i - 1].kind == HexPatternCell::Hex;
      if (previousHex != hex || (hex && digitsInRun % 2 == 0)) result.text += ' ';
    }
    digitsInRun = hex ? digitsInRun + 1 : 0;
    result.cellStarts.push_back(static_cast<long>(result.text.length()));
    result.text += wxUniChar(static_cast<wxUint32>(cells_[i].ch));
  }
  const auto end = static_cast<long>(result.text.length());
  // Taken before the pending space is added, so this entry marks the end of the last cell and not
  // of the space.
  result.cellStarts.push_back(end);
  if (pendingSpace_) result.text += ' ';
  const int caret = std::clamp(caret_, 0, static_cast<int>(cells_.size()));
  result.insertionPoint = result.cellStarts[static_cast<std::size_t>(caret)];
  if (pendingSpace_ && caret == static_cast<int>(cells_.size())) ++result.insertionPoint;
  return result;
}

// cellStarts has its end entry even for an empty pattern, so starting from entry 0 is valid and
// gives 0 there.
int HexPattern::nearestCell(long position) const {
  const Shown line = shown();
  std::size_t best = 0;
  for (std::size_t i = 1; i < line.cellStarts.size(); ++i) {
    if (std::labs(line.cellStarts[i] - position) < std::labs(line.cellStarts[best] - position))
      best = i;
  }
  return static_cast<int>(std::min(best, cells_.size()));
}

// half holds the first digit of a pair, or -1 when none waits: 4 and then 1 give 4 * 16 + 1 =
// 0x41. A text cell discards a waiting digit, so digits never pair across quoted characters.
std::vector<std::uint8_t> HexPattern::bytes() const {
  std::vector<std::uint8_t> out;
  int half = -1;
  for (const HexPatternCell& cell : cells_) {
    switch (cell.kind) {
      case HexPatternCell::Text:
        appendUtf8(out, cell.ch);
        half = -1;
        break;
      case HexPatternCell::Hex:
        if (half < 0) {
          half = hexValue(cell.ch);
        } else {
          out.push_back(static_cast<std::uint8_t>(half * 16 + hexValue(cell.ch)));
          half = -1;
        }
        break;
      case HexPatternCell::Quote:
        break;  // a quote leaves a half byte waiting for its partner
    }
  }
  return out;
}

wxString HexPattern::compactText() const {
  wxString text;
  for (const HexPatternCell& cell : cells_) text += wxUniChar(static_cast<wxUint32>(cell.ch));
  return text;
}

// Counts the quotes to the left of the caret, so a caret standing just before an opening quote is
// still outside it.
bool HexPattern::caretInQuotes() const {
  const int end = std::clamp(caret_, 0, static_cast<int>(cells_.size()));
  const auto quotes =
      std::count_if(cells_.begin(), cells_.begin() + end,
                    [](const HexPatternCell& c) { return c.kind == HexPatternCell::Quote; });
  return quotes % 2 == 1;
}

// Stops at the first text or quote cell. An odd result means the last digit before the caret lacks
// its partner, which is what type() tests.
int HexPattern::hexRunBeforeCaret() const {
  int run = 0;
  for (int i = std::min(caret_, static_cast<int>(cells_.size())) - 1;
       i >= 0 && cells_[static_cast<std::size_t>(i)].kind == HexPatternCell::Hex; --i)
    ++run;
  return run;
}

void HexPattern::insert(HexPatternCell cell) {
  caret_ = std::clamp(caret_, 0, static_cast<int>(cells_.size()));
  cells_.insert(cells_.begin() + caret_, cell);
  ++caret_;
  pendingSpace_ = false;
}

}  // namespace tsl
