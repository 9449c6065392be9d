// Reading a link back from the file system.
//
// Symbolic links are the only links this system has: readReparsePoint answers for them and
// for nothing else. Junctions and volume mount points do not exist as links here; the
// operations that would make one fail with kJunctionsUnsupported.
#pragma once

#include "platform/reparse_tags.h"

#include <wx/string.h>

#include <cstdint>
#include <string>

namespace tsl {

// The reason for a junction operation on this system, read after the item's path.
inline constexpr const char* kJunctionsUnsupported = "junctions are not supported on this system";

// The reason for a link whose target could not be read in full.
inline constexpr const char* kUnreadableLink = "holds a reparse point that could not be read";

struct ReparseTarget {
  // The link was read.
  bool ok = false;
  std::uint32_t tag = 0;
  // The link's target exactly as stored (bytes through the lossless file-name bridge).
  wxString target;
  // The target is relative to the link's directory (does not begin with '/').
  bool relative = false;
  // The link leads to a directory (followed through to its final target).
  bool isDirectory = false;
  // The target names a volume rather than a path; never set on this system.
  bool namesVolume = false;
  // Why the link could not be read: the system's text, or kUnreadableLink.
  std::string error;
};

// Reads the symbolic link at path without following it. A path that is not a symbolic link
// fails with the system's text for the refused read.
ReparseTarget readReparsePoint(const wxString& path);

// The path without a leading "\??\" or "\\?\", with a following "UNC\" (any case) turned
// into "\\". For text that came from a Windows system (archives, shortcut files); link
// targets read here are never passed through it.
wxString stripNtPrefix(const wxString& path);

}  // namespace tsl
