// The picture and font keys as commands of the file view. The windows that host a view (the
// main window for a panel's quick view, the viewer window) decide which keys reach them and in
// what order; each command only says whether the shown view took it, so the host can hand a
// key that nobody took to its next command.
#include "preview/file_view.h"
#include "viewers/font_view.h"
#include "viewers/image_view.h"

namespace tsl {

namespace {

bool isZoomKey(int code) {
  switch (code) {
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
    case '-':
    case '_':
    case WXK_NUMPAD_SUBTRACT:
    case '0':
    case WXK_NUMPAD0:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool FileView::zoomByKey(const wxKeyEvent& event) {
  // Shift stays allowed: many layouts need it for "+" and "_". Ctrl and Alt with these keys
  // zoom the window's fonts instead.
  if (event.ControlDown() || event.AltDown() || event.MetaDown()) return false;
  if (!isZoomKey(event.GetKeyCode())) return false;
  if (auto* image = dynamic_cast<ImageView*>(content)) return image->handleZoomKey(event);
  if (auto* font = dynamic_cast<FontView*>(content)) return font->handleZoomKey(event);
  return false;
}

bool FileView::toggleInfo() {
  auto* image = dynamic_cast<ImageView*>(content);
  if (!image) return false;
  image->toggleInfo();
  return true;
}

bool FileView::fitToWindow() {
  auto* image = dynamic_cast<ImageView*>(content);
  if (!image) return false;
  image->fitToWindow();
  return true;
}

bool FileView::forwardViewKey(wxChar key) {
  auto* image = dynamic_cast<ImageView*>(content);
  if (!image || (key != 'r' && key != 'R')) return false;
  image->rotate(key == 'r');
  return true;
}

bool FileView::setBackgroundByKey(wxChar key) {
  bool recognised = false;
  const int choice = ImageView::backgroundForKey(key, recognised);
  if (!recognised || !dynamic_cast<ImageView*>(content)) return false;
  return ImageView::setBackground(choice);
}

bool FileView::closeOverlay() {
  auto* image = dynamic_cast<ImageView*>(content);
  return image && image->closeInfo();
}

}  // namespace tsl
