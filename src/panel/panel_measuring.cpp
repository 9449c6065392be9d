/*
 * Runs the measuring of marked directories through a runner and hands the sizes to the listing
 * shown when they arrive. measuring_ and paths_ describe the current run, and again_ asks for one
 * more after it. A finished run clears the first two before it looks at again_. An operation about
 * to change the disk can end a run early, and directories it doesn't touch are then measured anew.
 */
#include "panel/panel_measuring.h"

#include "core/preferences.h"
#include "jobs/plan_walk.h"
#include "model/marked_set.h"
#include "model/path_relations.h"
#include "views/listing_view.h"

#include <algorithm>
#include <utility>

namespace tsl {

namespace {

// A text of its own for a worker: wxString keeps conversion caches that two threads must
// not share.
wxString workerCopy(const wxString& text) { return wxString(text.wc_str()); }

// One path is the other or lies inside it.
bool overlaps(const wxString& a, const wxString& b) {
  // Both directions count: a walk of /a enters /a/b, and a walk of /a/b lies inside a changed /a.
  return pathContains(a, b) || pathContains(b, a);
}

}  // namespace

PanelMeasuring::PanelMeasuring(wxEvtHandler* owner, Hooks hooks)
    : hooks_(std::move(hooks)), runner_(owner) {}

void PanelMeasuring::launch(std::vector<wxString> directories) {
  measuring_ = true;
  // This copy stays with the GUI thread, for stopMeasuringUnder to compare with; the workers get
  // their own below.
  paths_ = directories;
  std::vector<wxString> paths;
  paths.reserve(directories.size());
  for (const wxString& d : directories) paths.push_back(workerCopy(d));
  runner_.start(
      std::move(paths),
      [this](std::vector<MeasureJob::Measured> measured) {
        // Asked for at delivery, since the panel may have changed its presentation since the
        // launch; without a listing the results are dropped.
        ListingView* listing = hooks_.listing();
        if (!listing) return;
        for (MeasureJob::Measured& m : measured) {
          listing->setMeasuredSize(m.path, m.totals, m.complete, std::move(m.records));
        }
      },
      [this](bool) {
        // Must be reset before the call below, which would otherwise only set again_ and start
        // nothing.
        measuring_ = false;
        paths_.clear();
        if (again_) {
          again_ = false;
          measureUnmeasuredMarked();
        }
      },
      optimizeWorkload);
}

void PanelMeasuring::measureUnmeasuredMarked() {
  ListingView* listing = hooks_.listing();
  if (!listing) {
    runner_.cancel();
    measuring_ = false;
    return;
  }
  if (measuring_) {
    // Any number of mark changes during a measurement make one more measurement.
    again_ = true;
    return;
  }
  // Archive members and remote entries have no directories on this machine to walk.
  std::vector<wxString> directories;
  if (hooks_.walkable()) directories = listing->directoriesToMeasure();
  if (directories.empty()) {
    runner_.cancel();
    return;
  }
  launch(std::move(directories));
}

void PanelMeasuring::measureMarkedDirectories() {
  ListingView* listing = hooks_.listing();
  if (!listing || !hooks_.walkable()) return;
  std::vector<wxString> directories;
  for (const MarkedItem& item : listing->markedSet().items) {
    // Links are left out, and so are items without a path.
    if (item.isDirectory && !item.isLink && !item.path.empty()) directories.push_back(item.path);
  }
  if (directories.empty()) return;
  if (measuring_) {
    again_ = true;
    return;
  }
  launch(std::move(directories));
}

void PanelMeasuring::stopMeasuringUnder(const std::vector<wxString>& paths) {
  if (!measuring_ || paths_.empty() || paths.empty()) return;
  auto touched = [&](const wxString& measured) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const wxString& p) { return overlaps(measured, p); });
  };
  // A run that touches none of the paths goes on undisturbed.
  if (std::none_of(paths_.begin(), paths_.end(), touched)) return;
  // Joins the threads: none may still walk inside the paths when the operation begins.
  runner_.cancelAndWait();
  measuring_ = false;
  again_ = false;
  paths_.clear();
  ListingView* listing = hooks_.listing();
  if (!listing) return;
  std::vector<wxString> rest = listing->directoriesToMeasure();
  // With /a and /b still to measure and an operation on /a/x, only /b is launched again; /a would
  // lead the walk back into the changing paths.
  std::erase_if(rest, touched);
  if (!rest.empty()) launch(std::move(rest));
}

void PanelMeasuring::noteDirectoryTotals(const wxString& path, const DirTotals& totals,
                                         std::shared_ptr<WalkRecords> records) {
  ListingView* listing = hooks_.listing();
  // Without records the totals are not taken; those accepted are stored as complete.
  if (!optimizeWorkload || !listing || path.empty() || !records) return;
  listing->setMeasuredSize(path, totals, true, std::move(records));
}

void PanelMeasuring::forgetDirectoryTotals() {
  forget();
  if (ListingView* listing = hooks_.listing()) listing->clearMeasuredSizes();
}

// Also drops a requested further run. It cancels without waiting for the threads, unlike
// stopMeasuringUnder, and leaves the sizes already in the listing.
void PanelMeasuring::forget() {
  runner_.cancel();
  measuring_ = false;
  again_ = false;
  paths_.clear();
}

}  // namespace tsl
