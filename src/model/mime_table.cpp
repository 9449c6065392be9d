/*
 * Builds one table from two texts, the embedded one and then the user's file, and answers lookups
 * from it. Both go through the same parser, which drops duplicates as it appends. The list of
 * types is sorted once after both are read, because the check for a known type is a binary search;
 * the types of an extension come from a map instead.
 */
#include "model/mime_table.h"

#include "core/text.h"

#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tsl {

namespace mime_data {
extern const char kEmbeddedMimeTypes[];
extern const std::size_t kEmbeddedMimeTypesSize;
}  // namespace mime_data

namespace {

bool contains(const std::vector<wxString>& list, const wxString& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The user's file is optional: a missing, unreadable or non-UTF-8 file adds nothing and
// says nothing.
wxString readUserFile() {
  wxLogNull quiet;
  wxFFile file(userMimeTypesPath(), "rb");
  if (!file.IsOpened()) return {};
  std::string raw;
  char buffer[65536];
  size_t got = 0;
  while ((got = file.Read(buffer, sizeof buffer)) > 0) raw.append(buffer, got);
  // A read error discards what was already read, so a partly read file adds nothing.
  if (file.Error()) return {};
  return fromUtf8(raw);
}

MimeTable buildMimeTable() {
  MimeTable table;
  // The embedded text goes first, so its types precede the user's for a shared extension; the
  // user's file can add types but not remove or reorder them.
  parseMimeTypes(
      fromUtf8(std::string_view(mime_data::kEmbeddedMimeTypes, mime_data::kEmbeddedMimeTypesSize)),
      table);
  const wxString user = readUserFile();
  if (!user.empty()) parseMimeTypes(user, table);
  // This order must stay the same as the comparison in isKnownMimeType, or its binary search would
  // miss entries.
  std::sort(table.allTypes.begin(), table.allTypes.end(),
            [](const wxString& a, const wxString& b) { return a.compare(b) < 0; });
  return table;
}

}  // namespace

void parseMimeTypes(const wxString& text, MimeTable& table) {
  wxStringTokenizer lines(text, "\r\n", wxTOKEN_STRTOK);
  while (lines.HasMoreTokens()) {
    wxString line = lines.GetNextToken();
    const int hash = line.Find('#');
    // The comment is cut before trimming, so "text/plain txt # note" leaves "text/plain txt" and a
    // line holding only a comment becomes empty.
    if (hash != wxNOT_FOUND) line.Truncate(static_cast<size_t>(hash));
    line.Trim(true).Trim(false);
    if (line.empty()) continue;
    const size_t split = line.find_first_of(" \t");
    wxString type = split == wxString::npos ? line : line.Left(split);
    type.Trim(true).Trim(false);
    if (type.empty() || type.Find('/') == wxNOT_FOUND) continue;
    const wxString rest = split == wxString::npos ? wxString() : line.Mid(split);
    bool gaveExtension = false;
    wxStringTokenizer pieces(rest, " \t", wxTOKEN_STRTOK);
    while (pieces.HasMoreTokens()) {
      const wxString extension = pieces.GetNextToken().Lower();
      if (extension.empty()) continue;
      std::vector<wxString>& types = table.typesByExtension[extension];
      if (!contains(types, type)) types.push_back(type);
      gaveExtension = true;
    }
    // A type on a line without extensions is left out, so isKnownMimeType does not find it unless
    // another line gives it one.
    if (gaveExtension && !contains(table.allTypes, type)) table.allTypes.push_back(type);
  }
}

wxString userMimeTypesPath() {
  // The settings folder: $XDG_CONFIG_HOME/Tessaline, by default ~/.config/Tessaline.
  std::string folder;
  // A relative or empty value is passed over in favour of the folder under HOME.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.config";
  }
  return fromFileName(folder + "/Tessaline/mime.types");
}

const MimeTable& mimeTable() {
  // Initialised once even when several threads arrive together; later edits to the user's file are
  // not seen by this process.
  static const MimeTable table = buildMimeTable();
  return table;
}

bool isKnownMimeType(const wxString& type) {
  const std::vector<wxString>& all = mimeTable().allTypes;
  return std::binary_search(all.begin(), all.end(), type,
                            [](const wxString& a, const wxString& b) { return a.compare(b) < 0; });
}

const std::vector<wxString>& mimeTypesForExtension(const wxString& extension) {
  // Static because the function returns a reference, which must outlive the call for an unknown
  // extension as well.
  static const std::vector<wxString> none;
  const MimeTable& table = mimeTable();
  const auto found = table.typesByExtension.find(extension.Lower());
  return found == table.typesByExtension.end() ? none : found->second;
}

bool extensionHasMimeType(const wxString& extension, const wxString& type) {
  if (extension.empty() || type.empty()) return false;
  return contains(mimeTypesForExtension(extension), type);
}

}  // namespace tsl
