// A Find Files search shown in the panel: the panel turns to the results, whose place runs the
// search.
#include "panel/panel.h"

#include "model/file_system_model.h"
#include "panel/place.h"
#include "panel/search_results_place.h"
#include "search/search_job.h"
#include "search/search_results_model.h"
#include "views/listing_view.h"

#include <utility>

namespace tsl {

SearchResultsModel* Panel::searchModel() const {
  return model_ ? model_->searchResults() : nullptr;
}

SearchResultsPlace* Panel::searchPlace() const {
  return place_ ? place_->searchResults() : nullptr;
}

void Panel::startSearch(const wxString& startDirectory, SearchCriteria criteria) {
  if (!listing_) return;
  if (presentation_ != Presentation::List && presentation_ != Presentation::Icons) return;
  const wxString returnDirectory =
      source().listsDirectory() && model_ ? model_->path() : startDirectory;
  const wxString returnName = listing_->cursorEntry().name;
  // Installing the results resets the previous source's work, a running search with it.
  installSource(SourceKind::SearchResults, std::make_unique<SearchResultsModel>(startDirectory));
  if (SearchResultsPlace* search = searchPlace()) {
    search->start(startDirectory, std::move(criteria), returnDirectory, returnName);
  }
}

bool Panel::cancelSearch() {
  SearchResultsPlace* search = searchPlace();
  return search && search->cancel();
}

bool Panel::isSearching() const {
  const SearchResultsPlace* search = searchPlace();
  return search && search->isRunning();
}

}  // namespace tsl
