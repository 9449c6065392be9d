#include "preview/prepare/preview_facts_cache.h"

#include <chrono>
#include <utility>

namespace tsl {

namespace {

// A missing time is kept as 0, so that it matches itself on the next look.
std::int64_t storedTime(std::int64_t mtime) { return mtime == kUnknownTime ? 0 : mtime; }

}  // namespace

PreviewFactsCache::PreviewFactsCache(std::function<std::int64_t()> now) : now_(std::move(now)) {}

std::int64_t PreviewFactsCache::now() const {
  if (now_) return now_();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool PreviewFactsCache::lookup(const PreviewFactsKey& key, unsigned fact, bool& value) const {
  if (key.identity == 0) return false;
  const auto found = entries_.find(key.identity);
  if (found == entries_.end()) return false;
  const Entry& entry = found->second;
  const std::uint32_t bit = 1u << fact;
  if ((entry.known & bit) == 0) return false;
  if (entry.size != key.size || entry.modified != storedTime(key.mtime)) return false;
  // Recorded while the file may still have been changing (or stamped in the future): the
  // answer may describe a half-written file, so it is not trusted for long.
  if (entry.modified + kSettleMillis >= entry.recorded && now() - entry.recorded > kFreshMillis)
    return false;
  value = (entry.values & bit) != 0;
  return true;
}

void PreviewFactsCache::record(const PreviewFactsKey& key, unsigned fact, bool value) {
  if (key.identity == 0) return;
  sweep();
  Entry& entry = entries_[key.identity];
  const std::int64_t modified = storedTime(key.mtime);
  if (entry.size != key.size || entry.modified != modified) {
    entry.known = 0;
    entry.values = 0;
  }
  entry.size = key.size;
  entry.modified = modified;
  entry.recorded = now();
  const std::uint32_t bit = 1u << fact;
  entry.known |= bit;
  if (value)
    entry.values |= bit;
  else
    entry.values &= ~bit;
}

void PreviewFactsCache::sweep() {
  if (entries_.size() < kMaxEntries) return;
  const std::int64_t current = now();
  std::erase_if(entries_, [current](const auto& item) {
    return current - item.second.recorded > kFreshMillis;
  });
  if (entries_.size() >= kMaxEntries) entries_.clear();
}

}  // namespace tsl
