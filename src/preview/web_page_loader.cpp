#include "preview/web_page_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace tsl {

namespace {

struct Loaded {
  bool chosen = false;  // tried, or set by useWebPageMaker
  WebPageMaker maker = nullptr;
  std::optional<std::string> bundlePath;
};

Loaded& loaded() {
  static Loaded state;
  return state;
}

// The folder above the one holding the program: an install has bin/, lib/ and share/ side by
// side there, and the build tree mirrors it.
std::filesystem::path programPrefix() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return {};
  return program.parent_path().parent_path();
}

WebPageMaker openModule() {
  const std::filesystem::path prefix = programPrefix();
  if (prefix.empty()) return nullptr;
  const std::string file =
      (prefix / "lib" / "tessaline" / "tessaline-web.so").lexically_normal().string();
  // Never closed: the pages it made live until the program ends, and WebKit cannot be unloaded.
  void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  return reinterpret_cast<WebPageMaker>(::dlsym(module, webPageMakerSymbol));
}

}  // namespace

WebPageMaker webPageMaker() {
  Loaded& state = loaded();
  if (!state.chosen) {
    state.chosen = true;
    state.maker = openModule();
  }
  return state.maker;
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
  state.bundlePath = std::move(bundlePath);
}

bool isDefaultBrowserAvailable() {
  static const bool switchedOff = [] {
    const char* value = std::getenv("TSL_NO_WEB_VIEW");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return !switchedOff && webPageMaker() != nullptr;
}

}  // namespace tsl
