// What a panel can be brought back to: the source and place it shows, how it shows them, its
// tabs and the active one, and its memory of the last Attributes change. The panel manager
// captures one per panel when the session is saved and hands them back when a session or a
// layout is restored; the settings file keeps all but the Attributes memory, which only travels
// between a panel and the manager within one run.
#pragma once

#include "panel/panel_tabs.h"
#include "ui/presentation.h"
#include "views/listing_view.h"

#include <wx/string.h>

#include <vector>

namespace tsl {

struct PanelSnapshot {
  // Only Local, Ftp, Network and DriveList are ever captured: an archive comes back as the
  // folder that holds it, search results as the folder the search started from.
  SourceKind source = SourceKind::Local;
  // Local: the folder shown. Drive list: the last local folder. Ftp, network: empty.
  wxString path;
  Presentation presentation = Presentation::List;
  SortKey sortKey;
  int attributesKind = 0;
  std::vector<wxString> attributesPaths;
  bool attributesFlag = false;
  // Position in tabs; -1 for none ("All").
  int activeTab = -1;
  std::vector<PanelTab> tabs;
};

// Every field counts except the tabs' ids, which a panel gives afresh when it takes the tabs.
bool sameSnapshot(const PanelSnapshot& a, const PanelSnapshot& b);

}  // namespace tsl
