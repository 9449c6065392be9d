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

LaunchedWindowSizes::ViewerStart LaunchedWindowSizes::startViewer(
    ViewerKind kind, std::optional<wxSize> openViewerSize) {
  if (openViewerSize) viewerSize(lastViewerKind) = *openViewerSize;
  const bool changed = kind != lastViewerKind;
  lastViewerKind = kind;
  return {viewerSize(kind), changed};
}

void LaunchedWindowSizes::write(nlohmann::json& document, const Live& live) const {
  wxSize text = viewerText;
  wxSize archive = viewerArchive;
  if (live.viewer) (lastViewerKind == ViewerKind::ArchiveListing ? archive : text) = *live.viewer;
  writeWindowSize(document, "viewerText", text);
  writeWindowSize(document, "viewerArchive", archive);
  writeWindowSize(document, "viewerHex", live.hexViewer.value_or(hexViewer));
  writeWindowSize(document, "diff", live.diff.value_or(diff));
  writeWindowSize(document, "editor", live.editor.value_or(editor));
}

}  // namespace tsl
