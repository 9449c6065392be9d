// What the byte-search line holds: a list of cells (hex digits, quoted text, quotes) that only
// well-formed keystrokes change, and the line shown from them, hex digits paired into bytes
// and the groups spaced. Quoted text stands for its UTF-8 bytes, so a search for "é" finds
// it in UTF-8 text. No window here: the dialog maps its keys onto these operations.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace tsl {

struct HexPatternCell {
  enum Kind : std::uint8_t { Hex = 0, Text = 1, Quote = 2 };
  Kind kind = Hex;
  // A lower-case hex digit, a character of quoted text (any code point), or '"'.
  char32_t ch = 0;
  bool operator==(const HexPatternCell&) const = default;
};

class HexPattern {
 public:
  // Typing never takes the pattern beyond this many bytes; pasted text is not limited.
  static constexpr std::size_t kTypedByteLimit = 32;

  // The line as shown, and where each cell's character stands in it.
  struct Shown {
    wxString text;
    // One entry a cell, then one for the end of the last cell.
    std::vector<long> cellStarts;
    // Where the field's insertion point belongs: before the caret's cell, or after a pending
    // space at the end.
    long insertionPoint = 0;
  };

  const std::vector<HexPatternCell>& cells() const { return cells_; }
  int caret() const { return caret_; }
  bool pendingSpace() const { return pendingSpace_; }
  bool empty() const { return cells_.empty(); }

  // One typed character. False when it was refused (the pattern is as before).
  bool type(char32_t c);
  // Backspace: a pending space first, else the cell before the caret. False when nothing
  // changed.
  bool erasePrevious();
  // Delete: the cell at the caret. False at the end.
  bool eraseNext();
  void clear();
  // Moves the caret (clamped) and drops a pending space; true when that space was shown, so
  // the line must be rebuilt rather than only the insertion point moved.
  bool moveCaret(int to);
  // Rebuilds the cells from a whole text (a paste or a recalled entry); caret at the end.
  void setFromText(const wxString& text);

  Shown shown() const;
  // The cell boundary nearest to an insertion point of the shown line, the earlier on ties.
  int nearestCell(long position) const;

  // The bytes searched for. A half byte at the end is dropped; quoted text is its UTF-8 bytes.
  std::vector<std::uint8_t> bytes() const;
  // The characters of every cell without spaces: what history keeps, and setFromText reads
  // back into the same cells.
  wxString compactText() const;
  // An odd number of quotes before the caret: what is typed now is text.
  bool caretInQuotes() const;

 private:
  // Hex digits in the unbroken run just before the caret.
  int hexRunBeforeCaret() const;
  void insert(HexPatternCell cell);

  std::vector<HexPatternCell> cells_;
  int caret_ = 0;
  bool pendingSpace_ = false;
};

}  // namespace tsl
