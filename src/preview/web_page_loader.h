// Where the file view gets its web pages from. The web module (WebKit and the toolkit's web
// view, with the hundred-odd libraries they bring) is opened only when the first page is
// wanted, or likely to be (the cursor resting on a PDF), so a start that never comes near a
// page never maps it. Opening it takes a second or two of relocations, so it is opened on a
// thread of its own: a window that wants a page meanwhile keeps answering, and is called back
// once the module is in and WebKit has started, in slices between the user's input.
//
// Threading: GUI thread only. The module's thread touches nothing here; it hands its one
// result to the GUI thread as a queued call on the application.
#pragma once

#include "preview/prepare/web_page.h"

#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace tsl {

enum class WebModuleState {
  NotStarted,  // nobody has wanted a page yet
  Loading,     // opening on its thread
  Ready,       // the maker can be called
  Missing,     // missing, switched off or failed to load: never tried again
};

WebModuleState webModuleState();

// The module's maker once it is loaded (or what useWebPageMaker set); null while it is
// loading, before anyone wanted it and when it is missing. Never waits.
WebPageMaker loadedWebPageMaker();

// Starts opening the module from <program folder>/../lib/tessaline on a thread of its own,
// unless it is open, opening, or known to be missing. A view that will soon want a page calls
// this as early as it knows, so the load runs beside the file's own preparation.
void startWebModuleLoad();

// Calls ready on the GUI thread once the module has loaded or failed, unless alive has expired
// by then; starts the load when it has not started. False, and ready is never called, when
// there is nothing to wait for (the module is ready or missing).
bool whenWebModuleSettled(std::weak_ptr<bool> alive, std::function<void()> ready);

// At the program's end: waits up to patience for a load still under way. The libraries the
// module pulls in (the graphics driver's among them) run their own start on the loading thread,
// and the program's end tearing the same libraries down meanwhile crashed it; a load stuck
// longer (a hung mount) is let go with the process.
void waitForWebModuleLoad(std::chrono::milliseconds patience);

// The PDF viewer's bundle: <program folder>/../share/tessaline/viewer-bundle.tar.gz, or what
// useWebPageMaker set.
std::string viewerBundlePath();

// For programs that link the web library themselves (the tests): this maker and bundle are
// used instead of the module's. A null maker makes pages unavailable.
void useWebPageMaker(WebPageMaker maker, std::string bundlePath);

// Pages can be expected: TSL_NO_WEB_VIEW=1 is not set in the environment (read once), which
// lets the fallbacks for a missing browser be tried on a system that has one, and the module
// is loaded, or is there to be loaded and has not failed. Never opens the module.
bool isDefaultBrowserAvailable();

// A panel's cursor has come to path: a file on disk, or empty for anything else. Once it has
// rested a moment on a file the web page shows (a PDF, an HTML page), the module is loaded,
// WebKit started and a hidden page made, its process running, and for a PDF the viewer page
// loaded with that document: the view the user then opens takes it, ready, instead of making
// its own. One such page at a time; it stays until a view takes it.
void webPageMayBeWanted(const wxString& path);

// The page webPageMayBeWanted made, moved into parent and reporting to events from now on;
// null when there is none (or its window has gone). loadedUrl is set to the address it has
// finished loading, or emptied when it has not. Either way no page is readied any more for the
// entry the cursor rests on: the caller shows it.
std::unique_ptr<WebPage> takeReadyWebPage(wxWindow* parent, WebPageEvents events,
                                          std::string& loadedUrl);

}  // namespace tsl
