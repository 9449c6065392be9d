// Running markers: how a new instance tells that an earlier one did not exit cleanly.
//
// Every running instance holds "running-{pid}.marker" in the per-user data folder with an
// flock lock for as long as it lives. The kernel drops the lock when the process ends, however
// it ends, so a marker nobody holds is the trace of an instance that died without removing it:
// the next instance deletes it and reports an unclean exit once.
#pragma once

#include <wx/string.h>

#include <string_view>

namespace tsl {

// "running-", one or more ASCII digits, ".marker"; nothing else counts as a marker.
bool isMarkerName(std::string_view name);

// Deletes the stale markers in folder (the per-user data folder when empty; created 0700
// when missing) and takes this process's own marker unless it already holds one. True when
// at least one stale marker was found. Best effort: nothing here stops start-up. GUI thread.
bool checkRunningMarkers(const wxString& folder = wxString());

// True while some process holds the marker's lock.
bool isMarkerInUse(const wxString& path);

// Deletes this process's marker and lets its lock go; nothing when there is none. Safe to
// call more than once.
void removeRunningMarker();

// The same for the crash paths: async-signal-safe, deletes the file and leaves the lock to
// the process's end.
void removeRunningMarkerNow() noexcept;

}  // namespace tsl
