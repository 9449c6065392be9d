// Light listings (names and whether each is a directory) for path completion and the
// locator, with the last few directories kept and watched so that typing in one directory
// does not enumerate it on every key press. GUI thread only.
#pragma once

#include "platform/dir_watcher.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

namespace tsl {

struct ListedEntry {
  wxString name;
  bool isDirectory = false;  // also for a link that leads to a directory
};

// Shared between the cache and its callers; an unchanged listing is the very same vector.
using Listing = std::shared_ptr<const std::vector<ListedEntry>>;

// The names of a directory in the order the system delivers them; never null. opened
// receives whether the directory could be read.
Listing listDirectoryNames(const wxString& directory, bool* opened);

class ListingCache {
 public:
  static constexpr size_t kCapacity = 16;

  // The first cache made becomes the process-wide instance.
  ListingCache();
  ~ListingCache();
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // The registered cache, or null before the main window exists and after it is gone.
  static ListingCache* instance();

  // The listing of a directory; never null. While live updates are on, the listing is kept
  // until the directory changes, and a repeated request hands back the same vector.
  Listing get(const wxString& directory, bool* opened);

  // Directories currently held, least recently used first.
  std::vector<wxString> cachedDirectories() const;

 private:
  struct Slot {
    wxString path;    // as the caller first gave it
    std::string key;  // the path's comparison key as bytes
    Listing listing;  // null while there is no valid listing
    int generation = 0;
  };

  void watchSlots();
  void invalidate(const DirWatcher::Change& change);

  std::vector<Slot> slots_;
  DirWatcher watcher_;
};

}  // namespace tsl
