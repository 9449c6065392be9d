/*
 * Passes one member's bytes from an extracting thread to a reader, first through a fixed block of
 * memory and, once the limit would be passed, through a temporary file. The mutex guards the
 * bookkeeping, while the atomics count_, spilled_ and finished_ are published only after the bytes
 * they speak of are in place, so the reader can poll them without locking. The producer sleeps in
 * append when it is too far ahead, and requestUpTo or cancel wakes it. Listener and pause hook are
 * copied under the lock and called outside it, so they may call back into the buffer.
 */
#include "archive/content_buffer.h"

#include "archive/archive_temp_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tsl {

ContentBuffer::ContentBuffer(std::int64_t memoryLimit, wxString tempPrefix)
    : memoryLimit_(memoryLimit < 2 ? 1 : memoryLimit), tempPrefix_(std::move(tempPrefix)) {
  // Reserved whole, so no append ever moves the bytes the consumer reads in place.
  memoryBytes_.reserve(static_cast<size_t>(memoryLimit_));
  memory_ = memoryBytes_.data();
}

ContentBuffer::~ContentBuffer() {
  // This wakes a waiting producer but does not wait for it to leave append, so the producer must
  // have ended before the buffer is destroyed.
  cancel();
  std::lock_guard<std::mutex> guard(lock_);
  if (spillFile_ != nullptr) {
    std::fclose(spillFile_);
    spillFile_ = nullptr;
  }
  removeTempFile(spillPath_);
  spillPath_.clear();
}

void ContentBuffer::notify() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> guard(lock_);
    listener = listener_;
  }
  if (listener) listener();
}

bool ContentBuffer::spillLocked() {
  // Without a prefix, an append that would pass the limit fails as a whole and finishes the
  // buffer.
  if (tempPrefix_.empty()) return false;
  TempFile made = createTempFile(tempPrefix_);
  if (made.path.empty()) return false;
  spillPath_ = made.path;
  spillFile_ = ::fdopen(made.fd, "wb");
  if (spillFile_ == nullptr) {
    ::close(made.fd);
    removeTempFile(spillPath_);
    spillPath_.clear();
    return false;
  }
  const size_t held = memoryBytes_.size();
  // A failure leaves the file to the destructor, which deletes it.
  if (held > 0 && std::fwrite(memoryBytes_.data(), 1, held, spillFile_) != held) return false;
  if (std::fflush(spillFile_) != 0) return false;
  // Set only after the flush, so a reader that sees spilled() finds all counted bytes in the file.
  // The memory block is kept, and pointers from memory() stay valid.
  spilled_.store(true, std::memory_order_release);
  return true;
}

bool ContentBuffer::append(const char* data, size_t length) {
  if (data == nullptr || length == 0) return true;
  size_t remaining = length;
  bool taken = false;
  while (remaining > 0) {
    std::unique_lock<std::mutex> guard(lock_);
    if (cancelled_) return false;
    // A reader that wants the whole member asks for the largest position: subtracting from
    // the count cannot overflow where adding to that position would.
    const auto aheadOfWanted = [this] {
      return !spilled_.load(std::memory_order_relaxed) &&
             count_.load(std::memory_order_relaxed) - readAheadWindow >= wanted_;
    };
    // With wanted_ at 0 the producer pauses once count_ reaches 16,777,216, and requestUpTo(1)
    // lets it go on. The test runs before a piece is taken, so one piece can carry the count
    // beyond the window.
    if (aheadOfWanted()) {
      std::function<void()> listener = listener_;
      std::function<bool(bool)> hook = pauseHook_;
      guard.unlock();
      if (listener) listener();
      if (hook) hook(true);
      guard.lock();
      if (!cancelled_) wakeUp_.wait(guard, [&] { return cancelled_ || !aheadOfWanted(); });
      if (pauseHook_) {
        // Copied afresh, as setPauseHook may have replaced the hook during the wait.
        std::function<bool(bool)> resume = pauseHook_;
        guard.unlock();
        const bool goOn = resume(false);
        guard.lock();
        if (!goOn) {
          finished_.store(true, std::memory_order_release);
          guard.unlock();
          wakeUp_.notify_all();
          if (taken) notify();
          return false;
        }
      }
      if (cancelled_) return false;
    }
    const std::int64_t held = count_.load(std::memory_order_relaxed);
    if (!spilled_.load(std::memory_order_relaxed) &&
        held + static_cast<std::int64_t>(remaining) > memoryLimit_) {
      if (!spillLocked()) {
        finished_.store(true, std::memory_order_release);
        guard.unlock();
        wakeUp_.notify_all();
        if (taken) notify();
        return false;
      }
    }
    if (spilled_.load(std::memory_order_relaxed)) {
      const char* from = data + (length - remaining);
      if (std::fwrite(from, 1, remaining, spillFile_) != remaining ||
          std::fflush(spillFile_) != 0) {
        finished_.store(true, std::memory_order_release);
        guard.unlock();
        wakeUp_.notify_all();
        if (taken) notify();
        return false;
      }
      // Raised after the flush, so the file already holds every byte the new count promises.
      count_.store(held + static_cast<std::int64_t>(remaining), std::memory_order_release);
      remaining = 0;
    } else {
      // What does not fit went to the file above, so the rest fits here: with a limit of 100 and
      // 60 held, 40 bytes are stored and 41 would have spilled.
      const size_t room = static_cast<size_t>(memoryLimit_ - held);
      const size_t part = std::min(remaining, room);
      const char* from = data + (length - remaining);
      memoryBytes_.insert(memoryBytes_.end(), from, from + part);
      count_.store(static_cast<std::int64_t>(memoryBytes_.size()), std::memory_order_release);
      remaining -= part;
    }
    taken = true;
  }
  if (taken) notify();
  return true;
}

void ContentBuffer::setBreak(MemberBreak why) {
  std::lock_guard<std::mutex> guard(lock_);
  break_ = std::move(why);
}

std::optional<MemberBreak> ContentBuffer::breakReason() const {
  std::lock_guard<std::mutex> guard(lock_);
  return break_;
}

void ContentBuffer::finish() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> guard(lock_);
    listener = listener_;
    if (spillFile_ != nullptr) std::fflush(spillFile_);
    finished_.store(true, std::memory_order_release);
  }
  wakeUp_.notify_all();
  if (listener) listener();
}

void ContentBuffer::cancel() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Changed under the lock because append's wait tests it; otherwise the wake-up could fall
    // between test and sleep and be lost.
    cancelled_ = true;
  }
  finished_.store(true, std::memory_order_release);
  wakeUp_.notify_all();
}

void ContentBuffer::requestUpTo(std::int64_t position) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (wanted_ >= position) return;
    wanted_ = position;
  }
  wakeUp_.notify_all();
}

void ContentBuffer::setListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> guard(lock_);
  listener_ = std::move(listener);
}

void ContentBuffer::setPauseHook(std::function<bool(bool)> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  pauseHook_ = std::move(hook);
}

wxString ContentBuffer::spillPath() const {
  std::lock_guard<std::mutex> guard(lock_);
  return spillPath_;
}

wxString ContentBuffer::takeSpillFile() {
  std::lock_guard<std::mutex> guard(lock_);
  if (spillFile_ != nullptr) {
    std::fclose(spillFile_);
    spillFile_ = nullptr;
  }
  // Emptying spillPath_ is what hands the file over: the destructor then has no path to delete.
  return std::exchange(spillPath_, wxString());
}

}  // namespace tsl
