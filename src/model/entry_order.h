// The one ordering of listing entries: the ".." row first, directories before files, then
// the chosen key, with names breaking every tie under the user's name collation.
#pragma once

#include "core/file_entry.h"

#include <cstdint>
#include <vector>

namespace tsl {

// Sort keys of a listing.
inline constexpr int kSortByName = 0;
inline constexpr int kSortByExtension = 1;
inline constexpr int kSortBySize = 2;
inline constexpr int kSortByModified = 3;

struct EntryOrder {
  EntryOrder(int key, bool ascending, int collation);

  // A less-than: true when a goes before b.
  bool operator()(const FileEntry& a, const FileEntry& b) const;

  int key;         // 0 name, 1 extension, 2 size, 3 modification time; others: no key
  bool ascending;  // false reverses the key and the name tie-break, never the groups
  int collation;   // the name order (sortMode): 0 upper first, 1 locale, 2 insensitive, 3 none
};

// Exchanges two entries field by field, without touching the heap.
void swapEntries(FileEntry& a, FileEntry& b) noexcept;

// Sorts in place with EntryOrder(key, ascending, collation). The sort is stable, so entries that
// compare equal keep the order they were listed in.
void sortEntries(std::vector<FileEntry>& entries, int key, bool ascending, int collation);

// Sorts positions into entries instead of the entries themselves: order holds every position
// once, in the sequence the entries are in now; afterwards it holds them in the sequence
// sortEntries would give that sequence, ties keeping their places.
void sortOrder(const std::vector<FileEntry>& entries, std::vector<std::uint32_t>& order, int key,
               bool ascending, int collation);

}  // namespace tsl
