// The file view as the presenters of its kinds see it: each call handed on to the view. Private
// to the view's own files.
#pragma once

#include "preview/file_view.h"
#include "preview/view_host.h"

#include <wx/filefn.h>

#include <utility>

namespace tsl {

// Nested in FileView so that it can reach the view's private members; its only state is the
// reference. The view owns it through host_, which is declared before the presenters: members are
// destroyed in reverse order, so the presenters go first and the host outlives them.
class FileView::Host final : public MemberViewHost,
                             public ListingViewHost,
                             public FolderViewHost,
                             public WebViewHost {
 public:
  explicit Host(FileView& view) : view_(view) {}

  wxWindow& viewWindow() override { return view_; }
  FontScope viewFontScope() const override { return view_.fontScope; }
  TextMode viewTextMode() const override { return view_.textMode; }
  wxWindow* shownContent() const override { return view_.content; }
  void setContent(wxWindow* view) override { view_.setContent(view); }
  void showMessage(const wxString& text) override {
    view_.setContent(makeMessageCard(&view_, text));
  }
  void showNotice(const wxString& text) override { view_.notice.set(text, view_.name); }
  std::int64_t viewGeneration() const override { return view_.generation; }
  const wxString& shownPath() const override { return view_.path; }
  const wxString& shownName() const override { return view_.name; }
  void setPreferredSize(const wxSize& size) override { view_.preferredSize = size; }
  void setExactTextWidth() override { view_.exactTextWidth = true; }
  void reportStatus(bool busy, const wxString& text, int percent) override {
    // A callback may be unset, and calling an empty std::function throws, so each report tests it
    // first.
    if (view_.onStatus) view_.onStatus(busy, text, percent);
  }
  void reportSizeChanged() override {
    if (view_.onSizeChanged) view_.onSizeChanged();
  }
  void reportContentChanged() override {
    if (view_.onContentChanged) view_.onContentChanged();
  }

  wxStyledTextCtrl* textControl() const override { return view_.textControl; }
  void setTextControl(wxStyledTextCtrl* control) override { view_.textControl = control; }
  LargeTextView* largeText() const override { return view_.largeText; }
  void setLargeText(LargeTextView* view) override { view_.largeText = view; }
  TextSearchPresenter& textSearch() override { return view_.search; }
  void releaseTempFile() override {
    // A temporary file that is itself the shown path stays on disk. Any other is deleted and its
    // name cleared, so a second call does nothing.
    if (!view_.tempFile.empty() && view_.tempFile != view_.path) {
      wxRemoveFile(view_.tempFile);
      view_.tempFile.clear();
    }
  }

  void showHeldMemberBytes(std::shared_ptr<const std::string> bytes, const wxString& memberName,
                           const wxString& displayPath) override {
    // The flag spans the nested call so that keys kept while the member was read survive the
    // switch to its bytes. showMemberBytes makes its own copy, reading through bytes, so the
    // pointer may be moved from only afterwards.
    view_.continuingContent = true;
    view_.showMemberBytes(*bytes, memberName, displayPath);
    view_.continuingContent = false;
    view_.heldMemberBytes = std::move(bytes);
  }
  void showSpilledFile(const wxString& spill, const wxString& name) override {
    view_.continuingContent = true;
    view_.previewEntry(spill, name, EntryFacts{}, view_.fontScope != FontScope::Viewers);
    view_.continuingContent = false;
    // The earlier temporary file goes only after the view has been handed the new one. When the
    // same path comes again nothing is deleted: with tempFile and spill both /tmp/a, removing it
    // would destroy the file just handed over.
    if (!view_.tempFile.empty() && view_.tempFile != spill) wxRemoveFile(view_.tempFile);
    view_.tempFile = spill;
  }

  void showMemberContent(const ArchiveLocation& location, const wxString& member,
                         const wxString& title) override {
    view_.discardStagedPager();
    view_.notice.clear();
    view_.memberContent.start(location, member, title);
  }

  void listingRowsShown() override { view_.handKeptKeysOnceContentIsThere(); }

  void showPrepared(std::int64_t generation, std::shared_ptr<PreparedPreview> result) override {
    view_.acceptPrepared(generation, std::move(result));
  }

  const wxString& shownMemberName() const override { return view_.memberName; }
  const wxString& shownMemberDisplayPath() const override { return view_.memberDisplayPath; }
  const EntryFacts& shownFacts() const override { return view_.facts; }
  std::shared_ptr<const std::string> shownMemberBytes() const override {
    return view_.heldMemberBytes && view_.heldMemberBytes->size() == view_.memberBytes.size()
               ? view_.heldMemberBytes
               : shareBytes(view_.memberBytes);
  }
  // Handed out weak so that holders cannot keep the flag alive: once the view has dropped it,
  // locking fails and a late queued call knows to do nothing.
  std::weak_ptr<bool> viewAlive() const override { return view_.alive; }
  void focusView() override { view_.focusView(); }
  void zoomKey(const wxKeyEvent& event) override { view_.keys_.zoomByKey(event); }
  void activated() override {
    if (view_.onActivated) view_.onActivated();
  }
  void copyNotice(const wxString& text) override {
    // Where the notices of a text's own copy go (TextSearchPresenter::followCaret).
    if (view_.search.onMessage) view_.search.onMessage(text);
  }

  // The view's click handler on window and every window below it.
  void hookClicks(wxWindow* window) {
    window->Bind(wxEVT_LEFT_DOWN, &FileView::onContentClick, &view_);
    window->Bind(wxEVT_RIGHT_DOWN, &FileView::onContentClick, &view_);
    // Mouse events do not propagate to the parent window, so without this descent a click on a
    // child would be missed. Only children that exist now are covered; one created later needs its
    // own call.
    for (wxWindow* child : window->GetChildren()) hookClicks(child);
  }

 private:
  FileView& view_;
};

}  // namespace tsl
