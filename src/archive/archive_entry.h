// Member paths as the archive layer compares, stores and shows them, and the two things every
// pass over an archive does with an entry: take its path, and get past its data.
#pragma once

#include "core/cancel_token.h"

#include <wx/string.h>

#include <functional>

struct archive;
struct archive_entry;

namespace tsl {

// Bytes of member data moved per read while an archive is read through.
inline constexpr size_t kArchiveChunkSize = 131072;

// A name as an archive stores it: UTF-8, or else ISO 8859-1, the code page of the old tools
// that wrote raw bytes, so that every byte stays a visible character and a non-empty name
// never becomes empty. Null gives an empty text.
wxString decodeMemberName(const char* bytes);

// A text the library gives in two forms (a link target, an owner): the UTF-8 form when it
// has one, else the raw bytes decoded as decodeMemberName does.
wxString entryText(const char* utf8, const char* raw);

// The entry's member path as text: the UTF-8 name, else the raw name (read as ISO 8859-1
// when it is not UTF-8), with one leading "./" removed. Empty when the entry has no name.
wxString archiveEntryPath(archive_entry* entry);

// The one form of a member path: components joined by "/", no leading or trailing "/", no
// empty or "." components; a backslash is an ordinary character. A path with a ".."
// component is refused: the result is empty, exactly as for the root.
wxString normalizeMemberPath(const wxString& path);
// True when normalizeMemberPath would return the path unchanged, as it does for nearly every
// stored name: no empty, "." or ".." component (the empty path included).
bool isNormalMemberPath(const wxString& path);

// Moves the handle past the current entry's data. Data of a recorded size up to 32 MiB is
// skipped by the library; longer data, or data of no recorded size, is read through in
// 128 KiB pieces, calling onPieces (when set) and testing cancel every 64 reads. False when a
// cancel stopped it.
// inputSeeks tells that the handle reads an input that can seek: then the data of a ZIP, tar,
// cpio or ar member of a recorded size, read with no outer filter, is skipped whatever its
// size, since the library gets past it by seeking (a ZIP read through its central directory
// is never decompressed to list it).
// broken, when given, is set when the archive could not be read past the data (it breaks
// off, or its bytes cannot be read); a member whose own check fails leaves it as it is.
bool skipMemberData(archive* handle, archive_entry* entry, const CancelToken& cancel,
                    bool inputSeeks = false, const std::function<void()>& onPieces = {},
                    bool* broken = nullptr);

}  // namespace tsl
