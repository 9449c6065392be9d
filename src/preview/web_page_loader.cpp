#include "preview/web_page_loader.h"

#include "core/job_control.h"

#include <dlfcn.h>
#include <wx/app.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tsl {

namespace {

struct Waiter {
  std::weak_ptr<bool> alive;
  std::function<void()> ready;
};

struct Loaded {
  WebModuleState state = WebModuleState::NotStarted;
  WebPageMaker maker = nullptr;
  // Set by useWebPageMaker: a load still under way must not replace it.
  bool chosen = false;
  std::optional<std::string> bundlePath;
  std::optional<bool> moduleFileThere;
  std::unique_ptr<JobThread> load;
  std::vector<Waiter> waiters;
};

Loaded& loaded() {
  // Never destroyed: the loading thread may still be inside dlopen when the program ends, and
  // its job must outlive it.
  static Loaded* const state = new Loaded();
  return *state;
}

bool switchedOff() {
  static const bool off = [] {
    const char* value = std::getenv("TSL_NO_WEB_VIEW");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return off;
}

// The folder above the one holding the program: an install has bin/, lib/ and share/ side by
// side there, and the build tree mirrors it.
std::filesystem::path programPrefix() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return {};
  return program.parent_path().parent_path();
}

std::string moduleFile() {
  const std::filesystem::path prefix = programPrefix();
  if (prefix.empty()) return {};
  return (prefix / "lib" / "tessaline" / "tessaline-web.so").lexically_normal().string();
}

// Runs on the loading thread. dlopen is safe there: the loader serialises itself, and what the
// module's libraries run as they load (C++ statics, the toolkit's class records, GObject type
// tables, which lock) touches no window. WebKit itself starts only when the GUI thread makes
// the first page, so it takes that thread as its main one.
WebPageMaker openModule(const std::string& file, const std::string& bundlePath) {
  if (file.empty()) return nullptr;
  // Never closed: the pages it made live until the program ends, and WebKit cannot be unloaded.
  // Every symbol is bound now, on this thread, rather than at the GUI thread's first calls.
  void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  const auto maker = reinterpret_cast<WebPageMaker>(::dlsym(module, webPageMakerSymbol));
  // What the first page would otherwise set up on the GUI thread, before the maker is handed
  // over: the page is made only after this.
  if (const auto warm = reinterpret_cast<WebPagesWarmer>(::dlsym(module, webPagesWarmerSymbol));
      maker && warm)
    warm(bundlePath.c_str());
  return maker;
}

void settle(WebPageMaker maker) {
  Loaded& state = loaded();
  if (!state.chosen) {
    state.maker = maker;
    state.state = maker ? WebModuleState::Ready : WebModuleState::Missing;
  }
  // A waiter may ask for more (another view's wait): the list is taken first.
  std::vector<Waiter> waiters = std::move(state.waiters);
  state.waiters.clear();
  for (Waiter& waiter : waiters) {
    if (!waiter.alive.expired() && waiter.ready) waiter.ready();
  }
}

}  // namespace

WebModuleState webModuleState() { return loaded().state; }

WebPageMaker loadedWebPageMaker() {
  const Loaded& state = loaded();
  return state.state == WebModuleState::Ready ? state.maker : nullptr;
}

void startWebModuleLoad() {
  Loaded& state = loaded();
  if (state.state != WebModuleState::NotStarted) return;
  const std::string file = moduleFile();
  if (switchedOff() || file.empty() || !wxTheApp) {
    state.state = WebModuleState::Missing;
    return;
  }
  state.state = WebModuleState::Loading;
  state.load = std::make_unique<JobThread>();
  std::string bundle = viewerBundlePath();
  std::function<void(WebPageMaker)> done = [](WebPageMaker maker) { settle(maker); };
  // Detached: nothing ever waits for dlopen, not even the program's end.
  state.load->startDetached([control = state.load->control(), file, bundle, done] {
    postFinalDelivery(wxTheApp, control, done, openModule(file, bundle));
  });
}

bool whenWebModuleSettled(std::weak_ptr<bool> alive, std::function<void()> ready) {
  startWebModuleLoad();
  Loaded& state = loaded();
  if (state.state != WebModuleState::Loading) return false;
  state.waiters.push_back({std::move(alive), std::move(ready)});
  return true;
}

std::string viewerBundlePath() {
  const Loaded& state = loaded();
  if (state.bundlePath) return *state.bundlePath;
  const std::filesystem::path prefix = programPrefix();
  if (prefix.empty()) return {};
  return (prefix / "share" / "tessaline" / "viewer-bundle.tar.gz").lexically_normal().string();
}

void useWebPageMaker(WebPageMaker maker, std::string bundlePath) {
  Loaded& state = loaded();
  state.chosen = true;
  state.maker = maker;
  state.state = maker ? WebModuleState::Ready : WebModuleState::Missing;
  state.bundlePath = std::move(bundlePath);
}

bool isDefaultBrowserAvailable() {
  if (switchedOff()) return false;
  Loaded& state = loaded();
  switch (state.state) {
    case WebModuleState::Ready:
    case WebModuleState::Loading:
      return true;
    case WebModuleState::Missing:
      return false;
    case WebModuleState::NotStarted:
      break;
  }
  if (!state.moduleFileThere) {
    std::error_code error;
    const std::string file = moduleFile();
    state.moduleFileThere = !file.empty() && std::filesystem::is_regular_file(file, error);
  }
  return *state.moduleFileThere;
}

}  // namespace tsl
