#include "archive/archive_manifest.h"
#include "archive/archive_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <archive.h>

#include <wx/longlong.h>

namespace tsl {

int fuzzManifest(const std::uint8_t* data, std::size_t size) {
  archive* reader = archive_read_new();
  if (reader == nullptr) return 0;
  archive_read_support_filter_all(reader);
  archive_read_support_format_all(reader);
  if (archive_read_open_memory(reader, data, size) != ARCHIVE_OK) {
    archive_read_free(reader);
    return 0;
  }
  // A small limit as the preview uses, then the whole listing from the file.
  (void)buildManifest(
      reader, wxULongLong(size), [] { return true; }, 200, [](int, const Manifest*) {});
  const wxString path = writeFuzzFile("manifest", data, size);
  if (!path.empty()) (void)readManifest(ArchiveLocation(path), [] { return true; }, 0, {});
  return 0;
}

}  // namespace tsl
