// What the Find Files window remembers from one search to the next: the texts and check boxes
// of its fields, kept process-wide and carried across restarts in the settings file.
#pragma once

#include <wx/string.h>

namespace tsl {

struct FindFilesFields {
  wxString nameMatch;    // "File name:"
  wxString nameExclude;  // "but not named:"
  wxString textInclude;  // "Containing text:"
  wxString textExclude;  // "Missing text:"
  wxString archInclude;  // archive file paths must contain
  wxString archExclude;  // archive file paths must not contain
  wxString dateFrom;     // "Modified after:"
  wxString dateTo;       // "before:"
  wxString sizeMin;      // "Larger than:"
  wxString sizeMax;      // "Smaller than:"
  wxString perms;        // no field shows it; only the settings file fills it
  bool typeFile = true;
  bool typeDir = true;
  bool typeArchive = true;
  bool advanced = false;
  bool archiveContent = false;
  // Not kept in the settings file: it lasts only while the program runs.
  bool followLinks = false;

  friend bool operator==(const FindFilesFields&, const FindFilesFields&) = default;
};

// The process-wide remembered fields, made with the defaults on first use. GUI thread only.
FindFilesFields& rememberedFindFields();

}  // namespace tsl
