#include "platform/reparse.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/fs_result.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tsl {

namespace {

// Link targets are at most PATH_MAX long on Linux, but some file systems report no size for
// their links, so the buffer grows until the whole target fits, up to a generous bound.
constexpr size_t kFirstLinkBuffer = 256;
constexpr size_t kLargestLinkBuffer = size_t{1} << 20;

ReparseTarget failure(std::string error) {
  ReparseTarget result;
  result.error = std::move(error);
  return result;
}

}  // namespace

ReparseTarget readReparsePoint(const wxString& path) {
  const std::string bytes = toFileName(path);
  if (bytes.empty()) return failure(systemErrorText(ENOENT));
  if (pathHasNul(bytes)) return failure(systemErrorText(EINVAL));
  const std::string target = absoluteLongPath(bytes);

  std::string link;
  for (size_t size = kFirstLinkBuffer;; size *= 2) {
    if (size > kLargestLinkBuffer) return failure(kUnreadableLink);
    std::unique_ptr<char[]> buffer(new char[size]);
    const ssize_t length = ::readlink(target.c_str(), buffer.get(), size);
    if (length < 0) return failure(systemErrorText(errno));
    if (static_cast<size_t>(length) < size) {
      link.assign(buffer.get(), static_cast<size_t>(length));
      break;
    }
  }
  if (link.empty()) return failure(kUnreadableLink);

  ReparseTarget result;
  result.ok = true;
  result.tag = kReparseTagSymlink;
  result.target = fromFileName(link);
  result.relative = link[0] != '/';
  struct stat facts {};
  result.isDirectory = ::stat(target.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
  return result;
}

wxString stripNtPrefix(const wxString& path) {
  if (path.length() <= 3 || !(path.StartsWith("\\??\\") || path.StartsWith("\\\\?\\"))) {
    return path;
  }
  wxString rest = path.Mid(4);
  if (rest.length() > 3 && rest.Left(4).Upper() == "UNC\\") rest = "\\\\" + rest.Mid(4);
  return rest;
}

}  // namespace tsl
