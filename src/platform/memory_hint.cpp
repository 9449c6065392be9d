#include "platform/memory_hint.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tsl {

namespace {

constexpr std::size_t kWorthIt = 4u << 20;

}  // namespace

void prepareForFilling(void* data, std::size_t bytes) {
  if (!data || bytes < kWorthIt) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end <= begin) return;
  auto* start = reinterpret_cast<void*>(begin);
  const std::size_t length = end - begin;
  // Both are hints: on failure the pages simply arrive one fault at a time.
  ::madvise(start, length, MADV_HUGEPAGE);
  ::madvise(start, length, MADV_POPULATE_WRITE);
}

}  // namespace tsl
