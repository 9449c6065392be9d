#include "preview/file_view.h"

#include "textview/large_text_view.h"

namespace tsl {

namespace {

// How often a shown large file is looked at for growth: a log being written shows its new
// lines within this time. One fstat per tick, so it costs nothing while nothing changes.
constexpr int kFollowIntervalMs = 500;

}  // namespace

void FileView::showLargeText(const wxString& filePath) {
  auto* view = new LargeTextView(this, fontScope, textMode == TextMode::Plain);
  if (!view->openFile(filePath, name)) {
    view->Destroy();
    setContent(makeMessageCard(this, "No preview available"));
    return;
  }
  search.followCaret(*view);
  preferredSize = wxDefaultSize;
  setContent(view);
  largeText = view;

  if (!followTimerBound) {
    followTimer.Bind(wxEVT_TIMER, &FileView::onFollowTimer, this);
    followTimerBound = true;
  }
  followTimer.Start(kFollowIntervalMs);
}

void FileView::onFollowTimer(wxTimerEvent&) {
  // The timer outlives the view it was started for: it stops once another view is shown.
  if (!largeText || content != static_cast<wxWindow*>(largeText)) {
    followTimer.Stop();
    return;
  }
  largeText->followFile();
}

}  // namespace tsl
