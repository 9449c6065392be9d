// The model a panel shows for an FTP or network source before any connection exists.
#pragma once

#include "model/file_system_model.h"

namespace tsl {

// Stands in for an FTP or network location before any connection exists: a location text
// and no rows, so entering or leaving changes nothing.
class RemoteFileSystemModel : public FileSystemModel {
 public:
  // kind 2 is FTP; any other kind is a network location.
  explicit RemoteFileSystemModel(int kind);

  bool load(const wxString& path) override;
  const wxString& path() const override { return location_; }
  size_t rowCount() const override { return entries_.size(); }
  void setSort(int, bool) override {}
  const FileEntry& entry(size_t row) const override { return entries_[row]; }
  bool appliesFilters() const override { return false; }
  ModelCapabilities capabilities() const override;
  wxString fullPath(size_t) const override { return {}; }
  wxString enterPath(size_t) const override { return location_; }
  wxString parentPath() const override { return location_; }

 private:
  wxString location_;
  std::vector<FileEntry> entries_;
};

}  // namespace tsl
