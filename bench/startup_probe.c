// Starts one program on the X server of $DISPLAY and measures its start: the time until its
// first top-level window is mapped and, when a marker is given, until a line holding the marker
// appears on its standard error; then the process's peak resident memory (VmHWM) and its private
// memory (Private_Clean + Private_Dirty of smaps_rollup) at that moment and again once the
// program has settled (used no processor time for 300 ms; the work a program defers past its
// first paint counts too), and the settled private memory the program wrote itself
// (Private_Dirty: heap, stacks, relocated data). Library code and data read from disk count as
// private only while no other process maps the same pages: the same build measures some 40 MB
// on an idle machine and 10-15 MB while other wxWidgets programs run, so the dirty part is the
// figure that does not depend on what else runs. Prints one line,
//   map_ms marker_ms peak_kib private_kib settled_peak_kib settled_private_kib cpu_ms ready_ms
//   settled_dirty_kib
// (marker_ms is the map time when no marker was asked for; cpu_ms the processor time, user and
// system, used by then, which a busy machine disturbs less than the wall time; ready_ms when
// the program last used the processor before it settled, to within 20 ms), ends the program
// and exits.
// Usage: startup_probe MARKER|- PROGRAM [ARGS...]
// Map notices come from the root window itself, so no polling delay is added; this works only
// without a window manager, which would reparent the window first (the private Xvfb has none).
#define _GNU_SOURCE
#include <X11/Xlib.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Sum of the values (kB) of the lines starting with one of the keys.
static long procKib(const char* path, const char* const* keys, int count) {
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long total = 0;
  while (fgets(line, sizeof line, f)) {
    for (int i = 0; i < count; ++i) {
      size_t n = strlen(keys[i]);
      if (strncmp(line, keys[i], n) == 0) total += strtol(line + n, NULL, 10);
    }
  }
  fclose(f);
  return total;
}

static long cpuTicks(pid_t pid) {
  char path[64], text[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  // The fields after the command name, which may itself hold spaces and parentheses.
  char* rest = strrchr(text, ')');
  if (!rest) return -1;
  long user = 0, system = 0;
  if (sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) != 2)
    return -1;
  return user + system;
}

static void readMemory(pid_t pid, long* peak, long* priv) {
  static const char* const peakKeys[] = {"VmHWM:"};
  static const char* const privateKeys[] = {"Private_Clean:", "Private_Dirty:"};
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  *peak = procKib(path, peakKeys, 1);
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
  *priv = procKib(path, privateKeys, 2);
}

static int childGone(pid_t pid, double deadlineMs) {
  while (nowMs() < deadlineMs) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return 1;
    usleep(10000);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: startup_probe MARKER|- PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* marker = strcmp(argv[1], "-") == 0 ? NULL : argv[1];
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "startup_probe: no X display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return 1;
  const double start = nowMs();
  pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(marker ? err[1] : null, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  close(err[1]);

  double mapped = -1, marked = marker ? -1 : 0;
  char buffer[65536];
  size_t held = 0;
  int errOpen = 1;
  const double deadline = start + 60000;
  while ((mapped < 0 || marked < 0) && nowMs() < deadline) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect && mapped < 0) {
        mapped = nowMs() - start;
      }
    }
    struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {err[0], POLLIN, 0}};
    if (poll(fds, errOpen ? 2 : 1, 100) < 0 && errno != EINTR) break;
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
      ssize_t n = read(err[0], buffer + held, sizeof buffer - 1 - held);
      if (n <= 0) {
        errOpen = 0;
        continue;
      }
      held += (size_t)n;
      buffer[held] = 0;
      if (marked < 0 && strstr(buffer, marker)) marked = nowMs() - start;
      // Keep only the unfinished last line, so the buffer never fills.
      char* last = strrchr(buffer, '\n');
      if (last) {
        held = strlen(last + 1);
        memmove(buffer, last + 1, held + 1);
      } else if (held > sizeof buffer / 2) {
        held = 0;
      }
    }
    if ((mapped < 0 || marked < 0) && waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "startup_probe: %s ended before its window was shown\n", argv[2]);
      return 1;
    }
  }
  if (!marker) marked = mapped;

  long peak = -1, priv = -1, settledPeak = -1, settledPriv = -1, settledDirty = -1;
  readMemory(pid, &peak, &priv);
  const double cpuMs = cpuTicks(pid) * 1000.0 / sysconf(_SC_CLK_TCK);
  // The X connection is left unread meanwhile; the program does not wait on it.
  long ticks = cpuTicks(pid);
  double quietSince = nowMs(), busyUntil = nowMs() - start;
  const double settleDeadline = nowMs() + 10000;
  while (mapped >= 0 && nowMs() < settleDeadline && nowMs() - quietSince < 300) {
    usleep(20000);
    long now = cpuTicks(pid);
    if (now != ticks) {
      ticks = now;
      quietSince = nowMs();
      busyUntil = quietSince - start;
    }
  }
  readMemory(pid, &settledPeak, &settledPriv);
  {
    static const char* const dirtyKeys[] = {"Private_Dirty:"};
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
    settledDirty = procKib(path, dirtyKeys, 1);
  }

  // Ask politely, and after a few seconds no longer: a program that saves its state on the
  // signal gets the time to do it.
  kill(pid, SIGTERM);
  if (!childGone(pid, nowMs() + 5000)) {
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
  }
  if (mapped < 0 || marked < 0) {
    fprintf(stderr, "startup_probe: %s showed no window in time\n", argv[2]);
    return 1;
  }
  printf("%.1f %.1f %ld %ld %ld %ld %.0f %.0f %ld\n", mapped, marked, peak, priv, settledPeak,
         settledPriv, cpuMs, busyUntil, settledDirty);
  return 0;
}
