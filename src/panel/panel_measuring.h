// Measuring the marked directories of a panel's listing, for the size column and the marked
// totals: one measurement at a time, mark changes during one making exactly one more. GUI
// thread only; the listing it asks for is the panel's current one, which may be none.
#pragma once

#include "jobs/measure_runner.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <vector>

class wxEvtHandler;

namespace tsl {

class ListingView;
struct DirTotals;
struct WalkRecords;

class PanelMeasuring {
 public:
  struct Hooks {
    // The listing shown now; null in a presentation without one.
    std::function<ListingView*()> listing;
    // Its directories are on this machine's disks, so they can be walked.
    std::function<bool()> walkable;
  };
  // owner receives the deliveries; it must outlive this.
  PanelMeasuring(wxEvtHandler* owner, Hooks hooks);

  // The marks changed: the marked directories not measured yet are measured.
  void measureUnmeasuredMarked();
  // Every marked directory is measured (again).
  void measureMarkedDirectories();
  // An operation is about to change these paths: no measuring thread may stay inside them.
  void stopMeasuringUnder(const std::vector<wxString>& paths);
  // Totals an operation's own walk found: the listing takes them as measured.
  void noteDirectoryTotals(const wxString& path, const DirTotals& totals,
                           std::shared_ptr<WalkRecords> records);
  // Measuring stops and the listing forgets every size measured.
  void forgetDirectoryTotals();
  // Another place is shown: what was being measured is no business of it.
  void forget();

  bool isMeasuring() const { return measuring_; }
  const std::vector<wxString>& pathsBeingMeasured() const { return paths_; }

 private:
  void launch(std::vector<wxString> directories);

  Hooks hooks_;
  MeasureRunner runner_;
  bool measuring_ = false;
  bool again_ = false;
  std::vector<wxString> paths_;
};

}  // namespace tsl
