// Member bytes the member store keeps outside memory. Listing an archive compressed as a whole
// keeps the bytes of up to 128 MiB of members so that viewing or copying them later needs no
// second decompression; held in memory, those bytes alone would be most of the program's
// footprint. Beyond a small share they go to one temporary file instead (private to the user,
// unlinked as soon as it is made, so nothing is left behind), written in segments: the space
// of a segment is given back once nothing refers to its bytes any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

class MemberSpillFile;
struct MemberSpillSegment;

// One member's bytes in the spill file. Copies share the segment that holds them.
class SpilledBytes {
 public:
  SpilledBytes() = default;
  bool empty() const { return !segment_; }
  std::int64_t size() const { return length_; }
  // The bytes, read back; null when they cannot be read. A segment still being filled is
  // read from memory, which only the writer's lock makes safe: callers outside it hold
  // bytes of sealed segments only.
  std::shared_ptr<const std::string> read() const;

 private:
  friend class MemberSpill;
  std::shared_ptr<MemberSpillSegment> segment_;
  std::uint32_t offset_ = 0;
  std::uint32_t length_ = 0;
};

// The writer: appends bytes to the segment being filled and writes segments out when full.
// Not locked itself: the member store calls it under its own lock.
class MemberSpill {
 public:
  // Bytes of one ordinary segment; a longer member gets a segment of its own.
  static constexpr size_t kSegmentBytes = 1048576;

  MemberSpill();
  ~MemberSpill();
  MemberSpill(const MemberSpill&) = delete;
  MemberSpill& operator=(const MemberSpill&) = delete;

  // Keeps bytes in the file; empty when no temporary file can be had (then the caller keeps
  // them in memory). Members of 4 GiB or more are never spilled.
  SpilledBytes add(std::string_view bytes);
  // Writes the segment being filled, so that every SpilledBytes handed out so far reads
  // from the file alone (or, when writing failed, from memory that no longer changes).
  void seal();

  // The size the temporary file takes on disk, for tests.
  std::int64_t allocatedBytes() const;

 private:
  bool ensureFile();

  std::shared_ptr<MemberSpillFile> file_;
  bool unusable_ = false;
  std::shared_ptr<MemberSpillSegment> filling_;
};

}  // namespace tsl
