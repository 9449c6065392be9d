#include "archive/archive_input.h"
#include "archive/archive_manifest.h"
#include "archive/archive_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <wx/longlong.h>

#include <memory>
#include <string>

namespace tsl {

int fuzzManifest(const std::uint8_t* data, std::size_t size) {
  archive* reader = openArchiveReader(MemoryInput::open(
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size)));
  if (reader == nullptr) return 0;
  // A small limit as the preview uses, then the whole listing from the file.
  (void)buildManifest(reader, "fuzz.gz", wxULongLong(size), CancelToken(), 200,
                      [](int, const Manifest*) {});
  const wxString path = writeFuzzFile("manifest", data, size);
  if (!path.empty()) (void)readManifest(ArchiveLocation(path), CancelToken(), 0, {});
  return 0;
}

}  // namespace tsl
