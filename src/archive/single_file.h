// A file compressed on its own (a man page's .gz, a log's .xz) read as an archive of one
// member: the decompressed stream, named as the file is without its compression suffix. The
// archive library reads such a file only through its raw format, which takes any bytes at
// all; it is tried only for a name that ends in a compression suffix (not a compressed tar's),
// after every archive format refused the stream, and only when a compression filter unpacked
// it. A plain file, or a format compressed as a whole under a name of its own (an .svgz
// picture), is never called an archive.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <functional>

struct archive;
struct archive_entry;

namespace tsl {

// A new handle with every filter and format, opened by open (which sets the handle's input and
// calls one of the library's open functions, returning its status). When no format knows the
// stream and archiveName (a leaf name or a path) is a compressed file's name, open runs again
// on a second handle that reads it as one compressed file. Null when neither opens; the
// caller frees the handle with archive_read_free.
archive* openArchiveHandle(const std::function<int(archive*)>& open, const wxString& archiveName);

// Whether a file of that name (a leaf name or a path) may be one compressed on its own.
bool hasSingleFileName(const wxString& archiveName);

// Whether bytes (a file's first bytes or all of them) start a stream that a compression
// filter unpacks: what a file of a compressed file's name must hold to be one.
bool looksLikeSingleCompressedFile(const void* bytes, size_t length);

// The member name of a file compressed on its own: the archive's leaf name without its
// compression suffix (.gz, .bz2, .xz, .zst, .lz, .lzma, .z, any case), else the whole name.
wxString singleFileMemberName(const wxString& archiveName);

// Gives the entry just read from the handle the member name of a file compressed on its own
// when the handle reads one; other entries are left as their archive names them. archiveName
// is the leaf name of the file the handle reads.
void nameSingleFileEntry(archive* handle, archive_entry* entry, const wxString& archiveName);

}  // namespace tsl
