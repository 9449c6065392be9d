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

std::size_t SearchResultsModel::appendBlocks(std::vector<HitBlock> blocks) {
  std::vector<HitBatch> batches(1);
  batches.front().blocks = std::move(blocks);
  return appendHitBatches(std::move(batches));
}

std::size_t SearchResultsModel::appendHitBatches(std::vector<HitBatch> batches) {
  const std::size_t old = rows_.size();
  const std::optional<HitSortSpec> spec = hitSort();
  const bool merging = spec && inOrder_;
  const HitOrder order = spec ? HitOrder(spec->key, spec->ascending, spec->collation)
                              : HitOrder(sortKey_, ascending_, collation_);
  // The new rows, each with its view when they are merged (made once, not at every comparison
  // it takes part in), as runs each in order: a batch the search sorted in this order is one.
  // Every block is kept, an empty one too, since a batch's order counts them all; all are in
  // place before any view is made, as a view may point into its block.
  std::vector<std::uint32_t> firstBlocks;
  std::vector<std::size_t> batchHits;
  std::size_t hits = 0;
  for (HitBatch& batch : batches) {
    firstBlocks.push_back(static_cast<std::uint32_t>(blocks_.size()));
    batchHits.push_back(batch.hitCount());
    hits += batchHits.back();
    for (HitBlock& block : batch.blocks) blocks_.push_back(std::move(block));
  }
  std::vector<std::pair<HitSortView, Row>> fresh;
  fresh.reserve(hits);
  // The new rows' order, as places in fresh: sorting and merging move these alone, not views.
  std::vector<std::uint32_t> ordered;
  ordered.reserve(hits);
  const auto less = [&](std::uint32_t a, std::uint32_t b) {
    return order(fresh[a].first, fresh[b].first);
  };
  std::vector<std::size_t> runStarts;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const HitBatch& batch = batches[i];
    const std::uint32_t first = firstBlocks[i];
    const std::size_t from = fresh.size();
    const auto add = [&](std::uint32_t block, std::uint32_t record) {
      const Row row{first + block, record};
      ordered.push_back(static_cast<std::uint32_t>(fresh.size()));
      fresh.emplace_back(merging ? sortViewOf(row, order) : HitSortView(), row);
    };
    if (merging && batch.sortedBy == spec && batch.order.size() == batchHits[i]) {
      for (const HitPlace& place : batch.order) add(place.block, place.record);
    } else {
      for (std::uint32_t b = 0; b < batch.blocks.size(); ++b)
        for (std::size_t r = 0; r < blocks_[first + b].size(); ++r)
          add(b, static_cast<std::uint32_t>(r));
      if (merging)
        std::stable_sort(ordered.begin() + static_cast<std::ptrdiff_t>(from), ordered.end(), less);
    }
    if (fresh.size() > from) runStarts.push_back(from);
  }
  rows_.reserve(old + fresh.size());
  if (!merging) {
    for (const auto& row : fresh) rows_.push_back(row.second);
    // Rows not sorted yet are sorted by the first sort chosen: none is known to stay.
    if (spec) sortRows();
    return 0;
  }
  // The runs merged pairwise into one, earlier runs first among equals, as one stable sort of
  // all the new rows in the order they came would have them.
  runStarts.push_back(fresh.size());
  while (runStarts.size() > 2) {
    std::vector<std::size_t> merged;
    std::size_t i = 0;
    for (; i + 2 < runStarts.size(); i += 2) {
      std::inplace_merge(ordered.begin() + static_cast<std::ptrdiff_t>(runStarts[i]),
                         ordered.begin() + static_cast<std::ptrdiff_t>(runStarts[i + 1]),
                         ordered.begin() + static_cast<std::ptrdiff_t>(runStarts[i + 2]), less);
      merged.push_back(runStarts[i]);
    }
    for (; i < runStarts.size(); ++i) merged.push_back(runStarts[i]);
    runStarts = std::move(merged);
  }
  // The rows shown are sorted already: the new ones are merged in from the back, in place, so
  // that a long search neither sorts every earlier hit again with each batch nor copies them
  // all into a buffer. Rows that tie with a new hit stay before it.
  rows_.resize(old + fresh.size());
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
    const auto& next = fresh[ordered[left - 1]];
    if (kept > 0 && order(next.first, keptView)) {
      rows_[--to] = rows_[--kept];
    } else {
      rows_[--to] = next.second;
      --left;
    }
  }
  return kept;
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

std::optional<HitSortSpec> SearchResultsModel::hitSort() const {
  if (!sortApplied_) return std::nullopt;
  return HitSortSpec{sortKey_, ascending_, collation_};
}

int SearchResultsModel::rowOfName(const wxString& name) const {
  // A record's name is the bytes it was made from, and toFileName gives back the very bytes a
  // name was made from: equal bytes are equal names.
  const std::string bytes = toFileName(name);
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const HitBlock& block = blocks_[rows_[row].block];
    const HitRecord& record = block.record(rows_[row].record);
    const SearchHit* hit = block.whole(record);
    if (hit ? hit->entry.name.length() == name.length() && hit->entry.name == name
            : block.nameBytes(record) == bytes)
      return static_cast<int>(row);
  }
  return -1;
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
