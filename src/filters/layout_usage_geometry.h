// Where the layout usage picture puts things, in pixels: the seven layout squares side by side,
// the slots inside each square and the dividers between them. Plain arithmetic on the layout
// tables, so that painting and hit testing agree and the geometry can be checked without a
// window.
#pragma once

#include <string>
#include <vector>

namespace tsl {

struct UsageRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  bool operator==(const UsageRect&) const = default;
};

// The picture's measures in pixels: the side of a layout square, the gap between squares and
// the thickness of frames and dividers. The middle is half the side, truncated.
struct UsageMeasures {
  int cell = 0;
  int gap = 0;
  int line = 1;

  int middle() const { return cell / 2; }
};

// Seven squares and six gaps wide; one square high with room for a line above and below.
UsageRect usagePictureSize(const UsageMeasures& m);

// The square of the layout drawn at position 0..6 (the layouts in their own order); empty for
// any other position.
UsageRect usageSquare(const UsageMeasures& m, int position);

// The area of a square of side cell at (x, y) that the slot covers, each edge truncated to a
// whole pixel; empty for an unknown slot.
UsageRect usageSlotRect(int slot, int x, int y, int cell);

// The dividers the slot adds on its left and top sides where those lie inside the square, as
// bands of the line thickness centred on the square's middle lines. Slots along the square's
// left and top edges add none.
std::vector<UsageRect> usageSlotDividers(const UsageMeasures& m, int slot, int x, int y);

// The position of the first square that holds the point, or -1 (a gap, or outside).
int usageLayoutAt(const UsageMeasures& m, int px, int py);

// The tooltip of the layout at position: the names carried in its slots, in the layout's slot
// order and each slot's own order, joined with ", "; "Not used in this layout" when there are
// none. usage is indexed by slot; missing slots count as empty.
std::string usageTipText(int position, const std::vector<std::vector<std::string>>& usage);

}  // namespace tsl
