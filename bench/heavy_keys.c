/* Keys for bench/compare-heavy-inputs.sh, sent through the X server as a user sends them
 * (XTest), to whatever window has the keyboard.
 *
 *   heavy_keys focus PID        gives the keyboard to the process's topmost mapped window (with
 *                               no window manager on the server, nobody else does) and prints
 *                               how many windows the process shows
 *   heavy_keys windows PID      prints how many windows the process shows
 *   heavy_keys key CHORD...     presses each chord in turn: "F3", "ctrl+End", "shift+F12",
 *                               "ctrl+shift+f"; modifiers are ctrl, shift and alt
 *   heavy_keys type TEXT        types the text, one key per character
 *   heavy_keys ping PID SECONDS asks the process's topmost window for the window manager's
 *                               ping, which the toolkit answers from its event loop; prints the
 *                               milliseconds the answer took, or fails when none came in time
 *
 * Built by the script with: cc -O2 heavy_keys.c -lX11 -lXtst */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long pidOf(Display* display, Window window) {
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = NULL;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 32 && items == 1) {
    pid = *(long*)data;
  }
  if (data) XFree(data);
  return pid;
}

/* The process's mapped top-level windows, in stacking order; returns how many, the topmost in
 * *top. */
static int windowsOf(Display* display, long pid, Window* top) {
  Window rootReturn = 0, parent = 0;
  Window* children = NULL;
  unsigned count = 0;
  int found = 0;
  *top = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    if (pidOf(display, children[i]) != pid) continue;
    *top = children[i];
    ++found;
  }
  if (children) XFree(children);
  return found;
}

static long long nowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int ping(Display* display, Window window, int seconds) {
  Window root = DefaultRootWindow(display);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom pingAtom = XInternAtom(display, "_NET_WM_PING", False);
  XSelectInput(display, root, SubstructureNotifyMask);
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)pingAtom;
  event.xclient.data.l[1] = 4242;
  event.xclient.data.l[2] = (long)window;
  const long long start = nowMs();
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  while (nowMs() - start < seconds * 1000LL) {
    while (XPending(display) > 0) {
      XEvent reply;
      XNextEvent(display, &reply);
      if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
          (Atom)reply.xclient.data.l[0] == pingAtom && reply.xclient.data.l[1] == 4242) {
        printf("%lld\n", nowMs() - start);
        return 1;
      }
    }
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  return 0;
}

static int pressChord(Display* display, const char* chord) {
  KeyCode codes[8];
  int count = 0;
  char buffer[128];
  snprintf(buffer, sizeof buffer, "%s", chord);
  for (char* part = strtok(buffer, "+"); part && count < 8; part = strtok(NULL, "+")) {
    KeySym sym = NoSymbol;
    if (strcmp(part, "ctrl") == 0)
      sym = XK_Control_L;
    else if (strcmp(part, "shift") == 0)
      sym = XK_Shift_L;
    else if (strcmp(part, "alt") == 0)
      sym = XK_Alt_L;
    else
      sym = XStringToKeysym(part);
    KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
    if (code == 0) {
      fprintf(stderr, "no key for %s\n", part);
      return 0;
    }
    codes[count++] = code;
  }
  for (int i = 0; i < count; ++i) XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
  for (int i = count - 1; i >= 0; --i) XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
  XSync(display, False);
  return 1;
}

static int typeText(Display* display, const char* text) {
  for (const char* c = text; *c; ++c) {
    char chord[32];
    const char* name = NULL;
    switch (*c) {
      case '/':
        name = "slash";
        break;
      case '.':
        name = "period";
        break;
      case '-':
        name = "minus";
        break;
      case '*':
        name = "shift+asterisk";
        break;
      case ' ':
        name = "space";
        break;
      case '_':
        name = "shift+underscore";
        break;
      default:
        break;
    }
    if (name)
      snprintf(chord, sizeof chord, "%s", name);
    else if (*c >= 'A' && *c <= 'Z')
      snprintf(chord, sizeof chord, "shift+%c", *c - 'A' + 'a');
    else
      snprintf(chord, sizeof chord, "%c", *c);
    if (!pressChord(display, chord)) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: heavy_keys focus|windows PID | ping PID SECONDS | key CHORD... | type TEXT\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    fprintf(stderr, "no X server with the XTEST extension\n");
    return 2;
  }
  int status = 0;
  if (strcmp(argv[1], "focus") == 0 || strcmp(argv[1], "windows") == 0) {
    Window top = 0;
    const int count = windowsOf(display, atol(argv[2]), &top);
    if (top && argv[1][0] == 'f') {
      XRaiseWindow(display, top);
      XSetInputFocus(display, top, RevertToPointerRoot, CurrentTime);
      XSync(display, False);
    }
    printf("%d\n", count);
  } else if (strcmp(argv[1], "ping") == 0 && argc == 4) {
    Window top = 0;
    windowsOf(display, atol(argv[2]), &top);
    status = top && ping(display, top, atoi(argv[3])) ? 0 : 1;
  } else if (strcmp(argv[1], "key") == 0) {
    for (int i = 2; i < argc && status == 0; ++i) status = pressChord(display, argv[i]) ? 0 : 1;
  } else if (strcmp(argv[1], "type") == 0) {
    status = typeText(display, argv[2]) ? 0 : 1;
  } else {
    status = 2;
  }
  XCloseDisplay(display);
  return status;
}
