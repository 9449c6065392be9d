// The web module: the one entry the program looks up after loading it, so that WebKit and the
// toolkit's web view are loaded only once a page is wanted.
#include "preview/web/web_engine_warmup.h"
#include "preview/web/web_page_view.h"

#include <type_traits>
#include <utility>

extern "C" __attribute__((visibility("default"))) std::unique_ptr<tsl::WebPage> tslMakeWebPage(
    tsl::WebPageSetup setup) {
  return tsl::makeWebPage(std::move(setup));
}

// Called once on the thread that loaded the module, before the first page is made.
extern "C" __attribute__((visibility("default"))) void tslWarmWebPages(const char* bundlePath) {
  tsl::warmWebEngine(bundlePath != nullptr ? bundlePath : "");
}

// Called on the GUI thread, one step per turn of the event loop, before the first page is made.
extern "C" __attribute__((visibility("default"))) bool tslStartWebPages(int step) {
  return tsl::startWebEngineStep(step);
}

static_assert(std::is_same_v<decltype(&tslMakeWebPage), tsl::WebPageMaker>,
              "the exported maker has the signature the program looks up");
static_assert(std::is_same_v<decltype(&tslWarmWebPages), tsl::WebPagesWarmer>,
              "the exported warmer has the signature the program looks up");
static_assert(std::is_same_v<decltype(&tslStartWebPages), tsl::WebPagesStarter>,
              "the exported starter has the signature the program looks up");
