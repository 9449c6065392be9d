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
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

wxIMPLEMENT_APP(tsl::App);
