// A web page shown inside a window, as the web module offers it to the file view. The module
// (WebKit and the toolkit's web view) is loaded only when the first page is wanted, so the
// program's start never pays for it; the file view sees only this interface.
//
// Threading: GUI thread only. The events arrive on the GUI thread, never from inside a call of
// the page's own functions.
#pragma once

#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace tsl {

// The document a page shows: the page and everything it loads may read only from this
// document's folder and below. Held bytes are answered for the path itself: the PDF viewer's
// document (an archive member), or a previewed page the program made (an HTML page, its
// content policy already in it).
struct WebPageDocument {
  std::string path;                          // local path in file-name bytes
  std::shared_ptr<const std::string> bytes;  // the document's bytes when held in memory
  // The program's own PDF viewer page runs its scripts; a previewed HTML page never does.
  bool pageScripts = false;
  // The PDF viewer page's tool-bar home, as two single-quoted script arguments.
  std::string toolbarArguments = "'bottom', 'left'";
};

struct WebPageEvents {
  // The address the page (or a frame in it) is about to load; false vetoes it.
  std::function<bool(const std::string& url)> navigating;
  // A page other than about:blank finished loading.
  std::function<void(const std::string& url)> loaded;
  // A page failed to load; the description may be empty.
  std::function<void(const std::string& url, const std::string& description)> failed;
  // A text posted by the program's key script (fromPage false) or by the page's own scripts
  // (fromPage true: only the PDF viewer page can post, and only what it is trusted with).
  std::function<void(const std::string& text, bool fromPage)> message;
  // A mouse button went down in the page, before the page itself handles it.
  std::function<void()> pressed;
};

class WebPage {
 public:
  virtual ~WebPage() = default;
  // The toolkit window showing the page, a child of the parent it was made with; the parent
  // destroys it. Hidden at first.
  virtual wxWindow* window() = 0;
  // Loads an address of the local scheme for this document.
  virtual void load(const std::string& url, WebPageDocument document) = 0;
  // Changes the document the loaded page may read, without loading anything: the PDF viewer
  // page opens the next document itself.
  virtual void setDocument(WebPageDocument document) = 0;
  // Runs a script in the page's own world (the PDF viewer page's functions); no result.
  virtual void runPageScript(const std::string& script) = 0;
  // Runs a script in the program's isolated world, which shares the page's document but not
  // its globals; no result.
  virtual void runProgramScript(const std::string& script) = 0;
  // Gives the page the toolkit's keyboard focus. In a window that is not active it takes the
  // keyboard when the window is next activated.
  virtual void focus() = 0;
  // The page script that lets the page's own focus calls work, once the program has given the
  // page the keyboard.
  static constexpr const char* kAllowPageFocus = "window.tslFocusAllowed = true;";
  virtual void setZoom(double factor) = 0;
  virtual double zoom() const = 0;
  // While held, the page is laid out, rendered and sized as on screen but not drawn there (the
  // window's ground shows instead), and a focus() asked meanwhile waits for the release.
  // WebKit's drawing of a page whose process has not yet delivered its first picture waits
  // for that process on the GUI thread, half a second at a time, while the process is busy.
  virtual void holdDrawing(bool hold) { (void)hold; }
};

struct WebPageSetup {
  wxWindow* parent = nullptr;
  std::string bundlePath;  // the PDF viewer's pdf.js bundle
  WebPageEvents events;
};

// Makes a page in the parent; null when the web view cannot be made.
using WebPageMaker = std::unique_ptr<WebPage> (*)(WebPageSetup setup);

// The name of the maker the web module exports (extern "C").
inline constexpr const char* webPageMakerSymbol = "tslMakeWebPage";

// Readies what the first page would set up on the GUI thread; called on the thread that
// loaded the module, with the PDF viewer's bundle path.
using WebPagesWarmer = void (*)(const char* bundlePath);
inline constexpr const char* webPagesWarmerSymbol = "tslWarmWebPages";

// One slice of WebKit's start on the GUI thread, step 0, 1, … in turns of the event loop after
// the warmer has run; true while more steps follow.
using WebPagesStarter = bool (*)(int step);
inline constexpr const char* webPagesStarterSymbol = "tslStartWebPages";

}  // namespace tsl
