// The modal dialog in which the user says what to look for below the folder the active panel
// shows: names only, or names, contents, kinds and the advanced part. Every field is checked
// while the user types; OK closes only once the answers compile into criteria. GUI thread only.
#pragma once

#include "search/search_criteria.h"

#include <wx/dialog.h>

namespace tsl {

class FindFilesDialog : public wxDialog {
 public:
  enum class Mode { FindFiles = 0, SearchInFiles = 1 };

  FindFilesDialog(wxWindow* parent, const wxString& root, Mode mode);
  ~FindFilesDialog() override;

  // The compiled criteria; meaningful after the dialog ended with OK.
  SearchCriteria criteria;
};

}  // namespace tsl
