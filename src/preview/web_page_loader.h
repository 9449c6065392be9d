// Where the file view gets its web pages from. The web module (WebKit and the toolkit's web
// view, with the hundred-odd libraries they bring) is opened only when the first page is
// wanted, so a start that never shows a page never maps it.
//
// Threading: GUI thread only.
#pragma once

#include "preview/prepare/web_page.h"

#include <string>

namespace tsl {

// The module's maker, opened at the first call from <program folder>/../lib/tessaline; null
// when the module is missing or does not load, which is remembered (never tried again).
WebPageMaker webPageMaker();

// The PDF viewer's bundle: <program folder>/../share/tessaline/viewer-bundle.tar.gz, or what
// useWebPageMaker set.
std::string viewerBundlePath();

// For programs that link the web library themselves (the tests): this maker and bundle are
// used instead of the module's. A null maker makes pages unavailable.
void useWebPageMaker(WebPageMaker maker, std::string bundlePath);

// Pages can be shown: a maker is available and TSL_NO_WEB_VIEW=1 is not set in the environment
// (read once), which lets the fallbacks for a missing browser be tried on a system that has one.
bool isDefaultBrowserAvailable();

}  // namespace tsl
