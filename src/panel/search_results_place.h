// A Find Files search shown in a panel: the hits are the listing, growing while the search
// runs, with the progress in the notice strip and the count in the header. The place owns the
// search and where leaving the results goes back to; the results themselves are the model the
// panel shows, which the panel keeps below an archive opened from a hit. GUI thread only.
#pragma once

#include "panel/panel_job_slot.h"
#include "panel/place.h"
#include "search/hit_block.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsl {

class PlaceHost;
class SearchJob;
class SearchResultsModel;
struct SearchCriteria;
struct SearchOutcome;

class SearchResultsPlace final : public Place {
 public:
  explicit SearchResultsPlace(PlaceHost& host);
  // A search still finishing is given up without being waited for.
  ~SearchResultsPlace() override;

  SearchResultsPlace* searchResults() const override {
    return const_cast<SearchResultsPlace*>(this);
  }

  // Starts the search below startDirectory into the results the host shows; leaving them
  // goes back to returnDirectory, the cursor on returnName.
  void start(const wxString& startDirectory, SearchCriteria criteria,
             const wxString& returnDirectory, const wxString& returnName);
  // Esc: stops the running search, keeping what it found; false when none runs.
  bool cancel();
  bool isRunning() const { return running_; }
  // The results are being replaced: the search reports nothing more and is not waited for.
  void stop();
  // The results the host shows; null while it shows something else.
  SearchResultsModel* model() const;

  // Enter on a hit: an archive opens in the panel, anything else is shown in its directory;
  // the ".." row leaves the results.
  bool activateRow(std::size_t row) override;
  // Back to the folder the search started from, the cursor where it was; the results and this
  // place go.
  void leave();
  // A file operation changed these paths: hits that went are removed, the others read again.
  void refreshHits(const std::vector<wxString>& changedPaths);
  // The header of the results: where the search started and how it stands.
  wxString headerText() const;

 private:
  class HitTimer final : public wxTimer {
   public:
    explicit HitTimer(SearchResultsPlace& place) : place_(place) {}
    void Notify() override { place_.showPendingHits(); }

   private:
    SearchResultsPlace& place_;
  };

  void appendHits(HitBatch batch);
  // Tells the running search the order the results keep, so that it sends its hits sorted.
  void passSortOn();
  void progress(const wxString& directory, std::int64_t scanned);
  void finished(const SearchOutcome& outcome);
  // False when there was nothing to show.
  bool showPendingHits();
  // From the search's start until its first hits are shown, the keys that move through the
  // results wait: typed then, they would find only the parent row.
  void keepKeysUntilHits();
  void onListingKey(wxKeyEvent& event);
  void handKeptKeys();
  void letKeysGo();

  PlaceHost& host_;
  // The running search and stopped ones still finishing.
  PanelJobSlot<SearchJob> slot_;
  bool running_ = false;
  wxString returnDirectory_;
  wxString returnName_;
  // Batches that arrived and are not shown yet, each kept as it came; the timer shows them.
  // It first runs from the search's start, so that the first hits come together. The pause
  // after a showing starts short, so that the first hits follow each other closely,
  // and doubles with each showing up to the longest: every showing draws the listing again,
  // and a long search would otherwise spend more of the GUI thread drawing than listing all
  // its hits at once costs.
  static constexpr int kFirstHitPaceMillis = 100;
  static constexpr int kLongestHitPaceMillis = 400;
  int hitPaceMillis_ = kFirstHitPaceMillis;
  std::vector<HitBatch> pending_;
  HitTimer hitTimer_;
  wxWeakRef<wxWindow> keysFrom_;
  bool keepingKeys_ = false;
  std::vector<wxKeyEvent> keptKeys_;
};

}  // namespace tsl
