// Waiting for a panel's listings, which are read off the GUI thread.
#pragma once

#include "panel/panel.h"
#include "support/gui_test.h"

#include <memory>

namespace tsl::test {

// Runs the event loop until no listing is on its way to the panel.
inline bool settled(const Panel& panel) {
  return waitFor([&panel] { return !panel.isLoading(); });
}

// Shows a local directory in the panel and waits for it; false when it could not be read.
inline bool showDirectory(Panel& panel, const wxString& directory) {
  auto failed = std::make_shared<bool>(false);
  if (!panel.navigateTo(directory, wxString(), [failed] { *failed = true; })) return false;
  return settled(panel) && !*failed;
}

}  // namespace tsl::test
