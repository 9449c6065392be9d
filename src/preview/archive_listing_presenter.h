// An archive shown by the file view as its listing, read by a background job. In a panel the
// listing waits out of sight until it fills a page or a delay has passed, so a quick listing
// never flashes its "Reading archive…" state; the viewer window shows it at once. A member
// named like an archive that is none is shown as content instead. GUI thread only; owned by
// its file view, which outlives it.
#pragma once

#include "archive/archive_location.h"
#include "jobs/archive_scan_job.h"
#include "preview/view_host.h"
#include "preview/view_jobs.h"

#include <wx/string.h>
#include <wx/timer.h>

namespace tsl {

class TextPagerView;

class ArchiveListingPresenter {
 public:
  explicit ArchiveListingPresenter(ListingViewHost& view);
  ~ArchiveListingPresenter();
  ArchiveListingPresenter(const ArchiveListingPresenter&) = delete;
  ArchiveListingPresenter& operator=(const ArchiveListingPresenter&) = delete;

  // Lists the archive at location, or its member when member is not empty.
  void start(const ArchiveLocation& location, const wxString& member);
  // Stops the running listing; what was listed so far stays.
  void stop();
  // Gives the listing up and lets go of its pager.
  void reset();

  bool inProgress() const { return inProgress_; }
  // The listing runs and has not yet the rows the keys typed for it move through (two pages,
  // or all there are once it ends): they wait.
  bool rowsToCome() const { return inProgress_ && !rowsIn_; }
  // The listing on screen; null when none is.
  TextPagerView* shownPager() const { return shown_; }

 private:
  void showStaged();
  void reportSize();
  // Those rows are on screen: the keys kept for them go to them.
  void rowsArrived();

  ListingViewHost& view_;
  TextPagerView* shown_ = nullptr;
  TextPagerView* staged_ = nullptr;
  wxTimer timer_;
  bool inProgress_ = false;
  bool rowsIn_ = false;
  ViewJobSlot<ArchiveScanJob> scans_;
};

}  // namespace tsl
