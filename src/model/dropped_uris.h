// The file list another program sends with a drop: a text/uri-list, of which only the URIs of
// local files become paths. The names keep their exact bytes, whatever they are.
#pragma once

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

}  // namespace tsl
