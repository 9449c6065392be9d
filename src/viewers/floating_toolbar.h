// The small tool bar that floats over a picture: a rounded, dark, translucent box with a drag
// grip and a row of icon buttons. It is no window of its own: the window it is drawn on hands
// it the mouse and paints it in client coordinates at the end of every paint, so it never
// scrolls with the content. Its place follows the "toolbarEdge" and "toolbarPlacement"
// preferences, moved by however far the user dragged it.
//
// GUI thread only. The owner outlives the bar.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class wxDC;
class wxWindow;

namespace tsl {

class FloatingToolbar {
 public:
  struct Button {
    std::int32_t id = 0;               // 0: a separator
    const char* tooltip = nullptr;     // UTF-8; null for a separator
    const char* iconShapes = nullptr;  // the body of an svg element of a 16-unit box
    wxRect rect;                       // relative to the bar's top-left
  };

  FloatingToolbar(wxWindow* owner, std::vector<Button> entries,
                  std::function<void(int, const wxRect&)> onAction);
  ~FloatingToolbar();

  void layout();
  void setChecked(int id, bool checked);
  bool isChecked(int id) const;
  void resetDragOffset() { dragOffset = wxPoint(0, 0); }
  // After a change of the owner's DPI: the icons are made again at the next paint.
  void dropIcons() { icons.clear(); }

  bool contains(const wxPoint& point) const;
  int buttonAt(const wxPoint& point) const;
  // A press or a drag of the bar's own is under way: the owner routes motion and release here.
  bool busy() const { return pressedId != 0 || dragging; }

  bool onMouseDown(const wxPoint& point);
  bool onMotion(const wxPoint& point);
  bool onMouseUp(const wxPoint& point);
  void onLeave();

  void paint(wxDC& dc);

  wxSize barSize() const { return size; }
  // The bar's top-left in the owner's client coordinates, clamped to the available area.
  wxPoint position() const;
  // A button's rectangle in the owner's client coordinates; empty for an unknown id.
  wxRect buttonRect(int id) const;
  const std::vector<Button>& entries() const { return buttons; }

 private:
  class IconDrawing;

  wxPoint origin() const;
  wxSize area() const;
  wxBitmap icon(std::size_t index);
  void setTooltip(int id);
  int fromDip(int value) const;

  wxWindow* owner;
  std::vector<Button> buttons;
  std::function<void(int, const wxRect&)> onAction;
  wxSize size;
  std::int32_t padX = 0;
  std::int32_t padY = 0;
  std::int32_t gripWidth = 0;
  std::int32_t buttonSize = 0;
  std::vector<std::int32_t> checkedIds;
  std::vector<wxBitmap> icons;
  // The drawing of the icons under way for this bar, and the side it draws them at.
  std::unique_ptr<IconDrawing> drawing;
  std::int32_t drawingSide = 0;
  std::uint64_t drawingCount = 0;
  wxPoint dragOffset{0, 0};
  std::int32_t hoveredId = 0;
  std::int32_t pressedId = 0;
  std::int32_t tooltipId = 0;
  bool dragging = false;
  wxPoint dragStartMouse;
  wxPoint dragStartOffset;
};

}  // namespace tsl
