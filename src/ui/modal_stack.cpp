#include "ui/modal_stack.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <utility>

namespace tsl {

ModalStack::ModalStack() : self_(std::make_shared<ModalStack*>(this)) { Register(); }

ModalStack::~ModalStack() = default;

int ModalStack::Enter(wxDialog* dialog) {
  if (unwinding_) return wxID_CANCEL;
  entries_.push_back({dialog, wxEventLoopBase::GetActive()});
  return wxID_NONE;
}

void ModalStack::Exit(wxDialog* dialog) {
  const auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                                  [dialog](const Entry& e) { return e.dialog == dialog; });
  if (found != entries_.rend()) entries_.erase(std::next(found).base());
  // The dialog's loop has returned and its caller goes on; the next dispatch is in the loop
  // below, which ends its own dialog then.
  if (unwinding_) wake();
}

void ModalStack::unwind(std::function<void()> whenUnwound) {
  if (!unwinding_) {
    unwinding_ = true;
    whenUnwound_ = std::move(whenUnwound);
  }
  wake();
}

void ModalStack::step() {
  if (!unwinding_) return;
  if (entries_.empty()) {
    std::function<void()> done = std::move(whenUnwound_);
    whenUnwound_ = nullptr;
    if (done) done();
    return;
  }
  // With the caller's loop running, the dialog's own loop has not started (or it runs none of
  // the toolkit's): ending it now would hide it and leave the loop it then starts running.
  const Entry& top = entries_.back();
  if (wxEventLoopBase::GetActive() != top.caller && top.dialog->IsModal()) {
    top.dialog->EndModal(wxID_CANCEL);
  }
}

void ModalStack::wake() {
  if (wakeQueued_ || !wxTheApp) return;
  wakeQueued_ = true;
  wxTheApp->CallAfter([weak = std::weak_ptr<ModalStack*>(self_)] {
    const std::shared_ptr<ModalStack*> alive = weak.lock();
    if (!alive) return;
    ModalStack* stack = *alive;
    stack->wakeQueued_ = false;
    stack->step();
  });
}

}  // namespace tsl
