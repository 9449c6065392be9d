// What a panel remembers of the files it previewed: whether each opens as an archive and
// whether an image handler reads it. Deciding either means opening the file; remembering the
// answers per file version lets the cursor move back over files without probing them again.
// Lives on the GUI thread; the worker never touches it (its answers travel in the result).
#pragma once

#include "preview/prepare/preview_request.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace tsl {

// The facts, by their bit in an entry.
struct PreviewFact {
  static constexpr unsigned archive = 0;       // the file opens as an archive
  static constexpr unsigned imageContent = 1;  // an image handler recognises the content
};

class PreviewFactsCache {
 public:
  // now: the wall clock in milliseconds since 1970 (tests pass their own).
  explicit PreviewFactsCache(std::function<std::int64_t()> now = {});

  // The fact while it is known for this very version of the file: same size and time, and
  // not recorded so soon after a change that the file may still have been written to.
  bool lookup(const PreviewFactsKey& key, unsigned fact, bool& value) const;
  void record(const PreviewFactsKey& key, unsigned fact, bool value);

  std::size_t size() const { return entries_.size(); }

  static constexpr std::size_t kMaxEntries = 4096;
  // A fact recorded within this long of the file's last change is trusted only this long.
  static constexpr std::int64_t kSettleMillis = 2000;
  static constexpr std::int64_t kFreshMillis = 60000;

 private:
  struct Entry {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t recorded = 0;
    std::uint32_t known = 0;
    std::uint32_t values = 0;
  };

  // Makes room: first the entries older than a minute, then, if that was not enough, all.
  void sweep();
  std::int64_t now() const;

  std::function<std::int64_t()> now_;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace tsl
