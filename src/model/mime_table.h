// File-name extensions to Internet media types (MIME types), from the table embedded in the
// program plus the user's own "mime.types" beside the settings file.
#pragma once

#include <wx/string.h>

#include <map>
#include <vector>

namespace tsl {

struct MimeTable {
  // Every type that has at least one extension, once each, sorted by code units.
  std::vector<wxString> allTypes;
  // Lower-cased extension (no dot) to its types, once each, in the order first read.
  std::map<wxString, std::vector<wxString>> typesByExtension;
};

// The process-wide table, built on first use; read-only afterwards and safe from any thread.
const MimeTable& mimeTable();

bool isKnownMimeType(const wxString& type);
// The types of an extension (any case, without the dot); an empty list for an unknown one.
const std::vector<wxString>& mimeTypesForExtension(const wxString& extension);
bool extensionHasMimeType(const wxString& extension, const wxString& type);

// Adds the lines of a text in the "mime.types" shape to a table: a type containing "/",
// then its extensions separated by blanks or tabs; "#" starts a comment. New types are
// appended to allTypes unsorted; the caller sorts once everything is read.
void parseMimeTypes(const wxString& text, MimeTable& table);

// Where the user's own table is looked for: "mime.types" in the per-user data folder.
wxString userMimeTypesPath();

}  // namespace tsl
