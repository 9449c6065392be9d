// A Find Files search shown in the panel: the panel turns to the results, whose place runs the
// search.
#include "panel/panel_search.h"

#include "model/file_system_model.h"
#include "panel/place.h"
#include "panel/search_results_place.h"
#include "search/search_job.h"
#include "search/search_results_model.h"
#include "views/listing_view.h"

#include <utility>

namespace tsl {

SearchResultsModel* PanelSearch::model() const {
  const FileSystemModel* shown = hooks_.model();
  return shown ? shown->searchResults() : nullptr;
}

SearchResultsPlace* PanelSearch::place() const {
  const Place* shown = hooks_.shownPlace();
  return shown ? shown->searchResults() : nullptr;
}

void PanelSearch::start(const wxString& startDirectory, SearchCriteria criteria) {
  const ListingView* listing = hooks_.listing();
  if (!listing) return;
  const wxString returnDirectory = hooks_.shownDirectory().value_or(startDirectory);
  const wxString returnName = listing->cursorEntry().name;
  // Showing the results resets the previous source's work, a running search with it.
  hooks_.showResults(std::make_unique<SearchResultsModel>(startDirectory));
  if (SearchResultsPlace* search = place()) {
    search->start(startDirectory, std::move(criteria), returnDirectory, returnName);
  }
}

bool PanelSearch::cancel() {
  SearchResultsPlace* search = place();
  return search && search->cancel();
}

bool PanelSearch::isSearching() const {
  const SearchResultsPlace* search = place();
  return search && search->isRunning();
}

}  // namespace tsl
