/*
 * Counts a folder through a background job and shows the totals as a card in the view. Totals that
 * arrive before the timer fires are just stored; once it has fired, each progress report rebuilds
 * the counting card, and the final totals go out as a prepared card under the view's current
 * generation. The timer and the job's callbacks meet in cardShown_ and totals_.
 */
#include "preview/folder_card_presenter.h"

#include "preview/info_card.h"
#include "preview/prepare/preview_request.h"

#include <memory>

namespace tsl {

namespace {

// Quick totals never flash a counting card.
constexpr int kCardDelay = 2500;

}  // namespace

FolderCardPresenter::FolderCardPresenter(FolderViewHost& view) : view_(view) {
  timer_.Bind(wxEVT_TIMER, &FolderCardPresenter::onTimer, this);
}

FolderCardPresenter::~FolderCardPresenter() {
  // The job's callbacks capture this, so they are cut off before the members go.
  jobs_.abandonAll();
  timer_.Stop();
}

void FolderCardPresenter::start(const wxString& folder, const wxString& linkTarget) {
  folder_ = folder;
  linkTarget_ = linkTarget;
  totals_ = {};
  cardShown_ = false;
  timer_.StartOnce(kCardDelay);

  DirInfoJob::Callbacks callbacks;
  callbacks.onProgress = [this](DirTotals totals) {
    totals_ = totals;
    if (cardShown_) showCounting();
  };
  callbacks.onDone = [this](DirTotals totals, bool cancelled) {
    if (cancelled) return;
    // Otherwise a pending timer could put a counting card over the finished one.
    timer_.Stop();
    cardShown_ = false;
    auto result = std::make_shared<PreparedPreview>();
    result->shown = prepared::DirectoryCard{linkTarget_, totals};
    result->path = folder_;
    view_.showPrepared(view_.viewGeneration(), std::move(result));
  };
  jobs_.start(viewJobDeliveries(), DirInfoJob::Request{folder}, std::move(callbacks));
}

void FolderCardPresenter::reset() {
  jobs_.reap();
  jobs_.park();
  timer_.Stop();
  cardShown_ = false;
}

void FolderCardPresenter::onTimer(wxTimerEvent&) {
  cardShown_ = true;
  showCounting();
}

void FolderCardPresenter::showCounting() {
  view_.setContent(makeDirectoryCard(&view_.viewWindow(), folder_, linkTarget_, totals_, true,
                                     view_.viewFontScope()));
}

}  // namespace tsl
