// The icon a shortcut shows and a type description of its target, for the shortcut card.
// Icons inside executables are read straight from the file's resource section and
// reassembled into a complete .ico file; nothing is run and no system icon service is asked.
// Everything here reads files only and reports failure as an empty result; any thread.
#pragma once

#include "formats/shortcuts/shell_link.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tsl {

struct PeIcon {
  bool isPe = false;
  bool hasIconGroups = false;
  std::string ico;  // an .ico file; empty when no icon was found
};

// (offset from the start of the file, destination, count) → bytes read.
using PeReader = std::function<std::size_t(std::int64_t, void*, std::size_t)>;

// index ≥ 0: the index-th icon group in directory order; index < 0: the group whose
// resource ID is −index. Reads only the structures it needs, each checked against fileSize.
PeIcon readPeIcon(const PeReader& reader, std::int64_t fileSize, std::int32_t index);
PeIcon peIconIn(const wxString& path, std::int32_t index);

// .ico bytes from the shortcut's icon location, or from a program, library, control panel
// item, screen saver or icon file it points at; empty otherwise. Never read over the network.
std::string shortcutIcon(const ShellLink& link);

// The system's name for files with this (lower-case) extension, or for folders; fixed
// English texts when it has none.
wxString fileTypeName(const wxString& extension, bool isFolder);

}  // namespace tsl
