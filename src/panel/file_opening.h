// Handing a local file to the program the desktop registers for its kind, and deciding
// whether a local file is entered like a directory (an archive) instead.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

namespace tsl {

struct FileEntry;

// Starts the registered program for path; activate false asks that the program not take the
// keyboard focus. True when the desktop accepted the request.
using FileLauncher = std::function<bool(const wxString& path, bool activate)>;

// Replaces how files are handed to their programs (tests record the requests); an empty
// launcher restores the desktop's.
void setFileLauncher(FileLauncher launcher);

// Opens path with its registered program; when nothing takes it, tells the user so on parent.
// Audio files start without taking the focus, so playback begins while the keyboard stays here.
bool openWithRegisteredProgram(wxWindow* parent, const wxString& path, const wxString& name,
                               const wxString& extension);

// Runs a program file with parent as the owner of the window that shows its output, in
// directory. The window layer above the panels sets it; the panels only hand programs over.
using ProgramRunner =
    std::function<void(wxWindow* parent, const wxString& program, const wxString& directory)>;

// Sets how program files opened from a panel run; an empty runner leaves them unrun.
void setProgramRunner(ProgramRunner runner);

// Hands program to the runner; false when none is set.
bool runProgramFile(wxWindow* parent, const wxString& program, const wxString& directory);

// The file is opened as an archive: its name says so, or nothing else would open it, and its
// bytes agree.
bool looksLikeArchive(const wxString& path, const FileEntry& entry);

}  // namespace tsl
