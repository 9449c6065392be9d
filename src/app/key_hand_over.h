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
// Threading: GUI thread only. Lifetime: one per process, made by the application before its
// first window and destroyed after its last; windows are reached through weak references, so a
// window that goes is simply no longer reached.
#pragma once

#include <wx/modalhook.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <cstdint>
#include <vector>

typedef struct _GdkEventKey GdkEventKey;
typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace tsl {

class KeyHandOver : private wxModalDialogHook {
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
  // once a window is expected for it.
  void expect(wxTopLevelWindow* window, IfGone ifGone);

 private:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* /*dialog*/) override {}

  std::uint64_t begin(wxTopLevelWindow* from);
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
