#include "ui/selection_owner.h"

#include "core/format.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above. This file is
// compiled on its own, never in a batch with others, for the same reason.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace tsl {

namespace {

// A requestor that stops reading a text sent in pieces is given up after this long, and the
// text let go.
constexpr gint64 kStalledAfterUs = 30 * G_USEC_PER_SEC;
// The largest piece sent at once: about what xclip sends, and a few milliseconds of the GUI
// thread writing it into the X connection.
constexpr long kLargestPiece = 1 << 20;

struct Offer {
  SharedUtf8Text text;
  Time since = CurrentTime;
  bool held = false;
};

// A paste sent in pieces (the INCR protocol): each piece is written into the requestor's
// property once it has deleted the one before, and an empty piece ends it. The text is kept
// until then, even when another owner takes the selection over meanwhile.
struct Transfer {
  Window requestor = 0;
  Atom property = 0;
  Atom type = 0;
  SharedUtf8Text text;
  std::size_t sent = 0;
  // The events this connection asked of the requestor's window before the transfer.
  long maskBefore = 0;
  gint64 lastActive = 0;
};

// Whether X time a is earlier than b, the clock wrapping around; CurrentTime is never earlier.
bool earlier(Time a, Time b) {
  if (a == CurrentTime || b == CurrentTime) return false;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) <
         0;
}

class SelectionOwner {
 public:
  static SelectionOwner* instance() {
    static SelectionOwner* owner = []() -> SelectionOwner* {
      GdkDisplay* display = gdk_display_get_default();
      if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
      return new SelectionOwner(display);
    }();
    return owner;
  }

  bool offer(XSelection which, SharedUtf8Text text) {
    const Atom selection = atomOf(which);
    const GdkAtom named =
        which == XSelection::clipboard ? GDK_SELECTION_CLIPBOARD : GDK_SELECTION_PRIMARY;
    GdkWindow* before = gdk_selection_owner_get_for_display(gdkDisplay_, named);
    const Time time = serverTime();
    XSetSelectionOwner(display_, selection, window_, time);
    if (XGetSelectionOwner(display_, selection) != window_) {
      logDebug("the X server refused the {} selection", nameOf(which));
      return false;
    }
    logDebug("{} selection offered: {} bytes", nameOf(which), text.text.size());
    // A window of this program that owned it is told at once, as the toolkit tells its own: the
    // server's notice never reaches the toolkit's clipboard, which would keep its text.
    if (before) tellTakenOver(before, named, time);
    // The text offered before is let go here, unless a paste of it is still being sent.
    offers_[index(which)] = Offer{std::move(text), time, true};
    return true;
  }

  SharedUtf8Text offered(XSelection which) const {
    const Offer& offer = offers_[index(which)];
    return offer.held ? offer.text : SharedUtf8Text{};
  }

 private:
  explicit SelectionOwner(GdkDisplay* display)
      : gdkDisplay_(display), display_(GDK_DISPLAY_XDISPLAY(display)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    // For the server's time, taken from a change of one of its properties.
    XSelectInput(display_, window_, PropertyChangeMask);
    const auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    timestamp_ = atom("TIMESTAMP");
    utf8_ = atom("UTF8_STRING");
    plainUtf8_ = atom("text/plain;charset=utf-8");
    incr_ = atom("INCR");
    clock_ = atom("TSL_SELECTION_CLOCK");
    long units = XExtendedMaxRequestSize(display_);
    if (units == 0) units = XMaxRequestSize(display_);
    // A request's length counts 4-byte units, its header included.
    piece_ = static_cast<std::size_t>(std::clamp(units * 4 - 1024, 4096L, kLargestPiece));
    gdk_window_add_filter(nullptr, &SelectionOwner::filter, this);
  }

  static void tellTakenOver(GdkWindow* window, GdkAtom selection, Time time) {
    gpointer widget = nullptr;
    gdk_window_get_user_data(window, &widget);
    // The toolkit refuses events for a widget that is not realized, with a critical.
    if (!widget || !GTK_IS_WIDGET(widget) || !gtk_widget_get_realized(GTK_WIDGET(widget))) return;
    GdkEvent* event = gdk_event_new(GDK_SELECTION_CLEAR);
    event->selection.window = GDK_WINDOW(g_object_ref(window));
    event->selection.selection = selection;
    event->selection.time = static_cast<guint32>(time);
    gtk_widget_event(GTK_WIDGET(widget), event);
    gdk_event_free(event);
  }

  static const char* nameOf(XSelection which) {
    return which == XSelection::clipboard ? "clipboard" : "primary";
  }

  static std::size_t index(XSelection which) { return which == XSelection::clipboard ? 0 : 1; }
  Atom atomOf(XSelection which) const {
    return which == XSelection::clipboard ? clipboard_ : XA_PRIMARY;
  }
  Offer* offerFor(Atom selection) {
    if (selection == clipboard_) return &offers_[0];
    if (selection == XA_PRIMARY) return &offers_[1];
    return nullptr;
  }

  // A selection taken over at a key's time may be refused for a later owner's; the server's own
  // time never is.
  Time serverTime() {
    const unsigned char none = 0;
    XChangeProperty(display_, window_, clock_, clock_, 8, PropModeReplace, &none, 1);
    XEvent event;
    XWindowEvent(display_, window_, PropertyChangeMask, &event);
    return event.xproperty.time;
  }

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    return static_cast<SelectionOwner*>(self)->handle(*static_cast<XEvent*>(xevent));
  }

  GdkFilterReturn handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest:
        if (event.xselectionrequest.owner != window_) return GDK_FILTER_CONTINUE;
        serve(event.xselectionrequest);
        return GDK_FILTER_REMOVE;
      case SelectionClear:
        if (event.xselectionclear.window != window_) return GDK_FILTER_CONTINUE;
        // Taken back by this program since is no loss.
        if (Offer* offer = offerFor(event.xselectionclear.selection);
            offer && XGetSelectionOwner(display_, event.xselectionclear.selection) != window_)
          *offer = Offer{};
        return GDK_FILTER_REMOVE;
      case PropertyNotify:
        if (event.xproperty.state == PropertyDelete) sendNext(event.xproperty);
        // The requestor may be a window of this program, waiting for the pieces.
        return GDK_FILTER_CONTINUE;
      default:
        return GDK_FILTER_CONTINUE;
    }
  }

  void serve(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = None;
    reply.time = request.time;
    // A requestor of the oldest kind names no property: the target's name is used.
    const Atom property = request.property != None ? request.property : request.target;
    const Offer* offer = offerFor(request.selection);
    // The requestor's window may be gone by now.
    gdk_x11_display_error_trap_push(gdkDisplay_);
    if (offer && offer->held && !earlier(request.time, offer->since)) {
      if (request.target == targets_) {
        const Atom atoms[] = {targets_, timestamp_, utf8_, plainUtf8_};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms), G_N_ELEMENTS(atoms));
        reply.property = property;
      } else if (request.target == timestamp_) {
        const long since = static_cast<long>(offer->since);
        XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        reply.property = property;
      } else if (request.target == utf8_ || request.target == plainUtf8_) {
        // Only UTF-8, as it is: the text targets of other encodings would need a conversion,
        // and every program of this desktop asks for UTF-8.
        if (startSending(request.requestor, property, request.target, offer->text))
          reply.property = property;
      }
    }
    if (reply.property == None) {
      char* target = XGetAtomName(display_, request.target);
      logDebug("a paste of {} from a selection refused ({})", target ? target : "?",
               !offer || !offer->held                ? "not held"
               : earlier(request.time, offer->since) ? "asked before it was offered"
                                                     : "not offered in that form");
      if (target) XFree(target);
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay_);
  }

  bool startSending(Window requestor, Atom property, Atom type, const SharedUtf8Text& text) {
    const std::string_view bytes = text.text;
    if (bytes.size() <= piece_) {
      XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
      return true;
    }
    // The deletions of the property, which ask for each next piece, come only to a connection
    // that asked for the window's property changes; asked before the first piece is announced.
    long maskBefore = 0;
    if (const auto same = std::find_if(transfers_.begin(), transfers_.end(),
                                       [&](const Transfer& t) { return t.requestor == requestor; });
        same != transfers_.end()) {
      maskBefore = same->maskBefore;
    } else {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, requestor, &attributes)) return false;
      maskBefore = attributes.your_event_mask;
      XSelectInput(display_, requestor, maskBefore | PropertyChangeMask);
    }
    const long size = static_cast<long>(bytes.size());
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers_.push_back(
        Transfer{requestor, property, type, text, 0, maskBefore, g_get_monotonic_time()});
    if (stallCheck_ == 0)
      stallCheck_ = g_timeout_add_seconds(5, &SelectionOwner::dropStalled, this);
    return true;
  }

  void sendNext(const XPropertyEvent& deleted) {
    const auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
      return t.requestor == deleted.window && t.property == deleted.atom;
    });
    if (found == transfers_.end()) return;
    Transfer& transfer = *found;
    const std::string_view bytes = transfer.text.text;
    const std::size_t size = std::min(piece_, bytes.size() - transfer.sent);
    gdk_x11_display_error_trap_push(gdkDisplay_);
    XChangeProperty(display_, transfer.requestor, transfer.property, transfer.type, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()) + transfer.sent,
                    static_cast<int>(size));
    transfer.sent += size;
    transfer.lastActive = g_get_monotonic_time();
    // The empty piece was the last.
    if (size == 0) finish(found);
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay_);
  }

  void finish(std::vector<Transfer>::iterator transfer) {
    const Window requestor = transfer->requestor;
    const long maskBefore = transfer->maskBefore;
    transfers_.erase(transfer);
    if (std::none_of(transfers_.begin(), transfers_.end(),
                     [&](const Transfer& t) { return t.requestor == requestor; }))
      XSelectInput(display_, requestor, maskBefore);
  }

  static gboolean dropStalled(gpointer self) {
    auto* owner = static_cast<SelectionOwner*>(self);
    const gint64 now = g_get_monotonic_time();
    gdk_x11_display_error_trap_push(owner->gdkDisplay_);
    for (auto it = owner->transfers_.begin(); it != owner->transfers_.end();) {
      if (now - it->lastActive < kStalledAfterUs) {
        ++it;
        continue;
      }
      const auto at = it - owner->transfers_.begin();
      owner->finish(it);
      it = owner->transfers_.begin() + at;
    }
    XFlush(owner->display_);
    gdk_x11_display_error_trap_pop_ignored(owner->gdkDisplay_);
    if (!owner->transfers_.empty()) return G_SOURCE_CONTINUE;
    owner->stallCheck_ = 0;
    return G_SOURCE_REMOVE;
  }

  GdkDisplay* gdkDisplay_;
  Display* display_;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, timestamp_ = 0, utf8_ = 0, plainUtf8_ = 0, incr_ = 0,
       clock_ = 0;
  std::size_t piece_ = 4096;
  Offer offers_[2];
  std::vector<Transfer> transfers_;
  guint stallCheck_ = 0;
};

}  // namespace

bool xSelectionsAvailable() { return SelectionOwner::instance() != nullptr; }

bool offerXSelection(XSelection selection, SharedUtf8Text text) {
  SelectionOwner* owner = SelectionOwner::instance();
  if (!owner || text.text.empty() || text.text.size() > static_cast<std::size_t>(G_MAXINT))
    return false;
  return owner->offer(selection, std::move(text));
}

SharedUtf8Text xSelectionOffered(XSelection selection) {
  SelectionOwner* owner = SelectionOwner::instance();
  return owner ? owner->offered(selection) : SharedUtf8Text{};
}

}  // namespace tsl
