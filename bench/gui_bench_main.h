// The start of a benchmark program that needs windows: it opens the toolkit on the display,
// runs the benchmarks and closes the toolkit again. Without a display it says so and succeeds,
// so a run of every benchmark does not fail on a machine without X.
#pragma once

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Opens the toolkit on the X display for a program named argv0; false when it cannot. The
// programs that time one showing of a window start it themselves, inside the span they time.
inline bool startToolkit(char* argv0) {
  setenv("GDK_BACKEND", "x11", 0);
  wxApp::SetInstance(new wxApp());
  int argc = 1;
  char* argv[] = {argv0, nullptr};
  return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
}

inline int runGuiBenchmarks(int argc, char** argv, const char* name) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "%s: no X display; skipped (run it under xvfb-run)\n", name);
    return 0;
  }
  if (!startToolkit(argv[0])) {
    std::fprintf(stderr, "%s: the display cannot be opened; skipped\n", name);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}

}  // namespace bench
