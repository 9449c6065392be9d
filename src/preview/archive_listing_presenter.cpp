/*
 * Runs a background scan of an archive and shows its entries as lines of a text pager. start makes
 * the pager with a placeholder line, puts it in the viewer at once or keeps it hidden as staged_,
 * and gives the scan its callbacks. Partial results refill whichever pager exists; a full page,
 * the timer or a successful end moves a staged one on screen. A failed scan lets go of the pager
 * and falls back to the member's content or a message.
 */
#include "preview/archive_listing_presenter.h"

#include "core/format_size.h"
#include "core/text.h"
#include "textview/text_pager_view.h"

#include <fmt/format.h>

#include <utility>

namespace tsl {

namespace {

// A panel lists no more than this; the viewer window lists everything.
constexpr std::uint64_t kPanelListingLimit = 2000;
// A quick listing never flashes its "Reading archive…" state.
constexpr int kPagerDelay = 1500;

// A member's title is its last path component: "docs/a.zip" gives "a.zip", and a name without a
// slash stays whole.
wxString listingTitle(const ArchiveLocation& location, const wxString& member) {
  return member.empty() ? location.leafName() : member.AfterLast('/');
}

}  // namespace

ArchiveListingPresenter::ArchiveListingPresenter(ListingViewHost& view) : view_(view) {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { showStaged(); });
}

// The scan callbacks and the timer handler capture this, so both are shut off before the members
// go.
ArchiveListingPresenter::~ArchiveListingPresenter() {
  scans_.abandonAll();
  timer_.Stop();
}

void ArchiveListingPresenter::start(const ArchiveLocation& location, const wxString& member) {
  const bool inViewer = view_.viewFontScope() == FontScope::Viewers;
  const wxString title = listingTitle(location, member);

  auto* pager = new TextPagerView(&view_.viewWindow(), view_.viewFontScope());
  pager->setLines(wxString(), {wxString::FromUTF8("Reading archive\u2026")});
  if (inViewer) {
    view_.setContent(pager);
    shown_ = pager;
  } else {
    // The pager is already a child of the view window, so it must be hidden until showStaged hands
    // it over.
    pager->Hide();
    staged_ = pager;
    timer_.StartOnce(kPagerDelay);
  }
  inProgress_ = true;
  rowsIn_ = false;
  view_.reportStatus(true, title, -1);

  // The pager on screen, else the one still waiting; null once the view has moved on.
  const auto listingPager = [this] { return shown_ ? shown_ : staged_; };

  ArchiveScanJob::Callbacks callbacks;
  callbacks.onProgress = [this, title](int percent) { view_.reportStatus(true, title, percent); };
  callbacks.onPartial = [this, title, listingPager](int percent,
                                                    ArchiveScanJob::Manifest manifest) {
    view_.reportStatus(true, title, percent);
    TextPagerView* target = listingPager();
    if (!target) return;
    // Counted before the lines are moved into the pager.
    const int count = static_cast<int>(manifest.lines.size());
    target->updateLines(manifest.header, std::move(manifest.lines));
    const int page = target->linesPerPage(view_.viewWindow().GetClientSize().GetHeight());
    // With 40 lines to a page, a staged listing appears at 40 rows, and the waiting keys are let
    // through at 80.
    if (target == staged_ && count >= page) showStaged();
    reportSize();
    // Enough for a page down typed at once to go a whole page.
    if (count >= 2 * page) rowsArrived();
  };
  callbacks.onDone = [this, title, location, member, inViewer, listingPager](
                         ArchiveScanJob::Manifest manifest, bool) {
    inProgress_ = false;
    timer_.Stop();
    if (!listingPager()) return;
    if (manifest.ok) {
      view_.reportStatus(true, title, -1);
      if (manifest.truncated && !inViewer) {
        manifest.lines.emplace_back();
        manifest.lines.push_back(fromUtf8(fmt::format(
            "\u2026 first {} entries (press F3 for the full listing)", manifest.count)));
      }
      listingPager()->updateLines(manifest.header, std::move(manifest.lines));
      // Must come before reportSize and rowsArrived, which pass over a pager that is not yet
      // shown.
      showStaged();
      reportSize();
      rowsArrived();
      return;
    }
    if (staged_) {
      wxWindow* staged = staged_;
      staged_ = nullptr;
      staged->CallAfter([staged] { staged->Destroy(); });
    }
    // Only the pointer is dropped: a pager on screen belongs to the view, which disposes of it
    // when its content is replaced.
    shown_ = nullptr;
    if (!member.empty()) {
      // Named like an archive but not one: its content is shown instead.
      view_.showMemberContent(location, member, title);
      return;
    }
    view_.reportStatus(false, wxString(), -1);
    view_.showMessage("No preview available");
    view_.reportSizeChanged();
  };

  ArchiveScanJob::Request request;
  request.location = location;
  request.memberPath = member;
  request.limit = inViewer ? 0 : kPanelListingLimit;
  request.sizes = sizeStyleInForce();
  scans_.start(viewJobDeliveries(), std::move(request), std::move(callbacks));
}

// Only raises the job's cancel flag; unlike reset, it leaves inProgress_ and the pager alone.
void ArchiveListingPresenter::stop() {
  if (ArchiveScanJob* job = scans_.current()) job->control()->cancel.store(true);
}

void ArchiveListingPresenter::reset() {
  scans_.reap();
  scans_.park();
  inProgress_ = false;
  timer_.Stop();
  if (staged_) {
    wxWindow* staged = staged_;
    staged_ = nullptr;
    staged->CallAfter([staged] { staged->Destroy(); });
  }
  shown_ = nullptr;
}

// Does nothing more once the pager has moved from staged_ to shown_, so several triggers may call
// it.
void ArchiveListingPresenter::showStaged() {
  timer_.Stop();
  if (!staged_) return;
  TextPagerView* staged = staged_;
  staged_ = nullptr;
  view_.setContent(staged);
  shown_ = staged;
}

void ArchiveListingPresenter::rowsArrived() {
  // The flag flips even with no pager shown, so the view is told at most once per start.
  if (std::exchange(rowsIn_, true) || !shown_) return;
  view_.listingRowsShown();
}

void ArchiveListingPresenter::reportSize() {
  if (shown_) {
    view_.setPreferredSize(shown_->preferredSize());
    view_.setExactTextWidth();
  }
  view_.reportSizeChanged();
}

}  // namespace tsl
