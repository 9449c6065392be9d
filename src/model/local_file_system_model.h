// The listing model of a local directory: every entry kept sorted, the visible rows and
// their colours derived from the panel's own filter and the global colour filters.
#pragma once

#include "model/file_system_model.h"

namespace tsl {

class LocalFileSystemModel : public FileSystemModel {
 public:
  LocalFileSystemModel() = default;
  // A model that stands for location before anything is listed.
  explicit LocalFileSystemModel(const wxString& location) : location_(location) {}

  bool load(const wxString& path) override;
  // As load, giving up with false once cancel is set; sorted under collation (any thread).
  bool load(const wxString& path, const CancelToken& cancel, int collation);
  LocationReader reader(const wxString& path, bool withHash) const override;
  void passOnTo(FileSystemModel& next) const override;
  const wxString& path() const override { return location_; }
  size_t rowCount() const override { return filtered_ ? rows_.size() : entries_.size(); }
  void setSort(int key, bool ascending) override;
  const FileEntry& entry(size_t row) const override {
    return entries_[filtered_ ? rows_[row].index : order_[row]];
  }
  void setLocalFilter(std::shared_ptr<const CompiledFilter> filter) override;
  void setGlobalFilters(std::shared_ptr<const CompiledFilter> filters) override;
  bool appliesFilters() const override { return true; }
  size_t totalEntries() const override { return entries_.size(); }
  std::uint64_t viewSignature() const override { return signature_; }
  std::optional<Rgb> rowColour(size_t row) const override;
  ModelCapabilities capabilities() const override;
  LocalFileSystemModel* localFolder() const override {
    return const_cast<LocalFileSystemModel*>(this);
  }
  wxString fullPath(size_t row) const override;
  wxString enterPath(size_t row) const override;
  wxString parentPath() const override;
  void replaceEntries(std::vector<FileEntry> entries) override;
  void adoptListing(std::vector<FileEntry> entries, const ListingSort& sortedBy,
                    std::uint64_t hash) override;
  std::uint64_t entriesHash() const override;
  void applyChanges(const std::vector<wxString>& removedNames,
                    std::vector<FileEntry> changed) override;
  bool takesChangesInPlace(std::size_t changed) const override;

  int sortKey() const override { return sortKey_; }
  bool sortAscending() const override { return ascending_; }

 private:
  struct VisibleRow {
    size_t index;  // into entries_
    std::optional<Rgb> colour;
  };

  // Every entry in the sequence the listing gave them, before sorting.
  void resetOrder();
  void hashEntries();
  // Puts the added entries, already in entries_ at the given positions, into order_ where a
  // stable sort of the kept rows followed by them would put them. order_ holds only the kept
  // rows, still sorted as sortKey_, ascending_ and collation_ say.
  void mergeIntoOrder(std::vector<std::uint32_t> added);
  void sortAndFilter();
  // Rebuilds the rows and the view signature after any change of entries, order or filters.
  void applyFilters();

  wxString location_;
  // The entries stay where the listing put them; sorting orders positions into them, so a
  // load or a re-sort moves four bytes per entry instead of whole entries.
  std::vector<FileEntry> entries_;
  std::vector<std::uint32_t> order_;
  int sortKey_ = 0;
  bool ascending_ = true;
  // The name order of the last sort; taken afresh on the GUI thread by every call that sorts
  // there, and handed to the model a reader makes.
  int collation_ = 0;
  std::shared_ptr<const CompiledFilter> localFilter_;
  std::shared_ptr<const CompiledFilter> globalFilters_;
  bool filtered_ = false;
  std::vector<VisibleRow> rows_;
  std::uint64_t signature_ = 0;
  // The sum of the entries' content hashes, the changing part of listingHash(entries_).
  std::uint64_t hashSum_ = 0;
};

// A local model with its location preset to path, listing nothing until it is loaded.
std::unique_ptr<FileSystemModel> makeLocalModel(const wxString& path);

}  // namespace tsl
