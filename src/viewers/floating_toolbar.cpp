/*
 * Places and paints a row of icon buttons on a window that hands it the mouse. layout() fixes the
 * button rectangles relative to the bar, while position() is worked out anew at each call from the
 * owner's size, the preferences and the drag offset, so painting and hit tests agree. A press sets
 * either pressedId or dragging, and motion and release act on whichever is set. Icons come from a
 * map shared by the process: paint() asks for them through icon(), which has the missing ones
 * drawn on another thread, and their arrival asks for a repaint.
 */
#include "viewers/floating_toolbar.h"

#include "core/job_control.h"
#include "core/preferences.h"
#include "core/text.h"
#include "formats/common/decoded_image.h"
#include "formats/pictures/svg_image.h"

#include <fmt/format.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tsl {
namespace {

const wxColour& boxFill() {
  static const wxColour colour(30, 30, 30, 230);
  return colour;
}
const wxColour& boxOutline() {
  static const wxColour colour(255, 255, 255, 41);
  return colour;
}
const wxColour& hoveredFill() {
  static const wxColour colour(255, 255, 255, 36);
  return colour;
}
const wxColour& pressedFill() {
  static const wxColour colour(255, 255, 255, 66);
  return colour;
}
const wxColour& checkedFill() {
  static const wxColour colour(138, 180, 248, 77);
  return colour;
}
const wxColour& separatorFill() {
  static const wxColour colour(255, 255, 255, 51);
  return colour;
}
const wxColour& gripFill() {
  static const wxColour colour(160, 160, 160, 255);
  return colour;
}

// One device pixel at any scale: hairlines must not blur into two half-covered pixels.
int hairline(const wxWindow* owner) {
  // The tiny addend keeps a factor just short of a whole number from being floored to the one
  // below. With both factors at 2.0 the result is 1, and it never falls below 1.
  const double dpi = owner->GetDPIScaleFactor();
  const double content = owner->GetContentScaleFactor();
  return std::max(1, static_cast<int>(std::floor(dpi + 0.000001) / content));
}

wxRect moved(wxRect rect, const wxPoint& by) {
  rect.Offset(by);
  return rect;
}

}  // namespace

FloatingToolbar::FloatingToolbar(wxWindow* owner, std::vector<Button> entries,
                                 std::function<void(int, const wxRect&)> onAction)
    : owner(owner), buttons(std::move(entries)), onAction(std::move(onAction)) {
  layout();
}

int FloatingToolbar::fromDip(int value) const { return owner ? owner->FromDIP(value) : value; }

// Sizes are kept in pixels, so this must run again after a change of DPI. Any rect that came with
// the entries is overwritten.
void FloatingToolbar::layout() {
  padX = padY = fromDip(3);
  gripWidth = fromDip(13);
  buttonSize = fromDip(26);
  const int spacing = fromDip(2);
  int x = gripWidth + padX;
  for (Button& button : buttons) {
    const int width = button.id == 0 ? fromDip(7) : buttonSize;
    button.rect = wxRect(x, padY, width, buttonSize);
    x += width + spacing;
  }
  // After the loop x is one spacing too far. With one button at scale 1, x goes 16, then 44, and
  // the bar is 3 + 44 - 2 = 45 wide and 32 high.
  size = wxSize(padX + x - spacing, buttonSize + 2 * padY);
}

// An id is held at most once, so one erase clears it. No repaint is asked for here.
void FloatingToolbar::setChecked(int id, bool checked) {
  const auto at = std::find(checkedIds.begin(), checkedIds.end(), id);
  if (checked && at == checkedIds.end()) checkedIds.push_back(id);
  if (!checked && at != checkedIds.end()) checkedIds.erase(at);
}

bool FloatingToolbar::isChecked(int id) const {
  return std::find(checkedIds.begin(), checkedIds.end(), id) != checkedIds.end();
}

wxSize FloatingToolbar::area() const {
  if (!owner) return wxSize(0, 0);
  // Measured as if both scroll bars were shown, so the bar does not jump when one comes or goes.
  const wxSize full = owner->GetSize();
  // GetMetric gives -1 for a metric the platform lacks, which must not widen the area.
  const int barWidth = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, owner));
  const int barHeight = std::max(0, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, owner));
  return wxSize(std::max(0, full.x - barWidth), std::max(0, full.y - barHeight));
}

// The place before any drag, not yet clamped: with 800 available and a bar of 45, Middle gives 377
// and Right 743. It can be negative in a small window.
wxPoint FloatingToolbar::origin() const {
  const wxSize available = area();
  const int margin = fromDip(12);
  int x = margin;
  if (toolbarPlacement == ToolbarPlacement::Middle) {
    x = (available.x - size.x) / 2;
  } else if (toolbarPlacement == ToolbarPlacement::Right) {
    x = available.x - (margin + size.x);
  }
  const int y = toolbarEdge == ToolbarEdge::Bottom ? available.y - margin - size.y : margin;
  return wxPoint(x, y);
}

// Clamps the result but leaves dragOffset alone, so a bar pushed inwards by a shrinking window
// goes back when the window grows. If the bar is larger than the area, the inner max makes the
// upper bound 0 and the bar sticks to the top left.
wxPoint FloatingToolbar::position() const {
  const wxSize available = area();
  const wxPoint at = origin() + dragOffset;
  return wxPoint(std::max(0, std::min(std::max(0, available.x - size.x), at.x)),
                 std::max(0, std::min(std::max(0, available.y - size.y), at.y)));
}

wxRect FloatingToolbar::buttonRect(int id) const {
  for (const Button& button : buttons) {
    if (button.id == id && id != 0) return moved(button.rect, position());
  }
  return wxRect();
}

bool FloatingToolbar::contains(const wxPoint& point) const {
  return wxRect(position(), size).Contains(point);
}

// Returns 0 for a gap, the grip, a separator or a point outside, so 0 can never be a button's id.
int FloatingToolbar::buttonAt(const wxPoint& point) const {
  const wxPoint at = position();
  for (const Button& button : buttons) {
    if (button.id != 0 && moved(button.rect, at).Contains(point)) return button.id;
  }
  return 0;
}

// True means the bar has taken the press. Whatever is not a button, separators and gaps included,
// starts a drag.
bool FloatingToolbar::onMouseDown(const wxPoint& point) {
  if (!contains(point)) return false;
  pressedId = buttonAt(point);
  if (pressedId == 0) {
    dragging = true;
    dragStartMouse = point;
    dragStartOffset = dragOffset;
  }
  if (owner) owner->Refresh(false);
  return true;
}

// The result tells the owner whether a repaint is needed.
bool FloatingToolbar::onMotion(const wxPoint& point) {
  if (dragging) {
    const wxSize available = area();
    const wxPoint base = origin();
    // Measured from where the drag began, not from the last motion, so after overshooting an edge
    // the bar waits until the mouse is back at the spot where it was grabbed.
    const wxPoint wanted = base + dragStartOffset + (point - dragStartMouse);
    const int x = std::max(0, std::min(std::max(0, available.x - size.x), wanted.x));
    const int y = std::max(0, std::min(std::max(0, available.y - size.y), wanted.y));
    // Stored after clamping: from a base x of 377, a wanted x of -123 becomes 0 and the offset
    // -377.
    dragOffset = wxPoint(x, y) - base;
    return true;
  }
  const int id = contains(point) ? buttonAt(point) : 0;
  setTooltip(id);
  if (id == hoveredId) return false;
  hoveredId = id;
  return true;
}

bool FloatingToolbar::onMouseUp(const wxPoint& point) {
  if (pressedId == 0 && !dragging) return false;
  // The press is cleared before the action runs, so busy() is already false inside the callback.
  const int pressed = pressedId;
  pressedId = 0;
  dragging = false;
  if (owner) owner->Refresh(false);
  // Sliding off the button before the release cancels the press. onAction must hold a callable.
  if (pressed != 0 && buttonAt(point) == pressed) onAction(pressed, buttonRect(pressed));
  return true;
}

// A press or drag under way is kept, so a release routed here later still ends it.
void FloatingToolbar::onLeave() {
  setTooltip(0);
  if (hoveredId != 0) {
    hoveredId = 0;
    if (owner) owner->Refresh(false);
  }
}

void FloatingToolbar::setTooltip(int id) {
  // Motion calls this constantly; setting the same tip again is avoided.
  if (id == tooltipId) return;
  tooltipId = id;
  if (!owner) return;
  for (const Button& button : buttons) {
    if (button.id == id && id != 0 && button.tooltip) {
      owner->SetToolTip(fromUtf8Chars(button.tooltip));
      return;
    }
  }
  owner->UnsetToolTip();
}

namespace {

// The icons every tool bar draws, once for the process at each size; pictures, not bitmaps, as
// they outlive the toolkit at the process's end. GUI thread only.
std::map<std::tuple<std::string, int>, wxImage>& drawnIcons() {
  // Keyed by the shape text and the pixel size, so bars with the same icons share entries. Nothing
  // is removed from the map.
  static std::map<std::tuple<std::string, int>, wxImage> icons;
  return icons;
}

}  // namespace

// A tool bar's icons drawn on a thread of its own, all in one drawing: a drawing costs two
// threads of its own that the GUI thread would wait for, which a loaded machine made tens of
// milliseconds at the first paint of every tool bar.
class FloatingToolbar::IconDrawing {
 public:
  IconDrawing(wxWindow* owner, std::vector<std::string> shapes, int side)
      : owner_(owner), shapes_(std::move(shapes)), side_(side) {}

  void start() {
    thread_.start([this] { run(); });
  }

 private:
  // Runs on the worker thread and reads just the const members; the toolkit's images are made
  // later, in keep().
  void run() {
    // A strip of the icons side by side, each in a box of its own that clips it.
    std::string svg;
    for (std::size_t i = 0; i < shapes_.size(); ++i)
      svg += fmt::format("<svg x=\"{}\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">{}</svg>",
                         16 * i, shapes_[i]);
    // Three icons at side 24 give a viewBox of 48 by 16 drawn at 72 by 24 pixels.
    const int count = static_cast<int>(shapes_.size());
    svg = fmt::format(
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {} 16\" color=\"#e8e8e8\" "
              "fill=\"none\" stroke=\"#e8e8e8\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
              "stroke-linejoin=\"round\">",
              16 * count) +
          svg + "</svg>";
    auto strip = std::make_shared<DecodedImage>();
    if (!renderSvgText(svg, side_ * count, side_, *strip) || strip->width != side_ * count ||
        strip->height != side_ || thread_.cancelled())
      return;
    // The lambda holds copies of the shapes and side and the owner pointer, not this, so it does
    // not need the drawing object.
    postFinalDelivery(
        owner_, thread_.control(),
        std::function<void(std::shared_ptr<DecodedImage>)>(
            [shapes = shapes_, side = side_, owner = owner_](std::shared_ptr<DecodedImage> drawn) {
              keep(shapes, side, *drawn);
              owner->Refresh(false);
            }),
        strip);
  }

  // Cuts the strip into its icons and keeps them. GUI thread only.
  static void keep(const std::vector<std::string>& shapes, int side, const DecodedImage& strip) {
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      wxImage image(side, side, false);
      if (!strip.alpha.empty()) image.InitAlpha();
      for (int y = 0; y < side; ++y) {
        // Offset in pixels, not bytes: for side 24, icon 2 and row 1 of a 72 wide strip it is 72 +
        // 48 = 120.
        const std::size_t from = static_cast<std::size_t>(y) * strip.width + k * side;
        std::memcpy(image.GetData() + static_cast<std::size_t>(y) * side * 3,
                    strip.rgb.data() + from * 3, static_cast<std::size_t>(side) * 3);
        if (!strip.alpha.empty())
          std::memcpy(image.GetAlpha() + static_cast<std::size_t>(y) * side,
                      strip.alpha.data() + from, static_cast<std::size_t>(side));
      }
      drawnIcons().insert_or_assign(std::make_tuple(shapes[k], side), image);
    }
  }

  wxWindow* const owner_;
  const std::vector<std::string> shapes_;
  const int side_;
  // Declared last, so it is destroyed first, while the members that run() reads still exist.
  JobThread thread_;
};

// Defined here because unique_ptr needs the complete IconDrawing to delete it.
FloatingToolbar::~FloatingToolbar() = default;

wxBitmap FloatingToolbar::icon(std::size_t index) {
  if (icons.size() != buttons.size()) icons.resize(buttons.size());
  // Separators and buttons without shapes get the null bitmap that resize() put there.
  if (icons[index].IsOk() || buttons[index].id == 0 || !buttons[index].iconShapes) {
    return icons[index];
  }
  const double content = owner ? owner->GetContentScaleFactor() : 1.0;
  // The side in device pixels: 16 at a content scale of 2 gives 32.
  const int side = std::max(1, static_cast<int>(std::lround(fromDip(16) * content)));
  const auto found =
      drawnIcons().find(std::make_tuple(std::string(buttons[index].iconShapes), side));
  if (found == drawnIcons().end()) {
    // Drawn aside; the bar shows its buttons without icons until they come.
    if (owner && (!drawing || drawingSide != side)) {
      // The first missing icon orders the shapes of the whole bar. drawing then stays set, so the
      // other buttons and later paints at this side do not order them again.
      std::vector<std::string> shapes;
      for (const Button& button : buttons)
        if (button.id != 0 && button.iconShapes) shapes.emplace_back(button.iconShapes);
      drawing.reset();
      drawing = std::make_unique<IconDrawing>(owner, std::move(shapes), side);
      drawingSide = side;
      // Started once this paint is over, as its thread would take turns with it.
      const std::uint64_t number = ++drawingCount;
      owner->CallAfter([this, number] {
        if (drawing && drawingCount == number) drawing->start();
      });
    }
    // Not stored in icons, so the next paint looks in the map again.
    return wxBitmap();
  }
  wxBitmap bitmap(found->second);
  bitmap.SetScaleFactor(owner ? owner->GetDPIScaleFactor() : 1.0);
  icons[index] = bitmap;
  return bitmap;
}

void FloatingToolbar::paint(wxDC& dc) {
  std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
  if (!gc) return;
  const wxPoint at = position();
  const int line = owner ? hairline(owner) : 1;

  gc->SetBrush(wxBrush(boxFill()));
  gc->SetPen(wxPen(boxOutline(), line));
  // One less each way, so the outline stays inside the bar's own rectangle.
  gc->DrawRoundedRectangle(at.x, at.y, size.x - 1, size.y - 1, fromDip(6));

  gc->SetPen(*wxTRANSPARENT_PEN);
  gc->SetBrush(wxBrush(gripFill()));
  const int r = std::max(1, fromDip(1));
  const int s = fromDip(4);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 2; ++j) {
      // At scale 1, r is 1 and s is 4, so the dots start at x offsets 8 and 12 and y offsets 9,
      // 13, 17 and 21.
      const int x = at.x + padX + (gripWidth - s) / 2 + s / 2 - r + j * s;
      const int y = at.y + padY + (buttonSize - 4 * s) / 2 + s / 2 - r + i * s;
      gc->DrawEllipse(x, y, 2 * r, 2 * r);
    }
  }

  const int iconSide = fromDip(16);
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    const Button& button = buttons[index];
    const wxRect rect = moved(button.rect, at);
    if (button.id == 0) {
      const int height = fromDip(18);
      gc->SetBrush(wxBrush(separatorFill()));
      gc->DrawRectangle(rect.x + (rect.width - line) / 2, rect.y + (rect.height - height) / 2, line,
                        height);
      continue;
    }
    const bool hovered = button.id == hoveredId;
    const wxColour* highlight = nullptr;
    // A pressed button loses this highlight while the pointer is off it, matching onMouseUp().
    // Checked comes before hovered, so a checked button looks the same under the pointer.
    if (hovered && button.id == pressedId) {
      highlight = &pressedFill();
    } else if (isChecked(button.id)) {
      highlight = &checkedFill();
    } else if (hovered) {
      highlight = &hoveredFill();
    }
    if (highlight) {
      gc->SetBrush(wxBrush(*highlight));
      gc->DrawRoundedRectangle(rect.x, rect.y, rect.width, rect.height, fromDip(4));
    }
    const wxBitmap bitmap = icon(index);
    if (bitmap.IsOk()) {
      gc->DrawBitmap(bitmap, rect.x + (rect.width - iconSide) / 2,
                     rect.y + (rect.height - iconSide) / 2, iconSide, iconSide);
    }
  }
}

}  // namespace tsl
