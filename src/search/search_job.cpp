#include "search/search_job.h"

#include "jobs/owner_link.h"
#include "search/search_hit_order.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace tsl {

namespace {

using Clock = std::chrono::steady_clock;

int packedSort(const HitSortSpec& spec) {
  return (spec.key & 0xff) | (spec.ascending ? 0x100 : 0) | ((spec.collation & 0xff) << 9);
}

HitSortSpec unpackedSort(int packed) {
  return {packed & 0xff, (packed & 0x100) != 0, (packed >> 9) & 0xff};
}

// Everything the worker reads, owned by the worker alone: it may outlive the job.
class SearchRun {
 public:
  SearchRun(SearchJob::Request request, SearchJob::Callbacks callbacks,
            std::shared_ptr<OwnerLink> link, CancelToken cancel,
            std::shared_ptr<const std::atomic<int>> sortWanted)
      : request_(std::move(request)),
        callbacks_(std::move(callbacks)),
        link_(std::move(link)),
        cancel_(std::move(cancel)),
        sortWanted_(std::move(sortWanted)) {}

  void operator()() {
    start_ = Clock::now();
    SearchWalk walk(request_.criteria, request_.limits, cancel_);
    // The results make a hit's full path from their root when a row needs it.
    walk.leaveOutFullPaths();
    block_ = HitBlock(SearchJob::kChunkHits / 8);
    walk.collectInto(&block_, [this] { addedHit(); });
    const SearchOutcome outcome =
        walk.run(request_.root, {}, [this](const wxString& directory, std::int64_t examined) {
          reportStatus(directory, examined);
        });
    sendBatch(true);
    link_->postFinal(
        std::function<void(SearchOutcome)>([onDone = callbacks_.onDone](SearchOutcome o) {
          if (onDone) onDone(o);
        }),
        outcome);
  }

 private:
  std::int64_t now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  }

  // The walk made the hit's sort key with its record, here on the worker: the GUI thread only
  // compares the keys.
  void addedHit() {
    ++batchHits_;
    // Blocks are handed over whole and never grown past the room they start with, so no record
    // moves once it is in one. A batch's first block is small: the few hits of a slow search,
    // sent every kBatchMillis, then keep no large empty room in the results.
    if (block_.full()) batch_.push_back(std::exchange(block_, HitBlock(SearchJob::kChunkHits)));
    sendBatch(false);
  }

  // The owner takes one batch at a time; until it has, hits gather here.
  void sendBatch(bool force) {
    if (batchHits_ == 0) return;
    if (!force && (hitsPending_->load() || (batchHits_ < SearchJob::kBatchHits &&
                                            now() - lastHitPost_ < SearchJob::kBatchMillis)))
      return;
    lastHitPost_ = now();
    hitsPending_->store(true);
    if (!block_.empty()) batch_.push_back(std::exchange(block_, HitBlock()));
    // The next batch starts small again.
    block_ = HitBlock(SearchJob::kChunkHits / 8);
    HitBatch batch;
    batch.blocks.swap(batch_);
    batchHits_ = 0;
    // Sorted here, the batch costs the GUI thread a merge alone.
    if (const int wanted = sortWanted_->load(); wanted >= 0)
      sortHitBatch(batch, unpackedSort(wanted));
    link_->post(std::function<void(HitBatch)>(
                    [onHits = callbacks_.onHits, pending = hitsPending_](HitBatch hits) {
                      pending->store(false);
                      if (onHits) onHits(std::move(hits));
                    }),
                std::move(batch));
  }

  void reportStatus(const wxString& directory, std::int64_t examined) {
    if (!callbacks_.onStatus || statusPending_->load() ||
        now() - lastStatusPost_ < SearchJob::kStatusMillis)
      return;
    lastStatusPost_ = now();
    statusPending_->store(true);
    link_->post(std::function<void(wxString, std::int64_t)>(
                    [onStatus = callbacks_.onStatus, pending = statusPending_](wxString dir,
                                                                               std::int64_t count) {
                      pending->store(false);
                      onStatus(std::move(dir), count);
                    }),
                wxString(directory.wc_str()), examined);
  }

  SearchJob::Request request_;
  SearchJob::Callbacks callbacks_;
  std::shared_ptr<OwnerLink> link_;
  CancelToken cancel_;
  std::shared_ptr<const std::atomic<int>> sortWanted_;
  Clock::time_point start_;
  HitBlock block_;               // the block being filled
  std::vector<HitBlock> batch_;  // the full blocks of the next batch
  std::size_t batchHits_ = 0;
  // Set by the worker as it posts, cleared by the delivered call on the GUI thread. A call
  // dropped because the owner gave the job up leaves its flag set, and nothing more is sent.
  std::shared_ptr<std::atomic<bool>> hitsPending_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> statusPending_ = std::make_shared<std::atomic<bool>>(false);
  // So that the first batch and the first report may leave at once.
  std::int64_t lastHitPost_ = -SearchJob::kBatchMillis;
  std::int64_t lastStatusPost_ = -SearchJob::kStatusMillis;
};

}  // namespace

std::unique_ptr<SearchJob> SearchJob::start(wxEvtHandler* owner, Request request,
                                            Callbacks callbacks) {
  return std::make_unique<SearchJob>(owner, std::move(request), std::move(callbacks));
}

SearchJob::SearchJob(wxEvtHandler* owner, Request request, Callbacks callbacks) {
  link_ = std::make_shared<OwnerLink>(owner, thread_.control());
  request.root = normalizedSearchRoot(std::move(request.root));
  // The root's text is copied whole: the worker's copy shares nothing with the caller's.
  request.root = wxString(request.root.wc_str());
  thread_.startDetached(
      [run = std::make_shared<SearchRun>(std::move(request), std::move(callbacks), link_,
                                         thread_.token(), sortWanted_)] { (*run)(); });
}

void SearchJob::sortHitsBy(std::optional<HitSortSpec> spec) {
  sortWanted_->store(spec && sortsOffGuiThread(*spec) ? packedSort(*spec) : -1);
}

void SearchJob::giveUp() {
  link_->cut();
  control()->abandon();
}

SearchJob::~SearchJob() {
  link_->cut();
  thread_.abandon();
}

}  // namespace tsl
