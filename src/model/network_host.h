// Computers and shares of the network as the drive list shows them. A computer is addressed
// as smb://host, a share as smb://host/share.
#pragma once

#include <wx/string.h>

namespace tsl {

struct NetworkHost {
  wxString name;        // shown for the computer
  wxString serverPath;  // smb://host; the share listing and sign-in address it through this
};

struct NetworkShare {
  wxString name;  // the share name
  wxString path;  // the host's serverPath, "/" and the share name
};

// The comparison key of a computer name or server path: lower case, without "smb://", the
// leading and trailing separators and dots, and one ".local" suffix; so "\\NAS",
// "nas.local" and "smb://Nas.local./" are the same computer.
wxString hostKey(const wxString& text);

}  // namespace tsl
