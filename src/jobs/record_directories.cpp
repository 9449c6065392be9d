#include "jobs/record_directories.h"

#include "platform/delete.h"

#include <cerrno>
#include <vector>

namespace tsl {

int RecordDirectories::holder(std::uint32_t index, std::string& name, int& error) {
  error = 0;
  if (index >= table_.records.size()) {
    error = ENOENT;
    return -1;
  }
  const WalkRecord& record = table_.records[index];
  std::int64_t key = record.parent;
  if (record.parent < 0) {
    std::string parent;
    if (!splitParentName(std::string(table_.name(index)), parent, name)) {
      error = ENOENT;
      return -1;
    }
    key = -2 - static_cast<std::int64_t>(index);
    if (key == cachedKey_ && cached_) return cached_.get();
    cachedKey_ = -1;
    cached_.reset(openDirectoryPath(parent));
    if (!cached_) {
      error = errno;
      return -1;
    }
    cachedKey_ = key;
    return cached_.get();
  }

  name = std::string(table_.name(index));
  if (key == cachedKey_ && cached_) return cached_.get();
  cachedKey_ = -1;
  cached_.reset();

  // The chain from the parent up to its root, walked down again from the root's holder.
  std::vector<std::uint32_t> chain;
  for (std::int64_t i = record.parent; i >= 0; i = table_.records[i].parent) {
    chain.push_back(static_cast<std::uint32_t>(i));
  }
  const std::uint32_t root = chain.back();
  std::string parent;
  std::string rootName;
  if (!splitParentName(std::string(table_.name(root)), parent, rootName)) {
    error = ENOENT;
    return -1;
  }
  UniqueFd current(openDirectoryPath(parent));
  if (current && rootName != ".") current.reset(openDirectoryBelow(current.get(), rootName));
  for (std::size_t k = chain.size() - 1; current && k-- > 0;) {
    current.reset(openDirectoryBelow(current.get(), std::string(table_.name(chain[k]))));
  }
  if (!current) {
    error = errno;
    return -1;
  }
  cached_ = std::move(current);
  cachedKey_ = key;
  return cached_.get();
}

FsResult unreachedRecord(int error) {
  if (error == ENOENT) {
    FsResult gone = fsSuccess();
    gone.alreadyGone = true;
    return gone;
  }
  if (error == ENOTDIR || error == ELOOP) {
    return fsFailure(std::string(
        "was left alone: a directory on its way is no longer a directory (a link or a file "
        "took its place)"));
  }
  return fsFailure(error);
}

FsResult deleteRecord(RecordDirectories& dirs, std::uint32_t index, bool asDirectory) {
  std::string name;
  int error = 0;
  const int dirFd = dirs.holder(index, name, error);
  if (dirFd < 0) return unreachedRecord(error);
  return deleteEntryAt(dirFd, name, asDirectory);
}

}  // namespace tsl
