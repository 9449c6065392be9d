#include "app/key_hand_over.h"

#include "core/format.h"
#include "ui/present_window.h"

#include <wx/app.h>
#include <wx/dialog.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

// Last: Xlib's macros (None, Bool, ...) would clash with the headers above.
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

namespace tsl {

namespace {

KeyHandOver* gCurrent = nullptr;

GdkFilterReturn readdressKeys(GdkXEvent* raw, GdkEvent* /*event*/, gpointer self);

// A window that does not take the keyboard within this time after it showed gets its keys
// anyway; one that never shows has them dropped after the longer time.
constexpr unsigned kShownGuardSeconds = 10;
constexpr unsigned kGuardChecks = 6;
// The window under one that closed gets the keys typed after the closing key once it holds the
// keyboard, or after this time all the same.
constexpr unsigned kUnderGuardMs = 1000;
// A window manager that has not given a new window the keyboard this long after it showed
// will not: the window takes it.
constexpr unsigned kMappedWaitMs = 1000;
// Keys on their way to a window that went are for the window under it for this long.
constexpr unsigned kGoneReaddressMs = 3000;

GdkWindow* surfaceOf(wxTopLevelWindow* window) {
  if (!window || !window->GetHandle()) return nullptr;
  return gtk_widget_get_window(window->GetHandle());
}

bool holdsKeyboard(wxTopLevelWindow* window) {
  if (!window || window->IsBeingDeleted() || !window->IsShown() || !window->GetHandle())
    return false;
  GtkWidget* widget = window->GetHandle();
  return GTK_IS_WINDOW(widget) && gtk_window_is_active(GTK_WINDOW(widget));
}

wxTopLevelWindow* windowOf(GtkWidget* widget) {
  for (wxWindow* window : wxTopLevelWindows)
    if (window->GetHandle() == widget) return dynamic_cast<wxTopLevelWindow*>(window);
  return nullptr;
}

// The window a closing one leaves on top: its owner, else the main window; null when none is
// on screen.
wxTopLevelWindow* windowUnder(GtkWidget* widget) {
  wxTopLevelWindow* closing = windowOf(widget);
  const auto shown = [closing](wxWindow* window) -> wxTopLevelWindow* {
    auto* top = window ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window)) : nullptr;
    return top && top != closing && top->IsShown() && !top->IsBeingDeleted() ? top : nullptr;
  };
  if (closing)
    if (wxTopLevelWindow* owner = shown(closing->GetParent())) return owner;
  if (GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(widget)))
    if (wxTopLevelWindow* top = shown(windowOf(GTK_WIDGET(owner)))) return top;
  return shown(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
}

bool windowManagerRuns(GtkWidget* widget) {
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if (!GDK_IS_X11_SCREEN(screen)) return true;
  return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
}

// The keyboard to the window at once, from the X server itself: through a window manager the
// request is answered only later, and the keys typed meanwhile go to no window of the program.
void giveKeyboard(wxTopLevelWindow* window) {
  GdkWindow* surface = surfaceOf(window);
  if (!surface || !GDK_IS_X11_WINDOW(surface) || !gdk_window_is_viewable(surface)) return;
  GdkDisplay* display = gdk_window_get_display(surface);
  gdk_x11_display_error_trap_push(display);
  XSetInputFocus(GDK_WINDOW_XDISPLAY(surface), GDK_WINDOW_XID(surface), RevertToParent,
                 CurrentTime);
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace

struct KeyHandOverAccess {
  static void readdress(KeyHandOver& keys, void* raw) { keys.readdress(raw); }
};

namespace {

GdkFilterReturn readdressKeys(GdkXEvent* raw, GdkEvent* /*event*/, gpointer self) {
  KeyHandOverAccess::readdress(*static_cast<KeyHandOver*>(self), raw);
  return GDK_FILTER_CONTINUE;
}

}  // namespace

KeyHandOver::KeyHandOver() {
  gCurrent = this;
  // Ahead of every window's own handling of a key, and of the toolkit's (F10 opens a menu
  // bar before any widget sees it). Nothing else in the toolkit sees every key of every window
  // before it acts; the snooper is kept for that use.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  snooper_ = gtk_key_snooper_install(&KeyHandOver::snoop, this);
  G_GNUC_END_IGNORE_DEPRECATIONS
  unmapHook_ = g_signal_add_emission_hook(
      g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0,
      +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer self) -> gboolean {
        if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
          auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
          if (GTK_IS_WINDOW(object))
            static_cast<KeyHandOver*>(self)->windowGoes(GTK_WIDGET(object));
        }
        return TRUE;
      },
      this, nullptr);
  gdk_window_add_filter(nullptr, &readdressKeys, this);
  Register();
}

KeyHandOver::~KeyHandOver() {
  Unregister();
  gdk_window_remove_filter(nullptr, &readdressKeys, this);
  if (goneTimer_) g_source_remove(goneTimer_);
  if (unmapHook_)
    g_signal_remove_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), unmapHook_);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (snooper_) gtk_key_snooper_remove(snooper_);
  G_GNUC_END_IGNORE_DEPRECATIONS
  clear();
  if (gCurrent == this) gCurrent = nullptr;
}

KeyHandOver* KeyHandOver::current() { return gCurrent; }

KeyHandOver::Opening::Opening(wxTopLevelWindow* from) {
  if (KeyHandOver* keys = current()) ticket_ = keys->begin(from);
}

KeyHandOver::Opening::~Opening() {
  if (KeyHandOver* keys = current(); keys && ticket_) keys->end(ticket_);
}

std::uint64_t KeyHandOver::begin(wxTopLevelWindow* from) {
  // Keys still kept for a window that never took them were typed for a window now gone by;
  // those kept after a window closed, with nothing expected yet, are the new window's.
  if (active_ && expected_ && !closing_) finish(nullptr);
  stopAwaiting();
  startKeeping(from);
  return ticket_;
}

void KeyHandOver::startKeeping(wxTopLevelWindow* from) {
  active_ = true;
  from_ = from;
  ++ticket_;
  if (!unreplayed_.empty()) {
    for (GdkEvent* key : unreplayed_) {
      if (key->type == GDK_KEY_PRESS) pressed_.push_back(key->key.hardware_keycode);
      kept_.push_back(key);
    }
    unreplayed_.clear();
    unreplayedTaken_ = true;
  }
}

void KeyHandOver::end(std::uint64_t ticket) {
  if (!active_ || ticket != ticket_ || expected_) return;
  finish(from_.get());
}

void KeyHandOver::expect(wxTopLevelWindow* window, IfGone ifGone, std::function<void()> escape) {
  if (!active_ || expected_ || !window) return;
  await(window, ifGone, 0);
  escape_ = std::move(escape);
  if (escape_) escapeKeptSoon();
  mapHandler_ = g_signal_connect(window->GetHandle(), "map-event",
                                 G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                   static_cast<KeyHandOver*>(self)->windowMapped();
                                   return FALSE;
                                 }),
                                 this);
  if (gtk_widget_get_mapped(window->GetHandle())) windowMapped();
  // A window reused from before may still count as active from then: only the keyboard
  // coming to it from now on says it holds it.
}

void KeyHandOver::await(wxTopLevelWindow* window, IfGone ifGone, unsigned guardMs) {
  expected_ = true;
  target_ = window;
  ifGone_ = ifGone;
  const std::uint64_t ticket = ticket_;
  window->Bind(wxEVT_DESTROY, [this, ticket, window](wxWindowDestroyEvent& event) {
    event.Skip();
    if (current() == this && event.GetEventObject() == window && active_ && ticket == ticket_)
      targetGone();
  });
  focusHandler_ =
      g_signal_connect(window->GetHandle(), "focus-in-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         auto* keys = static_cast<KeyHandOver*>(self);
                         keys->focusSeen_ = true;
                         keys->handOverSoon();
                         return FALSE;
                       }),
                       this);
  if (guardMs > 0) {
    guard_ = g_timeout_add(
        guardMs,
        +[](gpointer self) -> gboolean {
          auto* keys = static_cast<KeyHandOver*>(self);
          // Not while the window that passes its keys on is still there.
          if (keys->closingSurface_ && gdk_window_is_visible(keys->closingSurface_))
            return G_SOURCE_CONTINUE;
          wxTopLevelWindow* target = keys->target_.get();
          if (target && (!target->IsShown() || target->IsBeingDeleted())) target = nullptr;
          keys->guard_ = 0;
          keys->finish(target);
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }
  guard_ = g_timeout_add_seconds(
      kShownGuardSeconds,
      +[](gpointer self) -> gboolean {
        auto* keys = static_cast<KeyHandOver*>(self);
        wxTopLevelWindow* target = keys->target_.get();
        if (target && target->IsShown() && !target->IsBeingDeleted()) {
          logDebug("keys: the window did not take the keyboard, its keys go to it");
        } else if (target && ++keys->guardChecks_ < kGuardChecks) {
          return G_SOURCE_CONTINUE;
        } else {
          target = nullptr;
        }
        keys->guard_ = 0;
        keys->finish(target);
        return G_SOURCE_REMOVE;
      },
      this);
}

void KeyHandOver::windowMapped() {
  wxTopLevelWindow* target = target_.get();
  if (!active_ || !expected_ || closing_ || !target || holdsKeyboard(target) || mappedCheck_)
    return;
  if (!windowManagerRuns(target->GetHandle())) {
    giveKeyboard(target);
    return;
  }
  mappedCheck_ = g_timeout_add(
      kMappedWaitMs,
      +[](gpointer self) -> gboolean {
        auto* keys = static_cast<KeyHandOver*>(self);
        keys->mappedCheck_ = 0;
        wxTopLevelWindow* target = keys->target_.get();
        if (keys->active_ && keys->expected_ && !keys->closing_ && target &&
            !holdsKeyboard(target)) {
          logDebug("keys: the window manager did not give the window the keyboard, it takes it");
          presentNow(target);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void KeyHandOver::escapeKeptSoon() {
  if (escapeSoon_) return;
  // On the loop's next turn: the window's answer needs what its opener sets up after it.
  escapeSoon_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer self) -> gboolean {
        auto* keys = static_cast<KeyHandOver*>(self);
        keys->escapeSoon_ = 0;
        for (std::size_t at = 0; at < keys->kept_.size(); ++at) {
          GdkEvent* key = keys->kept_[at];
          if (key->type != GDK_KEY_PRESS || key->key.keyval != GDK_KEY_Escape) continue;
          if (!keys->escapeEarly(&key->key)) break;
          keys->kept_.erase(keys->kept_.begin() + static_cast<std::ptrdiff_t>(at));
          gdk_event_free(key);
          break;
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

bool KeyHandOver::escapeEarly(GdkEventKey* event) {
  wxTopLevelWindow* target = target_.get();
  if (!escape_ || !active_ || !expected_ || closing_ || !target || target->IsShown() ||
      event->keyval != GDK_KEY_Escape || event->type != GDK_KEY_PRESS)
    return false;
  const std::function<void()> escape = std::move(escape_);
  wxTopLevelWindow* under = from_.get();
  GtkWidget* widget = target->GetHandle();
  if (under && widget) {
    keepForUnder(widget, under);
  } else {
    stopAwaiting();
    ++ticket_;
  }
  escape();
  return true;
}

void KeyHandOver::passOn(wxTopLevelWindow* closing, wxTopLevelWindow* under) {
  if (!closing || !under || !closing->GetHandle() || (active_ && !closing_)) return;
  keepForUnder(closing->GetHandle(), under);
}

void KeyHandOver::windowGoes(GtkWidget* widget) {
  if (gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL) return;
  const bool passing = closing_ && widget == closingWidget_;
  if (!passing && !gtk_window_is_active(GTK_WINDOW(widget))) return;
  wxTopLevelWindow* under = passing ? target_.get() : windowUnder(widget);
  if (!under) return;
  giveKeyboard(under);
  readdressFrom(widget, under);
  // An opening under way keeps the keys for the window it awaits.
  if (!passing && !(active_ && !closing_)) keepForUnder(widget, under);
}

void KeyHandOver::readdressFrom(GtkWidget* gone, wxTopLevelWindow* under) {
  GdkWindow* surface = gtk_widget_get_window(gone);
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return;
  goneWindow_ = GDK_WINDOW_XID(surface);
  goneUnder_ = under;
  if (xinput_ < 0) {
    int event = 0;
    int error = 0;
    if (!XQueryExtension(GDK_WINDOW_XDISPLAY(surface), "XInputExtension", &xinput_, &event, &error))
      xinput_ = 0;
  }
  if (goneTimer_) g_source_remove(goneTimer_);
  goneTimer_ = g_timeout_add(
      kGoneReaddressMs,
      +[](gpointer self) -> gboolean {
        auto* keys = static_cast<KeyHandOver*>(self);
        keys->goneTimer_ = 0;
        keys->goneWindow_ = 0;
        keys->goneUnder_ = nullptr;
        return G_SOURCE_REMOVE;
      },
      this);
}

void KeyHandOver::readdress(void* raw) {
  // The keys the X server sent to a window before it went, which the toolkit would drop as
  // for no window of its own: they were typed after the key that closed it.
  if (goneWindow_ == 0) return;
  auto* xevent = static_cast<XEvent*>(raw);
  ::Window* window = nullptr;
  if (xevent->type == KeyPress || xevent->type == KeyRelease) {
    window = &xevent->xkey.window;
  } else if (xevent->type == GenericEvent && xinput_ > 0 && xevent->xcookie.extension == xinput_ &&
             xevent->xcookie.data &&
             (xevent->xcookie.evtype == XI_KeyPress || xevent->xcookie.evtype == XI_KeyRelease)) {
    window = &static_cast<XIDeviceEvent*>(xevent->xcookie.data)->event;
  }
  if (!window || *window != goneWindow_) return;
  if (GdkWindow* under = surfaceOf(goneUnder_.get()); under && GDK_IS_X11_WINDOW(under))
    *window = GDK_WINDOW_XID(under);
}

void KeyHandOver::keepForUnder(GtkWidget* closing, wxTopLevelWindow* under) {
  // The keys kept after an earlier window closed go with the ones of this one.
  if (active_) {
    stopAwaiting();
    ++ticket_;
  } else {
    startKeeping(under);
  }
  from_ = under;
  closing_ = true;
  closingWidget_ = closing;
  closingSurface_ = gtk_widget_get_window(closing);
  if (closingSurface_) g_object_ref(closingSurface_);
  await(under, IfGone::Drop, kUnderGuardMs);
  if (holdsKeyboard(under)) {
    focusSeen_ = true;
    handOverSoon();
  }
}

int KeyHandOver::Enter(wxDialog* dialog) {
  // A box opened by the key: it takes the keys once it has set its first state. A box that
  // comes up while another window is awaited (an error, a question) takes only its own.
  // So does one that comes up once a window closed, for the keys typed after the closing key.
  if (active_ && closing_ && !(closingSurface_ && gdk_window_is_visible(closingSurface_))) {
    stopAwaiting();
    ++ticket_;
  }
  if (active_ && !expected_) expect(dialog, IfGone::Drop);
  return wxID_NONE;
}

int KeyHandOver::snoop(GtkWidget* /*grab*/, GdkEventKey* event, void* self) {
  return static_cast<KeyHandOver*>(self)->keep(event) ? TRUE : FALSE;
}

bool KeyHandOver::keep(GdkEventKey* event) {
  if (event == replayed_) return false;
  GdkWindow* top = event->window ? gdk_window_get_toplevel(event->window) : nullptr;
  if (!active_) {
    // A press typed into a window already gone from the screen (a box closed by its Enter,
    // its loop not yet over) is for what comes next: the window the closing key opens, else
    // the main window.
    if (event->type != GDK_KEY_PRESS || !top || gdk_window_is_visible(top)) return false;
    auto* main = wxTheApp ? dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()) : nullptr;
    if (!main || surfaceOf(main) == top) return false;
    keepUnclaimed(main);
  }
  // Keys typed into the window that opens, into the one it opens over and into one going
  // away (the box whose Enter started an operation); a box in between takes its own.
  const bool forTheOpening = !top || top == surfaceOf(target_.get()) ||
                             top == surfaceOf(from_.get()) || top == closingSurface_ ||
                             !gdk_window_is_visible(top);
  if (!forTheOpening) return false;
  if (event->type == GDK_KEY_RELEASE) {
    // The release of a key pressed before (the opening key itself) is its window's.
    const auto it = std::find(pressed_.begin(), pressed_.end(), event->hardware_keycode);
    if (it == pressed_.end()) return false;
    pressed_.erase(it);
  } else {
    if (escapeEarly(event)) return true;
    pressed_.push_back(event->hardware_keycode);
  }
  kept_.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
  return true;
}

void KeyHandOver::handOverSoon() {
  if (!active_ || soon_) return;
  // On the loop's next turn, ahead of its idle time, which a running operation's deliveries can
  // hold off until the operation is over.
  soon_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer self) -> gboolean {
        auto* keys = static_cast<KeyHandOver*>(self);
        keys->soon_ = 0;
        // The window's own calls queued while it was made and shown (a box's selection, the
        // focus of its content) run first: the keys then find the window as the user sees it.
        if (keys->active_ && wxTheApp) wxTheApp->ProcessPendingEvents();
        keys->handOver();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void KeyHandOver::handOver() {
  if (!active_ || !expected_) return;
  wxTopLevelWindow* target = target_.get();
  if (!target || target->IsBeingDeleted()) {
    targetGone();
    return;
  }
  // Not yet: the next time the window takes the keyboard, and once the one that passes its
  // keys on is gone.
  if (!focusSeen_ || !holdsKeyboard(target)) return;
  if (closingSurface_ && gdk_window_is_visible(closingSurface_)) return;
  finish(target);
}

void KeyHandOver::targetGone() {
  if (!active_) return;
  finish(ifGone_ == IfGone::GiveBack ? from_.get() : nullptr);
}

void KeyHandOver::finish(wxTopLevelWindow* to) {
  std::vector<GdkEvent*> keys = std::move(kept_);
  wxTopLevelWindow* const from = from_.get();
  const bool back = to && to == from;
  clear();
  // Also when none were kept: the log then tells that the window came to hold the keyboard.
  if (!keys.empty() || (to && !back))
    logDebug("keys: {} typed as a window opened {}", keys.size(),
             !to    ? "were dropped with it"
             : back ? "went back to the window they were typed into"
                    : "went to it");
  std::size_t at = 0;
  for (; at < keys.size() && to; ++at) {
    GdkWindow* surface = surfaceOf(to);
    if (!surface || to->IsBeingDeleted() || !to->IsShown()) break;
    GdkEventKey& key = keys[at]->key;
    if (key.window != surface) {
      if (key.window) g_object_unref(key.window);
      key.window = GDK_WINDOW(g_object_ref(surface));
    }
    wxWeakRef<wxTopLevelWindow> alive(to);
    GdkEventKey* const outerKey = std::exchange(replayed_, &key);
    std::vector<GdkEvent*> outerRest =
        std::exchange(unreplayed_, std::vector<GdkEvent*>(keys.begin() + at + 1, keys.end()));
    const bool outerTaken = std::exchange(unreplayedTaken_, false);
    std::fill(keys.begin() + at + 1, keys.end(), nullptr);
    gtk_main_do_event(keys[at]);
    const bool taken = unreplayedTaken_;
    if (!taken) std::copy(unreplayed_.begin(), unreplayed_.end(), keys.begin() + at + 1);
    replayed_ = outerKey;
    unreplayed_ = std::move(outerRest);
    unreplayedTaken_ = outerTaken;
    gdk_event_free(keys[at]);
    keys[at] = nullptr;
    to = alive.get();
    // A key handed over opened a window of its own: the keys after it are for that one (they
    // went to it with the opening, even when its box ran its loop inside this one).
    if (taken || active_) break;
  }
  // The keys after one that closed the window (an Esc, a box's Enter) come as if typed once it
  // was gone: to the window an operation it started opens, else back to the window below.
  const bool closed = to && to != from && at < keys.size();
  if (active_ || closed) {
    for (; at < keys.size(); ++at) {
      if (!keys[at]) continue;
      if (keys[at]->type == GDK_KEY_PRESS) pressed_.push_back(keys[at]->key.hardware_keycode);
      kept_.push_back(keys[at]);
      keys[at] = nullptr;
    }
  }
  if (closed && !active_ && !kept_.empty()) {
    std::vector<GdkEvent*> rest = std::move(kept_);
    std::vector<std::uint16_t> pressed = std::move(pressed_);
    keepUnclaimed(from);
    kept_ = std::move(rest);
    pressed_ = std::move(pressed);
  }
  for (GdkEvent* key : keys)
    if (key) gdk_event_free(key);
}

void KeyHandOver::keepUnclaimed(wxTopLevelWindow* from) {
  active_ = true;
  from_ = from;
  ++ticket_;
  // From the loop's next turn: a box's loop ends only once the call at hand is over, and the
  // command that ran the box goes on to start its operation before that turn.
  unclaimed_ = g_idle_add(
      +[](gpointer self) -> gboolean {
        auto* keys = static_cast<KeyHandOver*>(self);
        keys->unclaimed_ = 0;
        if (keys->active_ && !keys->expected_) keys->finish(keys->from_.get());
        return G_SOURCE_REMOVE;
      },
      this);
}

void KeyHandOver::stopAwaiting() {
  wxTopLevelWindow* target = target_.get();
  for (unsigned long* handler : {&focusHandler_, &mapHandler_}) {
    if (*handler && target && target->GetHandle())
      g_signal_handler_disconnect(target->GetHandle(), *handler);
    *handler = 0;
  }
  escape_ = nullptr;
  for (unsigned* source : {&guard_, &mappedCheck_, &soon_, &escapeSoon_}) {
    if (*source) g_source_remove(*source);
    *source = 0;
  }
  guardChecks_ = 0;
  expected_ = false;
  focusSeen_ = false;
  target_ = nullptr;
  closing_ = false;
  closingWidget_ = nullptr;
  if (closingSurface_) g_object_unref(closingSurface_);
  closingSurface_ = nullptr;
}

void KeyHandOver::clear() {
  stopAwaiting();
  if (unclaimed_) g_source_remove(unclaimed_);
  unclaimed_ = 0;
  for (GdkEvent* key : kept_) gdk_event_free(key);
  kept_.clear();
  pressed_.clear();
  active_ = false;
  from_ = nullptr;
}

}  // namespace tsl
