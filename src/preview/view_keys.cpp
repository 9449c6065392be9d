/*
 * Turns host key commands into calls on whatever the view shows at that moment. Nothing about the
 * shown view is cached: a command casts shownContent() anew, so it follows a change of content
 * without being told. Where a picture and the PDF page both have an answer, the picture is tried
 * first and the page only when that cast fails. Page commands go out as script that tests for its
 * function before calling it, so a page that has not defined it yet ignores the command, though
 * the host is still told the key was taken.
 */
#include "preview/view_keys.h"

#include "preview/file_view_web.h"
#include "preview/view_host.h"
#include "preview/web_page_presenter.h"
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

bool ShownViewKeys::zoomByKey(const wxKeyEvent& event) {
  // Shift stays allowed: many layouts need it for "+" and "_". Ctrl and Alt with these keys
  // zoom the window's fonts instead.
  if (event.ControlDown() || event.AltDown() || event.MetaDown()) return false;
  const char zoom = zoomOfKey(event.GetKeyCode());
  // The character '0' is not zero, so a reset passes this test and only unrelated keys stop here.
  if (zoom == 0) return false;
  if (auto* image = dynamic_cast<ImageView*>(view_.shownContent()))
    return image->handleZoomKey(event);
  if (auto* font = dynamic_cast<FontView*>(view_.shownContent())) return font->handleZoomKey(event);
  if (web_.pdfPageActive()) {
    web_.sendToPdfPage(fmt::format("window.tslPdfZoom && window.tslPdfZoom('{}')", zoom));
    return true;
  }
  return web_.zoomViewerPage(zoom);
}

bool ShownViewKeys::toggleInfo() {
  if (auto* image = dynamic_cast<ImageView*>(view_.shownContent())) {
    image->toggleInfo();
    return true;
  }
  if (!web_.pdfPageActive()) return false;
  // Flipped before sendPdfInfo, which is handed no state of its own.
  imageInfoShown = !imageInfoShown;
  web_.sendPdfInfo();
  return true;
}

bool ShownViewKeys::fitToWindow() {
  auto* image = dynamic_cast<ImageView*>(view_.shownContent());
  if (!image) return false;
  image->fitToWindow();
  return true;
}

bool ShownViewKeys::forwardViewKey(wxChar key) {
  if (auto* image = dynamic_cast<ImageView*>(view_.shownContent())) {
    // F is refused while a picture is shown, which leaves it to the host's next command.
    if (key != 'r' && key != 'R') return false;
    image->rotate(key == 'r');
    return true;
  }
  if (!web_.pdfPageActive() || (key != 'F' && key != 'f' && key != 'R' && key != 'r')) return false;
  // The test above lets only four ASCII letters through, so the narrowing loses nothing and no
  // quote can end the script's string early.
  web_.sendToPdfPage(
      fmt::format("window.tslPdfKey && window.tslPdfKey('{}')", static_cast<char>(key)));
  return true;
}

bool ShownViewKeys::setBackgroundByKey(wxChar key) {
  bool recognised = false;
  const int choice = ImageView::backgroundForKey(key, recognised);
  // The choice means something only when recognised was set.
  if (!recognised || !dynamic_cast<ImageView*>(view_.shownContent())) return false;
  return ImageView::setBackground(choice);
}

bool ShownViewKeys::closeOverlay() {
  if (auto* image = dynamic_cast<ImageView*>(view_.shownContent())) return image->closeInfo();
  if (!web_.pdfPageActive()) return false;
  // One layer goes per call: with the find row and the properties box both open, the first call
  // closes the row, the second the box, and a third returns false.
  if (web_.closePdfFind()) return true;
  if (!imageInfoShown) return false;
  imageInfoShown = false;
  web_.sendPdfInfo();
  return true;
}

void ShownViewKeys::applyToolbarPlacement() {
  if (auto* view = dynamic_cast<ImageView*>(view_.shownContent())) {
    view->applyToolbarPlacement();
    return;
  }
  // Also while the page still loads: it may have been made with the old place.
  web_.sendToPdfPage("window.tslPdfToolbarAt && window.tslPdfToolbarAt(" + pdfToolbarArguments() +
                     ")");
}

bool ShownViewKeys::sendPdfSlash() {
  if (!web_.pdfPageActive()) return false;
  web_.sendToPdfPage("window.tslPdfSlash && window.tslPdfSlash()");
  return true;
}

void ShownViewKeys::refreshImage() {
  if (auto* view = dynamic_cast<ImageView*>(view_.shownContent())) view->Refresh(true);
}

}  // namespace tsl
