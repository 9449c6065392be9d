// The test's own connection to its X server, for finding the real program's windows and
// acting on them the way a user (and a window manager) would: keys through the server's input
// with XTest, a barrier that tells when the program has taken them in, and moving and
// resizing a window.
#pragma once

#include "app/real_program.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tsl::test {

// A connection of the test's own to its X server, for finding the program's windows and
// typing into them the way a user would: through the server's input, with XTest.
class Desktop {
 public:
  Desktop() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    // The program answers pings on the root window (see ping()).
    XSelectInput(display_, root_, SubstructureNotifyMask);
    pid_ = XInternAtom(display_, "_NET_WM_PID", False);
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    pingAtom_ = XInternAtom(display_, "_NET_WM_PING", False);
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  ~Desktop() {
    if (display_) XCloseDisplay(display_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool usable() const { return display_ && xtest_; }

  // The mapped top-level windows of a process, in stacking order (bottom first).
  std::vector<Window> windowsOf(pid_t pid) {
    std::vector<Window> found;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
      const Window client = clientIn(children[i]);
      if (client != 0 && pidOf(client) == pid) found.push_back(client);
    }
    if (children) XFree(children);
    return found;
  }

  // The first mapped window of a process other than the ones given, once it shows; 0 when none
  // does within the time-out.
  Window newWindowOf(pid_t pid, std::initializer_list<Window> known = {}) {
    Window found = 0;
    pollFor([&] {
      for (Window window : windowsOf(pid)) {
        bool old = false;
        for (Window k : known) old = old || k == window;
        if (!old) found = window;
      }
      return found != 0;
    });
    return found;
  }

  bool gone(Window window) {
    return pollFor([&] { return goneNow(window); });
  }
  // Whether the window is no longer shown at this moment.
  bool goneNow(Window window) {
    XWindowAttributes attributes{};
    return !XGetWindowAttributes(display_, window, &attributes) ||
           attributes.map_state != IsViewable;
  }

  // The window's pixels as the server shows them, 0xRRGGBB each, row by row; empty when the
  // window cannot be read.
  std::vector<std::uint32_t> pixels(Window window, int* width = nullptr) {
    std::vector<std::uint32_t> out;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return out;
    XImage* image =
        XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<std::size_t>(attributes.width) * attributes.height);
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x)
        out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    if (width) *width = attributes.width;
    return out;
  }

  // The mapped main window of a process, once it shows; 0 when it does not within the time-out.
  Window windowOf(pid_t pid) {
    Window found = 0;
    tsl::test::pollFor([&] { return (found = mappedWindowOf(pid)) != 0; });
    return found;
  }

  // What a window manager does when the user drags the window's border: the window gets a
  // new size, and a configure event tells the program.
  void resize(Window window, unsigned width, unsigned height) {
    XResizeWindow(display_, window, width, height);
    XSync(display_, False);
  }
  // The window's size as the server has it.
  std::pair<int, int> size(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    return {attributes.width, attributes.height};
  }
  // Where a point of the window lies on the screen.
  std::pair<int, int> onScreen(Window window, int x, int y) {
    int screenX = 0, screenY = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, root_, x, y, &screenX, &screenY, &child);
    return {screenX, screenY};
  }
  // Presses the first button at one point of the screen, moves in steps to another and
  // releases it there.
  void drag(std::pair<int, int> from, std::pair<int, int> to) {
    XTestFakeMotionEvent(display_, -1, from.first, from.second, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    for (int step = 1; step <= 8; ++step) {
      XTestFakeMotionEvent(display_, -1, from.first + (to.first - from.first) * step / 8,
                           from.second + (to.second - from.second) * step / 8, CurrentTime);
      XSync(display_, False);
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // Presses and releases the first button at one point of the screen.
  void click(std::pair<int, int> at) {
    XTestFakeMotionEvent(display_, -1, at.first, at.second, CurrentTime);
    XSync(display_, False);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // The same with a key held down through it, as for Shift+click.
  bool clickHolding(KeySym key, std::pair<int, int> at) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (code == 0) return false;
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    click(at);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
    return true;
  }
  // Types text through the keyboard, one key per character (letters, digits and the few
  // marks paths and masks need).
  bool type(const std::string& text) {
    for (char c : text) {
      KeySym sym = 0;
      bool shift = false;
      if (c == '/') {
        sym = XK_slash;
      } else if (c == '.') {
        sym = XK_period;
      } else if (c == '-') {
        sym = XK_minus;
      } else if (c == '_') {
        sym = XK_underscore;
        shift = true;
      } else if (c == ' ') {
        sym = XK_space;
      } else if (c == '~') {
        sym = XK_asciitilde;
        shift = true;
      } else if (c == '*') {
        sym = XK_asterisk;
        shift = true;
      } else if (c == '"') {
        sym = XK_apostrophe;
        shift = true;
      } else if (c >= 'A' && c <= 'Z') {
        sym = XK_a + (c - 'A');
        shift = true;
      } else {
        sym = static_cast<KeySym>(static_cast<unsigned char>(c));
      }
      if (!(shift ? press({XK_Shift_L, sym}) : press({sym}))) return false;
    }
    return true;
  }

  // A mapped window of the process other than except (a dialog over its main window), once
  // one shows; 0 when none does within the time-out.
  Window otherWindowOf(pid_t pid, Window except) {
    Window found = 0;
    tsl::test::pollFor([&] { return (found = mappedWindowOf(pid, except)) != 0; });
    return found;
  }
  // True once the process shows no window but except.
  bool onlyWindowLeft(pid_t pid, Window except) {
    return tsl::test::pollFor([&] { return mappedWindowOf(pid, except) == 0; });
  }

  // The top-level window that has the keyboard; 0 for none.
  Window keyboardWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus == None || focus == PointerRoot) return 0;
    for (Window at = focus; at != 0 && at != root_;) {
      Window rootReturn = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, at, &rootReturn, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root_) {
        const Window client = clientIn(at);
        return client != 0 ? client : at;
      }
      at = parent;
    }
    return 0;
  }

  // The window's title as the program set it (UTF-8).
  std::string title(Window window) {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data)
      text.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return text;
  }

  Display* display() const { return display_; }

  // With no window manager on the server, focus goes where the test puts it.
  void focus(Window window) {
    XRaiseWindow(display_, window);
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }

  // Presses the keys in order and releases them in reverse: modifiers first, then the key.
  bool press(std::initializer_list<KeySym> chord) {
    std::vector<KeyCode> codes;
    for (KeySym sym : chord) {
      const KeyCode code = XKeysymToKeycode(display_, sym);
      if (code == 0) return false;
      codes.push_back(code);
    }
    for (KeyCode code : codes) XTestFakeKeyEvent(display_, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
      XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    XSync(display_, False);
    return true;
  }

  // A barrier: the toolkit answers _NET_WM_PING while it reads its events from the server,
  // so once the answer arrives the program has taken in every key sent to it before, and its
  // event loop hands those to the window before it gets to anything queued for idle time,
  // such as the close that SIGTERM asks for.
  bool ping(Window window) {
    const long cookie = ++pings_;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(pingAtom_);
    event.xclient.data.l[1] = cookie;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
    return tsl::test::pollFor(
        [&] {
          while (XPending(display_) > 0) {
            XEvent reply{};
            XNextEvent(display_, &reply);
            if (reply.type == ClientMessage && reply.xclient.message_type == protocols_ &&
                static_cast<Atom>(reply.xclient.data.l[0]) == pingAtom_ &&
                reply.xclient.data.l[1] == cookie) {
              return true;
            }
          }
          return false;
        },
        std::chrono::seconds(10));
  }

 private:
  Window mappedWindowOf(pid_t pid, Window except = 0) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
      const Window client = clientIn(children[i]);
      if (client != 0 && client != except && pidOf(client) == pid) found = client;
    }
    if (children) XFree(children);
    return found;
  }

  // The program's own window in a top-level window: itself, or, where a window manager runs,
  // the window inside the frame the manager put around it; 0 when there is none.
  Window clientIn(Window top, int depth = 3) {
    if (pidOf(top) != -1) return top;
    if (depth == 0) return 0;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, top, &rootReturn, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = clientIn(children[i], depth - 1);
    if (children) XFree(children);
    return found;
  }

  long pidOf(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, window, pid_, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32 && items == 1) {
      pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  Atom pid_ = 0;
  Atom protocols_ = 0;
  Atom pingAtom_ = 0;
  bool xtest_ = false;
  long pings_ = 0;
};

}  // namespace tsl::test
