/*
 * Holds a location text and a row list that stays empty; load accepts any path by storing its
 * text, without reading anything.
 */
#include "model/remote_file_system_model.h"

namespace tsl {

RemoteFileSystemModel::RemoteFileSystemModel(int kind)
    : location_(kind == 2 ? "ftp://(not connected)" : "network://(not connected)") {}

bool RemoteFileSystemModel::load(const wxString& path) {
  location_ = path;
  entries_.clear();
  return true;
}

ModelCapabilities RemoteFileSystemModel::capabilities() const {
  return {true, true, true, true, true};
}

}  // namespace tsl
