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
  if (hits_.capacity() < hits_.size() + batch.size()) hits_.reserve(hits_.size() + batch.size());
  const auto sortedEnd = static_cast<std::ptrdiff_t>(hits_.size());
  for (SearchHit& hit : batch) {
    // The search makes the keys on its worker; hits from elsewhere get theirs here.
    if (!hit.key.made) makeSortKey(hit);
    hits_.push_back(std::move(hit));
  }
  if (!sortApplied_) return;
  if (!inOrder_) {
    sortRows();
    return;
  }
  // The rows shown are sorted already: sorting only the batch and merging it in keeps a long
  // search from sorting every earlier hit again with each batch.
  const HitOrder order(sortKey_, ascending_, collation_);
  std::stable_sort(hits_.begin() + sortedEnd, hits_.end(), order);
  std::inplace_merge(hits_.begin(), hits_.begin() + sortedEnd, hits_.end(), order);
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
