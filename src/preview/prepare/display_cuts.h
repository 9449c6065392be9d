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

// Where text's lines longer than longAbove are cut, into pieces of at most piece bytes (piece
// at least 2): after a space or a punctuation mark where the second half of a piece has one,
// else before the start of a UTF-8 character, so a piece never splits one.
DisplayCuts findDisplayCuts(std::string_view text, std::int64_t longAbove = kCutLinesAbove,
                            std::int64_t piece = kDisplayPieceBytes);

// text as shown: a line feed put in at each cut.
std::string withCuts(std::string_view text, const DisplayCuts& cuts);

}  // namespace tsl
