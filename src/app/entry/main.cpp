// The toolkit's usual entry: it creates the application object, which prepares the process
// before the toolkit starts.
#include "app/app.h"
#include "platform/time_zone.h"

// Before any thread exists: converting thousands of archive times then reads no zone file.
[[maybe_unused]] static const bool tslLocalZonePinned = (tsl::pinLocalTimeZone(), true);

#if defined(__SANITIZE_ADDRESS__)
// Pango's font map keeps fontconfig's patterns in caches that the checker cannot always reach
// at exit (the font thread Pango starts may still hold them): memory of the system's font
// library, not ours, and reported or not depending on how far that thread had come.
// JavaScriptCore, which the web module loads for the viewer's pages, allocates from the system
// heap under the checker and keeps the only references in memory of its own threads that the
// checker does not see as it stops them at exit: its objects, not ours, reported or not
// depending on how far those threads had come.
// The accessibility bridge hears of every move of the keyboard from one window to another, and
// keeps some of what it sends the accessibility bus in libdbus's memory past the exit: the more
// such moves (a closing window hands the keyboard to the one under it itself), the more is
// reported; memory of the system's libraries, not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.0.so\n"
         "leak:libdbus-1.so\n";
}
// The checker's record of the dynamic thread-local blocks of the libraries the web module
// loads is at times stale as the process exits, and reading it crashed the checker itself
// ("Tracer caught signal 11") at the end of every run that had shown a web page.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

wxIMPLEMENT_APP(tsl::App);
