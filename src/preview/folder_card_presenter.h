// A folder in the file view: its totals are counted by a background job. A quick count is
// shown once, when it is done; a slow one puts the folder's card up after a delay and updates
// it as the count goes on. GUI thread only; owned by its file view, which outlives it.
#pragma once

#include "jobs/directory_totals_job.h"
#include "preview/view_host.h"
#include "preview/view_jobs.h"

#include <wx/string.h>
#include <wx/timer.h>

namespace tsl {

class FolderCardPresenter {
 public:
  explicit FolderCardPresenter(FolderViewHost& view);
  ~FolderCardPresenter();
  FolderCardPresenter(const FolderCardPresenter&) = delete;
  FolderCardPresenter& operator=(const FolderCardPresenter&) = delete;

  // Counts folder (a link to linkTarget when that is not empty) and shows its card.
  void start(const wxString& folder, const wxString& linkTarget);
  // Gives the count up: nothing it still delivers reaches the view.
  void reset();

 private:
  void onTimer(wxTimerEvent& event);
  void showCounting();

  FolderViewHost& view_;
  wxTimer timer_;
  wxString folder_;
  wxString linkTarget_;
  DirTotals totals_;
  bool cardShown_ = false;
  ViewJobSlot<DirInfoJob> jobs_;
};

}  // namespace tsl
