// What the shortcut card and the preview's shortcut preparation make of a parsed shortcut:
// the target that counts, whether it is still there, and the texts for its properties.
// Everything works on its arguments alone except LinkTarget::isMissing and isOnLocalDrive,
// which ask the system (any thread).
#pragma once

#include "formats/shortcuts/shell_link.h"

#include <wx/string.h>

#include <cstdint>

namespace tsl {

struct LinkTarget {
  wxString text;
  // A file-system path (perhaps with %NAME% references, or relative), not a shell name.
  bool isFileSystemPath = false;
  // False when the item list could only partly be converted.
  bool complete = true;

  // The target file or folder is gone. Only a complete, absolute file-system target on a
  // local drive can be missing: network targets are never reported missing, since a server
  // that does not answer says nothing about the file. A target written in Windows form
  // cannot be reached here and so counts as missing unless it names a network share.
  bool isMissing() const;
};

LinkTarget linkTarget(const ShellLink& link);

// %NAME% references expanded; empty unless the result is absolute, as a Windows path (drive
// letter or UNC name) or as a path of this system.
wxString absoluteExpandedPath(const wxString& text);

// False for UNC names and paths on a network mount.
bool isOnLocalDrive(const wxString& path);

// Lower-cased, everything after the first full stop of the target's name.
wxString linkTargetExtension(const ShellLink& link);
bool linkTargetIsDirectory(const ShellLink& link);
wxString linkCommandLine(const ShellLink& link);
wxString linkTargetLocation(const ShellLink& link);
wxString linkIconText(const ShellLink& link);
wxString describeHotkey(std::uint32_t hotkey);
wxString describeShowCommand(std::uint32_t showCommand);
wxString describeCompatLayer(const wxString& layer);

}  // namespace tsl
