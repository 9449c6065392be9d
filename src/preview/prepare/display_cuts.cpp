/*
 * Chooses where overlong lines are cut and converts between offsets in the text and positions on
 * screen. findDisplayCuts() walks the lines with LineEnds and records the cuts in ascending order;
 * withCuts() puts a line feed in at each. The conversions in DisplayCuts rest on that order and
 * hold only for the text the cuts were found in.
 */
#include "preview/prepare/display_cuts.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A row may end after this byte as a wrapped row would: a space or an ASCII mark, never
// inside a word or a number.
bool breaksAfter(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return false;
  return !((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_');
}

// How many of the line feeds put in stand before position on screen.
std::size_t feedsShownBefore(const std::vector<std::int64_t>& before, std::int64_t position) {
  // The k-th line feed put in stands at before[k] + k on screen, a rising sequence.
  std::size_t low = 0;
  std::size_t high = before.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (before[middle] + static_cast<std::int64_t>(middle) < position)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

}  // namespace

std::int64_t DisplayCuts::toDisplay(std::int64_t offset) const {
  // Counts a cut at offset itself too, since its line feed stands in front of that byte: with cuts
  // at 100 and 200, offset 100 shows at 101 and 200 at 202.
  const auto shownBefore = std::upper_bound(before.begin(), before.end(), offset) - before.begin();
  return offset + shownBefore;
}

std::int64_t DisplayCuts::toText(std::int64_t position) const {
  return position - static_cast<std::int64_t>(feedsShownBefore(before, position));
}

std::string DisplayCuts::textOf(std::string_view display, std::int64_t position) const {
  std::string text;
  text.reserve(display.size());
  const std::int64_t end = position + static_cast<std::int64_t>(display.size());
  std::int64_t copied = position;
  // Only line feeds at a computed position are skipped; the text's own are copied like other
  // bytes.
  for (std::size_t k = feedsShownBefore(before, position); k < before.size(); ++k) {
    const std::int64_t feed = before[k] + static_cast<std::int64_t>(k);
    if (feed >= end) break;
    text.append(display.substr(static_cast<std::size_t>(copied - position),
                               static_cast<std::size_t>(feed - copied)));
    copied = feed + 1;
  }
  text.append(display.substr(static_cast<std::size_t>(copied - position)));
  return text;
}

std::size_t LineEnds::nextOf(char c, std::size_t from, std::size_t& cached,
                             std::size_t& cachedFrom) {
  // A position found before stays good while it lies at or after from.
  if (cachedFrom <= from && cached >= from) return cached;
  const void* found =
      from < text_.size() ? std::memchr(text_.data() + from, c, text_.size() - from) : nullptr;
  cached = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                 : text_.size();
  cachedFrom = from;
  return cached;
}

std::size_t LineEnds::next(std::size_t from, std::size_t& length) {
  const std::size_t feed = nextOf('\n', from, feed_, feedFrom_);
  const std::size_t ret = nextOf('\r', from, ret_, retFrom_);
  const std::size_t end = std::min(feed, ret);
  if (end >= text_.size()) {
    length = 0;
    return text_.size();
  }
  length = ret == end && feed == end + 1 && feed < text_.size() ? 2 : 1;
  return end;
}

DisplayCuts findDisplayCuts(std::string_view text, std::int64_t longAbove, std::int64_t piece) {
  DisplayCuts cuts;
  // With a piece of 0 the cut would fall on at and the loop below would never advance.
  piece = std::max<std::int64_t>(piece, 2);
  const auto size = static_cast<std::int64_t>(text.size());
  LineEnds ends(text);
  for (std::int64_t start = 0; start < size;) {
    std::size_t endLength = 0;
    const auto end =
        static_cast<std::int64_t>(ends.next(static_cast<std::size_t>(start), endLength));
    if (end - start > longAbove) {
      for (std::int64_t at = start; end - at > piece;) {
        std::int64_t cut = 0;
        // Backwards, to take the latest break: with at 0 and piece 128, q runs from 128 down to
        // 65.
        for (std::int64_t q = at + piece; q > at + piece / 2; --q) {
          if (breaksAfter(text[static_cast<std::size_t>(q - 1)])) {
            cut = q;
            break;
          }
        }
        if (cut == 0) {
          // Still inside the line, as end - at > piece. Stopping at at + 1 keeps the piece from
          // being empty when the bytes are all continuation bytes.
          cut = at + piece;
          while (cut > at + 1 && continuesCharacter(text[static_cast<std::size_t>(cut)])) --cut;
        }
        cuts.before.push_back(cut);
        at = cut;
      }
    }
    if (endLength == 0) break;
    start = end + static_cast<std::int64_t>(endLength);
  }
  return cuts;
}

std::string withCuts(std::string_view text, const DisplayCuts& cuts) {
  std::string shown;
  shown.reserve(text.size() + cuts.before.size());
  std::size_t copied = 0;
  // Needs ascending cuts: at - copied is unsigned and would wrap around otherwise.
  for (const std::int64_t cut : cuts.before) {
    const auto at = static_cast<std::size_t>(cut);
    shown.append(text.substr(copied, at - copied));
    shown.push_back('\n');
    copied = at;
  }
  shown.append(text.substr(copied));
  return shown;
}

}  // namespace tsl
