#include "search/search_results_model.h"

#include "model/entry_order.h"
#include "model/local_dir_reader.h"
#include "model/path_relations.h"
#include "platform/file_status.h"
#include "search/search_hit_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tsl {

SearchResultsModel::SearchResultsModel(wxString root)
    : root_(normalizedSearchRoot(std::move(root))) {
  FileEntry parent;
  parent.name = "..";
  parent.isDirectory = true;
  parent.isParent = true;
  batches_.emplace_back();
  batches_.back().emplace_back(std::move(parent), wxString());
  makeSortKey(batches_.back().back());
  rows_.push_back(&batches_.back().back());
}

void SearchResultsModel::appendHits(std::vector<SearchHit> batch) {
  std::vector<std::vector<SearchHit>> batches;
  batches.push_back(std::move(batch));
  appendBatches(std::move(batches));
}

void SearchResultsModel::appendBatches(std::vector<std::vector<SearchHit>> batches) {
  const std::size_t old = rows_.size();
  for (std::vector<SearchHit>& batch : batches) {
    if (batch.empty()) continue;
    for (SearchHit& hit : batch) {
      // The search makes the keys on its worker; hits from elsewhere get theirs here.
      if (!hit.key.made) makeSortKey(hit);
      rows_.push_back(&hit);
    }
    // Moving the vector keeps its hits where they are.
    batches_.push_back(std::move(batch));
  }
  if (!sortApplied_ || !inOrder_) {
    if (sortApplied_) sortRows();
    return;
  }
  // The rows shown are sorted already: the new ones are sorted alone and merged in from the
  // back, in place, so that a long search neither sorts every earlier hit again with each batch
  // nor copies them all into a buffer. Rows that tie with a new hit stay before it.
  const HitOrder order(sortKey_, ascending_, collation_);
  const auto before = [&](const SearchHit* a, const SearchHit* b) { return order(*a, *b); };
  std::vector<SearchHit*> fresh(rows_.begin() + static_cast<std::ptrdiff_t>(old), rows_.end());
  std::stable_sort(fresh.begin(), fresh.end(), before);
  std::size_t kept = old;
  std::size_t left = fresh.size();
  std::size_t to = rows_.size();
  while (left > 0) {
    if (kept > 0 && before(fresh[left - 1], rows_[kept - 1]))
      rows_[--to] = rows_[--kept];
    else
      rows_[--to] = fresh[--left];
  }
}

SearchResultsModel::RefreshResult SearchResultsModel::refreshUnder(
    const std::vector<wxString>& paths) {
  RefreshResult result;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    SearchHit& hit = *rows_[row];
    if (hit.entry.isParent) continue;
    const wxString fullPath = hitFullPath(root_, hit);
    const bool touched = std::any_of(paths.begin(), paths.end(), [&](const wxString& path) {
      return pathContains(path, fullPath);
    });
    if (!touched) continue;
    if (pathExists(fullPath, 0)) {
      fillEntryFacts(fullPath, hit.entry);
      makeSortKey(hit);
      ++result.refreshed;
      // New facts may belong elsewhere in the order: the next sort puts them there.
      inOrder_ = false;
    } else {
      result.removedRows.push_back(row);
    }
  }
  for (auto it = result.removedRows.rbegin(); it != result.removedRows.rend(); ++it)
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*it));
  return result;
}

bool SearchResultsModel::load(const wxString&) { return true; }

void SearchResultsModel::setSort(int key, bool ascending) {
  const int collation = collationInForce();
  // The view asks again with every batch shown; rows kept in this order need nothing.
  if (sortApplied_ && inOrder_ && key == sortKey_ && ascending == ascending_ &&
      collation == collation_)
    return;
  sortKey_ = key;
  ascending_ = ascending;
  collation_ = collation;
  sortApplied_ = true;
  sortRows();
}

ModelCapabilities SearchResultsModel::capabilities() const {
  ModelCapabilities can;
  can.copyOut = true;
  can.remove = true;
  can.modify = true;
  return can;
}

wxString SearchResultsModel::fullPath(size_t row) const {
  return row < rows_.size() ? hitFullPath(root_, *rows_[row]) : wxString();
}

void SearchResultsModel::sortRows() {
  const HitOrder order(sortKey_, ascending_, collation_);
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](const SearchHit* a, const SearchHit* b) { return order(*a, *b); });
  inOrder_ = true;
}

}  // namespace tsl
