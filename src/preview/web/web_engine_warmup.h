// What WebKit's first view would otherwise set up on the GUI thread in one stretch, done
// beforehand on the thread that loads the web module: the graphics driver WebKit's display
// opens (its library alone is tens of megabytes to relocate), the session bus the view asks
// for and the accessibility bus it asks that for, and the PDF viewer's bundle the first page
// reads.
//
// Threading: any thread but the GUI thread, once, before the first page is made; everything it
// touches is either thread-safe by its library's word or private to the call.
#pragma once

#include <string>

namespace tsl {

void warmWebEngine(const std::string& bundlePath);

}  // namespace tsl
