// What a panel makes of a drop: the file names other programs send as a text/uri-list, and
// whether the pointer offers a copy, a move or nothing. The window side lives with the panel;
// these decisions are plain functions so that every case can be checked without a drag.
#pragma once

#include <wx/dnd.h>
#include <wx/string.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

// The bytes a URI part stands for: each "%XX" becomes the byte XX, every other character
// stays. Nothing when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);

// The path bytes of a file URI that names a file on this machine: the scheme is "file" (in
// any case), the host is empty, "localhost" or hostName, and the path is absolute. Nothing
// for any other URI, and for paths no file can have: an escaped "/" or NUL inside a name, a
// "." or ".." step (a dropped ".." would be copied as the destination's own parent), a
// fragment, or the root itself. Repeated and trailing slashes are dropped.
std::optional<std::string> localPathOfUri(std::string_view uri, std::string_view hostName);

// A dropped text/uri-list: one URI a line (CRLF or LF), "#" lines are comments, a trailing NUL
// is ignored.
struct DroppedUris {
  std::vector<wxString> paths;       // the local files, names exact (any bytes)
  std::vector<std::string> refused;  // the URIs that name no local file, as they were sent
};
DroppedUris parseUriList(std::string_view list, std::string_view hostName);

// Where the drag over a panel comes from.
enum class DragOrigin {
  ThisPanel,   // a drag of this process out of the panel's own listing
  OtherPanel,  // a drag of this process out of another panel's listing
  Outside,     // another program, or a window of this process that is no panel
};

// The pointer's offer over a panel: never onto itself, never into a panel that takes no
// drops, nothing while an operation runs; from another panel a move while the move key is
// held, else a copy; from outside always a copy.
wxDragResult dropEffect(DragOrigin origin, bool panelAccepts, bool operationRunning,
                        bool moveHeld);

// The message that refuses a drop of URIs that name no local file.
wxString nonLocalDropMessage(const std::vector<std::string>& refused);

}  // namespace tsl
