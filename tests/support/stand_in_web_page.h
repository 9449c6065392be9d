// A web page without a browser, for the file view's tests: it records what the view asks of
// it (loads, documents, scripts, zoom) and lets the test play the browser's part by firing
// the page's events (loaded, failed, a posted message) at the moment it chooses.
#pragma once

#include "preview/prepare/web_page.h"
#include "preview/web_page_loader.h"

#include <wx/panel.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tsl::test {

class StandInWebPage;

// The pages made while a StandInWebPages lives, oldest first; a destroyed page leaves.
inline std::vector<StandInWebPage*>& standInPages() {
  static std::vector<StandInWebPage*> pages;
  return pages;
}

class StandInWebPage : public WebPage {
 public:
  explicit StandInWebPage(WebPageSetup setup)
      : events(std::move(setup.events)), bundlePath(std::move(setup.bundlePath)) {
    window_ =
        new wxPanel(setup.parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "standInPage");
    window_->Hide();
    standInPages().push_back(this);
  }
  ~StandInWebPage() override { std::erase(standInPages(), this); }

  wxWindow* window() override { return window_; }
  void load(const std::string& url, WebPageDocument shown) override {
    loads.push_back(url);
    document = std::move(shown);
  }
  void setDocument(WebPageDocument shown) override {
    documentChanges.push_back(shown.path);
    document = std::move(shown);
  }
  void runPageScript(const std::string& script) override {
    // Each time the program gives the page the keyboard; counted apart from what the page is
    // told to do.
    if (script == WebPage::kAllowPageFocus) {
      ++focusAllowances;
      return;
    }
    pageScripts.push_back(script);
  }
  void runProgramScript(const std::string& script) override { programScripts.push_back(script); }
  void focus() override { ++focusCalls; }
  void setZoom(double factor) override { zoomFactor = factor; }
  double zoom() const override { return zoomFactor; }

  // The browser's side.
  void finishLoad() { events.loaded(loads.back()); }
  void fail(const std::string& url, const std::string& description) {
    events.failed(url, description);
  }
  void postFromPage(const std::string& text) { events.message(text, true); }
  void postFromKeys(const std::string& text) { events.message(text, false); }
  bool allows(const std::string& url) { return events.navigating(url); }

  // Page scripts sent since the last call.
  std::vector<std::string> takePageScripts() { return std::exchange(pageScripts, {}); }

  WebPageEvents events;
  std::string bundlePath;
  std::vector<std::string> loads;
  WebPageDocument document;
  std::vector<std::string> documentChanges;
  std::vector<std::string> pageScripts;
  int focusAllowances = 0;
  std::vector<std::string> programScripts;
  double zoomFactor = 1.0;
  int focusCalls = 0;

 private:
  wxWindow* window_ = nullptr;
};

inline std::unique_ptr<WebPage> makeStandInWebPage(WebPageSetup setup) {
  return std::make_unique<StandInWebPage>(std::move(setup));
}

// While it lives, file views get stand-in pages; afterwards they get none.
class StandInWebPages {
 public:
  StandInWebPages() { useWebPageMaker(&makeStandInWebPage, "/nonexistent/viewer-bundle.tar.gz"); }
  ~StandInWebPages() { useWebPageMaker(nullptr, {}); }
  StandInWebPages(const StandInWebPages&) = delete;
  StandInWebPages& operator=(const StandInWebPages&) = delete;

  // The newest page; null when none was made.
  static StandInWebPage* latest() {
    return standInPages().empty() ? nullptr : standInPages().back();
  }
};

}  // namespace tsl::test
