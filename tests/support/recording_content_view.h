// A content view that shows nothing and writes down every load it is asked for, so tests see
// when and for what a panel's quick view would load.
#pragma once

#include "panel/panel.h"
#include "views/content_view.h"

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
  void showEntry(const wxString& localPath, const EntryFacts& facts) override {
    loads_->push_back("entry " + localPath + (facts.valid ? "" : " (no facts)"));
  }
  void showPath(const wxString& path) override { loads_->push_back("path " + path); }
  void showArchiveMember(const ArchiveLocation& location, const wxString& memberPath,
                         const wxString& name) override {
    loads_->push_back("member " + location.joinedPath() + " " + memberPath + " " + name);
  }

 private:
  Presentation presentation_;
  std::shared_ptr<std::vector<wxString>> loads_;
};

// Makes every content presentation of every panel a recording view for as long as it lives;
// all of them write into loads.
class RecordingContentViews {
 public:
  RecordingContentViews() {
    Panel::setContentViewMaker([loads = loads](wxWindow* parent, Presentation presentation) {
      return new RecordingContentView(parent, presentation, loads);
    });
  }
  ~RecordingContentViews() { Panel::setContentViewMaker(nullptr); }
  RecordingContentViews(const RecordingContentViews&) = delete;
  RecordingContentViews& operator=(const RecordingContentViews&) = delete;

  std::shared_ptr<std::vector<wxString>> loads = std::make_shared<std::vector<wxString>>();
};

}  // namespace tsl::test
