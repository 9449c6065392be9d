// The four orders of entry names a listing can be sorted by (the sortMode preference).
#pragma once

#include "core/file_entry.h"

#include <cstdint>

namespace tsl {

// Compares the names of a and b (nothing else is read) under a sort mode:
//   0 upper first: names beginning with "." first, then names whose first character after
//     any dots is an upper-case letter, then the rest; case-insensitive within each group;
//   1 the current user-interface locale's collation, case-sensitive;
//   2 case-insensitive;
//   3 (and any other value) all names equal, so a stable sort keeps the listed order.
// Negative when a sorts first, 0 when equal, positive when a sorts after b.
std::int32_t compareEntryNames(const FileEntry& a, const FileEntry& b, std::int32_t mode);
// The same for the names alone, for a listing that makes its entries only when they are shown.
std::int32_t compareEntryNames(const wxString& a, const wxString& b, std::int32_t mode);

}  // namespace tsl
