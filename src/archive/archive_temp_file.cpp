/*
 * Makes uniquely named temporary files and deletes them; the caller gets an open descriptor with
 * the path, and owns both from then on.
 */
#include "archive/archive_temp_file.h"

#include "core/text.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tsl {

TempFile createTempFile(const wxString& prefix) {
  const char* dir = std::getenv("TMPDIR");
  std::string name = (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string("/tmp");
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  std::string leaf = toFileName(prefix);
  // The prefix names a file, never a place.
  for (char& c : leaf)
    if (c == '/') c = '_';
  name += "/" + leaf + "XXXXXX";
  TempFile made;
  // mkostemp creates the file with mode 0600.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return made;
  made.fd = fd;
  // mkostemp has written the characters it chose over the six X's in name, so the path can be
  // taken only after the call.
  made.path = fromFileName(name);
  return made;
}

void removeTempFile(const wxString& path) {
  if (path.empty()) return;
  ::unlink(toFileName(path).c_str());
}

}  // namespace tsl
