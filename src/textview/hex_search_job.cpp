#include "textview/hex_search_job.h"

#include "platform/sigbus_guard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsl {

namespace {

// Start positions tested between two looks at the cancel flag: enough that the look costs
// nothing, few enough that Esc stops a scan of a huge file at once.
constexpr std::int64_t kForwardStep = 8 * 1024 * 1024;
constexpr std::int64_t kBackwardStep = 4 * 1024 * 1024;

// Gives back the whole pages of a shared file mapping between from and to: they drop out of the
// process's memory and are read from the page cache again if touched.
void releaseMappedPages(const std::uint8_t* from, const std::uint8_t* to) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
  if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

bool matchesAt(const std::uint8_t* at, const std::uint8_t* pattern, std::size_t length) {
  return std::memcmp(at, pattern, length) == 0;
}

// The first p in [p, last] where the pattern starts, or -1. Reads data[p … last + length − 1]
// only.
std::int64_t findUpwards(const std::uint8_t* data, std::int64_t p, std::int64_t last,
                         const std::uint8_t* pattern, std::size_t length) {
  if (length == 1) {
    const void* hit = std::memchr(data + p, pattern[0], static_cast<std::size_t>(last - p + 1));
    return hit ? static_cast<const std::uint8_t*>(hit) - data : -1;
  }
#if defined(__SSE2__)
  // Sixteen start positions at a time are tested for the pattern's first and last byte, and
  // only those with both are compared in full. Testing the first byte alone (memchr) slows
  // down to a crawl when that byte is common, as a space or a zero is.
  const __m128i head = _mm_set1_epi8(static_cast<char>(pattern[0]));
  const __m128i tail = _mm_set1_epi8(static_cast<char>(pattern[length - 1]));
  for (; p + 15 <= last; p += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + length - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, head), _mm_cmpeq_epi8(end, tail))));
    for (; mask != 0; mask &= mask - 1) {
      const std::int64_t at = p + __builtin_ctz(mask);
      if (matchesAt(data + at + 1, pattern + 1, length - 2)) return at;
    }
  }
  for (; p <= last; ++p)
    if (matchesAt(data + p, pattern, length)) return p;
  return -1;
#else
  const std::uint8_t* at = data + p;
  const std::uint8_t* const end = data + last + 1;
  while (at < end) {
    at = static_cast<const std::uint8_t*>(
        std::memchr(at, pattern[0], static_cast<std::size_t>(end - at)));
    if (!at) return -1;
    if (matchesAt(at + 1, pattern + 1, length - 1)) return at - data;
    ++at;
  }
  return -1;
#endif
}

// The last p in [low, p] where the pattern starts, or -1. Reads data[low … p + length − 1]
// only.
std::int64_t findDownwards(const std::uint8_t* data, std::int64_t p, std::int64_t low,
                           const std::uint8_t* pattern, std::size_t length) {
  if (length == 1) {
    const void* hit = ::memrchr(data + low, pattern[0], static_cast<std::size_t>(p - low + 1));
    return hit ? static_cast<const std::uint8_t*>(hit) - data : -1;
  }
#if defined(__SSE2__)
  const __m128i head = _mm_set1_epi8(static_cast<char>(pattern[0]));
  const __m128i tail = _mm_set1_epi8(static_cast<char>(pattern[length - 1]));
  for (; p - 15 >= low; p -= 16) {
    const std::int64_t block = p - 15;
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block));
    const __m128i end =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block + length - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, head), _mm_cmpeq_epi8(end, tail))));
    while (mask != 0) {
      const int bit = 31 - __builtin_clz(mask);
      if (matchesAt(data + block + bit + 1, pattern + 1, length - 2)) return block + bit;
      mask &= ~(1u << bit);
    }
  }
  for (; p >= low; --p)
    if (matchesAt(data + p, pattern, length)) return p;
  return -1;
#else
  while (p >= low) {
    const void* hit = ::memrchr(data + low, pattern[0], static_cast<std::size_t>(p - low + 1));
    if (!hit) return -1;
    const auto* at = static_cast<const std::uint8_t*>(hit);
    if (matchesAt(at + 1, pattern + 1, length - 1)) return at - data;
    p = (at - data) - 1;
  }
  return -1;
#endif
}

}  // namespace

std::int64_t scanForPattern(const std::uint8_t* data, std::int64_t size,
                            const std::vector<std::uint8_t>& pattern, bool forward,
                            std::int64_t from, std::int64_t bound, const std::atomic<bool>* cancel,
                            bool mappedFile) {
  const auto length = static_cast<std::int64_t>(pattern.size());
  if (!data || length == 0 || length > size) return -1;
  const std::int64_t lastStart = size - length;
  const auto stopped = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
  std::int64_t found = -1;
  if (forward) {
    std::int64_t p = std::max<std::int64_t>(from, 0);
    const std::int64_t last = std::min(std::max<std::int64_t>(bound, 0), lastStart);
    while (p <= last) {
      if (stopped()) return -1;
      const std::int64_t stepEnd = std::min(p + kForwardStep, last);
      // The whole pattern is compared at each candidate, so a match that begins near the end
      // of a step is found without the steps overlapping.
      if (!runGuardingMappedRead(
              [&] { found = findUpwards(data, p, stepEnd, pattern.data(), pattern.size()); }))
        return HexSearchJob::kUnreadable;
      if (found >= 0) return found;
      if (p + kForwardStep >= last) return -1;
      if (mappedFile) releaseMappedPages(data + p, data + stepEnd + 1);
      p += kForwardStep + 1;
    }
    return -1;
  }
  std::int64_t p = std::min(from, lastStart);
  const std::int64_t low = std::max<std::int64_t>(bound, 0);
  while (p >= low) {
    if (stopped()) return -1;
    const std::int64_t stepLow = std::max(low, p - kBackwardStep + 1);
    if (!runGuardingMappedRead(
            [&] { found = findDownwards(data, p, stepLow, pattern.data(), pattern.size()); }))
      return HexSearchJob::kUnreadable;
    if (found >= 0) return found;
    if (mappedFile) releaseMappedPages(data + stepLow, data + p + 1);
    p = stepLow - 1;
  }
  return -1;
}

std::unique_ptr<HexSearchJob> HexSearchJob::start(
    wxEvtHandler* owner, std::shared_ptr<const void> keepAlive, const std::uint8_t* data,
    std::int64_t size, std::vector<std::uint8_t> pattern, bool forward, std::int64_t from,
    std::int64_t bound, std::function<void(std::int64_t)> onResult, bool mappedFile) {
  std::unique_ptr<HexSearchJob> job(new HexSearchJob);
  job->link_ = std::make_shared<OwnerLink>(owner, job->thread_.control());
  job->thread_.startDetached([link = job->link_, keepAlive = std::move(keepAlive), data, size,
                              pattern = std::move(pattern), forward, from, bound,
                              onResult = std::move(onResult), mappedFile] {
    const std::int64_t result = scanForPattern(data, size, pattern, forward, from, bound,
                                               &link->control()->cancel, mappedFile);
    link->postFinal(onResult, result);
  });
  return job;
}

HexSearchJob::~HexSearchJob() {
  // Nothing more is posted; thread_ then raises the flags that drop what is already queued and
  // stop the scan at its next look.
  link_->cut();
}

}  // namespace tsl
