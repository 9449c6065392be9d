// The meeting point of a thread that extracts one member and a viewer that already shows its
// first bytes. The producer appends; the consumer reads the bytes in place without copying.
// Bytes stay in memory up to a limit fixed at construction (the storage never moves); past
// it everything moves into a temporary file that the consumer maps. While in memory the
// producer runs at most readAheadWindow bytes ahead of what the consumer asked for.
#pragma once

#include "archive/member_contents.h"

#include <wx/string.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tsl {

class ContentBuffer {
 public:
  static constexpr std::int64_t readAheadWindow = 16777216;

  // A limit below 2 makes a one-byte buffer. An empty prefix: the buffer never spills.
  ContentBuffer(std::int64_t memoryLimit, wxString tempPrefix);
  ~ContentBuffer();
  ContentBuffer(const ContentBuffer&) = delete;
  ContentBuffer& operator=(const ContentBuffer&) = delete;

  // Producer side. True when every byte was taken; false when the producer must stop
  // (cancelled, the pause hook refused to go on, or the spill file failed).
  bool append(const char* data, size_t length);
  // Producer side: no more bytes.
  void finish();
  // Producer side, before finish: the member's data broke off, or failed the archive's check
  // of it, so what the buffer holds is not the member as it was stored. A later reason, more
  // exact, replaces an earlier one.
  void setBreak(MemberBreak why);

  // Consumer side (any thread): asks the producer to stop and marks the buffer finished.
  void cancel();
  // Consumer side: the highest position wanted so far; never lowered.
  void requestUpTo(std::int64_t position);
  // Called on the producer's thread, outside the lock, whenever bytes arrive or end.
  void setListener(std::function<void()> listener);
  // Called on the producer's thread with true before it is held back and with false before
  // it goes on; false from the second call stops the producer.
  void setPauseHook(std::function<bool(bool)> hook);

  // The spill file's path; empty while the bytes are in memory.
  wxString spillPath() const;
  // Hands the spill file over to the caller, who must delete it. Only for a finished buffer.
  wxString takeSpillFile();

  // Read without the lock by the consumer: the first count() bytes at memory() while not
  // spilled. A consumer that acts on both reads finished() first: once it is true, count() is
  // the last, while a count read before it may be short of the bytes the producer ended with.
  const char* memory() const { return memory_; }
  std::int64_t count() const { return count_.load(std::memory_order_acquire); }
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  bool spilled() const { return spilled_.load(std::memory_order_acquire); }
  std::int64_t memoryLimit() const { return memoryLimit_; }
  // Why the bytes are not the whole member; nothing while none was given. Settled once the
  // buffer is finished.
  std::optional<MemberBreak> breakReason() const;

 private:
  // Under the lock: moves the bytes in memory into a new temporary file.
  bool spillLocked();
  void notify();

  mutable std::mutex lock_;
  std::condition_variable wakeUp_;
  std::vector<char> memoryBytes_;
  const char* memory_ = nullptr;
  std::atomic<std::int64_t> count_{0};
  std::atomic<bool> finished_{false};
  std::atomic<bool> spilled_{false};
  std::int64_t memoryLimit_;
  std::int64_t wanted_ = 0;
  bool cancelled_ = false;
  wxString tempPrefix_;
  wxString spillPath_;
  std::FILE* spillFile_ = nullptr;
  std::function<void()> listener_;
  std::function<bool(bool)> pauseHook_;
  std::optional<MemberBreak> break_;
};

}  // namespace tsl
