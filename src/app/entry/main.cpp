// The toolkit's usual entry: it creates the application object, which prepares the process
// before the toolkit starts.
#include "app/app.h"

wxIMPLEMENT_APP(tsl::App);
