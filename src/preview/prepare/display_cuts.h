// A very long line shown in pieces. The source view lays out every character of a line before
// it draws any part of it, so one line of megabytes (a minified script, a data file written
// without line breaks) held the GUI thread for seconds each time it was shown. Such a line is
// shown cut into short pieces, a line feed put in at each cut; copying and searching drop
// those line feeds again, so only the screen differs from the file.
//
// Plain data: made on the preview worker, then read on the GUI thread by the view it belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// Lines longer than this are cut. Shorter ones are laid out within a few tens of milliseconds.
inline constexpr std::int64_t kCutLinesAbove = 65536;
// Into pieces of at most this many bytes: a row of the window the view is sized for.
inline constexpr std::int64_t kDisplayPieceBytes = 128;

struct DisplayCuts {
  // Offsets in the text before which a line feed is shown, ascending.
  std::vector<std::int64_t> before;

  bool empty() const { return before.empty(); }
  // The position on screen of the byte at offset in the text.
  std::int64_t toDisplay(std::int64_t offset) const;
  // The offset in the text of a position on screen; a line feed put in maps to the byte after it.
  std::int64_t toText(std::int64_t position) const;
  // The text of what is shown from position on (display holds it), the line feeds put in
  // dropped.
  std::string textOf(std::string_view display, std::int64_t position) const;
};

// Finds the line ends of a text as the view counts them: a line feed, a carriage return alone
// (classic Mac texts) and the pair of both, which ends one line. Each look is one memchr per
// kind of end, so a text is scanned once however its lines end.
class LineEnds {
 public:
  explicit LineEnds(std::string_view text) : text_(text) {}
  // The offset of the first line end at or after from (text's size when there is none), and
  // how many bytes it takes (0 at the text's end).
  std::size_t next(std::size_t from, std::size_t& length);

 private:
  std::size_t nextOf(char c, std::size_t from, std::size_t& cached, std::size_t& cachedFrom);
  std::string_view text_;
  std::size_t feed_ = 0, feedFrom_ = 1;
  std::size_t ret_ = 0, retFrom_ = 1;
};

// Where text's lines longer than longAbove are cut, into pieces of at most piece bytes (piece
// at least 2): after a space or a punctuation mark where the second half of a piece has one,
// else before the start of a UTF-8 character, so a piece never splits one.
DisplayCuts findDisplayCuts(std::string_view text, std::int64_t longAbove = kCutLinesAbove,
                            std::int64_t piece = kDisplayPieceBytes);

// text as shown: a line feed put in at each cut.
std::string withCuts(std::string_view text, const DisplayCuts& cuts);

}  // namespace tsl
