/*
 * Gives a listing source its fallback behaviour: the hooks for filters, reading and changes do
 * nothing, and questions about rows are answered through rowCount() and entry(). A model that
 * keeps filters, takes listings or applies changes has to override the matching calls.
 */
#include "model/file_system_model.h"

#include "core/preferences.h"

#include <utility>

namespace tsl {

LocationReader FileSystemModel::reader(const wxString&, bool) const { return {}; }

void FileSystemModel::passOnTo(FileSystemModel&) const {}

int FileSystemModel::rowOfName(const wxString& name) const {
  const size_t rows = rowCount();
  for (size_t row = 0; row < rows; ++row) {
    const wxString& candidate = entry(row).name;
    if (candidate.length() == name.length() && candidate == name) return static_cast<int>(row);
  }
  return -1;
}

void FileSystemModel::setLocalFilter(std::shared_ptr<const CompiledFilter>) {}

void FileSystemModel::setGlobalFilters(std::shared_ptr<const CompiledFilter>) {}

bool FileSystemModel::appliesFilters() const { return false; }

size_t FileSystemModel::totalEntries() const { return rowCount(); }

std::uint64_t FileSystemModel::viewSignature() const { return rowCount(); }

std::optional<Rgb> FileSystemModel::rowColour(size_t) const { return std::nullopt; }

int FileSystemModel::collationInForce() { return static_cast<int>(sortMode); }

void FileSystemModel::replaceEntries(std::vector<FileEntry>) {}

// Drops the sort order and the hash, then goes through the virtual replaceEntries, so a model that
// overrides just that one still receives the listing.
void FileSystemModel::adoptListing(std::vector<FileEntry> entries, const ListingSort&,
                                   std::uint64_t) {
  replaceEntries(std::move(entries));
}

// Adding the entry hashes makes the result independent of row order. Unsigned overflow simply
// wraps, and the row count is mixed into the seed.
std::uint64_t FileSystemModel::entriesHash() const {
  const size_t n = rowCount();
  std::uint64_t sum = 0;
  for (size_t r = 0; r < n; ++r) sum += entry(r).contentHash();
  return (static_cast<std::uint64_t>(n) ^ kListingHashSeed) + sum;
}

void FileSystemModel::applyChanges(const std::vector<wxString>&, std::vector<FileEntry>) {}

}  // namespace tsl
