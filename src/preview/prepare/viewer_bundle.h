// The PDF viewer's pdf.js bundle: the gzip-compressed tar the build leaves beside the program,
// read once into memory on first use.
//
// Threading: the first look-up loads the bundle under a once-flag; later look-ups only read.
#pragma once

#include <string>

namespace tsl {

// Where the bundle lies; set before the first look-up (later calls are ignored once loaded).
void setViewerBundlePath(std::string path);
// The bytes of a bundle member ("pdf.min.mjs", "cmaps/UniJIS-UCS2-H.bcmap"); null when absent
// or when the bundle could not be read (which is not retried).
const std::string* viewerBundleMember(const std::string& name);

}  // namespace tsl
