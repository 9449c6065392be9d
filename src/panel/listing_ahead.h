// The directory the program opens first, read while the window is still being built, so that
// the active panel finds its first listing ready (or on its way) when it wakes. It is read by
// the same kind of job as every other listing of a panel; the calls belong to the GUI thread.
#pragma once

#include <wx/string.h>

#include <chrono>
#include <memory>

namespace tsl {

class LoadJob;

// Starts reading directory. The read sorts by the sort preference: call it once the
// preferences are in force.
void listAhead(const wxString& directory);

// The first load asks here, once: the read made ahead when it is of exactly this directory
// (finished or still running; the caller names where its result goes), else null and the
// read is dropped, so a later load never gets rows from the start-up.
std::unique_ptr<LoadJob> takeListedAhead(const wxString& directory);

// Waits up to patience for the read made ahead to end; false when there is none or it runs on.
bool waitListedAhead(std::chrono::milliseconds patience);

// Ends the start-up's offer: a read not taken by now is dropped.
void dropListedAhead();

}  // namespace tsl
