#include "viewerwindows/viewer_window.h"

#include "archive/archive_recognition.h"
#include "core/format.h"
#include "core/font_zoom.h"
#include "preview/file_view.h"
#include "textview/text_pager_view.h"
#include "ui/key_codes.h"
#include "ui/popup_keys.h"
#include "ui/ui_fonts.h"
#include "views/content_view_factory.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <gtk/gtk.h>
// Last: Xlib's macros (None, Bool, ...) would clash with the headers above.
#include <gdk/gdkx.h>

namespace tsl {

namespace {

// Reading that has gone on this long may be a file on a hung mount: Esc stops it first.
constexpr std::chrono::milliseconds kReadingLooksHung{1000};

const wxString kViewPrefix = wxString::FromUTF8("View \u2014 ");

// The sizes the window starts from and keeps within, in device-independent pixels.
constexpr int kMinimumWidth = 600;
constexpr int kFolderWidth = 560;
constexpr int kFolderHeight = 320;
constexpr int kListingWidth = 760;
constexpr int kListingHeight = 540;
constexpr int kSmallestWidth = 420;
constexpr int kSmallestHeight = 240;
constexpr int kPad = 64;

// The modifier and lock keys, the Windows keys and the menu key do nothing on their own.
bool doesNothingAlone(int code) {
  return code == 0 || isModifierKey(code) || code == WXK_WINDOWS_LEFT ||
         code == WXK_WINDOWS_RIGHT || code == WXK_WINDOWS_MENU || code == WXK_MENU;
}

bool positive(const wxSize& size) { return size.GetWidth() > 0 && size.GetHeight() > 0; }

// Whether window and its parents up to top are shown.
bool shownWithin(const wxWindow* window, const wxWindow* top) {
  for (; window && window != top; window = window->GetParent())
    if (!window->IsShown()) return false;
  return window == top;
}

// Closed by the user or the program: a top-level window waits for the loop's idle time to be
// deleted, and is hidden until then.
bool isClosed(wxWindow* window) {
  return window->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(window));
}

// Runs work on a later turn of the event loop, once the events waiting now are handled but
// ahead of the toolkit's layout and painting; nothing when window is gone or closed by then
// (a closed window lives on until the loop is idle, and its late sizing would show it again).
// A call queued with CallAfter from a queued call runs in the same turn as that call.
void onLaterTurn(wxWindow* window, std::function<void()> work) {
  struct Pending {
    wxWeakRef<wxWindow> window;
    std::function<void()> work;
  };
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        if (pending->window && !isClosed(pending->window)) pending->work();
        return G_SOURCE_REMOVE;
      },
      new Pending{window, std::move(work)},
      [](gpointer data) { delete static_cast<Pending*>(data); });
}

// With no window manager that draws frames, the toolkit still asks the X server at the end of
// every frame whether one has come, and waits for the answer behind all the drawing of the
// frame. Told once that none will, it stops asking.
void keepFramesUnsynced(GtkWidget* widget) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return;
  if (gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(surface),
                                          gdk_atom_intern_static_string("_NET_WM_FRAME_DRAWN")))
    return;
  gdk_x11_window_set_frame_sync_enabled(surface, FALSE);
}

// A document shown as a web page (a PDF, a full HTML page) says nothing of its size before its
// page has loaded, and a page needs height: such a window opens as large as the cap allows.
bool isPageName(const wxString& name) {
  const wxString lower = name.Lower();
  return lower.EndsWith(".pdf") || lower.EndsWith(".html") || lower.EndsWith(".htm");
}

}  // namespace

ViewerWindow::ViewerWindow(wxWindow* parent, std::shared_ptr<const ContentViewFactory> views)
    : PopupWindow(parent, "View", FontScope::Viewers), views_(std::move(views)) {
  // Ahead of the toolkit's own handling: a key that finds no widget of the window holding the
  // keyboard would be dropped. The view holding it was hidden or replaced as new content came,
  // and the one taking over asks for it only on a later turn, behind the keys already typed;
  // the key goes to the view shown now.
  g_signal_connect(GetHandle(), "event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEvent* event, gpointer data) -> gboolean {
                     if (event->type != GDK_KEY_PRESS) return FALSE;
                     if (gtk_window_get_focus(GTK_WINDOW(widget)) != nullptr) return FALSE;
                     logDebug("viewer: a key found nothing with the keyboard, the view takes it");
                     static_cast<ViewerWindow*>(data)->focusContent();
                     return FALSE;
                   }),
                   this);
}

ViewerWindow::~ViewerWindow() = default;

bool ViewerWindow::listsAsArchive(const ContentRef& content) {
  if (!content.valid || content.isDirectory) return false;
  return hasArchiveExtension(content.name) || isCompressedTarName(content.name);
}

wxString ViewerWindow::titleFor(const wxString& name, TextMode mode) {
  return kViewPrefix + name + (mode == TextMode::Plain ? " [plain]" : "");
}

wxString ViewerWindow::readingArchiveTitle(int percent) {
  wxString title = wxString::FromUTF8("Reading archive\u2026 (Esc to stop)");
  if (percent >= 0) title += wxString::FromUTF8(fmt::format(" \u2014 {}%", percent));
  return title;
}

void ViewerWindow::show(const ContentRef& content, TextMode mode) {
  const bool archive = listsAsArchive(content);
  shownName_ = content.name;
  textMode_ = mode;
  shownIsDirectory_ = content.valid && content.isDirectory;
  archiveListing_ = false;
  cancelRequested_ = false;
  closeRequested_ = false;
  lastPercent_ = -2;

  Freeze();
  // An archive's members are listed as plain lines whatever the mode.
  makeContentView(archive ? TextMode::Plain : mode);
  if (archive) {
    beginArchiveListing();
  } else {
    SetTitle(titleFor(shownName_, mode));
  }
  if (view_) view_->show(content);
  if (archive) {
    showAndFocus();
  } else {
    sizeToContent();
  }
  Thaw();
}

void ViewerWindow::makeContentView(TextMode mode) {
  wxSizer* sizer = contentPanel()->GetSizer();
  if (contentWindow_) {
    sizer->Detach(contentWindow_);
    contentWindow_->Destroy();
  }
  contentWindow_ = nullptr;
  view_ = nullptr;
  fileView_ = nullptr;

  const Presentation presentation =
      mode == TextMode::Plain ? Presentation::PlainView : Presentation::View;
  ContentView* view =
      views_ ? views_->make(contentPanel(), presentation, ContentPlace::ViewerWindow) : nullptr;
  if (!view) return;
  view_ = view;
  contentWindow_ = view->window();
  view->setOnOpenPath(openPathCallback ? openPathCallback
                                       : std::function<bool(const wxString&, bool)>());
  view->setOnStatus([this](bool, const wxString&, int percent) {
    if (!archiveListing_ || !fileView_ || !fileView_->archiveListing().inProgress()) return;
    if (percent < 0 || percent == lastPercent_) return;
    lastPercent_ = percent;
    SetTitle(readingArchiveTitle(percent));
  });
  fileView_ = dynamic_cast<FileView*>(view);
  if (fileView_) {
    fileView_->textSearch().onSearching = [this](bool on) { setSearching(on); };
    fileView_->textSearch().onMessage = [this](const wxString& detail) { composeTitle(detail); };
    fileView_->setOnContentChanged([this] { onContentChanged(); });
    fileView_->setOnSizeChanged([this] { onListingProgress(); });
  }
  sizer->Insert(0, contentWindow_, 1, wxEXPAND);
}

bool ViewerWindow::showingListing() const {
  return fileView_ && (fileView_->archiveListing().inProgress() ||
                       fileView_->archiveListing().shownPager() != nullptr);
}

void ViewerWindow::beginArchiveListing() {
  archiveListing_ = true;
  cancelRequested_ = false;
  closeRequested_ = false;
  lastPercent_ = -2;
  SetMinClientSize(wxSize(FromDIP(kMinimumWidth), 12 * lineHeight()));
  contentPanel()->Layout();
  SetTitle(readingArchiveTitle(-1));
  fitToContent(FromDIP(wxSize(kListingWidth, kListingHeight)), true, false);
}

void ViewerWindow::onContentChanged() {
  if (!fileView_) return;
  if (showingListing()) {
    if (!archiveListing_) {
      beginArchiveListing();
      showAndFocus();
    }
    return;
  }
  // Named like an archive but shown as content after all (not an archive, or a member read as
  // a file): the window is a file's again.
  archiveListing_ = false;
  SetTitle(titleFor(shownName_, fileView_->mode()));
  sizeToContent();
}

void ViewerWindow::onListingProgress() {
  if (!fileView_) return;
  if (!archiveListing_) {
    if (!showingListing()) return;
    beginArchiveListing();
    showAndFocus();
  }
  if (fileView_->archiveListing().inProgress()) {
    growToContent(fileView_->preferredViewSize());
    return;
  }
  if (closeRequested_) {
    Close();
    return;
  }
  SetTitle(kViewPrefix + shownName_);
  fitToContent(fileView_->preferredViewSize(), true, false);
}

int ViewerWindow::lineHeight() {
  wxClientDC dc(this);
  dc.SetFont(makeMonoFont(scaledPointSize(FontScope::Viewers, basePointSize())));
  return std::max(1, dc.GetCharHeight());
}

void ViewerWindow::sizeToContent() {
  // On a turn of its own: sizing asks the X server for the display's work area, and the turn
  // that made the content has done enough already.
  if (sizing_) return;
  sizing_ = true;
  onLaterTurn(this, [this] {
    sizing_ = false;
    sizeNow(shownIsDirectory_);
  });
}

void ViewerWindow::sizeNow(bool isDirectory) {
  if (!view_) return;
  // A view other than the file view asks for no size of its own.
  const wxSize preferred = fileView_ ? fileView_->preferredViewSize() : wxDefaultSize;
  const bool imageLike = fileView_ && fileView_->isImageLike();
  // A view that asks for a size of its own (a picture, a measured text) is fitted to it; a
  // picture may then grow past the cap that holds for everything else.
  const bool natural = positive(preferred);
  if (isDirectory) {
    SetMinClientSize(scrollBarRoom());
    contentPanel()->Layout();
    contentPanel()->Layout();
    fitToContent(FromDIP(wxSize(kFolderWidth, kFolderHeight)), !imageLike, false);
  } else {
    const int n = lineHeight();
    SetMinClientSize(natural ? wxDefaultSize : wxSize(FromDIP(kMinimumWidth), 12 * n));
    contentPanel()->Layout();
    contentPanel()->Layout();
    if (natural) {
      SetMinClientSize(scrollBarRoom());
      fitToContent(preferred, !imageLike, fileView_ && fileView_->hasExactTextWidth());
    } else if (isPageName(shownName_)) {
      fitToContent(wxDefaultSize, true, false);
    } else if (!applyRememberedSize()) {
      // A text too large to measure: most of the screen up to a comfortable reading height,
      // as the comparison opens; fifteen lines showed little of a long file.
      setOwnClientSize(readingClientSize());
    }
  }
  showAndFocus();
}

wxSize ViewerWindow::scrollBarRoom() {
  // A window fitted to a small content keeps no minimum of lines, but shrunk by the user below
  // the least height of a view's vertical scroll bar, the toolkit cannot lay the bar out and
  // says so with a critical at every layout. The views fill the content's height, below the
  // rows the window keeps above and beneath it.
  int least = 0;
  std::vector<wxWindow*> pending{contentWindow_};
  while (!pending.empty()) {
    wxWindow* window = pending.back();
    pending.pop_back();
    if (!window || !shownWithin(window, contentWindow_)) continue;
    for (wxWindow* child : window->GetChildren()) pending.push_back(child);
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget || !GTK_IS_SCROLLED_WINDOW(widget)) continue;
    // The scrolled window's own request is the view's size as the program set it; its bars
    // ask for their least room: along the vertical bar, and across the horizontal one below.
    auto* scrolled = GTK_SCROLLED_WINDOW(widget);
    GtkPolicyType horizontal = GTK_POLICY_AUTOMATIC;
    GtkPolicyType vertical = GTK_POLICY_AUTOMATIC;
    gtk_scrolled_window_get_policy(scrolled, &horizontal, &vertical);
    if (vertical == GTK_POLICY_NEVER) continue;
    int along = 0;
    int across = 0;
    gtk_widget_get_preferred_height(gtk_scrolled_window_get_vscrollbar(scrolled), &along, nullptr);
    if (horizontal != GTK_POLICY_NEVER)
      gtk_widget_get_preferred_height(gtk_scrolled_window_get_hscrollbar(scrolled), &across,
                                      nullptr);
    least = std::max(least, along + across);
  }
  if (least == 0 || !contentWindow_) return wxDefaultSize;
  const int rows = GetClientSize().GetHeight() - contentWindow_->GetSize().GetHeight();
  return wxSize(-1, least + std::max(rows, 0));
}

bool ViewerWindow::applyRememberedSize() {
  const bool remembered = positive(rememberedClientSize_);
  if (remembered && (forceRememberedSize_ || !IsShown()))
    setOwnClientSize(FromDIP(rememberedClientSize_));
  forceRememberedSize_ = false;
  return remembered;
}

void ViewerWindow::fitToContent(const wxSize& size, bool capped, bool exact) {
  if (applyRememberedSize()) return;
  const wxRect limits = displayLimits(capped);
  const int pad = FromDIP(kPad);
  const bool both = positive(size);
  int width = 0;
  if (size.GetWidth() > 0 && exact) {
    width = size.GetWidth() + pad;
  } else {
    width = both ? size.GetWidth() + pad : limits.width;
    width = std::min(std::max(width, FromDIP(kSmallestWidth)), limits.width);
  }
  int height = both ? size.GetHeight() + pad : limits.height;
  height = std::min(std::max(height, FromDIP(kSmallestHeight)), limits.height);
  setOwnClientSize(wxSize(width, height));
}

void ViewerWindow::growToContent(const wxSize& size) {
  if (positive(rememberedClientSize_) || !positive(size)) return;
  const wxRect limits = displayLimits(true);
  const int pad = FromDIP(kPad);
  const wxSize wanted(std::min(size.GetWidth() + pad, limits.width),
                      std::min(size.GetHeight() + pad, limits.height));
  const wxSize now = GetClientSize();
  if (now.GetWidth() >= wanted.GetWidth() && now.GetHeight() >= wanted.GetHeight()) return;
  setOwnClientSize(wxSize(std::max(now.GetWidth(), wanted.GetWidth()),
                          std::max(now.GetHeight(), wanted.GetHeight())));
}

void ViewerWindow::setOwnClientSize(const wxSize& size) {
  SetClientSize(size);
  ownClientSize_ = GetClientSize();
  centreOverParent();
}

std::optional<wxSize> ViewerWindow::sizeToKeep() const {
  // A size the window chose for what it showed is that content's, not one for every later
  // file; only a size the user gave it is kept.
  const wxSize now = GetClientSize();
  if (now == ownClientSize_) return std::nullopt;
  return ToDIP(now);
}

void ViewerWindow::showAndFocus() {
  // Content that comes in after the user closed the window (an Esc typed as it opened) leaves
  // it closed: shown again, it would take the keys typed for the window under it.
  if (isClosed(this)) return;
  // A window never shown is realized on a turn of its own and mapped on the next: each asks
  // the X server several times, which a loaded machine made tens of milliseconds apiece.
  if (!IsShown() && !gtk_widget_get_realized(GetHandle())) {
    if (realizing_) return;
    realizing_ = true;
    onLaterTurn(this, [this] {
      gtk_widget_realize(GetHandle());
      keepFramesUnsynced(GetHandle());
      onLaterTurn(this, [this] {
        realizing_ = false;
        showAndFocus();
      });
    });
    return;
  }
  Show();
  Raise();
  if (view_) {
    ContentView* view = view_;
    CallAfter([this, view] {
      if (view_ == view) view->focusView();
    });
  }
}

void ViewerWindow::focusContent() {
  if (view_) view_->focusView();
}

void ViewerWindow::openSearch() {
  // The PDF page searches with its own find row. A rendered page is searched in its text; a
  // listing has its own find as the user types, and a picture has nothing to search.
  if (!fileView_ || fileView_->keys().sendPdfSlash() || !fileView_->showSource()) return;
  openFileViewSearch(this, fileView_);
}

void ViewerWindow::searchAgain(bool forward) {
  // The view forgets its last search when it shows another entry, so F3 never carries a word
  // over from one file to the next.
  if (fileView_) fileView_->findAgain(forward);
}

void ViewerWindow::applyFontScale() {
  if (!view_) return;
  view_->applyFontScale();
  ContentView* view = view_;
  CallAfter([this, view] {
    if (view_ == view) view->focusView();
  });
}

bool ViewerWindow::preHandleKey(wxKeyEvent& event) {
  // A picture's or a font's own zoom comes before the window's font zoom, which wants Ctrl or
  // Alt with the same keys.
  return fileView_ && fileView_->keys().zoomByKey(event);
}

bool ViewerWindow::handleKey(wxKeyEvent& event) {
  if (!fileView_) return false;
  TextPagerView* pager = fileView_->archiveListing().shownPager();
  if (pager) {
    // In a listing, typing finds a member.
    if (pager->isFinding() && pager->handleFindKey(event.GetKeyCode())) return true;
    if (event.ControlDown() || event.AltDown()) return false;
    const wxString typed = typedText(event);
    if (typed.length() != 1) return false;
    pager->typeFindChar(typed[0]);
    return true;
  }
  if (event.ControlDown() || event.AltDown()) return false;
  const wxString typed = typedText(event);
  if (typed.length() != 1) return false;
  const wxChar key = static_cast<wxChar>(typed[0]);
  ViewKeys& keys = fileView_->keys();
  if ((key == '?' || key == 'I' || key == 'i') && keys.toggleInfo()) return true;
  if ((key == 'F' || key == 'f') && keys.fitToWindow()) return true;
  if (keys.forwardViewKey(key)) return true;
  if (keys.setBackgroundByKey(key)) {
    view_->refreshImage();
    return true;
  }
  return false;
}

bool ViewerWindow::handleEscape() {
  if (!fileView_) return false;
  if (fileView_->keys().closeOverlay()) return true;
  // The text a search switched to goes back to the rendered page before Esc closes anything.
  if (fileView_->showRendered()) {
    deferFocus();
    return true;
  }
  // A file on a hung mount: the reading is given up and the window says so; the next Esc
  // closes it. An Esc right after the window opened (a document still being read, or the
  // web module still loading for it) closes it at once, as the user meant.
  if (fileView_->preparingFor() >= kReadingLooksHung) {
    fileView_->stopPreparing();
    return true;
  }
  if (fileView_->archiveListing().inProgress()) {
    if (!cancelRequested_) {
      cancelRequested_ = true;
      logDebug("viewer: Esc stops the archive listing");
      fileView_->archiveListing().stop();
    } else {
      closeRequested_ = true;
    }
    return true;
  }
  return false;
}

bool ViewerWindow::handleOtherKey(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (doesNothingAlone(code)) return true;
  if (code == WXK_TAB && event.GetModifiers() == wxMOD_NONE) return true;
  if (event.ControlDown() || event.AltDown()) return false;
  // A character no command takes types nothing here; the arrows and paging keys go on.
  return typedText(event).length() == 1;
}

}  // namespace tsl
