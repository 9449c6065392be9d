// A listing held in memory, as a loaded local model holds it, without a directory behind it:
// the ".." row, then the entries a benchmark makes.
#pragma once

#include "core/file_entry.h"
#include "model/file_system_model.h"

#include <utility>
#include <vector>

namespace bench {

class MemoryListing : public tsl::FileSystemModel {
 public:
  explicit MemoryListing(std::vector<tsl::FileEntry> entries) {
    entries_.reserve(entries.size() + 1);
    tsl::FileEntry parent;
    parent.name = "..";
    parent.isParent = true;
    parent.isDirectory = true;
    entries_.push_back(parent);
    for (auto& e : entries) entries_.push_back(std::move(e));
  }
  bool load(const wxString&) override { return true; }
  const wxString& path() const override { return path_; }
  size_t rowCount() const override { return entries_.size(); }
  void setSort(int, bool) override {}
  const tsl::FileEntry& entry(size_t row) const override { return entries_[row]; }
  tsl::ModelCapabilities capabilities() const override { return {}; }
  wxString fullPath(size_t row) const override { return path_ + "/" + entries_[row].name; }
  wxString enterPath(size_t row) const override { return fullPath(row); }
  wxString parentPath() const override { return "/"; }

 private:
  wxString path_ = "/srv/listing";
  std::vector<tsl::FileEntry> entries_;
};

}  // namespace bench
