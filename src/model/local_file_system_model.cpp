#include "model/local_file_system_model.h"

#include "model/entry_order.h"
#include "model/filter_evaluation.h"
#include "model/local_dir_reader.h"

#include <wx/hashmap.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace tsl {

namespace {

constexpr std::uint64_t kSignatureSeed = 0x14650fb0739d0383ULL;
constexpr size_t kPrefetchDistance = 12;

// One FNV-1a step per byte of the value, lowest byte first.
std::uint64_t fold(std::uint64_t h, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    h ^= (value >> (8 * i)) & 0xff;
    h *= 0x100000001b3ULL;
  }
  return h;
}

bool hasRules(const std::shared_ptr<const CompiledFilter>& filter) {
  return filter && filter->hasRules;
}

}  // namespace

bool LocalFileSystemModel::load(const wxString& path) {
  return load(path, CancelToken(), collationInForce());
}

bool LocalFileSystemModel::load(const wxString& path, const CancelToken& cancel, int collation) {
  // A failed listing leaves entries_ untouched; a successful one may reuse its memory.
  if (!listDirectory(path, &entries_, cancel)) return false;
  location_ = path;
  collation_ = collation;
  hashEntries();
  resetOrder();
  sortAndFilter();
  return true;
}

LocationReader LocalFileSystemModel::reader(const wxString& path, bool withHash) const {
  // The worker gets texts of its own: wxString keeps conversion caches that are not shared
  // safely between threads.
  return [path = wxString(path.wc_str()), key = sortKey_, ascending = ascending_,
          collation = collationInForce(), withHash](const CancelToken& cancel) {
    auto model = std::make_unique<LocalFileSystemModel>();
    model->sortKey_ = key;
    model->ascending_ = ascending;
    LocationRead read;
    if (!model->load(path, cancel, collation) || cancel.cancelled()) return read;
    if (withHash) read.listingHash = model->entriesHash();
    read.model = std::move(model);
    return read;
  };
}

void LocalFileSystemModel::passOnTo(FileSystemModel& next) const {
  // Filters are evaluated on the GUI thread only: compiled patterns keep match data of their
  // own that two threads must not share.
  if (!localFilter_ && !globalFilters_) return;
  next.setLocalFilter(localFilter_);
  next.setGlobalFilters(globalFilters_);
}

std::unique_ptr<FileSystemModel> makeLocalModel(const wxString& path) {
  return std::make_unique<LocalFileSystemModel>(path);
}

void LocalFileSystemModel::setSort(int key, bool ascending) {
  sortKey_ = key;
  ascending_ = ascending;
  collation_ = collationInForce();
  sortAndFilter();
}

void LocalFileSystemModel::setLocalFilter(std::shared_ptr<const CompiledFilter> filter) {
  localFilter_ = std::move(filter);
  applyFilters();
}

void LocalFileSystemModel::setGlobalFilters(std::shared_ptr<const CompiledFilter> filters) {
  globalFilters_ = std::move(filters);
  applyFilters();
}

std::optional<Rgb> LocalFileSystemModel::rowColour(size_t row) const {
  if (filtered_ && row < rows_.size()) return rows_[row].colour;
  return std::nullopt;
}

ModelCapabilities LocalFileSystemModel::capabilities() const {
  return {true, true, true, true, true};
}

wxString LocalFileSystemModel::fullPath(size_t row) const {
  if (row >= rowCount()) return {};
  const FileEntry& e = entry(row);
  if (e.isParent) return {};
  return joinPath(location_, e.name);
}

wxString LocalFileSystemModel::enterPath(size_t row) const {
  if (row >= rowCount()) return location_;
  wxString path = joinPath(location_, entry(row).name);
  while (path.length() > 1 && path.EndsWith("/")) path.RemoveLast();
  return path;
}

wxString LocalFileSystemModel::parentPath() const { return parentDirectory(location_); }

void LocalFileSystemModel::replaceEntries(std::vector<FileEntry> entries) {
  entries_ = std::move(entries);
  hashEntries();
  resetOrder();
  collation_ = collationInForce();
  sortAndFilter();
}

void LocalFileSystemModel::adoptListing(std::vector<FileEntry> entries, const ListingSort& sortedBy,
                                        std::uint64_t hash) {
  entries_ = std::move(entries);
  hashSum_ = hash - (static_cast<std::uint64_t>(entries_.size()) ^ kListingHashSeed);
  resetOrder();
  if (sortedBy == ListingSort{sortKey_, ascending_, collationInForce()}) {
    collation_ = sortedBy.collation;
    applyFilters();
    return;
  }
  collation_ = collationInForce();
  sortAndFilter();
}

std::uint64_t LocalFileSystemModel::entriesHash() const {
  return (static_cast<std::uint64_t>(entries_.size()) ^ kListingHashSeed) + hashSum_;
}

void LocalFileSystemModel::hashEntries() {
  hashSum_ =
      listingHash(entries_) - (static_cast<std::uint64_t>(entries_.size()) ^ kListingHashSeed);
}

bool LocalFileSystemModel::takesChangesInPlace(std::size_t changed) const {
  // Below this many entries, moving them all costs less than a relist's delivery.
  constexpr std::size_t kCheapToMove = 8192;
  return entries_.size() <= kCheapToMove || entries_.size() + changed <= entries_.capacity();
}

void LocalFileSystemModel::applyChanges(const std::vector<wxString>& removedNames,
                                        std::vector<FileEntry> changed) {
  if (removedNames.empty() && changed.empty()) return;
  std::unordered_set<wxString, wxStringHash, wxStringEqual> names(removedNames.begin(),
                                                                  removedNames.end());
  for (const FileEntry& e : changed) names.insert(e.name);

  // The named entries leave entries_, the others close up behind them keeping their sequence,
  // and the changed ones come in at the end. The order of the kept rows stays valid, so only
  // the changed ones need places in it, which costs a search each instead of a whole sort.
  // Only a name of a length among the named ones is looked up: hashing every name of a huge
  // listing for a batch of a few names costs more than the rest of the apply.
  std::uint64_t lengths = 0;
  for (const wxString& name : names) lengths |= std::uint64_t{1} << (name.length() % 64);
  std::vector<std::uint32_t> gone;  // ascending positions in entries_
  for (size_t i = 0; i < entries_.size(); ++i) {
    const FileEntry& e = entries_[i];
    if (!(lengths >> (e.name.length() % 64) & 1) || e.isParent) continue;
    if (names.count(e.name)) gone.push_back(static_cast<std::uint32_t>(i));
  }
  if (!gone.empty()) {
    size_t kept = gone.front();
    for (size_t i = kept, g = 0; i < entries_.size(); ++i) {
      if (g < gone.size() && gone[g] == i) {
        hashSum_ -= entries_[i].contentHash();
        ++g;
        continue;
      }
      swapEntries(entries_[kept++], entries_[i]);
    }
    entries_.resize(kept);
    // A kept entry moved down by the number of gone ones before it.
    size_t k = 0;
    for (const std::uint32_t index : order_) {
      const auto at = std::lower_bound(gone.begin(), gone.end(), index);
      if (at != gone.end() && *at == index) continue;
      order_[k++] = index - static_cast<std::uint32_t>(at - gone.begin());
    }
    order_.resize(k);
  }
  std::vector<std::uint32_t> added;
  added.reserve(changed.size());
  for (FileEntry& e : changed) {
    hashSum_ += e.contentHash();
    added.push_back(static_cast<std::uint32_t>(entries_.size()));
    swapEntries(entries_.emplace_back(), e);
  }
  const int collation = collationInForce();
  // Rows without a time tie with every other row under the time key, which no search for a
  // place can follow; and a name order changed since the last sort leaves the kept rows out of
  // order too. Either way the whole listing is sorted again.
  const bool timeless = sortKey_ == kSortByModified &&
                        std::any_of(entries_.begin(), entries_.end(),
                                    [](const FileEntry& e) { return e.modified == kUnknownTime; });
  if (collation != collation_ || timeless) {
    for (const std::uint32_t index : added) order_.push_back(index);
    collation_ = collation;
    sortAndFilter();
    return;
  }
  mergeIntoOrder(std::move(added));
  applyFilters();
}

void LocalFileSystemModel::mergeIntoOrder(std::vector<std::uint32_t> added) {
  if (added.empty()) return;
  const EntryOrder less(sortKey_, ascending_, collation_);
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    return less(entries_[a], entries_[b]);
  };
  // Equal rows keep their sequence: the kept ones first, then the added in the order given.
  std::stable_sort(added.begin(), added.end(), before);
  std::vector<std::uint32_t> merged;
  merged.reserve(order_.size() + added.size());
  auto from = order_.begin();
  for (const std::uint32_t index : added) {
    const auto at = std::upper_bound(from, order_.end(), index, before);
    merged.insert(merged.end(), from, at);
    merged.push_back(index);
    from = at;
  }
  merged.insert(merged.end(), from, order_.end());
  order_.swap(merged);
}

void LocalFileSystemModel::resetOrder() {
  order_.resize(entries_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
}

void LocalFileSystemModel::sortAndFilter() {
  sortOrder(entries_, order_, sortKey_, ascending_, collation_);
  applyFilters();
}

void LocalFileSystemModel::applyFilters() {
  filtered_ = hasRules(localFilter_) || hasRules(globalFilters_);
  rows_.clear();
  if (!filtered_) {
    rows_.shrink_to_fit();
    signature_ = fold(kSignatureSeed, entries_.size());
    return;
  }
  // Entries are judged in their own sequence, where they and, mostly, their names lie one
  // after the other in memory; the rows then follow the sorted order. A verdict is kept as
  // 0 (hidden), 1 (shown in the normal colours) or 2 + its colour's place in colours.
  std::vector<std::uint32_t> verdicts(entries_.size());
  std::vector<Rgb> colours;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i + kPrefetchDistance < entries_.size())
      __builtin_prefetch(entries_[i + kPrefetchDistance].name.wc_str());
    const FilterVerdict verdict =
        evaluateEntry(localFilter_.get(), globalFilters_.get(), entries_[i]);
    if (!verdict.visible) continue;
    if (!verdict.colour) {
      verdicts[i] = 1;
      continue;
    }
    size_t c = 0;
    while (c < colours.size() && colours[c] != *verdict.colour) ++c;
    if (c == colours.size()) colours.push_back(*verdict.colour);
    verdicts[i] = static_cast<std::uint32_t>(2 + c);
  }
  rows_.reserve(entries_.size());
  std::uint64_t h = kSignatureSeed;
  for (size_t k = 0; k < order_.size(); ++k) {
    const std::uint32_t index = order_[k];
    const std::uint32_t verdict = verdicts[index];
    if (verdict == 0) continue;
    rows_.push_back(
        {index, verdict == 1 ? std::nullopt : std::optional<Rgb>(colours[verdict - 2])});
    h = fold(h, k);
  }
  signature_ = h;
}

}  // namespace tsl
