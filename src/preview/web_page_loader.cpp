#include "preview/web_page_loader.h"

#include "core/format.h"
#include "core/job_control.h"
#include "core/preferences.h"
#include "core/text.h"
#include "preview/file_view_web.h"
#include "preview/prepare/local_page.h"
#include "preview/prepare/preview_request.h"

#include <dlfcn.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tsl {

namespace {

struct Waiter {
  std::weak_ptr<bool> alive;
  std::function<void()> ready;
};

// What the module exports.
struct ModuleEntries {
  WebPageMaker maker = nullptr;
  WebPagesStarter starter = nullptr;
};

struct Loaded {
  WebModuleState state = WebModuleState::NotStarted;
  WebPageMaker maker = nullptr;
  WebPagesStarter starter = nullptr;
  // Set by useWebPageMaker: a load still under way must not replace it.
  bool chosen = false;
  std::optional<std::string> bundlePath;
  std::optional<bool> moduleFileThere;
  std::unique_ptr<JobThread> load;
  std::vector<Waiter> waiters;
};

long long millisecondsBetween(std::chrono::steady_clock::time_point from,
                              std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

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
ModuleEntries openModule(const std::string& file, const std::string& bundlePath) {
  if (file.empty()) return {};
  // Never closed: the pages it made live until the program ends, and WebKit cannot be unloaded.
  // Every symbol is bound now, on this thread, rather than at the GUI thread's first calls.
  const auto start = std::chrono::steady_clock::now();
  void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return {};
  const auto maker = reinterpret_cast<WebPageMaker>(::dlsym(module, webPageMakerSymbol));
  const auto opened = std::chrono::steady_clock::now();
  // What the first page would otherwise set up on the GUI thread, before the maker is handed
  // over: the page is made only after this.
  if (const auto warm = reinterpret_cast<WebPagesWarmer>(::dlsym(module, webPagesWarmerSymbol));
      maker && warm)
    warm(bundlePath.c_str());
  const auto warmed = std::chrono::steady_clock::now();
  logDebug("web module: opened in {} ms, warmed in {} ms", millisecondsBetween(start, opened),
           millisecondsBetween(opened, warmed));
  return {maker, reinterpret_cast<WebPagesStarter>(::dlsym(module, webPagesStarterSymbol))};
}

void settle(WebPageMaker maker) {
  Loaded& state = loaded();
  if (!state.chosen) {
    state.maker = maker;
    state.state = maker ? WebModuleState::Ready : WebModuleState::Missing;
  }
  // Nothing started is left to run: a page made now does the rest of WebKit's start itself.
  state.starter = nullptr;
  // A waiter may ask for more (another view's wait): the list is taken first.
  std::vector<Waiter> waiters = std::move(state.waiters);
  state.waiters.clear();
  for (Waiter& waiter : waiters) {
    if (!waiter.alive.expired() && waiter.ready) waiter.ready();
  }
}

// Runs work in a later turn of the event loop, once the user's input and the drawing waiting
// now are done. The toolkit's queued calls would not do: it runs every call queued, also those
// queued meanwhile, before it returns to the loop.
void inNextTurn(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// WebKit's start on the GUI thread, one slice per turn of the event loop, so that none keeps
// it from the user's keys for long; the module counts as loaded only after the last.
void startEngine(WebPageMaker maker, int step) {
  Loaded& state = loaded();
  if (state.starter == nullptr || state.chosen) return settle(maker);
  if (!state.starter(step)) return inNextTurn([maker] { settle(maker); });
  inNextTurn([maker, step] { startEngine(maker, step + 1); });
}

void moduleOpened(ModuleEntries entries) {
  Loaded& state = loaded();
  state.starter = entries.maker ? entries.starter : nullptr;
  if (state.starter != nullptr)
    inNextTurn([maker = entries.maker] { startEngine(maker, 0); });
  else
    settle(entries.maker);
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
  std::function<void(ModuleEntries)> done = [](ModuleEntries entries) { moduleOpened(entries); };
  // Detached: nothing ever waits for dlopen, not even the program's end.
  state.load->startDetached([control = state.load->control(), file, bundle, done] {
    postFinalDelivery(wxTheApp, control, done, openModule(file, bundle));
  });
}

void waitForWebModuleLoad(std::chrono::milliseconds patience) {
  const Loaded& state = loaded();
  if (!state.load) return;
  const std::shared_ptr<JobControl> control = state.load->control();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!control->finished.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

namespace {

// How long the cursor stays on an entry before its page is made ready: arrowing past a folder
// of documents starts nothing.
constexpr int kRestMs = 300;

// The page made ready ahead of a view. Its window lives in a hidden frame of its own, a child
// of the main window, which destroys it with itself.
struct ReadyPage {
  wxWeakRef<wxFrame> holder;
  std::unique_ptr<WebPage> page;
  // What the page reports to: nothing but its own load until a view takes it.
  std::shared_ptr<WebPageEvents> events = std::make_shared<WebPageEvents>();
  std::string documentPath;
  std::string url;
  bool loaded = false;
  wxString restingOn;
  std::unique_ptr<wxTimer> rest;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

ReadyPage& readyPage() {
  // Never destroyed: the page's window goes with the main window, before static destructors.
  static ReadyPage* const ready = new ReadyPage();
  return *ready;
}

// Events through the slot, each called through a copy: a handler may replace the slot.
WebPageEvents forwardedTo(const std::shared_ptr<WebPageEvents>& slot) {
  WebPageEvents events;
  events.navigating = [slot](const std::string& url) {
    const auto call = slot->navigating;
    return call && call(url);
  };
  events.loaded = [slot](const std::string& url) {
    if (const auto call = slot->loaded) call(url);
  };
  events.failed = [slot](const std::string& url, const std::string& description) {
    if (const auto call = slot->failed) call(url, description);
  };
  events.message = [slot](const std::string& text, bool fromPage) {
    if (const auto call = slot->message) call(text, fromPage);
  };
  events.pressed = [slot] {
    if (const auto call = slot->pressed) call();
  };
  return events;
}

// The events of a page no view has taken yet: it may load its own page and nothing else.
void listenWhileReady(ReadyPage& ready) {
  WebPageEvents& events = *ready.events;
  events = {};
  events.navigating = [](const std::string& url) {
    const ReadyPage& state = readyPage();
    return url == state.url || pageMayNavigate(url, state.documentPath);
  };
  events.loaded = [](const std::string& url) {
    ReadyPage& state = readyPage();
    if (url != state.url) return;
    state.loaded = true;
    // Where WebKit's start ends for a user: a document opens in this page without waiting.
    logDebug("web engine: viewer page readied");
  };
  events.failed = [](const std::string&, const std::string&) { readyPage().loaded = false; };
}

bool shownByWebPage(const wxString& path) {
  const wxString extension = lowerExtension(path);
  if (extension == "pdf") return true;
  return htmlFullRender && (extension == "html" || extension == "htm");
}

// The page, made now when there is none; null when none can be made.
WebPage* ensureReadyPage(ReadyPage& ready) {
  if (ready.page && ready.page->window() != nullptr) return ready.page.get();
  ready.page.reset();
  const WebPageMaker maker = loadedWebPageMaker();
  wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!maker || top == nullptr) return nullptr;
  if (!ready.holder)
    ready.holder = new wxFrame(top, wxID_ANY, wxString(), wxDefaultPosition, wxSize(640, 480),
                               wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW);
  listenWhileReady(ready);
  ready.url.clear();
  ready.documentPath.clear();
  ready.loaded = false;
  WebPageSetup setup;
  setup.parent = ready.holder.get();
  setup.bundlePath = viewerBundlePath();
  setup.events = forwardedTo(ready.events);
  ready.page = maker(std::move(setup));
  if (ready.page && ready.page->window() == nullptr) ready.page.reset();
  return ready.page.get();
}

// Makes the page ready for the file at path, the module loaded and WebKit started.
void readyPageFor(const wxString& path) {
  ReadyPage& ready = readyPage();
  if (path != ready.restingOn || webModuleState() != WebModuleState::Ready) return;
  const bool fresh = !ready.page || ready.page->window() == nullptr;
  if (!ensureReadyPage(ready) || lowerExtension(path) != "pdf") return;
  const std::string documentPath = toFileName(path);
  const std::string url = localPageAddress(documentPath, true);
  if (url == ready.url) return;
  const auto load = [url, documentPath] {
    ReadyPage& state = readyPage();
    if (!state.page || toFileName(state.restingOn) != documentPath) return;
    WebPageDocument document;
    document.path = documentPath;
    document.pageScripts = true;
    document.toolbarArguments = pdfToolbarArguments();
    state.url = url;
    state.documentPath = documentPath;
    state.loaded = false;
    state.page->load(url, std::move(document));
  };
  // A page just made has kept the event loop long enough for one turn.
  if (fresh)
    inNextTurn(load);
  else
    load();
}

void cursorRested() {
  ReadyPage& ready = readyPage();
  const wxString path = ready.restingOn;
  if (path.empty() || !shownByWebPage(path) || !isDefaultBrowserAvailable()) return;
  // The page in a turn of its own, after the one that finished WebKit's start.
  if (!whenWebModuleSettled(ready.alive, [path] { inNextTurn([path] { readyPageFor(path); }); }))
    readyPageFor(path);
}

}  // namespace

void webPageMayBeWanted(const wxString& path) {
  ReadyPage& ready = readyPage();
  ready.restingOn = path;
  if (path.empty() || !wxTheApp) {
    if (ready.rest) ready.rest->Stop();
    return;
  }
  if (!ready.rest) {
    ready.rest = std::make_unique<wxTimer>();
    ready.rest->Bind(wxEVT_TIMER, [](wxTimerEvent&) { cursorRested(); });
  }
  ready.rest->StartOnce(kRestMs);
}

std::unique_ptr<WebPage> takeReadyWebPage(wxWindow* parent, WebPageEvents events,
                                          std::string& loadedUrl) {
  loadedUrl.clear();
  ReadyPage& ready = readyPage();
  // A view has a page for the file the cursor rests on from now on, this one or its own: a
  // second page for it would only start a second web process beside the view's, competing
  // with it for the processor while the user waits for the first page.
  ready.restingOn.clear();
  if (ready.rest) ready.rest->Stop();
  if (!ready.page || parent == nullptr) return nullptr;
  wxWindow* window = ready.page->window();
  if (window == nullptr) {
    ready.page.reset();
    return nullptr;
  }
  window->Reparent(parent);
  *ready.events = std::move(events);
  if (ready.loaded) loadedUrl = ready.url;
  ready.url.clear();
  ready.documentPath.clear();
  ready.loaded = false;
  return std::move(ready.page);
}

}  // namespace tsl
