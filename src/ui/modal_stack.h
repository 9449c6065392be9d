// The modal dialogs open right now, innermost last, and the way to end them all when the
// program must end (the desktop's session ends, a terminal's job is stopped).
//
// A dialog's loop can only be ended while it is the loop that runs: asked to end while
// another dialog runs inside it, it stays hidden but running and its call never returns. So
// each dialog is ended from its own loop, innermost first: when one returns, a single queued
// call looks again from the loop below, and the next dialog ends there. No dialog opens once
// the unwinding has begun: asking for one answers with the cancel code at once.
#pragma once

#include <wx/modalhook.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class wxDialog;
class wxEventLoopBase;

namespace tsl {

class ModalStack : private wxModalDialogHook {
 public:
  // Watches every modal dialog of the process from now on, until destroyed.
  ModalStack();
  ~ModalStack() override;
  ModalStack(const ModalStack&) = delete;
  ModalStack& operator=(const ModalStack&) = delete;

  // Ends every open dialog with wxID_CANCEL as described above, beginning from a queued call
  // that runs in the innermost loop; whenUnwound runs once no dialog is left, from the loop
  // below the outermost one. A second call only looks again.
  void unwind(std::function<void()> whenUnwound);

  bool unwinding() const { return unwinding_; }
  std::size_t depth() const { return entries_.size(); }

 private:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

  // Ends the innermost dialog when its loop is the one running, or finishes once none is
  // left.
  void step();
  // Lets step run from the next dispatch of whichever loop then runs.
  void wake();

  struct Entry {
    wxDialog* dialog;
    // The loop that was running when the dialog was asked for: its own runs above it.
    wxEventLoopBase* caller;
  };
  std::vector<Entry> entries_;
  bool unwinding_ = false;
  bool wakeQueued_ = false;
  std::function<void()> whenUnwound_;
  // Queued calls hold it weakly, so one that runs after this object went does nothing.
  std::shared_ptr<ModalStack*> self_;
};

}  // namespace tsl
