// The keys typed while a window opens. From the key that opens a window (a viewer, the editor,
// a box, the progress box of an operation) until that window holds the keyboard, the keys the
// user goes on typing would reach the window that had it before, the main window, and act on
// the panel there. Instead the program keeps every key typed meanwhile, in order, and hands
// them to the new window once it holds the keyboard and has run the calls it queued for its
// first state (a box's text, selection and caret), so each acts as if the window had been there
// when it was typed.
//
// The protocol, in one order:
//   1. Opening opening(frame): a key that may open a window; from now on keys are kept.
//   2. expect(window, ifGone): the window the keys are for (the launched windows and every
//      modal box do this themselves; the runner for its progress box).
//   3. The window takes the keyboard: the kept keys go to it, and keys flow as usual again.
//      Gone before that: the keys are dropped (the window failed to open), or given back to the
//      window that opened it when ifGone says so (an operation over before its box showed).
//   Nothing expected once the opening key is done: the keys go back to the window they were
//   typed into.
// A box that comes up in between (an error, a question) takes its own keys as usual.
//
// A window that holds the keyboard and closes gives it to the window under it at once, so that
// no key falls between the two, and the keys typed after the closing key, into the window that
// goes, are the window's under it: kept until that one holds the keyboard, or for the window
// the closing key opens (the progress box of the operation a box's Enter starts). A window
// that closes only later (a progress box whose Esc asked its operation to stop) passes the
// keys typed into it on the same way, from passOn() on.
//
// No window manager gives a new window the keyboard on a bare X server: the window awaited
// then takes it itself once it is on screen (and also with one that does not give it soon).
//
// Threading: GUI thread only. Lifetime: one per process, made by the application before its
// first window and destroyed after its last; windows are reached through weak references, so a
// window that goes is simply no longer reached.
#pragma once

#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdint>
#include <functional>
#include <vector>

typedef struct _GdkEventKey GdkEventKey;
typedef struct _GdkWindow GdkWindow;
typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace tsl {

class KeyHandOver : private wxModalDialogHook {
  friend struct KeyHandOverAccess;

 public:
  // What becomes of the kept keys when the expected window goes before it holds the keyboard.
  enum class IfGone { Drop, GiveBack };

  KeyHandOver();
  ~KeyHandOver() override;
  KeyHandOver(const KeyHandOver&) = delete;
  KeyHandOver& operator=(const KeyHandOver&) = delete;

  // The process's; null before the application made it (tests that build windows alone).
  static KeyHandOver* current();

  // The keys typed from its making on are kept, unless a later opening took over; when it ends
  // with no window expected, they go back to from.
  class Opening {
   public:
    explicit Opening(wxTopLevelWindow* from);
    ~Opening();
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

   private:
    std::uint64_t ticket_ = 0;
  };

  // The window the keys kept since the latest opening are for. Nothing without an opening, or
  // once a window is expected for it. escape: what an Esc typed for the window does while the
  // window is not yet on screen (a progress box that shows only once its operation lasts);
  // the keys typed after that Esc are then the window's under it. None: the Esc waits.
  void expect(wxTopLevelWindow* window, IfGone ifGone, std::function<void()> escape = {});

  // The keys typed into closing from now on are for under, handed over once closing is gone
  // and under holds the keyboard. Nothing while a window is awaited for an opening.
  void passOn(wxTopLevelWindow* closing, wxTopLevelWindow* under);

 private:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* /*dialog*/) override {}

  std::uint64_t begin(wxTopLevelWindow* from);
  // From now on the keys are kept, ahead of them those still to be handed over (they were
  // typed first).
  void startKeeping(wxTopLevelWindow* from);
  // Awaits window: it holds the keyboard, or is gone.
  void await(wxTopLevelWindow* window, IfGone ifGone, unsigned guardMs);
  // A toplevel window of the toolkit's goes from the screen.
  void windowGoes(GtkWidget* widget);
  // The window's keys go to under, once it holds the keyboard.
  void keepForUnder(GtkWidget* closing, wxTopLevelWindow* under);
  void windowMapped();
  // The keys the X server still sends to gone go to under for a while.
  void readdressFrom(GtkWidget* gone, wxTopLevelWindow* under);
  // raw: an XEvent the toolkit is about to translate.
  void readdress(void* raw);
  // Stops awaiting a window; the keys stay kept.
  void stopAwaiting();
  // An Esc kept for a window not yet on screen that answers it early.
  bool escapeEarly(GdkEventKey* event);
  void escapeKeptSoon();
  void end(std::uint64_t ticket);
  static int snoop(GtkWidget* grab, GdkEventKey* event, void* self);
  bool keep(GdkEventKey* event);
  // Hands over once the window holds the keyboard and the calls queued before have run.
  void handOverSoon();
  void handOver();
  void targetGone();
  // Keeps the keys from now on with no window expected yet; unclaimed on the loop's next turn,
  // they go to from.
  void keepUnclaimed(wxTopLevelWindow* from);
  // Sends the kept keys to to (dropped when null) and stops keeping.
  void finish(wxTopLevelWindow* to);
  void clear();

  bool active_ = false;
  // The key being handed over: the snooper lets it through, and only it, so that the keys typed
  // while it runs (a box it opens has a loop of its own) are still seen.
  GdkEventKey* replayed_ = nullptr;
  // The keys to hand over after the one being handed over; an opening that key starts takes
  // them as its own, ahead of the keys typed after them.
  std::vector<GdkEvent*> unreplayed_;
  bool unreplayedTaken_ = false;
  std::uint64_t ticket_ = 0;
  wxWeakRef<wxTopLevelWindow> from_;
  wxWeakRef<wxTopLevelWindow> target_;
  bool expected_ = false;
  bool focusSeen_ = false;
  // The window awaited is the one under a window that closes (closing_, whose surface that is).
  bool closing_ = false;
  GtkWidget* closingWidget_ = nullptr;
  GdkWindow* closingSurface_ = nullptr;
  unsigned long mapHandler_ = 0;
  unsigned mappedCheck_ = 0;
  unsigned long unmapHook_ = 0;
  unsigned long goneWindow_ = 0;
  wxWeakRef<wxTopLevelWindow> goneUnder_;
  unsigned goneTimer_ = 0;
  int xinput_ = -1;
  std::function<void()> escape_;
  unsigned escapeSoon_ = 0;
  IfGone ifGone_ = IfGone::Drop;
  unsigned long focusHandler_ = 0;
  unsigned snooper_ = 0;
  unsigned guard_ = 0;
  unsigned guardChecks_ = 0;
  // The turn that gives keys no window claimed back to the window below.
  unsigned unclaimed_ = 0;
  unsigned soon_ = 0;
  std::vector<GdkEvent*> kept_;
  // The hardware codes of the presses kept, whose releases are kept with them.
  std::vector<std::uint16_t> pressed_;
};

}  // namespace tsl
