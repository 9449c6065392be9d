#include "textview/text_search.h"

#include "core/job_control.h"
#include "core/text.h"
#include "model/regex.h"
#include "model/search_query.h"
#include "platform/sigbus_guard.h"
#include "ui/popup_window.h"

#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tsl {

namespace {

bool cancelled(const JobControl* cancel) {
  return cancel && cancel->cancel.load(std::memory_order_relaxed);
}

unsigned char foldAscii(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

struct Hit {
  std::int64_t offset = -1;
  std::int64_t length = 0;
};

// A plain needle ready for scanning: its bytes (ASCII letters folded when case is ignored) and
// two of them, the least common ones, that every candidate position is first tested for.
// Building it allocates; scanning with it does not, so a scan may run under the mapped-read
// guard.
struct PlainNeedle {
  std::string bytes;
  bool ignoreCase = false;
  std::int64_t firstAt = 0;
  std::int64_t secondAt = 0;
  unsigned char firstValue = 0;
  unsigned char secondValue = 0;
  // OR-ed into the text's byte before comparing: 0x20 folds a letter when case is ignored.
  unsigned char firstFold = 0;
  unsigned char secondFold = 0;
};

// How often a byte turns up in text, roughly: the anchors are the needle's rarest bytes, so
// that few positions survive the first test. Letters are ranked folded.
int byteCommonness(unsigned char byte) {
  static constexpr std::string_view kByFrequency = " etaoinsrhldcumfpgwybvkxjqz";
  const std::size_t rank = kByFrequency.find(static_cast<char>(foldAscii(byte)));
  if (rank != std::string_view::npos) return 100 - static_cast<int>(rank);
  if (byte >= '0' && byte <= '9') return 60;
  if (byte == '\n' || byte == '.' || byte == ',' || byte == '-' || byte == ':' || byte == '/')
    return 55;
  if (byte >= 0x80) return 40;
  return 10;
}

PlainNeedle makePlainNeedle(const std::string& needle, bool ignoreCase) {
  PlainNeedle made;
  made.bytes = needle;
  made.ignoreCase = ignoreCase;
  if (ignoreCase)
    for (char& c : made.bytes) c = static_cast<char>(foldAscii(static_cast<unsigned char>(c)));
  const auto n = static_cast<std::int64_t>(made.bytes.size());
  const auto at = [&](std::int64_t i) { return static_cast<unsigned char>(made.bytes[i]); };
  for (std::int64_t i = 1; i < n; ++i)
    if (byteCommonness(at(i)) < byteCommonness(at(made.firstAt))) made.firstAt = i;
  made.secondAt = made.firstAt == 0 && n > 1 ? 1 : 0;
  for (std::int64_t i = 0; i < n; ++i)
    if (i != made.firstAt && byteCommonness(at(i)) < byteCommonness(at(made.secondAt)))
      made.secondAt = i;
  if (n == 1) made.secondAt = 0;
  const auto fold = [&](unsigned char byte) -> unsigned char {
    return ignoreCase && byte >= 'a' && byte <= 'z' ? 0x20 : 0;
  };
  made.firstValue = n > 0 ? at(made.firstAt) : 0;
  made.secondValue = n > 0 ? at(made.secondAt) : 0;
  made.firstFold = fold(made.firstValue);
  made.secondFold = fold(made.secondValue);
  return made;
}

#if defined(__x86_64__)
// The candidate positions of a block: bit k set when position from + k passes both anchor
// tests. Each finder tests whole blocks while a block's last position stays within its limit
// and stops at the first block with a candidate, handing back that block's start and mask; with
// no candidate it hands back the first position it did not test, and a zero mask.
struct BlockFinder {
  int width;
  std::int64_t (*forward)(const unsigned char* text, const PlainNeedle& needle, std::int64_t from,
                          std::int64_t limit, std::uint32_t& mask);
  // Blocks end at top and go down while their first position stays at or above limit.
  std::int64_t (*backward)(const unsigned char* text, const PlainNeedle& needle, std::int64_t top,
                           std::int64_t limit, std::uint32_t& mask);
};

std::int64_t forwardSse2(const unsigned char* text, const PlainNeedle& needle, std::int64_t from,
                         std::int64_t limit, std::uint32_t& mask) {
  const __m128i firstFold = _mm_set1_epi8(static_cast<char>(needle.firstFold));
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(needle.firstValue));
  const __m128i secondFold = _mm_set1_epi8(static_cast<char>(needle.secondFold));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(needle.secondValue));
  const unsigned char* first = text + needle.firstAt;
  const unsigned char* second = text + needle.secondAt;
  for (; from + 15 <= limit; from += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + from));
    const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), firstValue),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, secondFold), secondValue));
    mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    if (mask != 0) return from;
  }
  mask = 0;
  return from;
}

std::int64_t backwardSse2(const unsigned char* text, const PlainNeedle& needle, std::int64_t top,
                          std::int64_t limit, std::uint32_t& mask) {
  const __m128i firstFold = _mm_set1_epi8(static_cast<char>(needle.firstFold));
  const __m128i firstValue = _mm_set1_epi8(static_cast<char>(needle.firstValue));
  const __m128i secondFold = _mm_set1_epi8(static_cast<char>(needle.secondFold));
  const __m128i secondValue = _mm_set1_epi8(static_cast<char>(needle.secondValue));
  const unsigned char* first = text + needle.firstAt;
  const unsigned char* second = text + needle.secondAt;
  for (; top - 15 >= limit; top -= 16) {
    const std::int64_t from = top - 15;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + from));
    const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), firstValue),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, secondFold), secondValue));
    mask = static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    if (mask != 0) return from;
  }
  mask = 0;
  return top;
}

__attribute__((target("avx2"))) std::int64_t forwardAvx2(const unsigned char* text,
                                                         const PlainNeedle& needle,
                                                         std::int64_t from, std::int64_t limit,
                                                         std::uint32_t& mask) {
  const __m256i firstFold = _mm256_set1_epi8(static_cast<char>(needle.firstFold));
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(needle.firstValue));
  const __m256i secondFold = _mm256_set1_epi8(static_cast<char>(needle.secondFold));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(needle.secondValue));
  const unsigned char* first = text + needle.firstAt;
  const unsigned char* second = text + needle.secondAt;
  for (; from + 31 <= limit; from += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + from));
    const __m256i hits =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold), firstValue),
                         _mm256_cmpeq_epi8(_mm256_or_si256(b, secondFold), secondValue));
    mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    if (mask != 0) return from;
  }
  mask = 0;
  return from;
}

__attribute__((target("avx2"))) std::int64_t backwardAvx2(const unsigned char* text,
                                                          const PlainNeedle& needle,
                                                          std::int64_t top, std::int64_t limit,
                                                          std::uint32_t& mask) {
  const __m256i firstFold = _mm256_set1_epi8(static_cast<char>(needle.firstFold));
  const __m256i firstValue = _mm256_set1_epi8(static_cast<char>(needle.firstValue));
  const __m256i secondFold = _mm256_set1_epi8(static_cast<char>(needle.secondFold));
  const __m256i secondValue = _mm256_set1_epi8(static_cast<char>(needle.secondValue));
  const unsigned char* first = text + needle.firstAt;
  const unsigned char* second = text + needle.secondAt;
  for (; top - 31 >= limit; top -= 32) {
    const std::int64_t from = top - 31;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + from));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + from));
    const __m256i hits =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold), firstValue),
                         _mm256_cmpeq_epi8(_mm256_or_si256(b, secondFold), secondValue));
    mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
    if (mask != 0) return from;
  }
  mask = 0;
  return top;
}

const BlockFinder& blockFinder() {
  static const BlockFinder sse2{16, forwardSse2, backwardSse2};
  static const BlockFinder avx2{32, forwardAvx2, backwardAvx2};
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  return hasAvx2 ? avx2 : sse2;
}
#endif

// The needle's bytes at every candidate position, towards the end or the beginning. Only the
// ASCII letters fold, so a multi-byte character never matches a differently cased one. Whole
// blocks of positions are tested at once for the two anchor bytes; only the survivors are
// compared whole. The cancel flag is looked at once per stretch of kMaxSearchedLineBytes
// positions. bound is the last position tested: the highest going forward, the lowest going
// back.
Hit plainScan(const unsigned char* text, std::int64_t length, const PlainNeedle& needle,
              std::int64_t start, std::int64_t bound, bool forward, const JobControl* cancel) {
  const auto n = static_cast<std::int64_t>(needle.bytes.size());
  if (n == 0 || n > length) return {};
  const std::int64_t last = forward ? std::min(length - n, bound) : length - n;
  const std::int64_t lowest = forward ? 0 : std::max<std::int64_t>(bound, 0);
  const auto* pattern = reinterpret_cast<const unsigned char*>(needle.bytes.data());
  const auto matchesAt = [&](std::int64_t i) {
    if ((text[i + needle.firstAt] | needle.firstFold) != needle.firstValue ||
        (text[i + needle.secondAt] | needle.secondFold) != needle.secondValue) {
      return false;
    }
    const unsigned char* at = text + i;
    if (!needle.ignoreCase) return std::memcmp(at, pattern, static_cast<size_t>(n)) == 0;
    for (std::int64_t j = 0; j < n; ++j)
      if (foldAscii(at[j]) != pattern[j]) return false;
    return true;
  };
  constexpr std::int64_t kStretch = kMaxSearchedLineBytes;
#if defined(__x86_64__)
  const BlockFinder& finder = blockFinder();
#endif
  if (forward) {
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i <= last;) {
      if (cancelled(cancel)) return {};
      const std::int64_t stretchLast = std::min(last, i + kStretch - 1);
#if defined(__x86_64__)
      for (std::uint32_t mask = 0;;) {
        const std::int64_t from = finder.forward(text, needle, i, stretchLast, mask);
        if (mask == 0) {
          i = from;
          break;
        }
        for (; mask != 0; mask &= mask - 1) {
          const std::int64_t at = from + __builtin_ctz(mask);
          if (matchesAt(at)) return {at, n};
        }
        i = from + finder.width;
      }
#endif
      for (; i <= stretchLast; ++i)
        if (matchesAt(i)) return {i, n};
    }
  } else {
    for (std::int64_t i = std::min(start - 1, last); i >= lowest;) {
      if (cancelled(cancel)) return {};
      const std::int64_t stretchFirst = std::max<std::int64_t>(lowest, i - kStretch + 1);
#if defined(__x86_64__)
      for (std::uint32_t mask = 0;;) {
        const std::int64_t from = finder.backward(text, needle, i, stretchFirst, mask);
        if (mask == 0) {
          i = from;
          break;
        }
        while (mask != 0) {
          const int bit = 31 - __builtin_clz(mask);
          if (matchesAt(from + bit)) return {from + bit, n};
          mask &= ~(1u << bit);
        }
        i = from - 1;
      }
#endif
      for (; i >= stretchFirst; --i)
        if (matchesAt(i)) return {i, n};
    }
  }
  return {};
}

// A second thread for the plain scan of a large text. The positions are cut into blocks handed
// out in the scan's order to the searching thread and this helper alike, so both read the
// bytes at once: a scan of a mapped file is held up by memory and page faults more than by
// its comparisons, and two threads get through nearly twice the bytes. The first match in the
// scan's order wins; blocks beyond a match found are not scanned.
//
// Made (and its thread started) before the guarded read, as it allocates; scan() allocates
// nothing and takes no lock, so it may run under the guard. The helper reads under a guard of
// its own; a fault there ends its share, and the search reports the bytes unreadable unless a
// match lies before the block that faulted.
class PlainScanPair {
 public:
  static constexpr std::int64_t kBlock = 16 * 1024 * 1024;
  // Below this, the hand-over costs more than a second thread saves.
  static constexpr std::int64_t kSmallest = 4 * kBlock;

  explicit PlainScanPair(const PlainNeedle& needle) : needle_(needle) {
    thread_ = std::thread([this] { run(); });
  }
  ~PlainScanPair() {
    job_.store(kStop);
    job_.notify_one();
    thread_.join();
  }
  PlainScanPair(const PlainScanPair&) = delete;
  PlainScanPair& operator=(const PlainScanPair&) = delete;

  // plainScan over the whole text from start, shared with the helper. unreadable is set when
  // the helper's share faulted before any match.
  Hit scan(const unsigned char* text, std::int64_t length, std::int64_t start, bool forward,
           const JobControl* cancel, bool& unreadable) {
    const auto n = static_cast<std::int64_t>(needle_.bytes.size());
    if (n == 0 || n > length) return {};
    text_ = text;
    length_ = length;
    forward_ = forward;
    cancel_ = cancel;
    first_ = forward ? std::max<std::int64_t>(start, 0) : std::min(start - 1, length - n);
    end_ = forward ? length - n : 0;
    next_.store(0);
    best_.store(forward ? kNone : -1);
    faultedBlock_.store(kNone);
    const int job = job_.load() + 1;
    job_.store(job);
    job_.notify_one();
    work();
    // Wait for the helper's block in hand: it may hold the first match.
    for (int finished = finished_.load(); finished != job; finished = finished_.load())
      finished_.wait(finished);
    const std::int64_t best = best_.load();
    const bool found = forward ? best != kNone : best >= 0;
    const std::int64_t faulted = faultedBlock_.load();
    if (faulted != kNone && (!found || blockOf(best) > faulted)) {
      unreadable = true;
      return {};
    }
    return found ? Hit{best, n} : Hit{};
  }

 private:
  static constexpr int kStop = -1;
  static constexpr std::int64_t kNone = INT64_MAX;

  std::int64_t blockOf(std::int64_t position) const {
    return (forward_ ? position - first_ : first_ - position) / kBlock;
  }

  // Takes blocks until none is left or every one left lies beyond a match. block receives the
  // one in hand, for the helper to know where its read faulted.
  void work(std::int64_t* block = nullptr) {
    // The helper also stops when the searching thread has left for good (its read faulted).
    while (!cancelled(cancel_) && job_.load(std::memory_order_relaxed) != kStop) {
      const std::int64_t b = next_.fetch_add(1);
      if (block) *block = b;
      const std::int64_t best = best_.load();
      Hit hit;
      if (forward_) {
        const std::int64_t from = first_ + b * kBlock;
        if (from > end_ || (best != kNone && from > best)) return;
        hit = plainScan(text_, length_, needle_, from, std::min(end_, from + kBlock - 1), true,
                        cancel_);
        for (std::int64_t seen = best_.load(); hit.offset >= 0 && hit.offset < seen;)
          if (best_.compare_exchange_weak(seen, hit.offset)) break;
      } else {
        const std::int64_t top = first_ - b * kBlock;
        if (top < end_ || (best >= 0 && top < best)) return;
        hit = plainScan(text_, length_, needle_, top + 1, std::max(end_, top - kBlock + 1), false,
                        cancel_);
        for (std::int64_t seen = best_.load(); hit.offset > seen;)
          if (best_.compare_exchange_weak(seen, hit.offset)) break;
      }
    }
  }

  void run() {
    int done = 0;
    while (true) {
      const int job = job_.load();
      if (job == kStop) return;
      if (job == done) {
        job_.wait(job);
        continue;
      }
      std::int64_t block = 0;
      if (!runGuardingMappedRead([&] { work(&block); })) {
        for (std::int64_t seen = faultedBlock_.load(); block < seen;)
          if (faultedBlock_.compare_exchange_weak(seen, block)) break;
      }
      done = job;
      finished_.store(job);
      finished_.notify_one();
    }
  }

  const PlainNeedle& needle_;
  const unsigned char* text_ = nullptr;
  std::int64_t length_ = 0;
  bool forward_ = true;
  const JobControl* cancel_ = nullptr;
  std::int64_t first_ = 0;  // the first position scanned
  std::int64_t end_ = 0;    // the last
  std::atomic<std::int64_t> next_{0};
  // The match found first in the scan's order so far: the lowest going forward, the highest
  // going back.
  std::atomic<std::int64_t> best_{kNone};
  std::atomic<std::int64_t> faultedBlock_{kNone};
  // job_ counts the scans handed out (kStop ends the helper); finished_ the helper's last.
  std::atomic<int> job_{0};
  std::atomic<int> finished_{0};
  std::thread thread_;
};

// Regex::search, but through the engine's compiled machine code when the pattern has it. A
// line that needs more than the machine code's small stack is matched again by the
// interpreter, so that no match is lost to it.
bool searchOnce(Regex& regex, const char* bytes, std::int64_t length, std::int64_t startOffset) {
  regex.matchStart = 0;
  regex.matchLength = 0;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(bytes);
  int rc = pcre2_match(regex.code.get(), subject, static_cast<PCRE2_SIZE>(length),
                       static_cast<PCRE2_SIZE>(startOffset), 0, regex.matchData.get(),
                       limitedMatchContext());
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(regex.code.get(), subject, static_cast<PCRE2_SIZE>(length),
                     static_cast<PCRE2_SIZE>(startOffset), PCRE2_NO_JIT, regex.matchData.get(),
                     limitedMatchContext());
  }
  if (rc < 0) return false;
  const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(regex.matchData.get());
  regex.matchStart = static_cast<std::int64_t>(vector[0]);
  regex.matchLength = vector[1] > vector[0] ? static_cast<std::int64_t>(vector[1] - vector[0]) : 0;
  return true;
}

// Regular expressions see one line at a time (the bytes between two line feeds, a CR kept),
// cut to its first kMaxSearchedLineBytes bytes, so a file without line breaks cannot make the
// engine work on gigabytes at once.
class LineScan {
 public:
  LineScan(const char* text, std::int64_t length, Regex& regex, bool& lineTruncated)
      : text_(text), length_(length), regex_(regex), truncated_(lineTruncated) {}

  Hit forward(std::int64_t start, const JobControl* cancel) {
    const std::int64_t s = std::clamp<std::int64_t>(start, 0, length_);
    std::int64_t lineStart = lineStartOf(s);
    while (true) {
      if (cancelled(cancel)) return {};
      const std::int64_t lineEnd = lineEndOf(lineStart);
      Hit found;
      enumerate(lineStart, lineEnd, [&](std::int64_t at, std::int64_t length) {
        if (at < start) return true;
        found = {at, length};
        return false;
      });
      if (found.offset >= 0) return found;
      if (lineEnd >= length_) return {};
      lineStart = lineEnd + 1;
    }
  }

  Hit backward(std::int64_t start, const JobControl* cancel) {
    const std::int64_t s = std::clamp<std::int64_t>(start, 0, length_);
    Hit candidate;
    std::int64_t lineStart = 0;
    while (lineStart < s) {
      if (cancelled(cancel)) return {};
      const std::int64_t lineEnd = lineEndOf(lineStart);
      enumerate(lineStart, lineEnd, [&](std::int64_t at, std::int64_t length) {
        if (at >= s) return false;
        candidate = {at, length};
        return true;
      });
      if (lineEnd >= length_) break;
      lineStart = lineEnd + 1;
    }
    return candidate;
  }

 private:
  std::int64_t lineStartOf(std::int64_t position) const {
    if (position <= 0) return 0;
    const void* lf = ::memrchr(text_, '\n', static_cast<size_t>(position));
    return lf ? static_cast<const char*>(lf) - text_ + 1 : 0;
  }

  std::int64_t lineEndOf(std::int64_t lineStart) const {
    if (lineStart >= length_) return length_;
    const void* lf = std::memchr(text_ + lineStart, '\n', static_cast<size_t>(length_ - lineStart));
    return lf ? static_cast<const char*>(lf) - text_ : length_;
  }

  // Calls take(absolute offset, length) for each non-empty match of the line in order, until
  // it answers false.
  template <class Take>
  void enumerate(std::int64_t lineStart, std::int64_t lineEnd, Take&& take) {
    std::int64_t subjectLength = lineEnd - lineStart;
    if (subjectLength > kMaxSearchedLineBytes) {
      subjectLength = kMaxSearchedLineBytes;
      truncated_ = true;
    }
    // The engine wants a valid pointer even for an empty line.
    static const char kEmpty = '\0';
    const char* subject = subjectLength > 0 ? text_ + lineStart : &kEmpty;
    std::int64_t offset = 0;
    while (true) {
      if (!searchOnce(regex_, subject, subjectLength, offset)) return;
      const std::int64_t m = regex_.matchStart;
      const std::int64_t k = regex_.matchLength;
      if (k > 0 && !take(lineStart + m, k)) return;
      offset = k > 0 ? m + k : m + 1;
      if (offset >= subjectLength) return;
    }
  }

  const char* text_;
  std::int64_t length_;
  Regex& regex_;
  bool& truncated_;
};

// Eight bytes at a time: the test runs over every block a UTF-8 text is searched in.
bool isAscii(const char* bytes, std::size_t size) {
  const std::size_t words = size / 8;
  std::uint64_t high = 0;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i * 8, 8);
    high |= word;
  }
  for (std::size_t i = words * 8; i < size; ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

bool isUtf16Encoding(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// Whether the bytes as they lie in memory can be searched for what a view shows of them. UTF-8
// text shows its stray bytes as Windows-1252 characters, which a plain ASCII needle never
// matches, so that search keeps to the bytes and their fast scan; a regular expression (which
// may match any character) or a needle with other characters is searched decoded.
bool searchesBytesAsTheyAre(const TextSearchRequest& request, const std::string& needle) {
  if (!request.encoding) return true;
  if (isUtf16Encoding(*request.encoding) || request.regex) return false;
  return std::all_of(needle.begin(), needle.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The search of a text whose bytes are not what it shows: blocks of the bytes are decoded to
// UTF-8 one at a time, with a table from each decoded byte back to the byte it came from,
// searched there, and every answer is a position of the bytes. Plain needles are searched in
// fixed blocks, each decoded with a margin past both edges wider than any match, so a match
// across the edge of a block is found whole; a match belongs to the block where it starts.
// Regular expressions see whole lines as the scan of the bytes does: their blocks end on line
// feeds, a line longer than kMaxSearchedLineBytes being cut there.
//
// Used by one thread. The bytes are copied out under the mapped-read guard before they are
// decoded, so nothing that allocates runs under it; ASCII blocks are searched in place under
// the guard, as the search of the bytes as they are runs.
class DecodedScan {
 public:
  static constexpr std::int64_t kBlock = 1 << 20;

  DecodedScan(const TextSearchRequest& request, std::int64_t length, const JobControl* cancel)
      : request_(request),
        length_(length),
        cancel_(cancel),
        encoding_(request.encoding.value_or(TextEncoding::Utf8)),
        wide_(isUtf16Encoding(encoding_)) {}

  // False when there is nothing to search for (an empty needle, a pattern that does not
  // compile).
  bool prepare(const std::string& needle) {
    if (needle.empty()) return false;
    if (request_.regex) {
      wxString error;
      if (!compileSearchRegex(request_.pattern, request_.matchCase, regex_, error)) return false;
      pcre2_jit_compile(regex_.code.get(), PCRE2_JIT_COMPLETE);
      kind_ = Kind::lines;
      return true;
    }
    // Each byte of a match comes from at most two of the text's (an ASCII character in
    // UTF-16); the margin also keeps a character cut at the decoded block's edge off it.
    margin_ = 2 * static_cast<std::int64_t>(needle.size()) + 8;
    needle_ = makePlainNeedle(needle, !request_.matchCase);
    kind_ = Kind::plain;
    return true;
  }

  Hit find(std::int64_t start, bool forward) {
    return forward ? findForward(std::clamp<std::int64_t>(start, 0, length_))
                   : findBackward(std::clamp<std::int64_t>(start, 0, length_));
  }

  bool unreadable = false;
  bool lineTruncated = false;

 private:
  enum class Kind { plain, lines };

  Hit findForward(std::int64_t start) {
    for (std::int64_t low = unit(start); low < length_;) {
      if (cancelled(cancel_)) return {};
      std::int64_t high = std::min(length_, low + kBlock);
      std::int64_t from = unit(std::max<std::int64_t>(low - margin_, 0));
      std::int64_t to = std::min(length_, high + margin_);
      if (kind_ == Kind::lines) {
        if (!read([&] {
              from = low == unit(start) ? lineStartBefore(low) : low;
              to = high = high < length_ ? lineEndFrom(high) : length_;
            }))
          return {};
      }
      if (!load(from, to)) return {};
      const Hit hit = match(positionOf(std::max(start, low) - from), 0, true);
      if (hit.offset >= 0) {
        const std::int64_t at = from + byteAt(hit.offset);
        if (at < high) return {at, from + byteAt(hit.offset + hit.length) - at};
      }
      low = high;
    }
    return {};
  }

  Hit findBackward(std::int64_t start) {
    for (std::int64_t high = start; high > 0;) {
      if (cancelled(cancel_)) return {};
      std::int64_t low = unit(std::max<std::int64_t>(high - kBlock, 0));
      std::int64_t from = unit(std::max<std::int64_t>(low - margin_, 0));
      std::int64_t to = std::min(length_, high + margin_);
      if (kind_ == Kind::lines) {
        if (!read([&] {
              from = low = low > 0 ? lineStartBefore(low) : 0;
              to = high == start && high < length_ ? lineEndFrom(high) : high;
            }))
          return {};
      }
      if (!load(from, to)) return {};
      const Hit hit = match(positionOf(high - from), positionOf(low - from), false);
      if (hit.offset >= 0) {
        const std::int64_t at = from + byteAt(hit.offset);
        if (at >= low) return {at, from + byteAt(hit.offset + hit.length) - at};
      }
      high = low;
    }
    return {};
  }

  // The first match at or after position start of the decoded block, or the last one before
  // it and not before lowest.
  Hit match(std::int64_t start, std::int64_t lowest, bool forward) {
    const auto scan = [&]() -> Hit {
      if (kind_ == Kind::plain) {
        return plainScan(reinterpret_cast<const unsigned char*>(shown_), shownSize_, needle_, start,
                         forward ? shownSize_ : lowest, forward, cancel_);
      }
      LineScan lines(shown_, shownSize_, regex_, lineTruncated);
      return forward ? lines.forward(start, cancel_) : lines.backward(start, cancel_);
    };
    if (!shownMapped_) return scan();
    // As the search of the bytes as they are does, the engine may take working memory here.
    Hit hit;
    if (!read([&] { hit = scan(); })) return {};
    return hit;
  }

  std::int64_t unit(std::int64_t at) const { return wide_ ? at & ~std::int64_t{1} : at; }

  template <class Body>
  bool read(Body&& body) {
    const bool read = request_.mapped ? runGuardingMappedRead(body) : (body(), true);
    if (!read) unreadable = true;
    return read;
  }

  // Where a line feed of the text lies at or after from and before to, searching down when
  // last; -1 when none does.
  std::int64_t lineFeed(std::int64_t from, std::int64_t to, bool last) const {
    const char* data = request_.data;
    if (!wide_) {
      const void* found = last
                              ? ::memrchr(data + from, '\n', static_cast<std::size_t>(to - from))
                              : std::memchr(data + from, '\n', static_cast<std::size_t>(to - from));
      return found ? static_cast<const char*>(found) - data : -1;
    }
    // The feed's code unit: 0x0A in its low byte, which comes first in little-endian text.
    const int low = encoding_ == TextEncoding::Utf16BE ? 1 : 0;
    const auto isFeed = [&](std::int64_t at) {
      return at + 1 < length_ && data[at + low] == '\n' && data[at + 1 - low] == '\0';
    };
    if (last) {
      for (std::int64_t at = unit(to - 1); at >= from; at -= 2)
        if (isFeed(at)) return at;
    } else {
      for (std::int64_t at = unit(from + 1); at < to; at += 2)
        if (isFeed(at)) return at;
    }
    return -1;
  }

  // The start of the line that holds at, or the point kMaxSearchedLineBytes before it where a
  // longer line is cut. Reads the bytes: under the guard.
  std::int64_t lineStartBefore(std::int64_t at) {
    const std::int64_t reach = std::max<std::int64_t>(at - kMaxSearchedLineBytes, 0);
    const std::int64_t feed = lineFeed(reach, at, true);
    if (feed >= 0) return feed + (wide_ ? 2 : 1);
    if (reach > 0) lineTruncated = true;
    return unit(reach);
  }

  // The end (past its line feed) of the line that holds at, or the point kMaxSearchedLineBytes
  // after it where a longer line is cut.
  std::int64_t lineEndFrom(std::int64_t at) {
    const std::int64_t reach = std::min(length_, at + kMaxSearchedLineBytes);
    const std::int64_t feed = lineFeed(at, reach, false);
    if (feed >= 0) return std::min(length_, feed + (wide_ ? 2 : 1));
    if (reach < length_) lineTruncated = true;
    return reach < length_ ? unit(reach) : length_;
  }

  // Makes from..to of the bytes the decoded block: shown_, with offsets_ from it back to them.
  bool load(std::int64_t from, std::int64_t to) {
    const char* at = request_.data + from;
    const auto size = static_cast<std::size_t>(to - from);
    bool ascii = false;
    if (!wide_ && !read([&] { ascii = isAscii(at, size); })) return false;
    if (ascii) {
      // Most of a UTF-8 text: its bytes are its text, searched where they lie.
      shown_ = at;
      shownSize_ = to - from;
      shownMapped_ = request_.mapped;
      offsets_.clear();
      return true;
    }
    bytes_.resize(size);
    if (request_.mapped) {
      if (!guardedCopy(bytes_.data(), request_.data + from, bytes_.size())) {
        unreadable = true;
        return false;
      }
    } else {
      std::memcpy(bytes_.data(), request_.data + from, bytes_.size());
    }
    decodeTextPiece(bytes_, encoding_, from == 0, text_, offsets_);
    shown_ = text_.data();
    shownSize_ = static_cast<std::int64_t>(text_.size());
    shownMapped_ = false;
    return true;
  }

  // The byte, from the block's start, a position of the decoded block comes from; and the first
  // position that comes from byte or a later one.
  std::int64_t byteAt(std::int64_t position) const {
    if (offsets_.empty()) return position;
    return offsets_[std::min(static_cast<std::size_t>(position), offsets_.size() - 1)];
  }
  std::int64_t positionOf(std::int64_t byte) const {
    if (offsets_.empty()) return byte;
    return std::lower_bound(offsets_.begin(), offsets_.end(), static_cast<std::uint32_t>(byte)) -
           offsets_.begin();
  }

  const TextSearchRequest& request_;
  std::int64_t length_;
  const JobControl* cancel_;
  TextEncoding encoding_;
  bool wide_;
  Kind kind_ = Kind::plain;
  std::int64_t margin_ = 0;
  PlainNeedle needle_;
  Regex regex_;
  std::string bytes_;
  std::string text_;
  // The decoded block: text_, or the bytes themselves where they are ASCII.
  const char* shown_ = nullptr;
  std::int64_t shownSize_ = 0;
  bool shownMapped_ = false;
  std::vector<std::uint32_t> offsets_;
};

// The answer of a search that found hit (or nothing), with the flags of its scan.
TextSearchResult answerOf(Hit hit, bool wrapped, bool lineTruncated, const JobControl* cancel) {
  TextSearchResult result;
  if (cancelled(cancel)) {
    result.status = TextSearchResult::Status::cancelled;
  } else if (hit.offset >= 0) {
    result.status = TextSearchResult::Status::found;
    result.offset = hit.offset;
    result.length = hit.length;
    result.wrapped = wrapped;
  } else {
    result.status = TextSearchResult::Status::notFound;
    result.lineTruncated = lineTruncated;
  }
  return result;
}

TextSearchResult searchDecoded(const TextSearchRequest& request, std::int64_t length,
                               const std::string& needle, const JobControl* cancel) {
  DecodedScan scan(request, length, cancel);
  if (!scan.prepare(needle)) return answerOf({}, false, false, cancel);
  Hit hit = scan.find(request.start, request.forward);
  bool wrapped = false;
  if (hit.offset < 0 && request.wrap && !scan.unreadable && !cancelled(cancel)) {
    hit = scan.find(request.forward ? 0 : length, request.forward);
    wrapped = hit.offset >= 0;
  }
  if (scan.unreadable) {
    TextSearchResult result;
    result.status = TextSearchResult::Status::unreadable;
    return result;
  }
  return answerOf(hit, wrapped, scan.lineTruncated, cancel);
}

}  // namespace

TextSearchResult searchText(const TextSearchRequest& request, const JobControl* cancel) {
  TextSearchResult result;
  const std::int64_t length = request.data ? std::max<std::int64_t>(request.length, 0) : 0;
  const std::string typed = toUtf8(request.pattern);
  if (length > 0 && !searchesBytesAsTheyAre(request, typed))
    return searchDecoded(request, length, typed, cancel);
  Hit hit;
  bool wrapped = false;
  // Everything that allocates is made before the bytes are read: a guarded read abandons its
  // body at the faulting instruction.
  std::function<void()> scan;
  PlainNeedle needle;
  Regex regex;
  std::optional<LineScan> lines;
  // After the needle: its thread reads the needle until it ends.
  std::optional<PlainScanPair> pair;
  bool helperFaulted = false;
  if (!request.regex) {
    needle = makePlainNeedle(typed, !request.matchCase);
    const auto* text = reinterpret_cast<const unsigned char*>(request.data);
    if (length >= PlainScanPair::kSmallest) pair.emplace(needle);
    scan = [&, text] {
      const auto run = [&](std::int64_t from) {
        const std::int64_t bound = request.forward ? length : 0;
        return pair ? pair->scan(text, length, from, request.forward, cancel, helperFaulted)
                    : plainScan(text, length, needle, from, bound, request.forward, cancel);
      };
      hit = run(request.start);
      if (hit.offset < 0 && request.wrap && !helperFaulted && !cancelled(cancel)) {
        hit = run(request.forward ? 0 : length);
        wrapped = hit.offset >= 0;
      }
    };
  } else {
    wxString error;
    if (!request.pattern.empty() &&
        compileSearchRegex(request.pattern, request.matchCase, regex, error)) {
      // A search runs the pattern once per line, millions of times over a large file: the
      // machine code pays for its compiling at once. A pattern it cannot take stays
      // interpreted.
      pcre2_jit_compile(regex.code.get(), PCRE2_JIT_COMPLETE);
      lines.emplace(request.data, length, regex, result.lineTruncated);
      scan = [&] {
        const auto run = [&](std::int64_t from) {
          return request.forward ? lines->forward(from, cancel) : lines->backward(from, cancel);
        };
        hit = run(request.start);
        if (hit.offset < 0 && request.wrap && !cancelled(cancel)) {
          hit = run(request.forward ? 0 : length);
          wrapped = hit.offset >= 0;
        }
      };
    }
  }
  if (scan) {
    // A regular expression's engine may take working memory while it matches; a fault
    // leaves that behind, which a file cut short under the search can afford.
    const bool read =
        (request.mapped ? runGuardingMappedRead(scan) : (scan(), true)) && !helperFaulted;
    if (!read) {
      result = TextSearchResult{};
      result.status = TextSearchResult::Status::unreadable;
      return result;
    }
  }
  if (cancelled(cancel)) {
    result.status = TextSearchResult::Status::cancelled;
    return result;
  }
  if (hit.offset >= 0) {
    result.status = TextSearchResult::Status::found;
    result.offset = hit.offset;
    result.length = hit.length;
    result.wrapped = wrapped;
    result.lineTruncated = false;
  } else {
    result.status = TextSearchResult::Status::notFound;
    result.offset = -1;
    result.length = 0;
    result.wrapped = false;
  }
  return result;
}

void StyledTextSearch::setCallback(std::function<void(bool, bool)> callback) {
  callback_ = std::move(callback);
}

void StyledTextSearch::answer(bool found, bool lineTruncated) const {
  if (callback_)
    callback_(found, lineTruncated);
  else if (!found)
    wxBell();
}

void StyledTextSearch::findAgain(PopupWindow& window, wxStyledTextCtrl& view, bool forward) {
  if (!pattern_.empty()) find(window, view, pattern_, regex_, matchCase_, forward);
}

void StyledTextSearch::find(PopupWindow& window, wxStyledTextCtrl& view, const wxString& pattern,
                            bool regex, bool matchCase, bool forward) {
  if (pattern.empty()) return;
  pattern_ = pattern;
  regex_ = regex;
  matchCase_ = matchCase;
  const wxCharBuffer bytes = view.GetTextRaw();
  const auto length = static_cast<std::int64_t>(bytes.length());
  if (length == 0) {
    window.setSearching(false);
    answer(false, false);
    return;
  }
  TextSearchRequest request;
  request.data = bytes.data();
  request.length = length;
  request.pattern = pattern;
  request.regex = regex;
  request.matchCase = matchCase;
  request.start = forward ? view.GetSelectionEnd() : view.GetSelectionStart();
  request.forward = forward;
  request.wrap = true;
  window.setSearching(true);
  const TextSearchResult result = searchText(request, nullptr);
  const bool found = result.status == TextSearchResult::Status::found;
  if (found) {
    view.SetSelection(static_cast<int>(result.offset),
                      static_cast<int>(result.offset + result.length));
    view.EnsureCaretVisible();
  }
  window.setSearching(false);
  answer(found, result.lineTruncated);
}

}  // namespace tsl
