#include "search/search_results_model.h"

#include "model/entry_order.h"
#include "model/local_dir_reader.h"
#include "model/path_relations.h"
#include "platform/file_status.h"
#include "search/search_hit_order.h"

#include <algorithm>
#include <utility>

namespace tsl {

SearchResultsModel::SearchResultsModel(wxString root)
    : root_(normalizedSearchRoot(std::move(root))) {
  FileEntry parent;
  parent.name = "..";
  parent.isDirectory = true;
  parent.isParent = true;
  hits_.emplace_back(std::move(parent), wxString());
  makeSortKey(hits_.back());
}

void SearchResultsModel::appendHits(std::vector<SearchHit> batch) {
  // The search makes the keys on its worker; hits from elsewhere get theirs here.
  for (SearchHit& hit : batch)
    if (!hit.key.made) makeSortKey(hit);
  if (!sortApplied_ || !inOrder_) {
    for (SearchHit& hit : batch) hits_.push_back(std::move(hit));
    if (sortApplied_) sortRows();
    return;
  }
  // The rows shown are sorted already: the batch is sorted alone and merged in from the back,
  // in place, so that a long search neither sorts every earlier hit again with each batch nor
  // copies them all into a buffer. Rows that tie with a new hit stay before it.
  const HitOrder order(sortKey_, ascending_, collation_);
  std::stable_sort(batch.begin(), batch.end(), order);
  std::size_t old = hits_.size();
  std::size_t fresh = batch.size();
  hits_.resize(old + fresh);
  std::size_t to = hits_.size();
  while (fresh > 0) {
    if (old > 0 && order(batch[fresh - 1], hits_[old - 1]))
      hits_[--to] = std::move(hits_[--old]);
    else
      hits_[--to] = std::move(batch[--fresh]);
  }
}

SearchResultsModel::RefreshResult SearchResultsModel::refreshUnder(
    const std::vector<wxString>& paths) {
  RefreshResult result;
  for (std::size_t row = 0; row < hits_.size(); ++row) {
    SearchHit& hit = hits_[row];
    if (hit.fullPath.empty()) continue;
    const bool touched = std::any_of(paths.begin(), paths.end(), [&](const wxString& path) {
      return pathContains(path, hit.fullPath);
    });
    if (!touched) continue;
    if (pathExists(hit.fullPath, 0)) {
      fillEntryFacts(hit.fullPath, hit.entry);
      makeSortKey(hit);
      ++result.refreshed;
      // New facts may belong elsewhere in the order: the next sort puts them there.
      inOrder_ = false;
    } else {
      result.removedRows.push_back(row);
    }
  }
  for (auto it = result.removedRows.rbegin(); it != result.removedRows.rend(); ++it)
    hits_.erase(hits_.begin() + static_cast<std::ptrdiff_t>(*it));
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
  return row < hits_.size() ? hits_[row].fullPath : wxString();
}

void SearchResultsModel::sortRows() {
  std::stable_sort(hits_.begin(), hits_.end(), HitOrder(sortKey_, ascending_, collation_));
  inOrder_ = true;
}

}  // namespace tsl
