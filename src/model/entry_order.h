// The one ordering of listing entries: the ".." row first, directories before files, then
// the chosen key, with names breaking every tie under the user's name collation.
#pragma once

#include "core/file_entry.h"

#include <vector>

namespace tsl {

// Sort keys of a listing.
inline constexpr int kSortByName = 0;
inline constexpr int kSortByExtension = 1;
inline constexpr int kSortBySize = 2;
inline constexpr int kSortByModified = 3;

struct EntryOrder {
    // Captures the sortMode preference now; a later change of it affects only orderings
    // built afterwards.
    EntryOrder(int key, bool ascending);

    // A less-than: true when a goes before b.
    bool operator()(const FileEntry& a, const FileEntry& b) const;

    int key;         // 0 name, 1 extension, 2 size, 3 modification time; others: no key
    bool ascending;  // false reverses the key and the name tie-break, never the groups
    int collation;   // the sortMode preference: 0 upper first, 1 locale, 2 insensitive, 3 none
};

// Exchanges two entries field by field. The toolkit's string has no move operations, so
// moving an entry copies its six strings; large listings are rearranged with this instead.
void swapEntries(FileEntry& a, FileEntry& b) noexcept;

// Sorts in place with EntryOrder(key, ascending). The sort is stable, so entries that compare
// equal keep the order they were listed in.
void sortEntries(std::vector<FileEntry>& entries, int key, bool ascending);

}  // namespace tsl
