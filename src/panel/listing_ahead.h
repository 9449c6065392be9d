// The directory the program opens first, listed on a worker thread while the window is still
// being built, so that the active panel finds its first listing ready when it wakes. The calls
// belong to the GUI thread; only the listing itself runs on the worker.
#pragma once

#include <wx/string.h>

#include <memory>

namespace tsl {

class LocalFileSystemModel;

// Starts loading directory into a model of its own. Reads the sort preference on the worker:
// call it once the preferences are in force.
void listAhead(const wxString& directory);

// The first load asks here, once: the model listed ahead when it is of exactly this directory
// (waiting for the worker if it is still listing), else null and the listing is dropped, so a
// later load never gets rows from the start-up.
std::unique_ptr<LocalFileSystemModel> takeListedAhead(const wxString& directory);

// Ends the start-up's offer: a listing not taken by now is dropped.
void dropListedAhead();

}  // namespace tsl
