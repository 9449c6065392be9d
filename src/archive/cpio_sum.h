// A cpio archive of the "crc" form (headers of magic 070702) keeps in each regular file's
// header the sum of the file's data bytes, modulo 2^32. The archive library reads the field
// and never compares it, so a member with a flipped byte would read as whole. CpioSumCheck
// follows the archive's own bytes as they are handed to the library, header by header, sums
// each regular file's data and remembers the members whose sum disagrees, by the offset of
// their header (what archive_read_header_position gives for the member).
//
// The bytes are untrusted: a header that does not parse ends the following (nothing after it
// is judged), and the remembered failures are bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tsl {

class CpioSumCheck {
 public:
  // Takes the stream's next bytes, in order, from its first byte on.
  void feed(const char* bytes, size_t length);
  // The stream starts again at offset: from its first byte, the following starts over;
  // anywhere else, it stops (nothing later is judged).
  void restartAt(std::int64_t offset);

  // Why the member whose header starts at the offset fails its sum ("cpio checksum error:
  // 0x… should be 0x…"); empty when it passed, carries no sum, or has not been read through.
  std::string failureAt(std::int64_t headerOffset) const;
  // Members judged so far, passed or failed (for tests).
  std::int64_t membersJudged() const { return judged_; }

  static constexpr size_t kHeaderSize = 110;
  // Failures remembered at once; the oldest are forgotten beyond it.
  static constexpr size_t kMostFailures = 4096;

 private:
  enum class State { Header, Name, Data, Padding, Done };

  // Parses a whole header; false when it is none.
  bool takeHeader();
  // Moves on past every part that is complete.
  void advance();
  void endData();

  State state_ = State::Header;
  std::int64_t offset_ = 0;       // of the next byte fed
  std::int64_t headerStart_ = 0;  // of the header being followed
  char header_[kHeaderSize] = {};
  size_t headerHeld_ = 0;
  std::uint64_t left_ = 0;  // bytes left in the present part (name, data or padding)
  std::uint64_t nameSize_ = 0;
  std::uint64_t fileSize_ = 0;
  std::uint64_t dataPadding_ = 0;
  // The first bytes of the name, enough to know the trailer.
  std::string name_;
  bool summing_ = false;
  std::uint32_t sum_ = 0;
  std::uint32_t stored_ = 0;
  std::int64_t judged_ = 0;
  struct Failure {
    std::uint32_t sum;
    std::uint32_t stored;
  };
  std::map<std::int64_t, Failure> failures_;
};

// A cpio archive of the old binary form (a header of 16-bit words, the first the magic 070707
// in either byte order) has its magic read by the archive library only in the first header:
// a later header that is none is read as one. CpioBinaryHeaders follows the archive's bytes
// as they are handed to the library, header by header over the sizes each header gives (as
// the library does), and remembers the headers whose magic is not the first one's, by their
// offset (what archive_read_header_position gives for the member read out of them).
//
// The bytes are untrusted: the following stops at the trailer, at bytes it is not given, or
// when the stream starts again anywhere but its start; the remembered offsets are bounded.
class CpioBinaryHeaders {
 public:
  // Whether the bytes start a cpio archive of the binary form, in either byte order.
  static bool starts(const char* bytes, size_t length);

  // Takes the stream's next bytes, in order, from its first byte on.
  void feed(const char* bytes, size_t length);
  // The library passed over the next count bytes without reading them.
  void skip(std::int64_t count);
  // As CpioSumCheck::restartAt.
  void restartAt(std::int64_t offset);

  // Whether the header that starts at the offset lacks the magic.
  bool damagedAt(std::int64_t headerOffset) const;

  static constexpr size_t kHeaderSize = 26;
  static constexpr size_t kMostDamaged = 4096;

 private:
  enum class State { Header, Rest, Done };

  // Follows the whole header in hand.
  void takeHeader();

  State state_ = State::Header;
  std::int64_t offset_ = 0;       // of the next byte fed
  std::int64_t headerStart_ = 0;  // of the header being read
  unsigned char header_[kHeaderSize] = {};
  size_t headerHeld_ = 0;
  // The byte order, from the first header: true when the most significant byte comes first.
  bool bigEndian_ = false;
  bool orderKnown_ = false;
  std::uint64_t left_ = 0;  // of the name, the data and their padding
  // The first bytes of the name, enough to know the trailer.
  std::string name_;
  std::uint64_t nameLeft_ = 0;
  std::set<std::int64_t> damaged_;
};

}  // namespace tsl
