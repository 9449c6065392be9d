#include "model/local_file_system_model.h"

#include "model/entry_order.h"
#include "model/filter_evaluation.h"
#include "model/local_dir_reader.h"

#include <algorithm>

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
    // A failed listing leaves entries_ untouched; a successful one may reuse its memory.
    if (!listDirectory(path, &entries_, nullptr)) return false;
    location_ = path;
    sortAndFilter();
    return true;
}

void LocalFileSystemModel::setSort(int key, bool ascending) {
    sortKey_ = key;
    ascending_ = ascending;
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

wxColour LocalFileSystemModel::rowColour(size_t row) const {
    if (filtered_ && row < rows_.size()) return rows_[row].colour;
    return wxColour();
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
    sortAndFilter();
}

void LocalFileSystemModel::applyChanges(const std::vector<wxString>& removedNames,
                                        std::vector<FileEntry> changed) {
    std::vector<wxString> names;
    names.reserve(removedNames.size() + changed.size());
    names.insert(names.end(), removedNames.begin(), removedNames.end());
    for (const FileEntry& e : changed) names.push_back(e.name);
    // wxString's ordering compares code units, exactly and case-sensitively.
    std::sort(names.begin(), names.end());

    // Entries are rearranged by swapping: moving one would copy all of its strings.
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const FileEntry& e = entries_[i];
        if (!e.isParent && std::binary_search(names.begin(), names.end(), e.name)) continue;
        if (kept != i) swapEntries(entries_[kept], entries_[i]);
        ++kept;
    }
    std::vector<FileEntry> merged(kept + changed.size());
    for (size_t i = 0; i < kept; ++i) swapEntries(merged[i], entries_[i]);
    for (size_t i = 0; i < changed.size(); ++i) swapEntries(merged[kept + i], changed[i]);
    entries_.swap(merged);
    sortAndFilter();
}

void LocalFileSystemModel::sortAndFilter() {
    sortEntries(entries_, sortKey_, ascending_);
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
    rows_.reserve(entries_.size());
    std::uint64_t h = kSignatureSeed;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // After sorting, consecutive entries' names lie all over the heap: without asking for
        // them ahead, nearly all of a mask's time goes to waiting for each name's memory.
        if (i + kPrefetchDistance < entries_.size())
            __builtin_prefetch(entries_[i + kPrefetchDistance].name.wc_str());
        FilterVerdict verdict = evaluateEntry(localFilter_.get(), globalFilters_.get(), entries_[i]);
        if (!verdict.visible) continue;
        rows_.push_back({i, std::move(verdict.colour)});
        h = fold(h, i);
    }
    signature_ = h;
}

}  // namespace tsl
