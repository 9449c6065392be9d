/*
 * Hands on a gzip stream with its headers and trailers unchanged but its deflate data unpacked
 * into stored blocks, checking each member's CRC-32 and length in passing. read and readView call
 * advance while ready_ is empty. Each advance is one step chosen by state_: readHeader,
 * inflateSome until the deflate data ends, checkTrailer, then a look at what follows, which is
 * another member, other bytes to pass through, or the end. Source bytes wait in input_ from
 * inputAt_ on, output in ready_. After a failure, output already queued is still handed out first.
 */
#include "archive/gzip_check.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

constexpr size_t kSourceChunk = 131072;
// The 16-bit length field of a stored deflate block can hold no more than this.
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

#if defined(__x86_64__)
// CRC-32 of whole 16-byte blocks (at least 64 bytes) by carry-less multiplication, folding four
// lanes of 128 bits at a time and reducing with Barrett's method, after Intel's "Fast CRC
// Computation for Generic Polynomials Using PCLMULQDQ Instruction". zlib's own crc32 reaches
// about a quarter of the speed a gzip inflates at when its data compresses well, which would
// make the check cost more than the unpacking. crc is the running value, not inverted.
__attribute__((target("sse4.2,pclmul"))) inline __m128i load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Carries the 128 bits of into forward onto next: low half times the low factor in by, high half
// times the high factor, both products XORed into the next block.
__attribute__((target("sse4.2,pclmul"))) inline __m128i fold(__m128i into, __m128i by,
                                                             __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(into, by, 0x00);
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(into, by, 0x11), next), low);
}

// length must be at least 64 and a multiple of 16: below 64 the first subtraction would wrap, and
// a tail shorter than 16 would be left out. With 96 bytes, 64 fill the lanes, the 64-byte loop
// doesn't run and two 16-byte folds take the rest. Call it only when hasFoldedCrc32 is true, as
// other processors can't execute these instructions.
__attribute__((target("sse4.2,pclmul"))) std::uint32_t foldedCrc32(std::uint32_t crc,
                                                                   const unsigned char* p,
                                                                   size_t length) {
  alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = load(p);
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  length -= 64;
  while (length >= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    const __m128i x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
    const __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
    const __m128i x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, x0, 0x11), x5), load(p));
    x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, x0, 0x11), x6), load(p + 16));
    x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, x0, 0x11), x7), load(p + 32));
    x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, x0, 0x11), x8), load(p + 48));
    p += 64;
    length -= 64;
  }
  // These factors move a lane 16 bytes on instead of 64, so x1 is folded into x2, x3 and x4 in
  // stream order until one lane is left.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = fold(x1, x0, x2);
  x1 = fold(x1, x0, x3);
  x1 = fold(x1, x0, x4);
  while (length >= 16) {
    x1 = fold(x1, x0, load(p));
    p += 16;
    length -= 16;
  }
  // 128 bits to 64, then to 32 by Barrett reduction.
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, x3), x0, 0x00), x2);
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, x3), x0, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, x3), x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  // The remainder is in the second 32-bit lane. Inverting it gives the form zlib's crc32 takes and
  // returns, so either routine can continue the other's value.
  return ~static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool hasFoldedCrc32() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

// Splits the bytes between the two routines: of 100 bytes, foldedCrc32 takes 96 and zlib the last
// 4. Fewer than 64 go to zlib alone.
std::uint32_t gzipCrc32(std::uint32_t crc, const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
  if (length >= 64 && hasFoldedCrc32()) {
    const size_t blocks = length & ~size_t{15};
    crc = foldedCrc32(crc, p, blocks);
    p += blocks;
    length -= blocks;
  }
#endif
  while (length > 0) {
    const auto piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, p, piece));
    p += piece;
    length -= piece;
  }
  return crc;
}

// Owns one raw inflate state. The negative window bits tell zlib to expect no gzip header or
// trailer, since readHeader and checkTrailer take those. stream is zeroed before the constructor's
// body runs because inflateInit2 reads its allocator pointers. inflateEnd is called only if the
// set-up succeeded, and copying is barred because two owners would end the same state.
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
  ready_.clear();
  viewed_ = 0;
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
  ready_.consume(viewed_);
  viewed_ = 0;
  size_t copied = 0;
  while (copied < count) {
    if (ready_.size() == 0) {
      if (state_ == State::End || state_ == State::Failed) break;
      advance();
      continue;
    }
    const size_t n = std::min(count - copied, ready_.size());
    std::memcpy(out + copied, ready_.data(), n);
    ready_.consume(n);
    copied += n;
  }
  handed_ += static_cast<std::int64_t>(copied);
  // A failure met after some bytes were copied isn't lost: this call returns those bytes, and the
  // next, with nothing to copy, returns -1.
  if (copied == 0 && state_ == State::Failed) return -1;
  return static_cast<std::int64_t>(copied);
}

std::int64_t CheckedGzipInput::readView(const char** data) {
  // What the last view showed is done with now.
  ready_.consume(viewed_);
  viewed_ = 0;
  while (ready_.size() == 0) {
    if (state_ == State::End) return 0;
    if (state_ == State::Failed) return -1;
    advance();
  }
  *data = ready_.data();
  // The bytes stay queued until the next call, because advance may move or replace the buffer that
  // *data points into.
  viewed_ = ready_.size();
  handed_ += static_cast<std::int64_t>(viewed_);
  return static_cast<std::int64_t>(viewed_);
}

bool CheckedGzipInput::finish(const CancelToken& cancel) {
  // The queue is cleared below, and consuming the old view after that would push begin_ past end_.
  viewed_ = 0;
  if (!sawGzip_) return true;
  while (state_ != State::End && state_ != State::Failed) {
    if (!cancel.keepGoing()) return false;
    // Output is thrown away before each step, so the queue doesn't grow with the stream. The CRC
    // is unaffected, as inflateSome takes it while unpacking.
    ready_.clear();
    advance();
  }
  ready_.clear();
  // A trailer that disagrees doesn't stop the run, so state_ can reach End with failure_ set;
  // hence both are tested.
  return state_ == State::End && failure_.empty();
}

void CheckedGzipInput::Queue::consume(size_t count) {
  begin_ += count;
  if (begin_ == end_) begin_ = end_ = 0;
}

// Uses the free space at the end, else shifts the held bytes to the front, else gets a larger
// buffer. With capacity_ 100, begin_ 60 and end_ 90, a call for 40 doesn't fit at the end but does
// once the 30 held bytes are moved. Earlier pointers from data or room may be stale afterwards,
// and size doesn't change until commit.
char* CheckedGzipInput::Queue::room(size_t count) {
  if (end_ + count <= capacity_) return bytes_.get() + end_;
  const size_t held = end_ - begin_;
  if (held + count > capacity_) {
    const size_t capacity = std::max(held + count, capacity_ * 2);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (held > 0) std::memcpy(bytes.get(), bytes_.get() + begin_, held);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  } else if (held > 0) {
    std::memmove(bytes_.get(), bytes_.get() + begin_, held);
  }
  begin_ = 0;
  end_ = held;
  return bytes_.get() + end_;
}

void CheckedGzipInput::Queue::append(const char* data, size_t count) {
  if (count == 0) return;
  std::memcpy(room(count), data, count);
  commit(count);
}

void CheckedGzipInput::fail(std::string reason, bool check) {
  failure_ = std::move(reason);
  failedCheck_ = check;
  state_ = State::Failed;
  inflater_.reset();
}

// Erasing used bytes and growing the string can both move input_, so callers take pointers into it
// after this call. dropInput only moves inputAt_ and leaves such pointers valid.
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
      fail("the archive's bytes could not be read", false);
      return false;
    }
    if (got == 0) sourceEnded_ = true;
  }
  return input_.size() - inputAt_ >= want;
}

void CheckedGzipInput::dropInput(size_t count) { inputAt_ += count; }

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
      ready_.append(input_.data() + inputAt_, input_.size() - inputAt_);
      input_.clear();
      inputAt_ = 0;
      return true;
    case State::End:
    case State::Failed:
      return false;
  }
  return false;
}

// Measures the header before dropping any of it, so each pass() leaves its bytes in input_ to go
// on unchanged. length is the distance walked so far: with only the name flag set and the name
// "a.txt", it goes from 10 to 16, the NUL included.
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
  ready_.append(input_.data() + inputAt_, length);
  dropInput(length);
  sawGzip_ = true;
  crc_ = 0;
  memberSize_ = 0;
  state_ = State::Data;
  return true;
}

bool CheckedGzipInput::inflateSome() {
  if (!fillInput(1)) {
    if (state_ == State::Failed) return false;
    fail("the gzip data ends before its member does", false);
    return false;
  }
  z_stream& z = inflater_->stream;
  const size_t available = input_.size() - inputAt_;
  // Unpacked straight into a stored block of the stream handed on, its header written after.
  char* block = ready_.room(5 + kStoredBlock);
  z.next_in = reinterpret_cast<Bytef*>(input_.data() + inputAt_);
  z.avail_in = static_cast<uInt>(std::min<size_t>(available, UINT32_MAX));
  z.next_out = reinterpret_cast<Bytef*>(block + 5);
  z.avail_out = static_cast<uInt>(kStoredBlock);
  const int result = inflate(&z, Z_NO_FLUSH);
  const size_t produced = kStoredBlock - z.avail_out;
  if (produced > 0) {
    // A stored block that isn't the last: a zero byte, the length, then its complement, both low
    // byte first. For 300 bytes the four are 2c 01 d3 fe. The first byte can be written whole
    // because a stored block ends on a byte boundary, where the next one starts.
    block[0] = 0;
    block[1] = static_cast<char>(produced & 0xff);
    block[2] = static_cast<char>(produced >> 8);
    block[3] = static_cast<char>(~produced & 0xff);
    block[4] = static_cast<char>((~produced >> 8) & 0xff);
    ready_.commit(5 + produced);
    crc_ = gzipCrc32(crc_, block + 5, produced);
  }
  memberSize_ += produced;
  unpacked_ += produced;
  const bool moved = produced > 0 || available != z.avail_in;
  // avail_in has to be read before the reset below, which frees the stream z refers to.
  dropInput(available - z.avail_in);
  if (result == Z_STREAM_END) {
    inflater_.reset();
    state_ = State::Trailer;
    return true;
  }
  // Z_BUF_ERROR is accepted only if the call used input or gave output. Without that, repeating
  // the step might get no further. Whatever was produced before an error is already queued.
  if (result != Z_OK && !(result == Z_BUF_ERROR && moved)) {
    fail("the gzip data is damaged", false);
    return false;
  }
  return true;
}

// Compares the CRC-32 first, then the length, which gzip keeps modulo 2^32: a member of 4294967301
// bytes stores 5. Once failure_ is set, later trailers aren't compared, so it keeps the reason of
// the first mismatch.
bool CheckedGzipInput::checkTrailer() {
  if (!fillInput(8)) {
    if (state_ == State::Failed) return false;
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
  // The last, empty stored block ends the deflate data; the trailer goes on as it was.
  ready_.append("\x01\x00\x00\xff\xff", 5);
  ready_.append(trailer, 8);
  dropInput(8);
  if (!failedCheck_) ++checked_;
  state_ = State::Next;
  return true;
}

}  // namespace tsl
