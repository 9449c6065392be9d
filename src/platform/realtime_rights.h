// The right of the program's threads to run in a real-time scheduling class.
#pragma once

namespace tsl {

// Gives up, for this process and every process it starts, the right to put a thread in a
// real-time scheduling class: the soft RLIMIT_RTPRIO becomes 0 (the hard limit stays, so a
// program started from here may raise its own again) and CAP_SYS_NICE leaves every capability
// set this process may hold it in, the bounding set included. Call it on the main thread
// before any other thread exists: capabilities belong to a thread and pass only to the threads
// and processes it starts. What the process has no right to change stays as it is.
void dropRealTimeRights();

}  // namespace tsl
