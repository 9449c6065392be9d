#include "archive/index_pipeline.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tsl {

namespace {

// Records per hand-over: enough that the locks cost nothing per entry, few enough that rows
// reach the partial listing soon.
constexpr size_t kChunkRecords = 256;
// Chunks the reading may run ahead of the index before it waits, which bounds the memory
// the records take.
constexpr size_t kMaxUnfinished = 2;
}  // namespace

IndexPipeline::IndexPipeline(bool collectRows)
    : shared_(std::make_shared<SharedArchiveIndex>()),
      index_(shared_->index),
      collectRows_(collectRows) {
  index_.start();
}

IndexPipeline::~IndexPipeline() { stop(); }

ArchiveEntryFacts& IndexPipeline::next() {
  if (!filling_) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!filling_) filling_ = std::make_unique<Chunk>(kChunkRecords);
  return (*filling_)[filled_];
}

void IndexPipeline::submit() {
  if (!firstIndexed_) {
    // A record that names nothing ("./", the archive's own top) makes no row: the first
    // record that does is still the one to show at once.
    const ArchiveEntryFacts& record = (*filling_)[0];
    firstIndexed_ = !record.normalizedPath().empty();
    const std::lock_guard<std::recursive_mutex> held(shared_->lock);
    index_.indexFacts(record);
    return;
  }
  if (++filled_ == kChunkRecords) handOver();
}

void IndexPipeline::drain() {
  if (!thread_.joinable()) {
    // No second thread runs (nothing was handed over yet, or none could be had): what
    // waits is indexed here.
    if (filling_) indexAll(*filling_, filled_);
    filled_ = 0;
    return;
  }
  if (filled_ != 0) handOver();
  std::unique_lock<std::mutex> guard(lock_);
  done_.wait(guard, [this] { return unfinished_ == 0 || failure_; });
  guard.unlock();
  rethrowFailure();
}

void IndexPipeline::setLastFileSize(std::uint64_t size) {
  drain();
  const std::lock_guard<std::recursive_mutex> held(shared_->lock);
  index_.setLastFileSize(size);
}

void IndexPipeline::finish() {
  drain();
  stop();
  rethrowFailure();
}

ArchiveDeltaRows IndexPipeline::takeRows() {
  ArchiveDeltaRows taken;
  if (!collectRows_) return taken;
  const std::lock_guard<std::recursive_mutex> held(shared_->lock);
  const std::uint32_t made = index_.rowCount();
  if (made == rowsTaken_) return taken;
  // The rows made since the last batch, in the order they were made, read from the index
  // when the batch is read.
  taken.source_ = shared_;
  taken.firstRow_ = rowsTaken_;
  taken.visibleRows_ = made;
  taken.count_ = made - rowsTaken_;
  rowsTaken_ = made;
  return taken;
}

std::shared_ptr<SharedArchiveIndex> IndexPipeline::takeIndex() {
  const std::lock_guard<std::recursive_mutex> held(shared_->lock);
  index_.finish();
  return shared_;
}

void IndexPipeline::indexAll(const Chunk& chunk, size_t count) {
  const std::lock_guard<std::recursive_mutex> held(shared_->lock);
  for (size_t i = 0; i < count; ++i) index_.indexFacts(chunk[i]);
}

void IndexPipeline::handOver() {
  if (!thread_.joinable() && !startThread()) {
    // No second thread could be had: this one indexes, as it does small archives.
    indexAll(*filling_, filled_);
    filled_ = 0;
    return;
  }
  {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [this] { return unfinished_ < kMaxUnfinished || failure_; });
    if (!failure_) {
      queue_.push_back(Handed{std::move(filling_), filled_});
      ++unfinished_;
      filled_ = 0;
    }
  }
  work_.notify_one();
  rethrowFailure();
}

bool IndexPipeline::startThread() {
  try {
    thread_ = std::thread([this] { run(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void IndexPipeline::run() {
  bool failed = false;
  for (;;) {
    Handed handed;
    {
      std::unique_lock<std::mutex> guard(lock_);
      work_.wait(guard, [this] { return stopping_ || closing_ || !queue_.empty(); });
      if (stopping_ || queue_.empty()) return;
      handed = std::move(queue_.front());
      queue_.pop_front();
    }
    std::exception_ptr thrown;
    if (!failed) {
      // An exception must not leave the thread: it ends the indexing, and the calling
      // thread rethrows it.
      try {
        indexAll(*handed.chunk, handed.count);
      } catch (...) {
        thrown = std::current_exception();
        failed = true;
      }
    }
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (thrown) failure_ = thrown;
      spare_.push_back(std::move(handed.chunk));
      --unfinished_;
    }
    done_.notify_all();
  }
}

void IndexPipeline::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (unfinished_ == 0)
      closing_ = true;
    else
      stopping_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IndexPipeline::rethrowFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> guard(lock_);
    failure = failure_;
  }
  if (!failure) return;
  // The thread ends at once; the caller's open is over.
  stop();
  std::rethrow_exception(failure);
}

}  // namespace tsl
