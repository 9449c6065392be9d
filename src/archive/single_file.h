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
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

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
// A file compressed more than once is unpacked as many times (layers) by the reader, and
// loses as many suffixes as it has: x.txt.gz.gz holds x.txt.
wxString singleFileMemberName(const wxString& archiveName, int layers = 1);

// Gives the entry just read from the handle the member name of a file compressed on its own
// when the handle reads one; other entries are left as their archive names them. archiveName
// is the leaf name of the file the handle reads.
void nameSingleFileEntry(archive* handle, archive_entry* entry, const wxString& archiveName);

// What a file compressed on its own records of the file it holds, where its format records
// anything: gzip keeps the length modulo 2^32 in its last four bytes and the modification time
// (seconds since 1970, 0 for none) in its header. Neither is checked against the data: a
// stream of several members, or one of 4 GiB or more, records a length that is not the whole.
struct SingleFileFacts {
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> modified;
};

// The facts a gzip file records, from its first bytes (head) and its last ones (tail) and its
// length in bytes; none when head does not start a gzip stream or the file is too short to be
// one. The size is left out for a file of 4 GiB or more, whose length is certainly not that.
SingleFileFacts gzipRecordedFacts(std::string_view head, std::string_view tail,
                                  std::uint64_t fileLength);

// The size an xz file of one stream records in its index, from its last bytes (tail: the
// index and the stream footer, or more) and its length; none when the tail does not end in a
// well-formed index whose blocks, with the stream's header and footer, make up the whole
// file (several streams, padding, damage).
std::optional<std::uint64_t> xzRecordedSize(std::string_view tail, std::uint64_t fileLength);

// The content size a Zstandard frame header records, from the file's first bytes; none when
// the header records none. A file of several frames records only its first one's.
std::optional<std::uint64_t> zstdRecordedSize(std::string_view head);

// The facts the regular file at path records when the handle reads it as a file compressed on
// its own through gzip, xz or Zstandard alone (an empty one too); none otherwise (another format, or a compressed
// file inside a compressed file, whose header describes the inner compressed bytes).
SingleFileFacts recordedSingleFileFacts(archive* handle, const wxString& path);

// Whether the handle, whose first header read gave ARCHIVE_EOF, reads a file compressed on its
// own that unpacks to nothing (a gzip of an empty file): the library takes such a stream as an
// empty archive, where it holds one empty member. archiveName is a leaf name or a path.
bool readsEmptySingleFile(archive* handle, const wxString& archiveName);

// A new entry for the empty member of such a file: a regular file of size 0 named as the
// member of a file compressed on its own, with the time the file's header records (path, the
// file on disk, may be empty). The caller frees it with archive_entry_free.
archive_entry* newEmptySingleFileEntry(archive* handle, const wxString& archiveName,
                                       const wxString& path);

// Gives the entry the facts that are known: a size the entry already has is kept, a time is
// replaced by the one the file's header records.
void applySingleFileFacts(const SingleFileFacts& facts, archive_entry* entry);

}  // namespace tsl
