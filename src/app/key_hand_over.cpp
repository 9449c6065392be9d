#include "app/key_hand_over.h"

#include "core/format.h"

#include <wx/app.h>
#include <wx/dialog.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

KeyHandOver* gCurrent = nullptr;

// A window that does not take the keyboard within this time after it showed gets its keys
// anyway; one that never shows has them dropped after the longer time.
constexpr unsigned kShownGuardSeconds = 10;
constexpr unsigned kGuardChecks = 6;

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

}  // namespace

KeyHandOver::KeyHandOver() {
  gCurrent = this;
  // Ahead of every window's own handling of a key, and of the toolkit's (F10 opens a menu
  // bar before any widget sees it). Nothing else in the toolkit sees every key of every window
  // before it acts; the snooper is kept for that use.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  snooper_ = gtk_key_snooper_install(&KeyHandOver::snoop, this);
  G_GNUC_END_IGNORE_DEPRECATIONS
  Register();
}

KeyHandOver::~KeyHandOver() {
  Unregister();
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
  if (active_ && expected_) finish(nullptr);
  active_ = true;
  from_ = from;
  if (!unreplayed_.empty()) {
    for (GdkEvent* key : unreplayed_) {
      if (key->type == GDK_KEY_PRESS) pressed_.push_back(key->key.hardware_keycode);
      kept_.push_back(key);
    }
    unreplayed_.clear();
    unreplayedTaken_ = true;
  }
  return ++ticket_;
}

void KeyHandOver::end(std::uint64_t ticket) {
  if (!active_ || ticket != ticket_ || expected_) return;
  finish(from_.get());
}

void KeyHandOver::expect(wxTopLevelWindow* window, IfGone ifGone) {
  if (!active_ || expected_ || !window) return;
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
  // A window reused from before may still count as active from then: only the keyboard
  // coming to it from now on says it holds it.
}

int KeyHandOver::Enter(wxDialog* dialog) {
  // A box opened by the key: it takes the keys once it has set its first state. A box that
  // comes up while another window is awaited (an error, a question) takes only its own.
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
                             top == surfaceOf(from_.get()) || !gdk_window_is_visible(top);
  if (!forTheOpening) return false;
  if (event->type == GDK_KEY_RELEASE) {
    // The release of a key pressed before (the opening key itself) is its window's.
    const auto it = std::find(pressed_.begin(), pressed_.end(), event->hardware_keycode);
    if (it == pressed_.end()) return false;
    pressed_.erase(it);
  } else {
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
  // Not yet: the next time the window takes the keyboard.
  if (!focusSeen_ || !holdsKeyboard(target)) return;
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

void KeyHandOver::clear() {
  if (focusHandler_) {
    if (wxTopLevelWindow* target = target_.get(); target && target->GetHandle())
      g_signal_handler_disconnect(target->GetHandle(), focusHandler_);
    focusHandler_ = 0;
  }
  if (guard_) g_source_remove(guard_);
  guard_ = 0;
  if (unclaimed_) g_source_remove(unclaimed_);
  unclaimed_ = 0;
  if (soon_) g_source_remove(soon_);
  soon_ = 0;
  guardChecks_ = 0;
  for (GdkEvent* key : kept_) gdk_event_free(key);
  kept_.clear();
  pressed_.clear();
  active_ = false;
  expected_ = false;
  focusSeen_ = false;
  target_ = nullptr;
  from_ = nullptr;
}

}  // namespace tsl
