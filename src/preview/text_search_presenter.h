// The search of the text a file view shows (the source view or the large-text view): run on
// its own thread over a copy or the mapped bytes, from the last match or the caret, with the
// match selected and scrolled to when it is found. Esc stops a running search before the host
// sees the key. The search dialog drives it as its target. GUI thread only; owned by its file
// view, which outlives it.
#pragma once

#include "preview/view_host.h"

#include "core/parked_jobs.h"
#include "ui/text_search_dialog.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class wxKeyEvent;

namespace tsl {

class LargeTextView;
class TextSearchJob;
struct TextSearchResult;

class TextSearchPresenter final : public TextSearchTarget {
 public:
  explicit TextSearchPresenter(TextViewHost& view);
  ~TextSearchPresenter() override;
  TextSearchPresenter(const TextSearchPresenter&) = delete;
  TextSearchPresenter& operator=(const TextSearchPresenter&) = delete;

  void beginTextSearch(const wxString& pattern, bool regex, bool matchCase, bool forward) override;
  void setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) override {
    onDone_ = std::move(callback);
  }
  // The last search again, from its last match.
  void again(bool forward);
  bool canFindAgain() const { return !text_.empty(); }
  bool running() const { return job_ != nullptr; }
  // Stops a search still running; false when none ran.
  bool cancel();
  // Forgets the last search and its match, and drops a running one: the view moved on.
  void reset();
  // The next search starts at the caret of view, whose notices go out as onMessage.
  void followCaret(LargeTextView& view);
  // The source view's caret moved.
  void caretMoved(std::int64_t offset) {
    matchOffset_ = offset;
    matchLength_ = 0;
  }

  // What the window hosting the view is told: a search runs or ended, and a note on how it
  // ended ("Search wrapped"), empty when there is none.
  std::function<void(bool)> onSearching;
  std::function<void(const wxString&)> onMessage;

 private:
  void onResult(const TextSearchResult& result);
  void onKey(wxKeyEvent& event);

  TextViewHost& view_;
  std::function<void(bool found, bool lineTruncated)> onDone_;
  std::int64_t matchOffset_ = -1;
  std::int64_t matchLength_ = 0;
  wxString text_;
  bool regex_ = false;
  bool matchCase_ = false;
  bool keysBound_ = false;
  std::unique_ptr<TextSearchJob> job_;
  // Searches given up while still reading: nobody waits for them on the GUI thread.
  ParkedJobs<TextSearchJob> stopped_;
};

}  // namespace tsl
