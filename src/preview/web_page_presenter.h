// The file view's web page: the PDF viewer page of a PDF, and an HTML file shown in full. The
// page is made once, on the first page wanted, and kept hidden behind other content; it goes
// on screen only when the page asked for has loaded and the view has not moved on meanwhile.
// GUI thread only; owned by its file view, which outlives it, and the page goes before the rest
// of the view when the view is destroyed.
#pragma once

#include "preview/prepare/web_page.h"
#include "preview/view_host.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>

class wxWindow;

namespace tsl {

struct PreparedPreview;
namespace prepared {
struct HtmlText;
}

class WebPagePresenter {
 public:
  explicit WebPagePresenter(WebViewHost& view) : view_(view) {}
  ~WebPagePresenter();
  WebPagePresenter(const WebPagePresenter&) = delete;
  WebPagePresenter& operator=(const WebPagePresenter&) = delete;

  // Shows the PDF viewer page of the view's file or held member, or else its HTML file.
  void showWebDocument(bool pdf);
  // An HTML file is shown by the web page rather than the light HTML pane.
  bool wantsWebHtml(const PreparedPreview& result) const;
  // A page the light pane would show cut is shown whole by the web page when there is one: an
  // HTML file from its file, the program's own page (rendered Markdown) in the theme's colours.
  // False, leaving it to the light pane, otherwise.
  bool showWholePage(const prepared::HtmlText& page, const PreparedPreview& result);
  // The view moved on: no PDF is shown any more. keys: the keys kept for the content stay kept,
  // as the content goes on in what is shown next (an archive member read, then shown).
  void reset(bool keepKeys = false);
  // Lets go of the page, before anything else of the view goes.
  void destroyPage() { webPage.reset(); }
  // The page's window: not destroyed with other content, only put aside.
  wxWindow* window() const { return webView; }
  // The first time the page's window goes on screen its clicks are hooked; false after that.
  bool takeFirstShow();
  // The keyboard to the shown page's own scroll area, once the focus has settled.
  void focusPage();
  // The PDF viewer page is the shown content.
  bool pdfPageActive() const;
  // Runs script in the PDF page, only while one is shown or loading.
  void sendToPdfPage(const std::string& script);
  void sendPdfInfo();
  // A web page shown in a viewer window zooms by the key's '+', '-' or '0'; false otherwise.
  bool zoomViewerPage(char zoom);
  // Closes the PDF page's find row when it is open; false when it was not.
  bool closePdfFind();
  // From when a viewer starts reading its content, or asks for a PDF page, until the content
  // is on screen, the keys that move through it wait for it: typed meanwhile, they would reach
  // a card that ignores them. keep false drops them.
  void keepPageKeys(bool keep);
  // The content is on screen: unless a page asked for is still to come, it takes the kept keys
  // now.
  void keepPageKeysOnlyForAPageToCome();

 private:
  // Made at the first call and kept; null when no page can be made.
  WebPage* ensureWebView();
  // Asks the page for the document at documentPath; the page replaces the content once it
  // has loaded, unless the view has moved on by then. While the web module is still opening
  // the page is asked for once it is in. False when no page can be made.
  bool loadInWebView(const wxString& documentPath);
  bool onNavigating(const std::string& url);
  void onPageLoaded(const std::string& url);
  void onPageError(const std::string& url, const std::string& description);
  void onPageMessage(const std::string& text, bool fromPage);
  // A message of the program's key script, posted from inside a page.
  void onScriptMessage(const wxString& text);
  // Puts the loaded page on screen in place of the content.
  void installWebView();
  // In a panel a page is zoomed as far as the panel's font is.
  void followPanelFontSize();
  // True for every text beginning with "pdf:", acted on only while a PDF page is shown
  // (file_view_pdf.cpp).
  bool onPdfMessage(const wxString& text);
  void askPdfPassword(int reason);
  // The page's messages of a copy of the whole document's text.
  void onPdfCopyMessage(const wxString& command, const wxString& args);
  // Tells the user why a link the page asked to open was not opened.
  void tellLinkNotOpened(const wxString& message);
  void handKeptKeysToPage();

  WebViewHost& view_;
  // The web page and its window; the window is a child of the view, which destroys it.
  std::unique_ptr<WebPage> webPage;
  wxWindow* webView = nullptr;
  bool webViewCreated = false;
  // The document the page may read from: the folder its navigations must stay in.
  WebPageDocument webDocument;
  // The address last asked for, and the generation it was asked under.
  std::string pageUrl;
  std::int64_t webGeneration = 0;
  bool pageLoaded = false;
  // The loaded page is the PDF viewer page, which opens the next document itself.
  bool pdfPageCurrent = false;
  // The address a page made ready ahead of the view had loaded when the view took it; empty
  // once the view has asked the page for anything.
  std::string readyPageUrl;
  double pageZoom = 1.0;
  bool webMouseHooked = false;
  bool pdfShown = false;
  // The page has drawn the shown document's first page: until then it is not drawn on screen.
  bool pdfDrawn = false;
  bool pdfFindOpen = false;
  bool pdfFindHasText = false;
  std::int64_t pdfByteCount = 0;
  // The whole document's text while the page hands it over for a copy; null otherwise.
  std::unique_ptr<std::string> pdfCopyText;
  // Ctrl+C waits for the page's text: the window says so meanwhile.
  bool pdfCopyAsked = false;
  // The toolkit's key events kept for the page, oldest first, and the hook on the window
  // that keeps them (GdkEvent*, GtkWidget* and a signal id: the toolkit stays out of here).
  bool keepingPageKeys = false;
  // A viewer's page has been asked for and is not on screen yet: the kept keys wait for it.
  bool pageToCome = false;
  std::vector<void*> keptPageKeys;
  void* keyHookWidget = nullptr;
  unsigned long keyHook = 0;
};

}  // namespace tsl
