#include "textview/hex_search_job.h"

#include "platform/sigbus_guard.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tsl {

namespace {

// Start positions tested between two looks at the cancel flag: enough that the look costs
// nothing, few enough that Esc stops a scan of a huge file at once.
constexpr std::int64_t kForwardStep = 8 * 1024 * 1024;
constexpr std::int64_t kBackwardStep = 4 * 1024 * 1024;

// The first p in [p, last] where the pattern starts, or -1. Only the candidates memchr finds
// for the first byte are compared in full.
std::int64_t findUpwards(const std::uint8_t* data, std::int64_t p, std::int64_t last,
                         const std::uint8_t* pattern, std::size_t length) {
  const std::uint8_t head = pattern[0];
  const std::uint8_t* at = data + p;
  const std::uint8_t* const end = data + last + 1;
  while (at < end) {
    at =
        static_cast<const std::uint8_t*>(std::memchr(at, head, static_cast<std::size_t>(end - at)));
    if (!at) return -1;
    if (length == 1 || std::memcmp(at + 1, pattern + 1, length - 1) == 0) return at - data;
    ++at;
  }
  return -1;
}

// The last p in [low, p] where the pattern starts, or -1.
std::int64_t findDownwards(const std::uint8_t* data, std::int64_t p, std::int64_t low,
                           const std::uint8_t* pattern, std::size_t length) {
  const std::uint8_t head = pattern[0];
  while (p >= low) {
    const void* hit = ::memrchr(data + low, head, static_cast<std::size_t>(p - low + 1));
    if (!hit) return -1;
    const auto* at = static_cast<const std::uint8_t*>(hit);
    if (length == 1 || std::memcmp(at + 1, pattern + 1, length - 1) == 0) return at - data;
    p = (at - data) - 1;
  }
  return -1;
}

}  // namespace

std::int64_t scanForPattern(const std::uint8_t* data, std::int64_t size,
                            const std::vector<std::uint8_t>& pattern, bool forward,
                            std::int64_t from, std::int64_t bound,
                            const std::atomic<bool>* cancel) {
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
    p = stepLow - 1;
  }
  return -1;
}

std::unique_ptr<HexSearchJob> HexSearchJob::start(wxEvtHandler* owner, const std::uint8_t* data,
                                                  std::int64_t size,
                                                  std::vector<std::uint8_t> pattern, bool forward,
                                                  std::int64_t from, std::int64_t bound,
                                                  std::function<void(std::int64_t)> onResult) {
  return std::unique_ptr<HexSearchJob>(new HexSearchJob(owner, data, size, std::move(pattern),
                                                        forward, from, bound, std::move(onResult)));
}

HexSearchJob::HexSearchJob(wxEvtHandler* owner, const std::uint8_t* data, std::int64_t size,
                           std::vector<std::uint8_t> pattern, bool forward, std::int64_t from,
                           std::int64_t bound, std::function<void(std::int64_t)> onResult)
    : owner_(owner),
      data_(data),
      size_(size),
      pattern_(std::move(pattern)),
      forward_(forward),
      from_(from),
      bound_(bound),
      onResult_(std::move(onResult)) {
  thread_.start([this] { run(); });
}

void HexSearchJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  const std::int64_t result =
      scanForPattern(data_, size_, pattern_, forward_, from_, bound_, &control->cancel);
  if (!control->dropDeliveries.load()) postFinalDelivery(owner_, control, onResult_, result);
}

}  // namespace tsl
