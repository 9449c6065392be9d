/*
 * Two parsers follow cpio streams fed in pieces of any size, keeping between calls just the header
 * and the start of a name. In CpioSumCheck, feed takes bytes from one part at a time and advance
 * then steps over finished parts, calling takeHeader and endData on the way. In CpioBinaryHeaders,
 * feed does both jobs and treats name, data and padding as one run, since only headers are
 * checked. Both store results under headerStart_, so offset_ has to keep pace with the bytes
 * passed.
 */
#include "archive/cpio_sum.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

// Offsets into the header, which is six magic characters and then fields of eight hex digits: the
// file size, at index 6, starts at 6 + 6 * 8 = 54.
constexpr size_t kModeAt = 14;
constexpr size_t kFileSizeAt = 54;
constexpr size_t kNameSizeAt = 94;
constexpr size_t kCheckAt = 102;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kRegularFile = 0100000;
// The name of the entry that ends the archive, with its terminating NUL.
constexpr char kTrailer[] = "TRAILER!!!";
constexpr size_t kTrailerSize = sizeof kTrailer;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The padding that brings a length to a multiple of four.
std::uint64_t paddingOf(std::uint64_t length) { return (4 - length % 4) % 4; }

}  // namespace

// Refuses the header unless everything after the magic is a hex digit, so the field reads below
// can't meet hexDigit's -1. When it returns false it has changed nothing in the object.
bool CpioSumCheck::takeHeader() {
  if (std::memcmp(header_, "07070", 5) != 0 || (header_[5] != '1' && header_[5] != '2'))
    return false;
  for (size_t i = 6; i < kHeaderSize; ++i)
    if (hexDigit(header_[i]) < 0) return false;
  const auto field = [this](size_t at) {
    std::uint32_t value = 0;
    for (size_t i = at; i < at + 8; ++i)
      value = value << 4 | static_cast<std::uint32_t>(hexDigit(header_[i]));
    return value;
  };
  const std::uint32_t mode = field(kModeAt);
  const std::uint64_t fileSize = field(kFileSizeAt);
  // A name of 11 bytes brings header and name to 121, so 3 bytes of padding are added, left_
  // becomes 14 and the data starts 124 bytes after the header does.
  const std::uint64_t nameSize = field(kNameSizeAt);
  stored_ = field(kCheckAt);
  // The name and its padding bring the header and name to a multiple of four.
  left_ = nameSize + paddingOf(kHeaderSize + nameSize);
  name_.clear();
  nameSize_ = nameSize;
  fileSize_ = fileSize;
  dataPadding_ = paddingOf(fileSize);
  // Mode 0100644 masked with 0170000 gives 0100000, a regular file. An empty file isn't summed, so
  // it is neither judged nor recorded.
  summing_ = header_[5] == '2' && (mode & kTypeMask) == kRegularFile && fileSize > 0;
  sum_ = 0;
  return true;
}

void CpioSumCheck::endData() {
  if (!summing_) return;
  ++judged_;
  if (sum_ == stored_) return;
  // Header offsets grow as the stream is followed, so the map's first key is the oldest failure
  // and the one to drop.
  failures_[headerStart_] = {sum_, stored_};
  if (failures_.size() > kMostFailures) failures_.erase(failures_.begin());
}

void CpioSumCheck::feed(const char* bytes, size_t length) {
  while (length > 0 && state_ != State::Done) {
    size_t used = 0;
    if (state_ == State::Header) {
      used = std::min(length, kHeaderSize - headerHeld_);
      std::memcpy(header_ + headerHeld_, bytes, used);
      headerHeld_ += used;
    } else {
      // A piece that spans several members is split at each part's border. left_ is above zero
      // here because advance doesn't return in a part with nothing left; otherwise used would be 0
      // and the loop would not end.
      used = static_cast<size_t>(std::min<std::uint64_t>(length, left_));
      if (state_ == State::Name && name_.size() < kTrailerSize)
        name_.append(bytes, std::min(used, kTrailerSize - name_.size()));
      if (state_ == State::Data && summing_) {
        std::uint32_t sum = sum_;
        for (size_t i = 0; i < used; ++i) sum += static_cast<unsigned char>(bytes[i]);
        sum_ = sum;
      }
      left_ -= used;
    }
    bytes += used;
    length -= used;
    offset_ += static_cast<std::int64_t>(used);
    advance();
  }
}

// Loops because parts can be empty: once the name of an entry without data is complete, Data and
// Padding are passed in the same call and state_ is back at Header.
void CpioSumCheck::advance() {
  for (;;) {
    switch (state_) {
      case State::Header:
        if (headerHeld_ < kHeaderSize) return;
        headerHeld_ = 0;
        if (!takeHeader()) {
          state_ = State::Done;
          return;
        }
        state_ = State::Name;
        break;
      case State::Name:
        if (left_ > 0) return;
        // The size is compared too, since name_ holds no more than the first 11 bytes and a longer
        // name could begin the same way.
        if (nameSize_ == kTrailerSize && name_ == std::string(kTrailer, kTrailerSize)) {
          state_ = State::Done;
          return;
        }
        state_ = State::Data;
        left_ = fileSize_;
        break;
      case State::Data:
        if (left_ > 0) return;
        endData();
        state_ = State::Padding;
        left_ = dataPadding_;
        break;
      case State::Padding:
        if (left_ > 0) return;
        state_ = State::Header;
        headerStart_ = offset_;
        break;
      case State::Done:
        return;
    }
  }
}

void CpioSumCheck::restartAt(std::int64_t offset) {
  if (offset == offset_) return;
  if (offset != 0) {
    state_ = State::Done;
    return;
  }
  *this = CpioSumCheck();
}

std::string CpioSumCheck::failureAt(std::int64_t headerOffset) const {
  const auto found = failures_.find(headerOffset);
  if (found == failures_.end()) return {};
  return fmt::format("cpio checksum error: {:#x} should be {:#x}", found->second.sum,
                     found->second.stored);
}

bool CpioBinaryHeaders::starts(const char* bytes, size_t length) {
  if (length < 2) return false;
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  return (first == 0xc7 && second == 0x71) || (first == 0x71 && second == 0xc7);
}

void CpioBinaryHeaders::takeHeader() {
  const auto word = [this](size_t at) {
    const unsigned high = bigEndian_ ? header_[at] : header_[at + 1];
    const unsigned low = bigEndian_ ? header_[at + 1] : header_[at];
    return static_cast<std::uint32_t>(high << 8 | low);
  };
  if (!orderKnown_) {
    orderKnown_ = true;
    // The first header settles the order for the whole stream, so a later header in the other
    // order reads as 0xc771 and counts as damaged.
    bigEndian_ = header_[0] == 0x71;
  }
  if (word(0) != 070707) {
    damaged_.insert(headerStart_);
    if (damaged_.size() > kMostDamaged) damaged_.erase(damaged_.begin());
  }
  // The name, its NUL included, and the data are each padded to an even length.
  const std::uint64_t nameSize = word(20);
  // The size is two words, the high one first in either byte order: words 1 and 2 give 65538.
  const std::uint64_t fileSize = std::uint64_t{word(22)} << 16 | word(24);
  left_ = nameSize + nameSize % 2 + fileSize + fileSize % 2;
  nameLeft_ = nameSize;
  name_.clear();
}

void CpioBinaryHeaders::feed(const char* bytes, size_t length) {
  static constexpr char kTrailer[] = "TRAILER!!!";
  while (length > 0 && state_ != State::Done) {
    size_t used = 0;
    if (state_ == State::Header) {
      used = std::min(length, kHeaderSize - headerHeld_);
      std::memcpy(header_ + headerHeld_, bytes, used);
      headerHeld_ += used;
      if (headerHeld_ == kHeaderSize) {
        headerHeld_ = 0;
        takeHeader();
        state_ = State::Rest;
      }
    } else {
      used = static_cast<size_t>(std::min<std::uint64_t>(length, left_));
      const size_t named = static_cast<size_t>(std::min<std::uint64_t>(used, nameLeft_));
      if (name_.size() < sizeof kTrailer)
        name_.append(bytes, std::min(named, sizeof kTrailer - name_.size()));
      nameLeft_ -= named;
      left_ -= used;
    }
    bytes += used;
    length -= used;
    offset_ += static_cast<std::int64_t>(used);
    if (state_ == State::Rest && nameLeft_ == 0 && name_ == std::string(kTrailer, sizeof kTrailer))
      state_ = State::Done;
    else if (state_ == State::Rest && left_ == 0) {
      state_ = State::Header;
      headerStart_ = offset_;
    }
  }
}

// A skip that would run past this entry ends the following, because the sizes in the header it
// crosses would be unknown.
void CpioBinaryHeaders::skip(std::int64_t count) {
  if (count <= 0 || state_ == State::Done) return;
  // Only the bytes after a name may go unread.
  if (state_ != State::Rest || nameLeft_ > 0 || static_cast<std::uint64_t>(count) > left_) {
    state_ = State::Done;
    return;
  }
  left_ -= static_cast<std::uint64_t>(count);
  offset_ += count;
  if (left_ == 0) {
    state_ = State::Header;
    headerStart_ = offset_;
  }
}

void CpioBinaryHeaders::restartAt(std::int64_t offset) {
  if (offset == offset_) return;
  if (offset != 0) {
    state_ = State::Done;
    return;
  }
  *this = CpioBinaryHeaders();
}

bool CpioBinaryHeaders::damagedAt(std::int64_t headerOffset) const {
  return damaged_.count(headerOffset) != 0;
}

}  // namespace tsl
