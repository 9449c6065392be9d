// The file view's web page on WebKitGTK, through the toolkit's web view. Only the web module
// (and test programs that link this library) call it; the program itself reaches it through
// the module, loaded on the first page wanted.
//
// Threading: GUI thread only.
#pragma once

#include "preview/prepare/web_page.h"

#include <memory>

class wxWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tsl {

// Whether the toolkit can make a WebKit web view here; false also when TSL_NO_WEB_VIEW=1 is
// set, which lets tests see the program without a browser.
bool webViewAvailable();

// One slice of what WebKit sets up on the GUI thread before its first page, each short enough
// for one turn of the event loop: step 0, 1, … while the previous call returned true. Also
// when skipped, the first page does what is left.
bool startWebEngineStep(int step);

// A new page in setup.parent, hidden; null when no web view can be made.
std::unique_ptr<WebPage> makeWebPage(WebPageSetup setup);

// WebKit's view in the window of a page makeWebPage made, for tests and benchmarks that look
// into the page; null for any other window.
WebKitWebView* webKitViewIn(wxWindow* window);

}  // namespace tsl
