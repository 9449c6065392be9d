#include "app/launched_windows.h"

namespace tsl {

void writeWindowSize(nlohmann::json& document, const char* key, const wxSize& size) {
  if (size.GetWidth() > 0 && size.GetHeight() > 0) {
    document[key] = {{"w", size.GetWidth()}, {"h", size.GetHeight()}};
  }
}

void readWindowSize(const nlohmann::json& document, const char* key, wxSize& size) {
  if (!document.is_object()) return;
  const auto found = document.find(key);
  if (found == document.end() || !found->is_object()) return;
  auto side = [&](const char* name) {
    const auto value = found->find(name);
    return value == found->end() ? 0 : sessionInt(*value);
  };
  const int width = side("w");
  const int height = side("h");
  if (width > 0 && height > 0) size = wxSize(width, height);
}

wxSize LaunchedWindowSizes::size(std::string_view kind) const {
  const auto found = sizes_.find(kind);
  return found == sizes_.end() ? wxDefaultSize : found->second;
}

void LaunchedWindowSizes::remember(std::string_view kind, const wxSize& size) {
  sizes_.insert_or_assign(std::string(kind), size);
}

LaunchedWindowSizes::ViewerStart LaunchedWindowSizes::startViewer(
    ViewerKind kind, std::optional<wxSize> openViewerSize) {
  if (openViewerSize) remember(viewerWindowKind(lastViewerKind), *openViewerSize);
  const bool changed = kind != lastViewerKind;
  lastViewerKind = kind;
  return {size(viewerWindowKind(kind)), changed};
}

void LaunchedWindowSizes::read(const nlohmann::json& document, std::string_view kind) {
  const std::string key(kind);
  wxSize read = size(kind);
  readWindowSize(document, key.c_str(), read);
  if (read != wxDefaultSize) remember(kind, read);
}

void LaunchedWindowSizes::write(nlohmann::json& document, const Live& live) const {
  for (const std::string_view kind : kRememberedWindowKinds) {
    const auto open = live.find(kind);
    const std::string key(kind);
    writeWindowSize(document, key.c_str(), open != live.end() ? open->second : size(kind));
  }
}

}  // namespace tsl
