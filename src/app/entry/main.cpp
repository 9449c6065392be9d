// The toolkit's usual entry: it creates the application object, which prepares the process
// before the toolkit starts.
#include "app/app.h"
#include "platform/time_zone.h"

// Before any thread exists: converting thousands of archive times then reads no zone file.
[[maybe_unused]] static const bool tslLocalZonePinned = (tsl::pinLocalTimeZone(), true);

wxIMPLEMENT_APP(tsl::App);
