// Temporary files that hold archive members outside memory: private to the user (mode 0600),
// never inherited by started programs, and named uniquely in the temporary folder.
#pragma once

#include <wx/string.h>

namespace tsl {

struct TempFile {
  int fd = -1;    // open for writing, close-on-exec; -1 when nothing was made
  wxString path;  // empty when nothing was made
};

// A new, empty file whose name begins with prefix in $TMPDIR (else /tmp).
TempFile createTempFile(const wxString& prefix);

// Removes a temporary file; an empty path does nothing.
void removeTempFile(const wxString& path);

}  // namespace tsl
