// Another program that owns the clipboard and never answers (busy or hung): a window of a
// connection of its own, never mapped, whose requests are never read, so every question to it
// goes unanswered. It owns the clipboard for as long as it lives.
#pragma once

// Last in any file that includes this: Xlib's macros (None, Bool, Status, ...) would clash with
// the toolkit's and the standard headers.
#include <X11/Xlib.h>

namespace tsl::test {

class SilentClipboardOwner {
 public:
  SilentClipboardOwner() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    const Window silent =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    XSetSelectionOwner(display_, clipboard, silent, CurrentTime);
    XSync(display_, False);
    owns_ = XGetSelectionOwner(display_, clipboard) == silent;
  }
  ~SilentClipboardOwner() {
    if (display_) XCloseDisplay(display_);
  }
  SilentClipboardOwner(const SilentClipboardOwner&) = delete;
  SilentClipboardOwner& operator=(const SilentClipboardOwner&) = delete;

  // The clipboard is this owner's.
  bool owns() const { return owns_; }

 private:
  Display* display_;
  bool owns_ = false;
};

}  // namespace tsl::test
