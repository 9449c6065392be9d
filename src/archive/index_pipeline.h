// Building an archive's directory index on a second thread while the opening thread goes on
// reading the archive: the opening thread copies what the index needs out of each library
// entry, and hands those records over in chunks.
#pragma once

#include "archive/archive_index.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tsl {

// Indexes the records an open hands in, in the order they come, into an index of its own,
// which the opener takes when it is done. The first record that names a member is indexed
// at once on the calling thread (with any record before it that names nothing), so its rows
// can go out alone; the others go in chunks to a second thread, started with the first full
// chunk. The index is shared with the batches of rows taken (a staged listing reads it),
// and every write to it holds its lock.
class IndexPipeline {
 public:
  using DeltaItem = ArchiveDeltaItem;

  // collectRows: takeRows hands out the rows the index creates.
  explicit IndexPipeline(bool collectRows);
  // Without finish: stops the second thread at once, dropping what it did not index.
  ~IndexPipeline();
  IndexPipeline(const IndexPipeline&) = delete;
  IndexPipeline& operator=(const IndexPipeline&) = delete;

  // The record to fill for the next entry; it belongs to the caller until submit.
  ArchiveEntryFacts& next();
  // Hands the record from next over. Rethrows what the second thread threw.
  void submit();
  // True once the first record that names a member was submitted.
  bool firstShown() const { return firstIndexed_; }
  // Returns once every record submitted is indexed, a partial chunk included, so that its
  // rows can be taken. Rethrows what the second thread threw.
  void drain();
  // Indexes every record submitted, then gives the file row of the last one the size its
  // member turned out to have (ArchiveIndex::setLastFileSize).
  void setLastFileSize(std::uint64_t size);
  // Indexes what is left and ends the second thread. Rethrows what it threw.
  void finish();
  // The rows gathered so far, leaving none, with the index they are in.
  ArchiveDeltaRows takeRows();
  // The index built, after finish; the batches taken share it.
  std::shared_ptr<SharedArchiveIndex> takeIndex();

 private:
  using Chunk = std::vector<ArchiveEntryFacts>;
  struct Handed {
    std::unique_ptr<Chunk> chunk;
    size_t count = 0;
  };

  // Holds the index's lock.
  void indexAll(const Chunk& chunk, size_t count);
  void handOver();
  bool startThread();
  void run();
  void stop();
  void rethrowFailure();

  const std::shared_ptr<SharedArchiveIndex> shared_;
  ArchiveIndex& index_;
  const bool collectRows_;
  // The rows handed out so far (the calling thread's).
  std::uint32_t rowsTaken_ = 0;

  // The calling thread's side.
  std::unique_ptr<Chunk> filling_;
  size_t filled_ = 0;
  bool firstIndexed_ = false;

  // Shared under lock_.
  std::mutex lock_;
  std::condition_variable work_;  // a chunk waits, or the thread is to end
  std::condition_variable done_;  // a chunk was indexed
  std::deque<Handed> queue_;
  std::vector<std::unique_ptr<Chunk>> spare_;
  size_t unfinished_ = 0;  // chunks handed over and not yet indexed
  bool closing_ = false;   // no more chunks: end when the queue is empty
  bool stopping_ = false;  // end at once
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace tsl
