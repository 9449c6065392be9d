/*
 * Keeps a panel's content views, each either the shown one or waiting in a map under its
 * presentation. Showing a view wires its callbacks and forgets the earlier view's state; putting
 * it away unwires it first. Content offered to the shown view is only stored, and the parent's
 * idle event passes it on.
 */
#include "panel/panel_content_views.h"

#include "core/text.h"
#include "views/content_view.h"
#include "views/content_view_factory.h"

#include <fmt/format.h>

#include <wx/window.h>

#include <string>
#include <utility>

namespace tsl {

PanelContentViews::PanelContentViews(wxWindow* parent, Hooks hooks)
    : parent_(parent), hooks_(std::move(hooks)) {
  parent_->Bind(wxEVT_IDLE, &PanelContentViews::onIdle, this);
}

PanelContentViews::~PanelContentViews() {
  // The parent outlives this object, so an idle event after this point would otherwise reach a
  // destroyed handler.
  parent_->Unbind(wxEVT_IDLE, &PanelContentViews::onIdle, this);
}

void PanelContentViews::setFactory(std::shared_ptr<const ContentViewFactory> factory) {
  if (factory == factory_) return;
  dropKept();
  // The view shown now goes with its presentation instead of being kept.
  keepShown_ = false;
  factory_ = std::move(factory);
}

bool PanelContentViews::canMake(Presentation presentation) const {
  return factory_ && factory_->canMake(presentation);
}

// Call putAway first when a view is shown: shown_ is overwritten here without unwiring the old
// view.
ContentView* PanelContentViews::show(Presentation presentation) {
  keepShown_ = true;
  ContentView* view = nullptr;
  if (const auto kept = kept_.find(presentation); kept != kept_.end()) {
    view = kept->second;
    // Taken out of the map, so that dropKept cannot destroy the view while it is shown.
    kept_.erase(kept);
    view->window()->Show();
    // Preferences may have changed while it was put away.
    view->applyToolbarPlacement();
    view->refreshImage();
  } else if (factory_) {
    view = factory_->make(parent_, presentation);
  }
  shown_ = view;
  if (shown_) wire();
  return shown_;
}

bool PanelContentViews::putAway() {
  if (!shown_) return false;
  unwire();
  ContentView* leaving = std::exchange(shown_, nullptr);
  const auto keptAs = static_cast<Presentation>(leaving->presentationCode());
  // The map holds one view for each presentation; a second one is left to the caller, already
  // unwired.
  if (!keepShown_ || kept_.count(keptAs) != 0) return false;
  kept_.emplace(keptAs, leaving);
  return true;
}

void PanelContentViews::release() {
  shown_ = nullptr;
  kept_.clear();
}

void PanelContentViews::dropKept() {
  for (const auto& [presentation, view] : kept_) {
    wxWindow* window = view->window();
    // Destruction waits for the event loop. The call is queued on the window itself, so it is
    // dropped if the window goes earlier.
    window->CallAfter([window] { window->Destroy(); });
  }
  kept_.clear();
}

void PanelContentViews::wire() {
  // A new view has shown nothing yet: whatever it is offered next must load.
  haveContent_ = false;
  contentPending_ = false;
  hasStatus_ = false;
  statusText_.clear();
  percent_ = -1;
  shown_->setOnStatus([this](bool reports, const wxString& text, int percent) {
    hasStatus_ = reports;
    statusText_ = text;
    percent_ = percent;
    hooks_.statusChanged(text);
  });
  shown_->setOnActivated([this] { hooks_.activated(); });
  shown_->setOnOpenPath([this](const wxString& path, bool intoDirectory) {
    return hooks_.openPathBeside(path, intoDirectory);
  });
}

void PanelContentViews::unwire() {
  shown_->setOnStatus({});
  shown_->setOnActivated({});
  shown_->setOnOpenPath({});
}

void PanelContentViews::showCursorContent(const ContentRef& content, bool force) {
  if (!shown_) return;
  // The comparison is with the content last offered, not last loaded: moving from A to B and back
  // to A before the window idles loads A again.
  if (!force && haveContent_ && content == content_) return;
  content_ = content;
  haveContent_ = true;
  contentPending_ = true;
}

bool PanelContentViews::stopWork() { return shown_ && shown_->stopWork(); }

void PanelContentViews::onIdle(wxIdleEvent& event) {
  event.Skip();
  if (!contentPending_ || !shown_) return;
  // Cleared before the call, so that content offered while show runs stays waiting for the next
  // idle event.
  contentPending_ = false;
  shown_->show(content_);
}

wxString PanelContentViews::quickViewTitle() const {
  if (!hasStatus_) return "(quick view)";
  std::string title = "Quick view — " + toUtf8(statusText_);
  // A status of "a.txt" at 40 percent reads "Quick view — a.txt — 40%"; a negative percent leaves
  // the last part out.
  if (percent_ >= 0) title += fmt::format(" — {}%", percent_);
  return fromUtf8(title);
}

}  // namespace tsl
