// The browser's "tslweb" scheme on WebKit: every web view of the program loads its local pages
// through it. A view showing a previewed page may read only from the folder of the document it
// was given; a view showing the PDF viewer page reads its page, pdf.js and the document alone.
//
// Threading: GUI thread only. WebKit asks on the GUI thread and reads the answer's stream on
// its own threads; each stream is read by one thread at a time.
#pragma once

#include "preview/prepare/web_page.h"

#include <string>

namespace tsl {

// Registers the scheme on WebKit's default context once (later calls do nothing), secure and
// CORS-enabled so that module scripts and workers of the program's own pages load.
void registerLocalPageScheme();

// The document the web view (a WebKitWebView*, the toolkit's native back end) shows, which
// decides what it may read (see answerLocalPage); its held bytes are answered without a copy.
// An empty path, or a view never given one, gets no answer at all. Forgotten when the view is
// destroyed. Each call starts a new budget for what the page may read (LocalPageBudget) and
// stops the streams still answering the page shown before.
void setLocalPageDocument(void* webKitWebView, WebPageDocument document);

}  // namespace tsl
