// The hits of one Find Files search as a listing: a ".." row that leads back to the folder the
// search started from, then the hits in one flat list, each named by its path below that
// folder. Browsed, sorted, marked and acted on like a directory; GUI thread only.
#pragma once

#include "model/file_system_model.h"
#include "search/search_walk.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace tsl {

class SearchResultsModel final : public FileSystemModel {
 public:
  struct RefreshResult {
    std::uint64_t refreshed = 0;  // hits whose facts were read again
    // Rows removed because their item is gone, ascending, numbered as before the removal.
    std::vector<std::uint64_t> removedRows;
  };

  // root loses its trailing "/" while more than one character is left.
  explicit SearchResultsModel(wxString root);
  // The rows point into the batches.
  SearchResultsModel(const SearchResultsModel&) = delete;
  SearchResultsModel& operator=(const SearchResultsModel&) = delete;

  // Takes the batch in after the rows there are; once a sort was chosen, the batch is merged
  // into the rows in that order. Tells nobody: the panel reloads its view.
  void appendHits(std::vector<SearchHit> batch);
  // The same for batches gathered while the view was not told, merged in as one. The hits stay
  // in their batches, where the search made them: no hit is moved or copied.
  void appendBatches(std::vector<std::vector<SearchHit>> batches);

  // After a file operation: the hits at or below one of paths are read again, and those that
  // no longer exist (a dangling link still exists) are removed. The rows keep their order until
  // the next setSort, which puts the hits read again where their new facts belong.
  RefreshResult refreshUnder(const std::vector<wxString>& paths);

  // Search results cannot be listed again from a path.
  bool load(const wxString& path) override;
  const wxString& path() const override { return root_; }
  size_t rowCount() const override { return rows_.size(); }
  void setSort(int key, bool ascending) override;
  int sortKey() const override { return sortKey_; }
  bool sortAscending() const override { return ascending_; }
  const FileEntry& entry(size_t row) const override { return rows_[row]->entry; }
  ModelCapabilities capabilities() const override;
  SearchResultsModel* searchResults() const override {
    return const_cast<SearchResultsModel*>(this);
  }
  // The hit's own path; empty for the ".." row and past the end.
  wxString fullPath(size_t row) const override;
  wxString enterPath(size_t row) const override { return fullPath(row); }
  // Going up leads to where the search started.
  wxString parentPath() const override { return root_; }

  // The search's outcome, written by the panel when the search ends.
  bool capped = false;
  bool stopped = false;
  int linksNotFollowed = 0;
  int archivesSkipped = 0;

 private:
  void sortRows();

  wxString root_;
  // The hits in the batches they came in, the ".." row's first;
  // a hit removed from the rows stays here unshown. A batch taken is never grown, so its hits
  // stay where they are: gathering them into one array would move every hit once more, and
  // first-touch 300-odd bytes of fresh memory for each, on the GUI thread.
  std::vector<std::vector<SearchHit>> batches_;
  // The rows as shown. Keeping them in order moves these alone: merging a batch into 20,000
  // rows moves as many pointers, not as many hits.
  std::vector<SearchHit*> rows_;
  int sortKey_ = 0;
  bool ascending_ = true;
  int collation_ = 0;
  bool sortApplied_ = false;
  bool inOrder_ = true;  // false once refreshed facts may have left the rows out of order
};

}  // namespace tsl
