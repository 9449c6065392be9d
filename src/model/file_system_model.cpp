#include "model/file_system_model.h"

namespace tsl {

void FileSystemModel::setLocalFilter(std::shared_ptr<const CompiledFilter>) {}

void FileSystemModel::setGlobalFilters(std::shared_ptr<const CompiledFilter>) {}

bool FileSystemModel::appliesFilters() const { return false; }

size_t FileSystemModel::totalEntries() const { return rowCount(); }

std::uint64_t FileSystemModel::viewSignature() const { return rowCount(); }

wxColour FileSystemModel::rowColour(size_t) const { return wxColour(); }

void FileSystemModel::replaceEntries(std::vector<FileEntry>) {}

void FileSystemModel::applyChanges(const std::vector<wxString>&, std::vector<FileEntry>) {}

}  // namespace tsl
