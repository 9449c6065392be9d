#include "app/content_views.h"

#include "preview/file_view.h"
#include "preview/prepare/preview_facts_cache.h"
#include "textview/hex_view.h"

#include <wx/window.h>

#include <map>
#include <memory>
#include <utility>

namespace tsl {

namespace {

// The file view as a panel holds it: the panel's facts cache lives as long as any of its
// views does, and Esc stops a reading that hangs or a listing that runs long.
class PanelFileView : public FileView {
 public:
  PanelFileView(wxWindow* parent, TextMode mode, std::shared_ptr<PreviewFactsCache> cache)
      : FileView(parent, FontScope::Panels, mode), cache_(std::move(cache)) {
    setFactsCache(cache_.get());
  }

  bool stopWork() override {
    if (isPreparing()) {
      stopPreparing();
      return true;
    }
    if (archiveListing().inProgress()) {
      archiveListing().stop();
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<PreviewFactsCache> cache_;
};

// One cache per panel, shared by its quick view and its plain view, so that moving back over
// files asks nothing of the disk again whichever of the two shows them. Forgotten when the
// panel goes.
class PanelFactsCaches {
 public:
  std::shared_ptr<PreviewFactsCache> of(wxWindow* panel) {
    auto found = caches_.find(panel);
    if (found != caches_.end()) return found->second;
    auto cache = std::make_shared<PreviewFactsCache>();
    caches_.emplace(panel, cache);
    std::weak_ptr<PanelFactsCaches> self = self_;
    panel->Bind(wxEVT_DESTROY, [self, panel](wxWindowDestroyEvent& event) {
      event.Skip();
      // The event rises from every window inside the panel too.
      if (event.GetEventObject() != panel) return;
      if (auto caches = self.lock()) caches->caches_.erase(panel);
    });
    return cache;
  }

  static std::shared_ptr<PanelFactsCaches> make() {
    auto caches = std::make_shared<PanelFactsCaches>();
    caches->self_ = caches;
    return caches;
  }

 private:
  std::weak_ptr<PanelFactsCaches> self_;
  std::map<wxWindow*, std::shared_ptr<PreviewFactsCache>> caches_;
};

}  // namespace

std::shared_ptr<const ContentViewFactory> makeProgramContentViews() {
  auto views = std::make_shared<ContentViewFactory>();
  auto caches = PanelFactsCaches::make();
  const auto fileView = [caches](TextMode mode) {
    return [caches, mode](wxWindow* parent, Presentation, ContentPlace place) -> ContentView* {
      if (place == ContentPlace::ViewerWindow)
        return new FileView(parent, FontScope::Viewers, mode);
      return new PanelFileView(parent, mode, caches->of(parent));
    };
  };
  views->add(Presentation::View, fileView(TextMode::Rich));
  views->add(Presentation::PlainView, fileView(TextMode::Plain));
  views->add(
      Presentation::Hex, [](wxWindow* parent, Presentation, ContentPlace place) -> ContentView* {
        return new HexView(
            parent, place == ContentPlace::ViewerWindow ? FontScope::Viewers : FontScope::Panels);
      });
  return views;
}

}  // namespace tsl
