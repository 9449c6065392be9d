#include "panel/file_opening.h"

#include "archive/archive_recognition.h"
#include "core/file_entry.h"
#include "core/text.h"
#include "ui/confirm_dialog.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <string>

namespace tsl {

namespace {

bool launchThroughDesktop(const wxString& path, bool activate) {
  (void)activate;  // GIO offers no portable way to start a program without raising it
  const std::string bytes = toFileName(path);
  if (bytes.empty()) return false;
  GFile* file = g_file_new_for_path(bytes.c_str());
  char* uri = g_file_get_uri(file);
  GError* error = nullptr;
  const bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &error) != FALSE;
  if (error) g_error_free(error);
  g_free(uri);
  g_object_unref(file);
  return ok;
}

FileLauncher& launcher() {
  static FileLauncher current = launchThroughDesktop;
  return current;
}

bool isAudioExtension(const wxString& extension) {
  static const std::array<const char*, 8> kAudio = {"mp3", "m4a",  "m4b", "aac",
                                                    "aiff", "aif", "flac", "wav"};
  for (const char* audio : kAudio) {
    if (extension == audio) return true;
  }
  return false;
}

}  // namespace

void setFileLauncher(FileLauncher next) {
  launcher() = next ? std::move(next) : FileLauncher(launchThroughDesktop);
}

bool openWithRegisteredProgram(wxWindow* parent, const wxString& path, const wxString& name,
                               const wxString& extension) {
  if (path.empty()) return false;
  if (launcher()(path, !isAudioExtension(extension))) return true;
  ConfirmDialog::ask(parent,
                     fromUtf8(fmt::format("Could not open {}\n\nNothing is registered for this "
                                          "kind of file.",
                                          displayFileName(name))),
                     {"OK"}, 0, 0);
  return false;
}

bool hasRegisteredHandler(const wxString& name) {
  const size_t dot = name.rfind('.');
  if (dot == wxString::npos || dot + 1 >= name.length()) return false;
  const std::string bytes = toFileName(name);
  gboolean uncertain = FALSE;
  char* type = g_content_type_guess(bytes.c_str(), nullptr, 0, &uncertain);
  if (type == nullptr) return false;
  GAppInfo* info = g_app_info_get_default_for_type(type, FALSE);
  g_free(type);
  if (info == nullptr) return false;
  g_object_unref(info);
  return true;
}

bool isProgramFile(const wxString& path) {
  const std::string bytes = toFileName(path);
  if (bytes.empty()) return false;
  const int fd = ::open(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool program = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::faccessat(AT_FDCWD, bytes.c_str(), X_OK, AT_EACCESS) == 0) {
    char head[4] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    program = (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) ||
              (got >= 2 && head[0] == '#' && head[1] == '!');
  }
  ::close(fd);
  return program;
}

bool looksLikeArchive(const wxString& path, const FileEntry& entry) {
  const bool byName = hasArchiveExtension(entry.name);
  if (!byName && (hasRegisteredHandler(entry.name) || isProgramFile(path))) return false;
  return probeArchive(path);
}

}  // namespace tsl
