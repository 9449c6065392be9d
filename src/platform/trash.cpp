#include "platform/trash.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/delete.h"
#include "platform/system_error.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace tsl {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n.");
  return text.substr(first, last - first + 1);
}

// The reason for a refused trash operation, worded to follow the item's path.
std::string reasonFor(const GError* error) {
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_SUPPORTED:
        return kNoTrashReason;
      case G_IO_ERROR_NOT_FOUND:
        return "it is no longer there";
      case G_IO_ERROR_PERMISSION_DENIED:
        return "permission denied, so it could not be moved to the Trash";
      case G_IO_ERROR_READ_ONLY:
        return "it is on a read-only file system";
      case G_IO_ERROR_CANCELLED:
        return "the operation was cancelled";
      case G_IO_ERROR_BUSY:
        return systemErrorText(EBUSY);
      default:
        break;
    }
  }
  std::string text = trimmed(error->message ? error->message : "");
  if (!text.empty()) return text;
  return "the system refused it (error " + std::to_string(error->code) + ")";
}

}  // namespace

FsResult moveToRecycleBin(const wxString& path) {
  const std::string bytes = toFileName(path);
  if (bytes.empty() || pathHasNul(bytes)) return fsFailure(std::string("no path"));
  const std::string p = absoluteLongPath(bytes);
  struct stat st {};
  const bool found = ::lstat(p.c_str(), &st) == 0;
  if (!found && errno == ENOENT) return fsFailure(std::string("it is no longer there"));
  // Only a directory can be "/", the home directory or a mount point, and only a path that
  // did not name a plain entry ("file/.") fails otherwise: a file needs no second look.
  if (!found || S_ISDIR(st.st_mode)) {
    if (std::string reason = protectedDeleteReason(bytes); !reason.empty())
      return fsFailure(std::move(reason));
  }

  std::unique_ptr<GFile, ObjectUnref> file(g_file_new_for_path(p.c_str()));
  GError* rawError = nullptr;
  if (g_file_trash(file.get(), nullptr, &rawError)) return fsSuccess();
  std::unique_ptr<GError, ErrorFree> error(rawError);
  if (!error) return fsFailure(std::string("the system refused it"));
  return fsFailure(reasonFor(error.get()));
}

}  // namespace tsl
