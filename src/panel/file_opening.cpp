/*
 * Keeps one replaceable launcher and one replaceable program runner for the whole program, and
 * sends the panels' file openings through them. The setters swap the stored function, and the next
 * opening picks it up. The archive test is separate and weighs the name before it reads any bytes.
 */
#include "panel/file_opening.h"

#include "archive/archive_recognition.h"
#include "core/file_entry.h"
#include "core/text.h"
#include "platform/launch.h"
#include "ui/confirm_dialog.h"

#include <fmt/format.h>

#include <array>

namespace tsl {

namespace {

FileLauncher& launcher() {
  static FileLauncher current = shellExecute;
  return current;
}

ProgramRunner& programRunner() {
  // Starts empty, so runProgramFile returns false until a runner is set.
  static ProgramRunner current;
  return current;
}

// The comparison is exact: "mp3" matches, ".mp3" and "MP3" do not.
bool isAudioExtension(const wxString& extension) {
  static const std::array<const char*, 8> kAudio = {"mp3",  "m4a", "m4b",  "aac",
                                                    "aiff", "aif", "flac", "wav"};
  for (const char* audio : kAudio) {
    if (extension == audio) return true;
  }
  return false;
}

}  // namespace

void setFileLauncher(FileLauncher next) {
  launcher() = next ? std::move(next) : FileLauncher(shellExecute);
}

void setProgramRunner(ProgramRunner runner) { programRunner() = std::move(runner); }

bool runProgramFile(wxWindow* parent, const wxString& program, const wxString& directory) {
  if (!programRunner() || program.empty()) return false;
  programRunner()(parent, program, directory);
  return true;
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

bool looksLikeArchive(const wxString& path, const FileEntry& entry) {
  const bool byName = hasArchiveExtension(entry.name);
  // A file such as a document with its own program leaves here on its name alone, so only names
  // with an archive extension, or files nothing else would open, cost a probe.
  if (!byName && (hasRegisteredHandler(entry.name) || isExecutablePath(path))) return false;
  return probeArchive(path);
}

}  // namespace tsl
