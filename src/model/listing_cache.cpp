/*
 * Answers a request from a slot whose listing is still valid, else watches the directory, reads it
 * and stores the result. A request moves its slot to the back, so eviction takes the least
 * recently used one from the front. A stored listing stops being valid when the watcher reports
 * its directory, when the watcher's change count moves on, or when the watch is lost.
 */
#include "model/listing_cache.h"

#include "core/path_key.h"
#include "core/preferences.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"

#include <algorithm>

namespace tsl {

namespace {

ListingCache* g_instance = nullptr;

std::string keyOf(const wxString& directory) { return toFileName(pathKey(directory)); }

// Moves the element at index to the end, the others after it moving one place forward.
template <typename T>
void moveToEnd(std::vector<T>& items, size_t index) {
  std::rotate(items.begin() + static_cast<std::ptrdiff_t>(index),
              items.begin() + static_cast<std::ptrdiff_t>(index) + 1, items.end());
}

}  // namespace

Listing listDirectoryNames(const wxString& directory, bool* opened) {
  *opened = false;
  auto listing = std::make_shared<std::vector<ListedEntry>>();
  DirReaderPtr reader = openDirReader(toFileName(directory));
  if (!reader->isOpen()) return listing;
  *opened = true;
  RawDirEntry raw;
  while (reader->next(raw)) {
    ListedEntry& e = listing->emplace_back();
    e.name = fromFileName(raw.name);
    // A link needs a lookup of its own to learn whether it leads to a directory; for other entries
    // the enumeration's answer is enough.
    if (raw.isLink)
      e.isDirectory = isDirectory(joinPath(directory, e.name), 1);
    else
      e.isDirectory = raw.isDirectory;
  }
  return listing;
}

ListingCache::ListingCache() : watcher_(false) {
  if (!g_instance) g_instance = this;
  watcher_.onChange = [this](const DirWatcher::Change& change) { invalidate(change); };
}

ListingCache::~ListingCache() {
  if (g_instance == this) g_instance = nullptr;
  watcher_.onChange = nullptr;
}

ListingCache* ListingCache::instance() { return g_instance; }

std::vector<wxString> ListingCache::cachedDirectories() const {
  std::vector<wxString> dirs;
  for (const Slot& s : slots_) dirs.push_back(s.path);
  return dirs;
}

Listing ListingCache::get(const wxString& directory, bool* opened) {
  if (!liveUpdate) {
    slots_.clear();
    watcher_.clear();
    return listDirectoryNames(directory, opened);
  }

  const std::string key = keyOf(directory);
  auto found =
      std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == key; });
  if (found != slots_.end()) {
    // Settled before the move below, after which `found` points at another slot unless this one
    // was already last.
    const bool valid = found->listing && found->generation == watcher_.changeCount() &&
                       watcher_.isWatched(found->path);
    moveToEnd(slots_, static_cast<size_t>(found - slots_.begin()));
    if (valid) {
      *opened = true;
      return slots_.back().listing;
    }
  } else {
    // Checked before a slot is made, so a half-typed path cannot push out a kept listing.
    if (!isDirectory(directory, 1)) {
      *opened = false;
      return std::make_shared<std::vector<ListedEntry>>();
    }
    slots_.push_back(Slot{directory, key, nullptr, 0});
    if (slots_.size() > kCapacity) slots_.erase(slots_.begin());
  }

  // Watch first, then list: a change that lands in between is then reported, never lost.
  watchSlots();
  Slot& slot = slots_.back();
  Listing listing = listDirectoryNames(directory, opened);
  if (!*opened) {
    slots_.pop_back();
    // The watcher gets its paths from the slots, so it is told again once the unreadable one is
    // gone.
    watchSlots();
    return listing;
  }
  // Without a watch no change would be reported, so the listing is handed out but not kept; the
  // slot stays and the next request reads again.
  if (watcher_.isWatched(slot.path)) {
    slot.listing = listing;
    slot.generation = watcher_.changeCount();
  } else {
    slot.listing = nullptr;
  }
  return listing;
}

void ListingCache::watchSlots() {
  std::vector<wxString> paths;
  paths.reserve(slots_.size());
  for (const Slot& s : slots_) paths.push_back(s.path);
  watcher_.watch(paths);
}

void ListingCache::invalidate(const DirWatcher::Change& change) {
  const std::string key = keyOf(change.directory);
  // Only the slot's reference is dropped: callers holding the old vector keep it, and the slot
  // keeps its place in the order.
  for (Slot& s : slots_)
    if (s.key == key) s.listing = nullptr;
}

}  // namespace tsl
