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

bool SearchResultsModel::keepsRowOrder() const {
  return sortApplied_ && inOrder_ && collation_ == collationInForce();
}

std::size_t SearchResultsModel::appendHitBatches(std::vector<HitBatch> batches,
                                                 RowInsertions* inserted) {
  if (inserted) inserted->clear();
  const std::optional<HitSortSpec> spec = hitSort();
  const bool merging = spec && inOrder_;
  // Every block is kept, an empty one too, since a batch's order counts them all; all are in
  // place before any view is made, as a view may point into its block.
  std::vector<std::uint32_t> firstBlocks;
  std::vector<std::size_t> batchHits;
  for (HitBatch& batch : batches) {
    firstBlocks.push_back(static_cast<std::uint32_t>(blocks_.size()));
    batchHits.push_back(batch.hitCount());
    for (HitBlock& block : batch.blocks) blocks_.push_back(std::move(block));
  }
  if (!merging) {
    for (std::size_t i = 0; i < batches.size(); ++i)
      for (std::uint32_t b = 0; b < batches[i].blocks.size(); ++b)
        for (std::size_t r = 0; r < blocks_[firstBlocks[i] + b].size(); ++r)
          rows_.push_back({firstBlocks[i] + b, static_cast<std::uint32_t>(r)});
    // Rows not sorted yet are sorted by the first sort chosen: none is known to stay.
    if (spec) sortRows();
    return 0;
  }
  const HitOrder order(spec->key, spec->ascending, spec->collation);
  // Each batch is merged in after the ones before it, which keeps the earlier batches' hits
  // first among equals, as one stable sort of all the new hits in the order they came would.
  std::size_t unchanged = rows_.size();
  std::vector<Row> run;
  RowInsertions placed;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const HitBatch& batch = batches[i];
    const std::uint32_t first = firstBlocks[i];
    run.clear();
    run.reserve(batchHits[i]);
    if (batch.sortedBy == spec && batch.order.size() == batchHits[i]) {
      for (const HitPlace& place : batch.order) run.push_back({first + place.block, place.record});
    } else {
      // Each hit's view is made once, not at every comparison it takes part in.
      std::vector<std::pair<HitSortView, Row>> views;
      views.reserve(batchHits[i]);
      for (std::uint32_t b = 0; b < batch.blocks.size(); ++b)
        for (std::size_t r = 0; r < blocks_[first + b].size(); ++r) {
          const Row row{first + b, static_cast<std::uint32_t>(r)};
          views.emplace_back(sortViewOf(row, order), row);
        }
      std::stable_sort(views.begin(), views.end(),
                       [&](const auto& a, const auto& b) { return order(a.first, b.first); });
      for (const auto& view : views) run.push_back(view.second);
    }
    unchanged = std::min(unchanged, mergeRun(run, order, inserted ? &placed : nullptr));
    if (inserted) addInsertions(*inserted, placed);
  }
  return unchanged;
}

void SearchResultsModel::addInsertions(RowInsertions& inserted, const RowInsertions& later) {
  // later counts the rows inserted already among those it goes before; each of its runs goes
  // before the first row there was whose place there is at or after its own.
  RowInsertions merged;
  merged.reserve(inserted.size() + later.size());
  std::size_t earlier = 0;  // rows inserted before the run of inserted at k
  std::size_t k = 0;
  const auto add = [&](InsertedRun run) {
    if (!merged.empty() && merged.back().before == run.before)
      merged.back().count += run.count;
    else
      merged.push_back(run);
  };
  for (const InsertedRun& run : later) {
    while (k < inserted.size() && inserted[k].before + earlier + inserted[k].count < run.before) {
      earlier += inserted[k].count;
      add(inserted[k++]);
    }
    const std::size_t before = run.before - earlier;
    add({k < inserted.size() ? std::min(before, inserted[k].before) : before, run.count});
  }
  while (k < inserted.size()) add(inserted[k++]);
  inserted = std::move(merged);
}

namespace {

// The first of count places at which pred turns false, pred holding up to there and not from
// there on. Probed from the back with growing steps: new hits land near the end of the rows as a
// rule, and the run's hits mostly after the rows, so the few views compared are made near there.
template <class Pred>
std::size_t turnFromBack(std::size_t count, Pred pred) {
  std::size_t lo = 0;
  std::size_t hi = count;
  for (std::size_t step = 1; hi > 0; step *= 2) {
    const std::size_t probe = hi > step ? hi - step : 0;
    if (pred(probe)) {
      lo = probe + 1;
      break;
    }
    hi = probe;
  }
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (pred(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

std::size_t SearchResultsModel::mergeRun(const std::vector<Row>& run, const HitOrder& order,
                                         RowInsertions* placed) {
  // From the back, in place: a long search neither sorts every earlier hit again with each
  // batch nor copies them all into a buffer. Stretches of rows and of new hits are found by
  // search and moved whole, so a view is made for a few of each, not for every hit: those made
  // for 20,000 hits were most of what a showing cost the GUI thread. Rows that tie with a new
  // hit stay before it.
  if (placed) placed->clear();
  std::size_t kept = rows_.size();
  std::size_t left = run.size();
  rows_.resize(kept + left);
  std::size_t to = rows_.size();
  while (left > 0 && kept > 0) {
    const HitSortView last = sortViewOf(run[left - 1], order);
    const std::size_t stay = turnFromBack(
        kept, [&](std::size_t row) { return !order(last, sortViewOf(rows_[row], order)); });
    std::move_backward(rows_.begin() + static_cast<std::ptrdiff_t>(stay),
                       rows_.begin() + static_cast<std::ptrdiff_t>(kept),
                       rows_.begin() + static_cast<std::ptrdiff_t>(to));
    to -= kept - stay;
    kept = stay;
    if (kept == 0) break;
    const HitSortView keptView = sortViewOf(rows_[kept - 1], order);
    const std::size_t before = turnFromBack(
        left, [&](std::size_t hit) { return order(sortViewOf(run[hit], order), keptView); });
    std::copy(run.begin() + static_cast<std::ptrdiff_t>(before),
              run.begin() + static_cast<std::ptrdiff_t>(left),
              rows_.begin() + static_cast<std::ptrdiff_t>(to - (left - before)));
    if (placed) placed->push_back({kept, left - before});
    to -= left - before;
    left = before;
  }
  std::copy(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(left),
            rows_.begin() + static_cast<std::ptrdiff_t>(to - left));
  if (placed) {
    if (left > 0) placed->push_back({kept, left});
    std::reverse(placed->begin(), placed->end());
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
