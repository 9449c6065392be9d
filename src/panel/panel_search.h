// Find Files results in a panel: the hits are listed as they are found, and the place of the
// results runs the search. This turns the panel to them and finds their place for the panel's
// callers. GUI thread only; owned by the panel, which it reaches only through Hooks.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>

namespace tsl {

class FileSystemModel;
class ListingView;
class Place;
class SearchResultsModel;
class SearchResultsPlace;
struct SearchCriteria;

class PanelSearch {
 public:
  struct Hooks {
    // The model and the place shown; null before the first.
    std::function<FileSystemModel*()> model;
    std::function<Place*()> shownPlace;
    // The list or icon grid shown, the presentations the results show in; null in any other.
    std::function<ListingView*()> listing;
    // The directory shown, where the source lists one; nothing otherwise.
    std::function<std::optional<wxString>()> shownDirectory;
    // The panel shows results as a new source.
    std::function<void(std::unique_ptr<SearchResultsModel> results)> showResults;
  };
  explicit PanelSearch(Hooks hooks) : hooks_(std::move(hooks)) {}

  // Shows a new search below startDirectory in the panel and starts it; a search still
  // running here is given up. Only a list or icons presentation takes it.
  void start(const wxString& startDirectory, SearchCriteria criteria);
  // Esc: stops the running search, keeping what it found; false when none runs.
  bool cancel();
  bool isSearching() const;
  // The model when the panel shows search results; null otherwise.
  SearchResultsModel* model() const;
  // The place of the results shown; null otherwise.
  SearchResultsPlace* place() const;

 private:
  Hooks hooks_;
};

}  // namespace tsl
