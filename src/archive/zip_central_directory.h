// Which members of a ZIP file stored no Unix permissions, read straight from the central
// directory. The archive library fills in default permission bits for such members; the
// names found here let the caller clear them again.
#pragma once

#include <wx/string.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace tsl {

// The raw stored names (bytes as in the file, undecoded) of the members whose central
// directory record carries no Unix permission bits: made on a host other than Unix or macOS,
// or with all twelve permission bits clear. No value when the file is not a ZIP that can be
// walked (not a regular file, no end record, bad ZIP64 records, a directory larger than
// 256 MiB, or a malformed record anywhere).
std::optional<std::unordered_set<std::string>> readZipNamesWithoutPermissions(const wxString& path);

}  // namespace tsl
