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

// The file is opened as an archive: its name says so, or nothing else would open it, and its
// bytes agree.
bool looksLikeArchive(const wxString& path, const FileEntry& entry);

}  // namespace tsl
