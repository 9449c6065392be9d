#include "ui/selection_owner.h"

#include "core/format.h"

#include <gdk/gdk.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above. This file is
// compiled on its own, never in a batch with others, for the same reason.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// For the per-connection error hook only; its min and max macros would replace std's.
#include <X11/Xlibint.h>
#undef min
#undef max
#include <gdk/gdkx.h>

namespace tsl {

namespace {

// A requestor that stops reading a text sent in pieces is given up after this long, and the
// text let go.
constexpr gint64 kStalledAfterUs = 30 * G_USEC_PER_SEC;
// The largest piece sent at once: about what xclip sends.
constexpr long kLargestPiece = 1 << 20;

struct Offer {
  SharedUtf8Text text;
  Time since = CurrentTime;
  bool held = false;
  // Makes the text at each paste instead, when set.
  std::function<SharedUtf8Text()> produce;

  SharedUtf8Text pasted() const { return produce ? produce() : text; }
};

// Whether X time a is earlier than b, the clock wrapping around; CurrentTime is never earlier.
bool earlier(Time a, Time b) {
  if (a == CurrentTime || b == CurrentTime) return false;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) <
         0;
}

// Whether request serial a comes before b on one connection, the count wrapping around.
bool serialBefore(unsigned long a, unsigned long b) { return static_cast<long>(a - b) < 0; }

// The notice that ends a requestor's wait: the paste is in property, or refused when that is
// None.
XSelectionEvent selectionNotify(Display* display, Window requestor, Atom selection, Atom target,
                                Atom property, Time time) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = requestor;
  reply.selection = selection;
  reply.target = target;
  reply.property = property;
  reply.time = time;
  return reply;
}

// A paste of text asked of a selection the program owns, with the answer still to send.
struct PasteRequest {
  Window requestor = 0;
  Atom selection = 0;
  Atom target = 0;
  Atom property = 0;
  Time time = CurrentTime;
  SharedUtf8Text text;
};

// Sends the text of pastes, each written into its requestor's property, a long one in pieces
// (the INCR protocol: each piece once the requestor has deleted the one before, an empty piece
// last). The text is kept until then, even when another owner takes the selection over meanwhile.
//
// Threading: a thread of its own on an X connection of its own. Writing a piece of a megabyte
// waits for the X server to take it in, which it does at the pace of every other client it
// serves, and many requestors reading at once each ask for a piece whenever they deleted one:
// done on the GUI thread, that held the window still for stretches of a few hundred
// milliseconds. The GUI thread only hands a request over (queue); the events about the
// requestors' windows (their property deletions, their end) and the errors of writing to them
// come on this connection only. Made once and never destroyed: the thread lives as long as the
// process.
class PasteSender {
 public:
  // Connects to the display the toolkit uses; nullptr when the X server refuses a connection.
  static PasteSender* start(const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (!display) return nullptr;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      XCloseDisplay(display);
      return nullptr;
    }
    return new PasteSender(display, wake);
  }

  // Any thread: the answer is sent from the sender's thread.
  void queue(PasteRequest request) {
    {
      const std::lock_guard lock(mutex_);
      queued_.push_back(std::move(request));
    }
    const char byte = 0;
    // A full pipe already wakes the thread.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
  }

 private:
  struct Transfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    SharedUtf8Text text;
    std::size_t sent = 0;
    // The first request of the transfer on this connection: an event about the window generated
    // before it is about an earlier window under the same id (the X server hands a dead
    // requestor's ids to the next one), or about an earlier paste into the same property.
    unsigned long firstSerial = 0;
    gint64 lastActive = 0;
  };

  PasteSender(Display* display, const int wake[2]) : display_(display), wake_{wake[0], wake[1]} {
    incr_ = XInternAtom(display_, "INCR", False);
    long units = XExtendedMaxRequestSize(display_);
    if (units == 0) units = XMaxRequestSize(display_);
    // A request's length counts 4-byte units, its header included.
    piece_ = static_cast<std::size_t>(std::clamp(units * 4 - 1024, 4096L, kLargestPiece));
    // A requestor's window may go at any moment, and writing to it then is an error. Each core
    // error of this connection is taken here, before the process-wide handler the toolkit
    // installed for its own connection (which would report it as its own, from this thread).
    sender_ = this;
    for (int code = BadRequest; code <= BadImplementation; ++code)
      XESetWireToError(display_, code, &PasteSender::onError);
    std::thread([this] { run(); }).detach();
  }

  static Bool onError(Display*, XErrorEvent* error, xError*) {
    // Only this thread reads this connection, so only it gets here.
    sender_->failed_.push_back(error->resourceid);
    return False;
  }

  void run() {
    for (;;) {
      std::vector<PasteRequest> requests;
      {
        const std::lock_guard lock(mutex_);
        requests.swap(queued_);
      }
      for (PasteRequest& request : requests) answer(std::move(request));
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
        dropFailed();
      }
      dropFailed();
      dropStalled();
      XFlush(display_);
      // Events read in while writing wait in the queue, not on the connection.
      if (XQLength(display_) > 0) continue;
      pollfd waits[] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(waits, 2, transfers_.empty() ? -1 : 1000) < 0 && errno != EINTR) return;
      if (waits[1].revents & POLLIN) {
        char drained[64];
        while (::read(wake_[0], drained, sizeof drained) > 0) {
        }
      }
    }
  }

  void answer(PasteRequest request) {
    XSelectionEvent reply = selectionNotify(display_, request.requestor, request.selection,
                                            request.target, request.property, request.time);
    // A new paste into the same property ends the one before: its requestor asks again.
    std::erase_if(transfers_, [&](const Transfer& t) {
      return t.requestor == request.requestor && t.property == request.property;
    });
    const std::string_view bytes = request.text.text;
    if (bytes.size() <= piece_) {
      XChangeProperty(display_, request.requestor, request.property, request.target, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
    } else {
      const unsigned long first = NextRequest(display_);
      // The deletions that ask for each next piece, and the window's end, come only to a
      // connection that asked for them, before the first piece is announced. Every time: the
      // window may be a new one under the id of a requestor gone.
      XSelectInput(display_, request.requestor, PropertyChangeMask | StructureNotifyMask);
      const long size = static_cast<long>(bytes.size());
      XChangeProperty(display_, request.requestor, request.property, incr_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      logDebug("a paste of {} bytes sent in pieces to window {:#x}", bytes.size(),
               request.requestor);
      transfers_.push_back(Transfer{request.requestor, request.property, request.target,
                                    std::move(request.text), 0, first, g_get_monotonic_time()});
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  }

  void handle(const XEvent& event) {
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      const auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
        return t.requestor == event.xproperty.window && t.property == event.xproperty.atom &&
               !serialBefore(event.xproperty.serial, t.firstSerial);
      });
      if (found != transfers_.end()) sendNext(found);
    } else if (event.type == DestroyNotify) {
      const Window gone = event.xdestroywindow.window;
      const auto before = transfers_.size();
      std::erase_if(transfers_, [&](const Transfer& t) {
        return t.requestor == gone && !serialBefore(event.xdestroywindow.serial, t.firstSerial);
      });
      if (transfers_.size() != before)
        logDebug("a paste given up: its requestor's window {:#x} is gone", gone);
    }
  }

  void sendNext(std::vector<Transfer>::iterator found) {
    Transfer& transfer = *found;
    const std::string_view bytes = transfer.text.text;
    const std::size_t size = std::min(piece_, bytes.size() - transfer.sent);
    XChangeProperty(display_, transfer.requestor, transfer.property, transfer.type, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()) + transfer.sent,
                    static_cast<int>(size));
    transfer.sent += size;
    transfer.lastActive = g_get_monotonic_time();
    // The empty piece was the last.
    if (size != 0) return;
    const Window requestor = transfer.requestor;
    logDebug("a paste of {} bytes sent whole to window {:#x}", bytes.size(), requestor);
    transfers_.erase(found);
    if (std::none_of(transfers_.begin(), transfers_.end(),
                     [&](const Transfer& t) { return t.requestor == requestor; }))
      XSelectInput(display_, requestor, NoEventMask);
  }

  // The transfers to a window that an error showed gone (or unwritable) end.
  void dropFailed() {
    if (failed_.empty()) return;
    for (const XID window : failed_) {
      const auto before = transfers_.size();
      std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == window; });
      if (transfers_.size() != before)
        logDebug("a paste given up: writing to window {:#x} failed", window);
    }
    failed_.clear();
  }

  void dropStalled() {
    const gint64 now = g_get_monotonic_time();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
      if (now - it->lastActive < kStalledAfterUs) {
        ++it;
        continue;
      }
      logDebug("a paste given up: window {:#x} stopped reading it", it->requestor);
      const Window requestor = it->requestor;
      it = transfers_.erase(it);
      if (std::none_of(transfers_.begin(), transfers_.end(),
                       [&](const Transfer& t) { return t.requestor == requestor; }))
        XSelectInput(display_, requestor, NoEventMask);
    }
  }

  static inline PasteSender* sender_ = nullptr;
  Display* display_;
  const int wake_[2];
  Atom incr_ = 0;
  std::size_t piece_ = 4096;
  std::mutex mutex_;
  std::vector<PasteRequest> queued_;
  // The sender's thread only.
  std::vector<Transfer> transfers_;
  std::vector<XID> failed_;
};

// GUI thread only.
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

  bool offer(XSelection which, SharedUtf8Text text, std::function<SharedUtf8Text()> produce = {}) {
    const Atom selection = atomOf(which);
    const GdkAtom named = gdkAtomOf(which);
    GdkWindow* before = gdk_selection_owner_get_for_display(gdkDisplay_, named);
    const Time time = serverTime();
    XSetSelectionOwner(display_, selection, window_, time);
    if (XGetSelectionOwner(display_, selection) != window_) {
      logDebug("the X server refused the {} selection", nameOf(which));
      return false;
    }
    if (produce)
      logDebug("{} selection offered, its text made when it is pasted", nameOf(which));
    else
      logDebug("{} selection offered: {} bytes", nameOf(which), text.text.size());
    // A window of this program that owned it is told at once, as the toolkit tells its own: the
    // server's notice never reaches the toolkit's clipboard, which would keep its text.
    if (before) tellTakenOver(before, named, time);
    // The text offered before is let go here, unless a paste of it is still being sent.
    offers_[index(which)] = Offer{std::move(text), time, true, std::move(produce)};
    return true;
  }

  void withdraw(XSelection which) {
    const GdkAtom named = gdkAtomOf(which);
    GdkWindow* before = gdk_selection_owner_get_for_display(gdkDisplay_, named);
    const bool ours = offers_[index(which)].held;
    if (!ours && !before) return;
    const Time time = serverTime();
    // Only what this program holds: another program's selection is not taken away.
    if (ours) XSetSelectionOwner(display_, atomOf(which), None, time);
    if (before) gtk_selection_owner_set_for_display(gdkDisplay_, nullptr, named, time);
    offers_[index(which)] = Offer{};
    logDebug("{} selection given up", nameOf(which));
  }

  SharedUtf8Text offered(XSelection which) const {
    const Offer& offer = offers_[index(which)];
    return offer.held ? offer.pasted() : SharedUtf8Text{};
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
    clock_ = atom("TSL_SELECTION_CLOCK");
    sender_ = PasteSender::start(DisplayString(display_));
    if (!sender_) logDebug("the X server refused a connection to send pastes: pastes are refused");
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
  static GdkAtom gdkAtomOf(XSelection which) {
    return which == XSelection::clipboard ? GDK_SELECTION_CLIPBOARD : GDK_SELECTION_PRIMARY;
  }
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
      default:
        return GDK_FILTER_CONTINUE;
    }
  }

  void serve(const XSelectionRequestEvent& request) {
    // A refusal until the text is written.
    XSelectionEvent reply = selectionNotify(display_, request.requestor, request.selection,
                                            request.target, None, request.time);
    // A requestor of the oldest kind names no property: the target's name is used.
    const Atom property = request.property != None ? request.property : request.target;
    const Offer* offer = offerFor(request.selection);
    const bool held = offer && offer->held && !earlier(request.time, offer->since);
    bool empty = false;
    if (held && sender_ && (request.target == utf8_ || request.target == plainUtf8_)) {
      // Only UTF-8, as it is: the text targets of other encodings would need a conversion,
      // and every program of this desktop asks for UTF-8.
      SharedUtf8Text text = offer->pasted();
      empty = text.text.empty() || text.text.size() > static_cast<std::size_t>(G_MAXINT);
      if (!empty) {
        sender_->queue(PasteRequest{request.requestor, request.selection, request.target, property,
                                    request.time, std::move(text)});
        return;
      }
    }
    // The requestor's window may be gone by now.
    gdk_x11_display_error_trap_push(gdkDisplay_);
    if (held && request.target == targets_) {
      const Atom atoms[] = {targets_, timestamp_, utf8_, plainUtf8_};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms), G_N_ELEMENTS(atoms));
      reply.property = property;
    } else if (held && request.target == timestamp_) {
      const long since = static_cast<long>(offer->since);
      XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&since), 1);
      reply.property = property;
    }
    if (reply.property == None) {
      char* target = XGetAtomName(display_, request.target);
      logDebug("a paste of {} from a selection refused ({})", target ? target : "?",
               !offer || !offer->held                ? "not held"
               : earlier(request.time, offer->since) ? "asked before it was offered"
               : !sender_                            ? "no connection to send it"
               : empty                               ? "nothing to paste now"
                                                     : "not offered in that form");
      if (target) XFree(target);
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay_);
  }

  GdkDisplay* gdkDisplay_;
  Display* display_;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, timestamp_ = 0, utf8_ = 0, plainUtf8_ = 0, clock_ = 0;
  Offer offers_[2];
  PasteSender* sender_ = nullptr;
};

}  // namespace

bool xSelectionsAvailable() { return SelectionOwner::instance() != nullptr; }

bool offerXSelection(XSelection selection, SharedUtf8Text text) {
  SelectionOwner* owner = SelectionOwner::instance();
  if (!owner || text.text.empty() || text.text.size() > static_cast<std::size_t>(G_MAXINT))
    return false;
  return owner->offer(selection, std::move(text));
}

void withdrawXSelection(XSelection selection) {
  if (SelectionOwner* owner = SelectionOwner::instance()) owner->withdraw(selection);
}

bool offerXSelectionLazily(XSelection selection, std::function<SharedUtf8Text()> produce) {
  SelectionOwner* owner = SelectionOwner::instance();
  if (!owner || !produce) return false;
  return owner->offer(selection, {}, std::move(produce));
}

SharedUtf8Text xSelectionOffered(XSelection selection) {
  SelectionOwner* owner = SelectionOwner::instance();
  return owner ? owner->offered(selection) : SharedUtf8Text{};
}

}  // namespace tsl
