// The picture, font and page keys as commands of the file view. The windows that host a view (the
// main window for a panel's quick view, the viewer window) decide which keys reach them and in
// what order; each command only says whether the shown view took it, so the host can hand a
// key that nobody took to its next command.
#include "preview/file_view.h"
#include "preview/file_view_web.h"
#include "viewers/font_view.h"
#include "viewers/image_view.h"

#include <fmt/format.h>

#include <algorithm>

namespace tsl {

namespace {

// The zoom a key asks for: '+', '-' or '0'; 0 for any other key.
char zoomOfKey(int code) {
  switch (code) {
    case '+':
    case '=':
    case WXK_NUMPAD_ADD:
      return '+';
    case '-':
    case '_':
    case WXK_NUMPAD_SUBTRACT:
      return '-';
    case '0':
    case WXK_NUMPAD0:
      return '0';
    default:
      return 0;
  }
}

}  // namespace

bool FileView::zoomByKey(const wxKeyEvent& event) {
  // Shift stays allowed: many layouts need it for "+" and "_". Ctrl and Alt with these keys
  // zoom the window's fonts instead.
  if (event.ControlDown() || event.AltDown() || event.MetaDown()) return false;
  const char zoom = zoomOfKey(event.GetKeyCode());
  if (zoom == 0) return false;
  if (auto* image = dynamic_cast<ImageView*>(content)) return image->handleZoomKey(event);
  if (auto* font = dynamic_cast<FontView*>(content)) return font->handleZoomKey(event);
  if (web.pdfPageActive()) {
    web.sendToPdfPage(fmt::format("window.tslPdfZoom && window.tslPdfZoom('{}')", zoom));
    return true;
  }
  return web.zoomViewerPage(zoom);
}

bool FileView::toggleInfo() {
  if (auto* image = dynamic_cast<ImageView*>(content)) {
    image->toggleInfo();
    return true;
  }
  if (!web.pdfPageActive()) return false;
  imageInfoShown = !imageInfoShown;
  web.sendPdfInfo();
  return true;
}

bool FileView::fitToWindow() {
  auto* image = dynamic_cast<ImageView*>(content);
  if (!image) return false;
  image->fitToWindow();
  return true;
}

bool FileView::forwardViewKey(wxChar key) {
  if (auto* image = dynamic_cast<ImageView*>(content)) {
    if (key != 'r' && key != 'R') return false;
    image->rotate(key == 'r');
    return true;
  }
  if (!web.pdfPageActive() || (key != 'F' && key != 'f' && key != 'R' && key != 'r')) return false;
  web.sendToPdfPage(
      fmt::format("window.tslPdfKey && window.tslPdfKey('{}')", static_cast<char>(key)));
  return true;
}

bool FileView::setBackgroundByKey(wxChar key) {
  bool recognised = false;
  const int choice = ImageView::backgroundForKey(key, recognised);
  if (!recognised || !dynamic_cast<ImageView*>(content)) return false;
  return ImageView::setBackground(choice);
}

bool FileView::closeOverlay() {
  if (auto* image = dynamic_cast<ImageView*>(content)) return image->closeInfo();
  if (!web.pdfPageActive()) return false;
  if (web.closePdfFind()) return true;
  if (!imageInfoShown) return false;
  imageInfoShown = false;
  web.sendPdfInfo();
  return true;
}

void FileView::applyToolbarPlacement() {
  if (auto* view = dynamic_cast<ImageView*>(content)) {
    view->applyToolbarPlacement();
    return;
  }
  // Also while the page still loads: it may have been made with the old place.
  web.sendToPdfPage("window.tslPdfToolbarAt && window.tslPdfToolbarAt(" + pdfToolbarArguments() +
                    ")");
}

bool FileView::sendPdfSlash() {
  if (!web.pdfPageActive()) return false;
  web.sendToPdfPage("window.tslPdfSlash && window.tslPdfSlash()");
  return true;
}

}  // namespace tsl
