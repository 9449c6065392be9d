#include "archive/archive_input.h"
#include "archive/archive_manifest.h"
#include "archive/archive_model.h"
#include "archive/single_file.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <wx/longlong.h>

#include <memory>
#include <string>
#include <string_view>

namespace tsl {

int fuzzManifest(const std::uint8_t* data, std::size_t size) {
  archive* reader = openArchiveReader(MemoryInput::open(
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size)));
  // The same bytes as a gzip file's head and as its tail.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)gzipRecordedFacts(bytes, bytes, size);
  if (reader == nullptr) return 0;
  // A small limit as the preview uses, then the whole listing from the file.
  (void)buildManifest(reader, "fuzz.gz", wxULongLong(size), CancelToken(), 200,
                      [](int, const Manifest*) {});
  // Named as a file compressed on its own, which is also read as one when no format takes it
  // and what its gzip header and trailer record is read from the file.
  const wxString path = writeFuzzFile("manifest.gz", data, size);
  if (!path.empty()) (void)readManifest(ArchiveLocation(path), CancelToken(), 0, {});
  return 0;
}

}  // namespace tsl
