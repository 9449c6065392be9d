// The background half of the hex view's byte search: one scan for a byte pattern over the
// source's bytes, forwards or backwards, on a thread of its own.
//
// Nobody waits for that thread: the bytes may sit on a file system that stops answering, and a
// scan held there must not hold the window that gives it up. The scan therefore shares the
// ownership of the bytes (keepAlive), so they outlive a job that is given up, and reports
// through a link the job cuts when it goes. The bytes may still sit in a mapped file that
// another program shrinks meanwhile, so the scan reads them under the mapped-read guard: a
// fault ends the search with kUnreadable instead of ending the process.
#pragma once

#include "core/job_control.h"
#include "jobs/owner_link.h"

#include <wx/event.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tsl {

// Forward: the lowest start position p in from … bound (and at most size − pattern length)
// where pattern equals data[p …]; backward: the highest in bound … from. -1 when there is none
// or when cancel (tested every 8 MiB of start positions forwards, every 4 Mi backwards) asked
// to stop; HexSearchJob::kUnreadable when reading the bytes faulted.
//
// mappedFile says that data is a shared mapping of a file: the pages a long scan has passed are
// then handed back (they come back from the page cache when read again), so the process does
// not grow by the size of the file. Never set it for bytes in ordinary memory, which would be
// lost.
std::int64_t scanForPattern(const std::uint8_t* data, std::int64_t size,
                            const std::vector<std::uint8_t>& pattern, bool forward,
                            std::int64_t from, std::int64_t bound,
                            const std::atomic<bool>* cancel = nullptr, bool mappedFile = false);

class HexSearchJob {
 public:
  // The result when the bytes could not be read (the file shrank under its mapping).
  static constexpr std::int64_t kUnreadable = -2;

  // Starts the scan of data, which keepAlive keeps valid; onResult runs on owner's event queue
  // with the match, -1 or kUnreadable, unless the job was destroyed first. Throws
  // std::system_error when no thread can be made.
  static std::unique_ptr<HexSearchJob> start(
      wxEvtHandler* owner, std::shared_ptr<const void> keepAlive, const std::uint8_t* data,
      std::int64_t size, std::vector<std::uint8_t> pattern, bool forward, std::int64_t from,
      std::int64_t bound, std::function<void(std::int64_t)> onResult, bool mappedFile = false);
  // Drops whatever the worker still delivers and asks it to stop, without waiting for it.
  ~HexSearchJob();
  HexSearchJob(const HexSearchJob&) = delete;
  HexSearchJob& operator=(const HexSearchJob&) = delete;

  bool finished() const { return thread_.control()->finished.load(); }
  const std::shared_ptr<JobControl>& control() const { return thread_.control(); }

 private:
  HexSearchJob() = default;

  std::shared_ptr<OwnerLink> link_;
  // Last: it gives the job up before anything else goes.
  JobThread thread_;
};

}  // namespace tsl
