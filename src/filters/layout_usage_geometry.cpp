/*
 * Turns layout and slot numbers into pixel rectangles and a tooltip text, keeping no state between
 * calls. A slot's centre becomes one span across and one down, held as fractions, which are scaled
 * to the cell only when a rectangle is built. An invalid layout or slot gives an empty result, so
 * a hit test on it finds nothing.
 */
#include "filters/layout_usage_geometry.h"

#include "panel/layout.h"

namespace tsl {

namespace {

// A slot's extent along one axis as fractions of the square, read from its centre on the
// layout table's square of side 2: a centre on the middle line spans the whole side, any other
// centre the half it lies in.
struct UsageSpan {
  double start = 0;
  double length = 0;
};

UsageSpan usageSpanOf(double centre) {
  // The match on 1.0 is exact: a centre of 0.5 gives start 0 and length 0.5, one of 1.5 gives 0.5
  // and 0.5.
  if (centre == 1.0) return {0.0, 1.0};
  return {centre < 1.0 ? 0.0 : 0.5, 0.5};
}

int usageTrunc(double fraction, int cell) { return static_cast<int>(fraction * cell); }

}  // namespace

UsageRect usagePictureSize(const UsageMeasures& m) {
  return {0, 0, kLayoutCount * m.cell + (kLayoutCount - 1) * m.gap, m.cell + 2 * m.line};
}

UsageRect usageSquare(const UsageMeasures& m, int position) {
  if (!isValidLayout(position)) return {};
  return {position * (m.cell + m.gap), m.line, m.cell, m.cell};
}

UsageRect usageSlotRect(int slot, int x, int y, int cell) {
  if (!isValidSlot(slot)) return {};
  const SlotCentre centre = slotCentre(slot);
  const UsageSpan across = usageSpanOf(centre.x);
  const UsageSpan down = usageSpanOf(centre.y);
  return {x + usageTrunc(across.start, cell), y + usageTrunc(down.start, cell),
          usageTrunc(across.length, cell), usageTrunc(down.length, cell)};
}

std::vector<UsageRect> usageSlotDividers(const UsageMeasures& m, int slot, int x, int y) {
  std::vector<UsageRect> dividers;
  if (!isValidSlot(slot)) return dividers;
  const SlotCentre centre = slotCentre(slot);
  const UsageSpan across = usageSpanOf(centre.x);
  const UsageSpan down = usageSpanOf(centre.y);
  const int offset = m.middle() - m.line / 2;
  if (across.start > 0) {
    // Both ends are truncated, then subtracted: in a cell of 23 a lower half runs from 11 to 23
    // and its divider is 12 long, where truncating the length alone would give 11.
    const int top = usageTrunc(down.start, m.cell);
    const int bottom = usageTrunc(down.start + down.length, m.cell);
    dividers.push_back({x + offset, y + top, m.line, bottom - top});
  }
  if (down.start > 0) {
    const int left = usageTrunc(across.start, m.cell);
    const int right = usageTrunc(across.start + across.length, m.cell);
    dividers.push_back({x + left, y + offset, right - left, m.line});
  }
  return dividers;
}

int usageLayoutAt(const UsageMeasures& m, int px, int py) {
  for (int position = 0; position < kLayoutCount; ++position) {
    if (usageSquare(m, position).contains(px, py)) return position;
  }
  return -1;
}

std::string usageTipText(int position, const std::vector<std::vector<std::string>>& usage) {
  std::string text;
  bool first = true;
  for (const int slot : layoutSlots(position)) {
    if (slot >= static_cast<int>(usage.size())) continue;
    for (const std::string& name : usage[static_cast<std::size_t>(slot)]) {
      // The flag decides on the comma, not the text, so an empty name still counts as an entry.
      if (!first) text += ", ";
      text += name;
      first = false;
    }
  }
  return text.empty() ? std::string("Not used in this layout") : text;
}

}  // namespace tsl
