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
  hits_.emplace_back(std::move(parent), wxString());
  makeSortKey(hits_.back());
  rows_.push_back(0);
}

void SearchResultsModel::appendHits(std::vector<SearchHit> batch) {
  std::vector<std::vector<SearchHit>> batches;
  batches.push_back(std::move(batch));
  appendBatches(std::move(batches));
}

void SearchResultsModel::appendBatches(std::vector<std::vector<SearchHit>> batches) {
  std::size_t count = 0;
  for (const std::vector<SearchHit>& batch : batches) count += batch.size();
  // Grown as push_back would, never to the exact size: a reserve per batch would move every
  // earlier hit with each one.
  if (const std::size_t needed = hits_.size() + count; needed > hits_.capacity())
    hits_.reserve(std::max(needed, 2 * hits_.capacity()));
  const auto first = static_cast<std::uint32_t>(hits_.size());
  for (std::vector<SearchHit>& batch : batches) {
    for (SearchHit& hit : batch) {
      // The search makes the keys on its worker; hits from elsewhere get theirs here.
      if (!hit.key.made) makeSortKey(hit);
      hits_.push_back(std::move(hit));
    }
  }
  const auto last = static_cast<std::uint32_t>(hits_.size());
  if (!sortApplied_ || !inOrder_) {
    for (std::uint32_t at = first; at < last; ++at) rows_.push_back(at);
    if (sortApplied_) sortRows();
    return;
  }
  // The rows shown are sorted already: the batch is sorted alone and merged in from the back,
  // in place, so that a long search neither sorts every earlier hit again with each batch nor
  // copies them all into a buffer. Rows that tie with a new hit stay before it.
  const HitOrder order(sortKey_, ascending_, collation_);
  const auto before = [&](std::uint32_t a, std::uint32_t b) { return order(hits_[a], hits_[b]); };
  std::vector<std::uint32_t> fresh;
  fresh.reserve(last - first);
  for (std::uint32_t at = first; at < last; ++at) fresh.push_back(at);
  std::stable_sort(fresh.begin(), fresh.end(), before);
  std::size_t old = rows_.size();
  std::size_t left = fresh.size();
  rows_.resize(old + left);
  std::size_t to = rows_.size();
  while (left > 0) {
    if (old > 0 && before(fresh[left - 1], rows_[old - 1]))
      rows_[--to] = rows_[--old];
    else
      rows_[--to] = fresh[--left];
  }
}

SearchResultsModel::RefreshResult SearchResultsModel::refreshUnder(
    const std::vector<wxString>& paths) {
  RefreshResult result;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    SearchHit& hit = hits_[rows_[row]];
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
  return row < rows_.size() ? hits_[rows_[row]].fullPath : wxString();
}

void SearchResultsModel::sortRows() {
  const HitOrder order(sortKey_, ascending_, collation_);
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return order(hits_[a], hits_[b]); });
  inOrder_ = true;
}

}  // namespace tsl
