/* For bench/compare-heavy-inputs.sh with a program built before it logged its busy stretches
 * (SHIM=1): loaded into the program ahead of its libraries, it wraps the main context's poll
 * call as the program's own watch does and writes "GUI thread busy for N ms" to standard error
 * for every stretch over 50 ms between two polls of the thread that loaded it (the main one).
 *
 * Built by the script with: cc -O2 -shared -fPIC gui_busy_shim.c $(pkg-config --cflags --libs
 * glib-2.0) */
#include <glib.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static GPollFunc previousPoll;
static pthread_t guiThread;
static int sawPoll;
static long long leftPoll;

static long long nowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static gint watchedPoll(GPollFD* fds, guint count, gint timeout) {
  GPollFunc poll = previousPoll ? previousPoll : g_poll;
  if (!pthread_equal(pthread_self(), guiThread)) return poll(fds, count, timeout);
  if (sawPoll && nowMs() - leftPoll > 50) {
    fprintf(stderr, "GUI thread busy for %lld ms\n", nowMs() - leftPoll);
  }
  const gint ready = poll(fds, count, timeout);
  sawPoll = 1;
  leftPoll = nowMs();
  return ready;
}

__attribute__((constructor)) static void installWatch(void) {
  /* Only this process: the web page's processes and programs it starts write elsewhere. */
  unsetenv("LD_PRELOAD");
  guiThread = pthread_self();
  GMainContext* context = g_main_context_default();
  previousPoll = g_main_context_get_poll_func(context);
  g_main_context_set_poll_func(context, watchedPoll);
}
