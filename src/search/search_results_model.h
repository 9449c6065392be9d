// The hits of one Find Files search as a listing: a ".." row that leads back to the folder the
// search started from, then the hits in one flat list, each named by its path below that
// folder. Browsed, sorted, marked and acted on like a directory; GUI thread only.
#pragma once

#include "model/file_system_model.h"
#include "model/row_insertions.h"
#include "search/hit_block.h"
#include "search/search_walk.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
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

  // Takes the batches in after the rows there are; once a sort was chosen, their hits are
  // merged into the rows in that order, a batch already sorted in it as it comes. Tells nobody:
  // the panel reloads its view. The hits stay in their blocks, where the search made them: no
  // hit is moved or copied. Returns how many rows at the top are those that were there before,
  // in the same places and to stay there: none until a sort was chosen. inserted, when given,
  // says where the hits went among the rows they were merged into; it is left empty when the
  // rows were sorted afresh (keepsRowOrder() tells which before the call).
  std::size_t appendHitBatches(std::vector<HitBatch> batches, RowInsertions* inserted = nullptr);
  // Whether batches taken now are merged among the rows, which keep their order among
  // themselves: not before a sort was chosen, nor once refreshed facts or another collation
  // have the next sort put every row in its place again.
  bool keepsRowOrder() const;
  // The same for blocks of one batch that is not sorted.
  std::size_t appendBlocks(std::vector<HitBlock> blocks);
  // The same for hits kept whole.
  void appendHits(std::vector<SearchHit> batch);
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
  // The order batches are merged in, once a sort was chosen: a batch the search sorted in it
  // costs the GUI thread no sorting.
  std::optional<HitSortSpec> hitSort() const;
  // Compares the names' bytes, without making the entries of the rows before the one found.
  int rowOfName(const wxString& name) const override;
  bool sortAscending() const override { return ascending_; }
  // Made from the hit's record the first time it is asked for, and kept from then on.
  const FileEntry& entry(size_t row) const override { return entryOf(rows_[row]); }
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
  // A hit: its block in blocks_ and its record there.
  struct Row {
    std::uint32_t block = 0;
    std::uint32_t record = 0;
  };

  void sortRows();
  // Merges run, new rows in order's order, among the rows, which are in it too; returns how
  // many rows at the top kept their places. placed, when given, says where the new rows went.
  std::size_t mergeRun(const std::vector<Row>& run, const HitOrder& order, RowInsertions* placed);
  // inserted and then later, where later numbers the rows with those of inserted among them:
  // inserted becomes the two together, numbered as the rows were before both.
  static void addInsertions(RowInsertions& inserted, const RowInsertions& later);
  const HitRecord& recordOf(Row row) const { return blocks_[row.block].record(row.record); }
  const FileEntry& entryOf(Row row) const;
  HitSortView sortViewOf(Row row, const HitOrder& order) const;
  wxString fullPathOf(Row row) const;

  wxString root_;
  // The hits in the blocks they came in, the ".." row's first; a hit removed from the rows
  // stays here unshown.
  std::vector<HitBlock> blocks_;
  // The rows as shown. Keeping them in order moves these alone: merging a batch into 20,000
  // rows moves as many of these, not as many hits.
  std::vector<Row> rows_;
  // The entries made for the rows asked for, by block and record; an entry is never dropped
  // while the results last, since callers hold on to what entry() gives them.
  mutable std::unordered_map<std::uint64_t, std::unique_ptr<FileEntry>> made_;
  int sortKey_ = 0;
  bool ascending_ = true;
  int collation_ = 0;
  bool sortApplied_ = false;
  bool inOrder_ = true;  // false once refreshed facts may have left the rows out of order
};

}  // namespace tsl
