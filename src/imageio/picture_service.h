// The decoder process's side: its confinement and the loop that answers the program's requests
// (imageio/picture_protocol.h). Runs only in tessaline-decoder, never in the program.
#pragma once

namespace tsl {

// Closes every descriptor but the protocol's and the standard three: called first thing, before
// any library opens one of its own.
void closeOtherDescriptors();

// Registers the image handlers and warms up the libraries that read files on their first use
// (fontconfig's configuration, which SVG text needs); then confines this process (limits, no new
// privileges, reads held to the font files, only the descriptors of the protocol, the
// system-call filter) and answers requests on the protocol's socket until it closes; the exit
// status. Needs the toolkit initialised. parentPid is the program's: the decoder ends with it.
int runPictureService(int parentPid);

}  // namespace tsl
