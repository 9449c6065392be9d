#include "search/search_results_model.h"

#include "core/text.h"
#include "model/entry_order.h"
#include "model/local_dir_reader.h"
#include "model/path_relations.h"
#include "platform/file_status.h"
#include "search/search_hit_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tsl {

namespace {

std::uint64_t madeKey(std::uint32_t block, std::uint32_t record) {
  return (static_cast<std::uint64_t>(block) << 32) | record;
}

}  // namespace

SearchResultsModel::SearchResultsModel(wxString root)
    : root_(normalizedSearchRoot(std::move(root))) {
  FileEntry parent;
  parent.name = "..";
  parent.isDirectory = true;
  parent.isParent = true;
  blocks_.emplace_back(1);
  blocks_.back().addWhole(SearchHit(std::move(parent), wxString()));
  rows_.push_back({0, 0});
}

const FileEntry& SearchResultsModel::entryOf(Row row) const {
  const HitBlock& block = blocks_[row.block];
  const HitRecord& record = block.record(row.record);
  if (const SearchHit* hit = block.whole(record)) return hit->entry;
  std::unique_ptr<FileEntry>& made = made_[madeKey(row.block, row.record)];
  if (!made) {
    made = std::make_unique<FileEntry>();
    block.fillEntry(record, *made);
  }
  return *made;
}

HitSortView SearchResultsModel::sortViewOf(Row row, const HitOrder& order) const {
  const HitBlock& block = blocks_[row.block];
  HitSortView view = block.sortView(block.record(row.record), order.readsExtensions());
  if (order.readsEntries()) view.entry = &entryOf(row);
  return view;
}

wxString SearchResultsModel::fullPathOf(Row row) const {
  const HitBlock& block = blocks_[row.block];
  const HitRecord& record = block.record(row.record);
  if (const SearchHit* hit = block.whole(record)) return hitFullPath(root_, *hit);
  wxString name;
  assignFileName(block.nameBytes(record), name);
  wxString path;
  path.reserve(root_.length() + 1 + name.length());
  path = root_;
  if (path.empty() || path.Last() != '/') path += '/';
  path += name;
  return path;
}

void SearchResultsModel::appendHits(std::vector<SearchHit> batch) {
  std::vector<std::vector<SearchHit>> batches;
  batches.push_back(std::move(batch));
  appendBatches(std::move(batches));
}

void SearchResultsModel::appendBatches(std::vector<std::vector<SearchHit>> batches) {
  std::vector<HitBlock> blocks;
  for (std::vector<SearchHit>& batch : batches) {
    HitBlock& block = blocks.emplace_back(batch.size());
    for (SearchHit& hit : batch) block.addWhole(std::move(hit));
  }
  appendBlocks(std::move(blocks));
}

void SearchResultsModel::appendBlocks(std::vector<HitBlock> blocks) {
  const std::size_t old = rows_.size();
  for (HitBlock& block : blocks) {
    if (block.empty()) continue;
    const auto index = static_cast<std::uint32_t>(blocks_.size());
    for (std::size_t i = 0; i < block.size(); ++i)
      rows_.push_back({index, static_cast<std::uint32_t>(i)});
    blocks_.push_back(std::move(block));
  }
  if (!sortApplied_ || !inOrder_) {
    if (sortApplied_) sortRows();
    return;
  }
  // The rows shown are sorted already: the new ones are sorted alone and merged in from the
  // back, in place, so that a long search neither sorts every earlier hit again with each batch
  // nor copies them all into a buffer. Rows that tie with a new hit stay before it.
  const HitOrder order(sortKey_, ascending_, collation_);
  // Each new row's view is made once, not at every comparison it takes part in.
  std::vector<std::pair<HitSortView, Row>> fresh;
  fresh.reserve(rows_.size() - old);
  for (std::size_t i = old; i < rows_.size(); ++i)
    fresh.emplace_back(sortViewOf(rows_[i], order), rows_[i]);
  std::stable_sort(fresh.begin(), fresh.end(),
                   [&](const auto& a, const auto& b) { return order(a.first, b.first); });
  std::size_t kept = old;
  std::size_t left = fresh.size();
  std::size_t to = rows_.size();
  std::size_t viewed = old;  // the kept row keptView shows; old: none yet
  HitSortView keptView;
  while (left > 0) {
    if (kept > 0 && viewed != kept - 1) {
      keptView = sortViewOf(rows_[kept - 1], order);
      viewed = kept - 1;
    }
    if (kept > 0 && order(fresh[left - 1].first, keptView))
      rows_[--to] = rows_[--kept];
    else
      rows_[--to] = fresh[--left].second;
  }
}

SearchResultsModel::RefreshResult SearchResultsModel::refreshUnder(
    const std::vector<wxString>& paths) {
  RefreshResult result;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const Row at = rows_[row];
    HitBlock& block = blocks_[at.block];
    HitRecord& record = block.record(at.record);
    SearchHit* hit = block.whole(record);
    if (hit && hit->entry.isParent) continue;
    const wxString fullPath = fullPathOf(at);
    const bool touched = std::any_of(paths.begin(), paths.end(), [&](const wxString& path) {
      return pathContains(path, fullPath);
    });
    if (!touched) continue;
    if (pathExists(fullPath, 0)) {
      if (hit) {
        fillEntryFacts(fullPath, hit->entry);
        makeSortKey(*hit);
      } else {
        // The entry shown holds the new facts from now on; the record keeps those it is
        // sorted by.
        FileEntry& entry = const_cast<FileEntry&>(entryOf(at));
        fillEntryFacts(fullPath, entry);
        record.size = entry.size;
        record.modified = entry.modified;
        record.flags = static_cast<std::uint8_t>((record.flags & ~HitRecord::kDirectory) |
                                                 (entry.isDirectory ? HitRecord::kDirectory : 0));
      }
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
  return row < rows_.size() ? fullPathOf(rows_[row]) : wxString();
}

void SearchResultsModel::sortRows() {
  const HitOrder order(sortKey_, ascending_, collation_);
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](Row a, Row b) { return order(sortViewOf(a, order), sortViewOf(b, order)); });
  inOrder_ = true;
}

}  // namespace tsl
