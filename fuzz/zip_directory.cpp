/*
 * Writes the input to a file for the ZIP central directory reader and ignores what that returns.
 */
#include "archive/zip_central_directory.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace tsl {

int fuzzZipDirectory(const std::uint8_t* data, std::size_t size) {
  const wxString path = writeFuzzFile("directory.zip", data, size);
  if (path.empty()) return 0;
  (void)readZipNamesWithoutPermissions(path);
  return 0;
}

}  // namespace tsl
