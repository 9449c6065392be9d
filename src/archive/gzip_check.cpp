#include "archive/gzip_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

constexpr size_t kSourceChunk = 131072;
constexpr size_t kInflateStep = 65536;
constexpr size_t kStoredBlock = 65535;
// A header's name or comment longer than this is not looked through for its end: the stream
// is handed on as it is, for the library to judge.
constexpr size_t kLongestHeader = 1048576;

constexpr unsigned char kFlagHeaderCrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;
constexpr unsigned char kFlagsReserved = 0xe0;

std::uint32_t littleEndian32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

struct CheckedGzipInput::Inflater {
  Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  z_stream stream{};
  bool ready = false;
};

bool CheckedGzipInput::startsGzip(std::string_view bytes) {
  return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b && bytes[2] == 8 &&
         (static_cast<unsigned char>(bytes[3]) & kFlagsReserved) == 0;
}

CheckedGzipInput::CheckedGzipInput(ArchiveInput& source) : source_(source) {}

CheckedGzipInput::~CheckedGzipInput() = default;

bool CheckedGzipInput::rewind() {
  if (!source_.rewind()) return false;
  inflater_.reset();
  state_ = State::Header;
  input_.clear();
  inputAt_ = 0;
  sourceEnded_ = false;
  sourceRead_ = 0;
  held_.clear();
  ready_.clear();
  readyAt_ = 0;
  crc_ = 0;
  memberSize_ = 0;
  unpacked_ = 0;
  handed_ = 0;
  checked_ = 0;
  sawGzip_ = false;
  failure_.clear();
  failedCheck_ = false;
  return true;
}

std::int64_t CheckedGzipInput::read(void* buffer, size_t count) {
  // As much as asked for, as a file gives it: the library judges a stream by its first block.
  auto* out = static_cast<char*>(buffer);
  size_t copied = 0;
  while (copied < count) {
    if (readyAt_ >= ready_.size()) {
      ready_.clear();
      readyAt_ = 0;
      if (state_ == State::End || state_ == State::Failed) break;
      advance();
      continue;
    }
    const size_t n = std::min(count - copied, ready_.size() - readyAt_);
    std::memcpy(out + copied, ready_.data() + readyAt_, n);
    readyAt_ += n;
    copied += n;
  }
  handed_ += static_cast<std::int64_t>(copied);
  if (copied == 0 && state_ == State::Failed) return -1;
  return static_cast<std::int64_t>(copied);
}

bool CheckedGzipInput::finish() {
  if (!sawGzip_) return true;
  while (state_ != State::End && state_ != State::Failed) {
    ready_.clear();
    readyAt_ = 0;
    advance();
  }
  ready_.clear();
  readyAt_ = 0;
  return state_ == State::End && failure_.empty();
}

void CheckedGzipInput::fail(std::string reason, bool check) {
  failure_ = std::move(reason);
  failedCheck_ = check;
  state_ = State::Failed;
  inflater_.reset();
}

bool CheckedGzipInput::fillInput(size_t want) {
  while (input_.size() - inputAt_ < want && !sourceEnded_) {
    if (inputAt_ > 0) {
      input_.erase(0, inputAt_);
      inputAt_ = 0;
    }
    const size_t old = input_.size();
    input_.resize(old + kSourceChunk);
    const std::int64_t got = source_.read(input_.data() + old, kSourceChunk);
    input_.resize(old + static_cast<size_t>(std::max<std::int64_t>(got, 0)));
    sourceRead_ += std::max<std::int64_t>(got, 0);
    if (got < 0) {
      release();
      fail("the archive's bytes could not be read", false);
      return false;
    }
    if (got == 0) sourceEnded_ = true;
  }
  return input_.size() - inputAt_ >= want;
}

void CheckedGzipInput::dropInput(size_t count) { inputAt_ += count; }

void CheckedGzipInput::release() {
  const size_t out = held_.size();
  ready_.reserve(ready_.size() + out + (out / kStoredBlock + 1) * 5);
  for (size_t at = 0; at < out; at += kStoredBlock) {
    const size_t length = std::min(kStoredBlock, out - at);
    const char header[5] = {0, static_cast<char>(length & 0xff), static_cast<char>(length >> 8),
                            static_cast<char>(~length & 0xff),
                            static_cast<char>((~length >> 8) & 0xff)};
    ready_.append(header, sizeof header);
    ready_.append(held_.data() + at, length);
  }
  held_.clear();
}

bool CheckedGzipInput::advance() {
  switch (state_) {
    case State::Header:
      return readHeader();
    case State::Data:
      return inflateSome();
    case State::Trailer:
      return checkTrailer();
    case State::Next:
      fillInput(4);
      if (input_.size() == inputAt_) {
        state_ = State::End;
        return false;
      }
      state_ = startsGzip(std::string_view(input_).substr(inputAt_)) ? State::Header
                                                                     : State::PassThrough;
      return true;
    case State::PassThrough:
      // Whatever follows the last member (padding, other bytes) goes on as it is: the
      // library decides what it is, as it does without this reader.
      fillInput(1);
      if (input_.size() == inputAt_) {
        if (state_ != State::Failed) state_ = State::End;
        return false;
      }
      ready_.append(input_, inputAt_, std::string::npos);
      input_.clear();
      inputAt_ = 0;
      return true;
    case State::End:
    case State::Failed:
      return false;
  }
  return false;
}

bool CheckedGzipInput::readHeader() {
  fillInput(10);
  const auto pass = [this] {
    state_ = State::PassThrough;
    return true;
  };
  if (!startsGzip(std::string_view(input_).substr(inputAt_))) return pass();
  if (input_.size() - inputAt_ < 10) return pass();
  const auto flags = static_cast<unsigned char>(input_[inputAt_ + 3]);
  size_t length = 10;
  if ((flags & kFlagExtra) != 0) {
    if (!fillInput(length + 2)) return pass();
    const auto* b = reinterpret_cast<const unsigned char*>(input_.data() + inputAt_ + length);
    length += 2 + (static_cast<size_t>(b[0]) | static_cast<size_t>(b[1]) << 8);
  }
  for (unsigned char flag : {kFlagName, kFlagComment}) {
    if ((flags & flag) == 0) continue;
    for (;;) {
      if (!fillInput(length + 1) || length > kLongestHeader) return pass();
      if (input_[inputAt_ + length++] == '\0') break;
    }
  }
  if ((flags & kFlagHeaderCrc) != 0) length += 2;
  if (!fillInput(length)) return pass();
  inflater_ = std::make_unique<Inflater>();
  if (!inflater_->ready) {
    fail("the gzip data could not be unpacked", false);
    return false;
  }
  ready_.append(input_, inputAt_, length);
  dropInput(length);
  sawGzip_ = true;
  crc_ = crc32(0, nullptr, 0);
  memberSize_ = 0;
  state_ = State::Data;
  return true;
}

bool CheckedGzipInput::inflateSome() {
  if (!fillInput(1)) {
    if (state_ == State::Failed) return false;
    release();
    fail("the gzip data ends before its member does", false);
    return false;
  }
  z_stream& z = inflater_->stream;
  const size_t available = input_.size() - inputAt_;
  const size_t old = held_.size();
  held_.resize(old + kInflateStep);
  z.next_in = reinterpret_cast<Bytef*>(input_.data() + inputAt_);
  z.avail_in = static_cast<uInt>(std::min<size_t>(available, UINT32_MAX));
  z.next_out = reinterpret_cast<Bytef*>(held_.data() + old);
  z.avail_out = static_cast<uInt>(kInflateStep);
  const int result = inflate(&z, Z_NO_FLUSH);
  const size_t produced = kInflateStep - z.avail_out;
  held_.resize(old + produced);
  crc_ =
      crc32(crc_, reinterpret_cast<const Bytef*>(held_.data() + old), static_cast<uInt>(produced));
  memberSize_ += produced;
  unpacked_ += produced;
  const bool moved = produced > 0 || available != z.avail_in;
  dropInput(available - z.avail_in);
  if (result == Z_STREAM_END) {
    inflater_.reset();
    state_ = State::Trailer;
    return true;
  }
  if (result != Z_OK && !(result == Z_BUF_ERROR && moved)) {
    release();
    fail("the gzip data is damaged", false);
    return false;
  }
  release();
  return true;
}

bool CheckedGzipInput::checkTrailer() {
  if (!fillInput(8)) {
    if (state_ == State::Failed) return false;
    release();
    fail("the gzip data ends before its member does", false);
    return false;
  }
  const char* trailer = input_.data() + inputAt_;
  // A member whose trailer disagrees is handed on whole all the same, so that what lies in it
  // (a tar's headers) can still be listed; the failure stands from here on, and readers of
  // the data ask for it (archiveStreamDamaged).
  if (failure_.empty() && littleEndian32(trailer) != crc_) {
    failure_ = "its gzip CRC-32 does not match its data";
    failedCheck_ = true;
  } else if (failure_.empty() &&
             littleEndian32(trailer + 4) != static_cast<std::uint32_t>(memberSize_)) {
    failure_ = "its gzip length field does not match its data";
    failedCheck_ = true;
  }
  release();
  // The last, empty stored block ends the deflate data; the trailer goes on as it was.
  ready_.append("\x01\x00\x00\xff\xff", 5);
  ready_.append(trailer, 8);
  dropInput(8);
  if (!failedCheck_) ++checked_;
  state_ = State::Next;
  return true;
}

}  // namespace tsl
