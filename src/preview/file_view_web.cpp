// The file view's web page: made once, on the first page wanted, and kept hidden behind other
// content. It goes on screen only when the page asked for has loaded and the view has not
// moved on meanwhile; a page may move only within its own document's folder, and what a page
// posts reaches the program only as the few messages the program's own scripts send.
#include "preview/file_view_web.h"
#include "preview/web_page_presenter.h"

#include "archive/content_ref.h"
#include "core/font_zoom.h"
#include "core/preferences.h"
#include "core/text.h"
#include "platform/file_status.h"
#include "preview/prepare/local_page.h"
#include "preview/prepare/preview_request.h"
#include "preview/web_page_loader.h"
#include "ui/colours.h"

#include <nlohmann/json.hpp>
#include <wx/clipbrd.h>
#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

namespace tsl {

namespace {

// Larger documents would be read whole by the page at every cursor move in a panel.
constexpr std::int64_t kQuickViewPdfLimit = std::int64_t{256} << 20;

// Puts the keyboard into the page's own scroll area, so the arrow keys scroll it at once.
constexpr const char* kFocusScript =
    "(function(){var d=document;"
    "var e=d.querySelector('[data-tsln-keyboard]')||d.querySelector('main')||"
    "d.scrollingElement||d.body;"
    "if(!e)return 'no-target';window.tslFocusAllowed=true;e.setAttribute('tabindex','-1');"
    "if(window.tslFocus)window.tslFocus(e,{preventScroll:true});"
    "else e.focus({preventScroll:true});"
    "var a=d.activeElement;return a?a.tagName:'null';})()";

// The path with ".", ".." and repeated slashes resolved as written; empty when ".." climbs
// above the root or the path is not absolute.
std::string resolvedPath(std::string_view path) {
  if (!path.starts_with('/')) return {};
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string resolved;
  for (const std::string_view part : parts) {
    resolved += '/';
    resolved += part;
  }
  return resolved.empty() ? std::string("/") : resolved;
}

// The keys that move through a document, which neither the viewer window nor its cards take.
bool movesThroughThePage(guint key) {
  switch (key) {
    case GDK_KEY_Page_Down:
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Down:
    case GDK_KEY_KP_Page_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Down:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Home:
    case GDK_KEY_End:
    case GDK_KEY_space:
      return true;
    default:
      return false;
  }
}

// Ctrl and these select or copy the whole of what is shown: typed before it is, they wait for it
// too, or the copy would copy nothing.
bool selectsOrCopiesThePage(guint key) {
  switch (key) {
    case GDK_KEY_a:
    case GDK_KEY_A:
    case GDK_KEY_c:
    case GDK_KEY_C:
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
      return true;
    default:
      return false;
  }
}

bool isHtmlName(const wxString& fileName) {
  const wxString extension = lowerExtension(fileName);
  return extension == "html" || extension == "htm";
}

}  // namespace

std::string localPageAddress(std::string_view documentPath, bool pdfViewer) {
  std::string file(documentPath);
  if (!file.starts_with('/')) file.insert(0, 1, '/');
  if (pdfViewer) file += pdfViewerPageSuffix;
  return localUrlFromPath(file);
}

std::string pathOfPageUrl(std::string_view url) {
  // "tslweb://localhost/…" begins like an address of the scheme but names another host.
  if (!url.starts_with(localWebOrigin)) return {};
  const std::string_view rest = url.substr(localWebOrigin.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') return {};
  return pathFromLocalUrl(url);
}

bool pageMayNavigate(std::string_view url, std::string_view documentPath) {
  for (const std::string_view harmless : {"data:", "about:", "blob:"})
    if (url.starts_with(harmless)) return true;
  const std::string target = resolvedPath(pathOfPageUrl(url));
  const std::string document = resolvedPath(documentPath);
  if (target.empty() || document.empty() || document == "/") return false;
  const std::string folder = document.substr(0, document.rfind('/'));
  return target.size() > folder.size() && target.compare(0, folder.size(), folder) == 0 &&
         target[folder.size()] == '/';
}

std::string jsonString(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string pdfToolbarArguments() {
  const char* edge = toolbarEdge == ToolbarEdge::Top ? "top" : "bottom";
  const char* along = toolbarPlacement == ToolbarPlacement::Middle  ? "middle"
                      : toolbarPlacement == ToolbarPlacement::Right ? "right"
                                                                    : "left";
  return fmt::format("'{}', '{}'", edge, along);
}

double actualPixelsPerInch(wxSize rawPpi, double contentScale, double dpiScale) {
  double perInch = 96.0;
  if (rawPpi.x >= 1 && rawPpi.y >= 1) {
    perInch = (rawPpi.x + rawPpi.y) / 2.0;
    if (perInch < 50.0 || perInch > 600.0) perInch = 96.0;
  }
  if (contentScale > 0 && dpiScale > 0) perInch = perInch * contentScale / dpiScale;
  return perInch;
}

wxString readClipboardText() {
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return {};
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return {};
  return data.GetText();
}

// ---- the page in the view ----

WebPage* WebPagePresenter::ensureWebView() {
  if (webPage) return webPage.get();
  const WebPageMaker maker = loadedWebPageMaker();
  if (!maker) return nullptr;
  WebPageSetup setup;
  setup.parent = &view_.viewWindow();
  setup.bundlePath = viewerBundlePath();
  // The page goes before the rest of the view when the view is destroyed, so these never
  // outlive it.
  setup.events.navigating = [this](const std::string& url) { return onNavigating(url); };
  setup.events.loaded = [this](const std::string& url) { onPageLoaded(url); };
  setup.events.failed = [this](const std::string& url, const std::string& description) {
    onPageError(url, description);
  };
  setup.events.message = [this](const std::string& text, bool fromPage) {
    onPageMessage(text, fromPage);
  };
  // A click in the page makes its panel the active one, as a click anywhere else in it does.
  setup.events.pressed = [this] { view_.activated(); };
  // The page made ready while the cursor rested on the file, when there is one: its process
  // is running and, for a PDF, the viewer page may have loaded that very document.
  std::string readyUrl;
  std::unique_ptr<WebPage> page = takeReadyWebPage(setup.parent, setup.events, readyUrl);
  if (!page) page = maker(std::move(setup));
  if (!page || !page->window()) return nullptr;
  readyPageUrl = std::move(readyUrl);
  webView = page->window();
  webView->Hide();
  webView->SetSize(view_.viewWindow().GetClientSize());
  webPage = std::move(page);
  webViewCreated = true;
  followPanelFontSize();
  return webPage.get();
}

void WebPagePresenter::followPanelFontSize() {
  // In a viewer window the zoom keys set the page's zoom instead.
  if (!webPage || view_.viewFontScope() == FontScope::Viewers) return;
  const int base = basePointSize();
  if (base > 0)
    webPage->setZoom(static_cast<double>(scaledPointSize(view_.viewFontScope(), base)) / base);
}

void WebPagePresenter::showWebDocument(bool pdf) {
  const bool inPanel = view_.viewFontScope() != FontScope::Viewers;
  if (pdf) {
    wxString documentPath = view_.shownPath();
    WebPageDocument document;
    std::int64_t size = -1;
    if (!view_.shownMemberName().empty()) {
      documentPath =
          wxFileName(view_.shownMemberDisplayPath()).GetFullName() == view_.shownMemberName()
              ? view_.shownMemberDisplayPath()
              : view_.shownMemberDisplayPath() + "/" + view_.shownMemberName();
      document.bytes = view_.shownMemberBytes();
      size = static_cast<std::int64_t>(document.bytes->size());
    } else if (view_.shownFacts().valid) {
      size = static_cast<std::int64_t>(view_.shownFacts().size);
    } else if (inPanel) {
      // The preparation has just read this file, so this does not wait on a slow mount.
      const FileStatus status = statPath(view_.shownPath(), 1);
      if (status.exists) size = static_cast<std::int64_t>(status.size);
    }
    if (inPanel && size > kQuickViewPdfLimit) {
      view_.showMessage(
          "This PDF is too large for the quick view.\n\n"
          "Press F3 to view it.");
      return;
    }
    document.path = toFileName(documentPath);
    document.pageScripts = true;
    document.toolbarArguments = pdfToolbarArguments();
    webDocument = std::move(document);
    pdfShown = true;
    if (!inPanel) view_.showMessage(wxString());
    if (!loadInWebView(documentPath)) view_.showMessage("No preview available");
    return;
  }
  webDocument = WebPageDocument{};
  webDocument.path = toFileName(view_.shownPath());
  if (!inPanel) view_.showMessage(wxString());
  if (!loadInWebView(view_.shownPath())) view_.showMessage("No preview available");
}

bool WebPagePresenter::wantsWebHtml(const PreparedPreview& result) const {
  return !result.inArchive && view_.shownMemberName().empty() && !view_.shownPath().empty() &&
         isHtmlName(result.name) && htmlFullRender && isDefaultBrowserAvailable();
}

namespace {

// The program's own page around a rendered body: the light pane's colours (the theme's list
// colours), its font, and the content policy of every previewed page. The web page zooms
// it with the panel's font as it does any page.
std::string themedPage(std::string_view body, int pointSize) {
  const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
  const bool dark = isDarkBackground(ground);
  const wxColour link = dark ? wxColour(138, 180, 248) : wxColour(0, 76, 153);
  const auto css = [](const wxColour& colour) {
    return toUtf8(colour.GetAsString(wxC2S_HTML_SYNTAX));
  };
  std::string page = withContentPolicy(fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>:root{{color-scheme:{}}}"
      "html,body{{background:{};color:{}}}a{{color:{}}}body{{font:{}pt sans-serif;margin:8px}}"
      "img{{max-width:100%}}</style></head><body>",
      dark ? "dark" : "light", css(ground), css(text), css(link), pointSize));
  page.reserve(page.size() + body.size() + 16);
  page += body;
  page += "</body></html>";
  return page;
}

}  // namespace

bool WebPagePresenter::showWholePage(const prepared::HtmlText& page,
                                     const PreparedPreview& result) {
  if (!page.wholePage || result.inArchive || !view_.shownMemberName().empty() ||
      view_.shownPath().empty() || !isDefaultBrowserAvailable())
    return false;
  if (!page.ownPage) {
    // The file itself, as a fully rendered HTML page is shown.
    showWebDocument(false);
    return true;
  }
  const bool inViewer = view_.viewFontScope() == FontScope::Viewers;
  webDocument = WebPageDocument{};
  webDocument.path = toFileName(view_.shownPath());
  // In a panel the page is zoomed with the panel's font; a viewer's page has the viewers' size.
  const int base = basePointSize();
  const int points = inViewer ? scaledPointSize(FontScope::Viewers, base) : base;
  webDocument.bytes =
      std::make_shared<const std::string>(themedPage(*page.wholePage, points > 0 ? points : 10));
  if (inViewer) view_.showMessage(wxString());
  if (!loadInWebView(view_.shownPath())) view_.showMessage("No preview available");
  return true;
}

bool WebPagePresenter::loadInWebView(const wxString& documentPath) {
  // A web page loads for a while after the view was built; the keys that select, copy or move
  // through it wait for it as they do for a PDF page.
  if (view_.viewFontScope() == FontScope::Viewers) {
    keepPageKeys(true);
    pageToCome = true;
  }
  WebPage* page = ensureWebView();
  if (!page) {
    // The module is still opening on its thread: the view keeps answering meanwhile, and asks
    // for the page once the module is in, unless it has moved on by then.
    const std::int64_t askedFor = view_.viewGeneration();
    const bool asked = whenWebModuleSettled(view_.viewAlive(), [this, askedFor, documentPath] {
      if (view_.viewGeneration() != askedFor) return;
      if (!loadInWebView(documentPath)) view_.showMessage("No preview available");
    });
    // No page comes: the card said in its place takes the keys.
    if (!asked) pageToCome = false;
    return asked;
  }
  std::string file = toFileName(documentPath);
  if (!file.starts_with('/')) file.insert(0, 1, '/');
  webDocument.path = file;
  webGeneration = view_.viewGeneration();
  pdfDrawn = false;
  if (!pdfShown) page->holdDrawing(false);
  // The panel's font may have changed since the page was made.
  followPanelFontSize();
  if (pdfShown && pdfPageCurrent) {
    // The viewer page is loaded: it closes its document and opens this one without being
    // loaded again, and says "ready" once more when it is open.
    page->setDocument(webDocument);
    page->runPageScript("window.tslPdfOpen && window.tslPdfOpen(" +
                        jsonString(localPageAddress(file, false)) + ")");
    installWebView();
    return true;
  }
  pageUrl = localPageAddress(file, pdfShown);
  if (pdfShown && !readyPageUrl.empty() && std::exchange(readyPageUrl, {}) == pageUrl) {
    // The page made ready has this document's viewer page loaded: the document is opened
    // again in it, as the next document of a view is, so that this view hears it open.
    pdfPageCurrent = true;
    return loadInWebView(documentPath);
  }
  readyPageUrl.clear();
  pdfPageCurrent = false;
  page->load(pageUrl, webDocument);
  return true;
}

WebPagePresenter::~WebPagePresenter() {
  keepPageKeys(false);
  if (keyHookWidget == nullptr) return;
  g_object_remove_weak_pointer(G_OBJECT(keyHookWidget), &keyHookWidget);
  g_signal_handler_disconnect(keyHookWidget, keyHook);
}

void WebPagePresenter::keepPageKeys(bool keep) {
  keepingPageKeys = keep;
  if (!keep) {
    for (void* event : std::exchange(keptPageKeys, {}))
      gdk_event_free(static_cast<GdkEvent*>(event));
    return;
  }
  if (keyHook != 0) return;
  wxWindow* top = wxGetTopLevelParent(&view_.viewWindow());
  if (!top || !top->GetHandle()) return;
  keyHookWidget = top->GetHandle();
  // The window may go first, as a window's children are destroyed with it.
  g_object_add_weak_pointer(G_OBJECT(keyHookWidget), &keyHookWidget);
  // Ahead of the toolkit's and the program's handling, which would give the key to the card.
  keyHook = g_signal_connect(
      keyHookWidget, "event",
      G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer data) -> gboolean {
        auto* self = static_cast<WebPagePresenter*>(data);
        if (!self->keepingPageKeys) return FALSE;
        if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE) return FALSE;
        const guint modifiers =
            event->key.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK);
        const guint key = event->key.keyval;
        if (modifiers == 0 ? !movesThroughThePage(key)
                           : modifiers != GDK_CONTROL_MASK || !selectsOrCopiesThePage(key))
          return FALSE;
        self->keptPageKeys.push_back(gdk_event_copy(event));
        return TRUE;
      }),
      this);
}

void WebPagePresenter::keepPageKeysOnlyForAPageToCome() {
  if (keepingPageKeys && !pageToCome) handKeptKeysToPage();
}

void WebPagePresenter::handKeptKeysToPage() {
  keepingPageKeys = false;
  // Queued behind the focus just given to the page: they take the way a key typed now takes,
  // and a page not yet drawn keeps them until it is.
  for (void* event : std::exchange(keptPageKeys, {})) {
    gdk_event_put(static_cast<GdkEvent*>(event));
    gdk_event_free(static_cast<GdkEvent*>(event));
  }
}

void WebPagePresenter::reset(bool keepKeys) {
  if (!keepKeys) keepPageKeys(false);
  pageToCome = false;
  pdfShown = false;
  pdfDrawn = false;
  pdfFindOpen = false;
  pdfFindHasText = false;
  pdfByteCount = 0;
  pdfCopyText.reset();
  pdfCopyAsked = false;
}

bool WebPagePresenter::takeFirstShow() {
  if (webMouseHooked) return false;
  webMouseHooked = true;
  return true;
}

bool WebPagePresenter::zoomViewerPage(char zoom) {
  // A web page in a panel follows the panel's font size instead.
  if (view_.viewFontScope() != FontScope::Viewers || !webPage || !webViewCreated ||
      view_.shownContent() != webView)
    return false;
  pageZoom = zoom == '+' ? pageZoom * 1.1 : zoom == '-' ? pageZoom / 1.1 : 1.0;
  pageZoom = std::clamp(pageZoom, 0.25, 8.0);
  webPage->setZoom(pageZoom);
  return true;
}

bool WebPagePresenter::closePdfFind() {
  if (!pdfFindOpen) return false;
  sendToPdfPage("window.tslPdfCloseFind && window.tslPdfCloseFind()");
  pdfFindOpen = false;
  return true;
}

void WebPagePresenter::installWebView() {
  if (!webView || view_.shownContent() == webView) return;
  webView->SetSize(0, 0, view_.viewWindow().GetClientSize().x,
                   view_.viewWindow().GetClientSize().y);
  view_.setPreferredSize(wxDefaultSize);
  // The viewer page has loaded, and its process is about to read the document and draw its
  // first page, seconds of work on a loaded machine; drawn before it delivers a picture, the
  // page would hold the window that long. It comes on screen, and takes the keys, once its first
  // page is drawn; the window answers meanwhile.
  if (pdfShown && !pdfDrawn && webPage) webPage->holdDrawing(true);
  pageToCome = false;
  view_.setContent(webView);
  // The viewer window shows nothing else, so its page has the keyboard whenever the window
  // has: also when the window is activated only after the page came.
  if (view_.viewFontScope() == FontScope::Viewers) view_.focusView();
  handKeptKeysToPage();
}

bool WebPagePresenter::pdfPageActive() const {
  return webPage && webView && pdfShown && view_.shownContent() == webView;
}

bool WebPagePresenter::onNavigating(const std::string& url) {
  // The toolkit does not say whether the top page or a frame in it moves, so one rule holds
  // for both: the document's folder and below.
  return pageMayNavigate(url, webDocument.path);
}

void WebPagePresenter::onPageLoaded(const std::string& url) {
  if (!webView || url == "about:blank") return;
  pageLoaded = true;
  const std::string loadedPath = pathOfPageUrl(url);
  if (loadedPath != pathOfPageUrl(pageUrl)) {
    // A page the view has given up on, or one a link moved to.
    pdfPageCurrent = false;
    return;
  }
  pdfPageCurrent = std::string_view(loadedPath).ends_with(pdfViewerPageSuffix);
  if (view_.shownContent() == webView || webGeneration != view_.viewGeneration()) return;
  installWebView();
}

void WebPagePresenter::onPageError(const std::string& url, const std::string& description) {
  // An error of a page the view no longer wants must not replace what it shows now.
  if (webGeneration != view_.viewGeneration()) return;
  if (!url.empty() && pathOfPageUrl(url) != pathOfPageUrl(pageUrl)) return;
  keepPageKeys(false);
  pageToCome = false;
  if (webPage) webPage->holdDrawing(false);
  std::string text = "Could not load this page.\n\n" + url;
  if (!description.empty()) text += "\n\n" + description;
  view_.showMessage(fromUtf8(text));
}

void WebPagePresenter::onPageMessage(const std::string& text, bool fromPage) {
  if (fromPage) {
    // Only the PDF viewer page posts, and only its own messages: anything else, or anything
    // while no PDF is shown, could be a page's attempt at a program command.
    if (!pdfShown || !text.starts_with("pdf:")) return;
    // The parts of a copied text go straight into it, never through a wxString.
    static constexpr std::string_view kCopyPart = "pdf:copypart:";
    if (text.starts_with(kCopyPart)) {
      if (pdfCopyText) pdfCopyText->append(text, kCopyPart.size());
      return;
    }
    onPdfMessage(fromUtf8(text));
    return;
  }
  onScriptMessage(fromUtf8(text));
}

void WebPagePresenter::onScriptMessage(const wxString& text) {
  if (onPdfMessage(text)) return;
  if (text == "clip:paste") {
    if (!webPage || !pdfShown) return;
    const wxString pasted = readClipboardText();
    if (pasted.empty()) return;
    webPage->runPageScript("document.execCommand('insertText', false, " +
                           jsonString(toUtf8(pasted)) + ")");
    return;
  }
  if (text.StartsWith("pagezoom:")) {
    const wxString key = text.AfterFirst(':');
    if (key.empty()) return;
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = static_cast<int>(key[0].GetValue());
    event.m_uniChar = static_cast<wxChar>(key[0].GetValue());
    view_.zoomKey(event);
    return;
  }
  int code = 0;
  bool alt = false;
  bool shift = false;
  if (text.StartsWith("zoom:") || text.StartsWith("cmd:")) {
    const wxString key = text.AfterFirst(':');
    if (key.empty()) return;
    code = static_cast<int>(wxString(key[0]).Upper()[0].GetValue());
    alt = true;
  } else {
    static constexpr std::pair<const char*, int> kKeys[] = {
        {"Escape", WXK_ESCAPE}, {"F3", WXK_F3}, {"Tab", WXK_TAB}, {"/", '/'}};
    for (const auto& [prefix, keyCode] : kKeys) {
      if (text.StartsWith(prefix)) {
        code = keyCode;
        break;
      }
    }
    if (code == 0) return;
    shift = text.EndsWith(":shift");
  }
  // Handed on once the page's own handler has returned: the command may replace this view,
  // and with it the page that is still reporting the key.
  view_.viewWindow().CallAfter([this, code, alt, shift] {
    wxWindow* top = wxGetTopLevelParent(&view_.viewWindow());
    if (!top) return;
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.m_uniChar = static_cast<wxChar>(code == WXK_F3 ? WXK_NONE : code);
    key.m_altDown = alt;
    key.m_shiftDown = shift;
    key.SetEventObject(&view_.viewWindow());
    top->GetEventHandler()->ProcessEvent(key);
  });
}

void WebPagePresenter::focusPage() {
  if (!webPage || !webView || !webView->IsShown()) return;
  webPage->focus();
  view_.viewWindow().CallAfter([this] {
    if (!webPage || !webView || !webView->IsShown()) return;
    // The page's own focus calls work from now on; the program's world focuses regardless.
    webPage->runPageScript(WebPage::kAllowPageFocus);
    webPage->runProgramScript(kFocusScript);
  });
}

}  // namespace tsl
