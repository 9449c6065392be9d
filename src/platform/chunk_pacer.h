// Sizes the kernel copy calls of a file copy by how long they take. A call cannot be
// interrupted, and a cancel or a pause is seen only between calls, so a call may take a
// fraction of a second at most: on a slow disk (or once the kernel holds back a writer whose
// dirty pages wait for the disk) the size shrinks until a call takes under slowCall; on a fast
// one it grows until calls are few. Between quickCall and slowCall the size stays: a disk that
// is merely busy slows every call alike, and smaller calls would only make more of them.
// One object per copy, used by one thread.
#pragma once

#include <chrono>
#include <cstddef>

namespace tsl {

class ChunkPacer {
 public:
  using Duration = std::chrono::steady_clock::duration;
  static constexpr std::size_t kFirstChunk = 16u << 20;
  static constexpr std::size_t kSmallestChunk = 1u << 20;
  // Even the first call after a sudden slowdown stays short enough for a cancel.
  static constexpr std::size_t kLargestChunk = 128u << 20;
  static constexpr Duration kQuickCall = std::chrono::milliseconds(40);
  static constexpr Duration kSlowCall = std::chrono::milliseconds(250);

  std::size_t size() const { return size_; }
  void start() { started_ = std::chrono::steady_clock::now(); }
  // After a call that copied copied bytes; a short call (the file's end) says nothing.
  void finished(std::size_t copied) {
    finished(copied, std::chrono::steady_clock::now() - started_);
  }
  void finished(std::size_t copied, Duration took) {
    if (copied < size_) return;
    if (took < kQuickCall && size_ < kLargestChunk)
      size_ *= 2;
    else if (took > kSlowCall && size_ > kSmallestChunk)
      size_ /= 2;
  }

 private:
  std::size_t size_ = kFirstChunk;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace tsl
