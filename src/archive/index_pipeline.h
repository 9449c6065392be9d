// Building an archive's directory index on a second thread while the opening thread goes on
// reading the archive: the opening thread copies what the index needs out of each library
// entry, and hands those records over in chunks.
#pragma once

#include "archive/archive_model.h"

#include <wx/string.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct archive_entry;

namespace tsl {

// What the directory index takes from one entry of the archive library, copied out of the
// entry, which the library reuses for the next header. Every field is written by read and
// setPaths, so that a record can be filled again without freeing its texts' memory.
struct ArchiveEntryFacts {
  wxString storedPath;      // archiveEntryPath
  wxString normalizedForm;  // used when the stored path is not its own normal form
  bool normal = true;
  unsigned type = 0;  // the file type bits of the mode (AE_IFMT)
  bool sizeSet = false;
  std::int64_t size = 0;
  bool mtimeSet = false;
  std::int64_t mtime = 0;  // seconds
  std::string mode;        // the library's mode text, as it gives it
  std::string owner;       // UTF-8; empty when none is recorded
  std::string group;
  wxString hardlink;  // the target as stored; empty for all but hard links
  wxString symlink;   // symbolic links only

  // Takes the entry's path (archiveEntryPath) and its normal form.
  void setPaths(archive_entry* entry);
  void setPaths(const wxString& path, const wxString& normalized);
  // Takes every other fact of the entry.
  void read(archive_entry* entry);

  const wxString& normalizedPath() const { return normal ? storedPath : normalizedForm; }
};

// Indexes the records an open hands in, in the order they come, into the model. The first
// record that names a member is indexed at once on the calling thread (with any record
// before it that names nothing), so its rows can go out alone; the others go in chunks to a
// second thread, started with the first full chunk. Until finish or destruction only that
// thread touches the model's index.
class IndexPipeline {
 public:
  using DeltaItem = ArchiveFileSystemModel::DeltaItem;

  // collectRows: the rows the index creates are gathered for takeRows.
  IndexPipeline(ArchiveFileSystemModel& model, bool collectRows);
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
  // Indexes what is left and ends the second thread. Rethrows what it threw.
  void finish();
  // The rows gathered so far, leaving none.
  std::vector<DeltaItem> takeRows();

 private:
  using Chunk = std::vector<ArchiveEntryFacts>;
  struct Handed {
    std::unique_ptr<Chunk> chunk;
    size_t count = 0;
  };

  void indexAll(const Chunk& chunk, size_t count);
  void handOver();
  bool startThread();
  void run();
  void stop();
  void rethrowFailure();

  ArchiveFileSystemModel& model_;
  const bool collectRows_;
  // The rows, filled by whichever thread indexes and taken by the calling thread.
  std::mutex rowsLock_;
  std::vector<DeltaItem> rows_;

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
