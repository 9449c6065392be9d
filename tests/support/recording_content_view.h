// A content view that shows nothing and writes down every load it is asked for, so tests see
// when and for what a panel's quick view would load.
#pragma once

#include "panel/panel.h"
#include "panel/panel_manager.h"
#include "views/content_view.h"
#include "views/content_view_factory.h"

#include <wx/window.h>

#include <memory>
#include <vector>

namespace tsl::test {

class RecordingContentView final : public wxWindow, public ContentView {
 public:
  RecordingContentView(wxWindow* parent, Presentation presentation,
                       std::shared_ptr<std::vector<wxString>> loads)
      : wxWindow(parent, wxID_ANY), presentation_(presentation), loads_(std::move(loads)) {}

  wxWindow* window() override { return this; }
  int presentationCode() const override { return static_cast<int>(presentation_); }
  void show(const ContentRef& content) override {
    if (content.isArchiveMember()) {
      loads_->push_back("member " + content.archive.location.joinedPath() + " " +
                        content.archive.memberPath + " " + content.name);
    } else if (content.valid) {
      loads_->push_back("entry " + content.localPath + (content.facts.valid ? "" : " (no facts)"));
    } else {
      loads_->push_back("path ");
    }
  }

 private:
  Presentation presentation_;
  std::shared_ptr<std::vector<wxString>> loads_;
};

// Makes every content presentation a recording view, for the panels it is handed to; all of
// them write into loads.
class RecordingContentViews {
 public:
  RecordingContentViews() {
    auto maker = [loads = loads](wxWindow* parent, Presentation presentation) -> ContentView* {
      return new RecordingContentView(parent, presentation, loads);
    };
    for (const Presentation presentation :
         {Presentation::View, Presentation::PlainView, Presentation::Hex}) {
      factory->add(presentation, maker);
    }
  }

  void attachTo(PanelManager& manager) const { manager.setContentViewFactory(factory); }
  void attachTo(Panel& panel) const { panel.contentViews().setFactory(factory); }

  std::shared_ptr<std::vector<wxString>> loads = std::make_shared<std::vector<wxString>>();
  std::shared_ptr<ContentViewFactory> factory = std::make_shared<ContentViewFactory>();
};

}  // namespace tsl::test
