// Is this file, or this member of an archive, an archive we can list? Answered by name
// (cheap, allocation-free) or by reading the first bytes, with the answers of the byte test
// kept in a process-wide cache that a change of the file's size or time invalidates.
#pragma once

#include "archive/archive_input.h"
#include "archive/archive_location.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsl {

struct ArchiveProbe {
  bool isArchive = false;     // readable by the archive library, or a UDF or WIM image
  bool cheapMembers = false;  // a member's first bytes can be read without decompressing
                              // everything before it (no outer compression stream)
  bool isImage = false;       // read through a container reader, not the archive library
  // Not readable because its list of members is encrypted (a 7z made with encrypted headers).
  bool encryptedHeaders = false;
  bool operator==(const ArchiveProbe&) const = default;
};

struct ProbeCacheEntry {
  std::int64_t size = 0;          // of the file on disk (for members: the outermost file)
  std::int64_t mtimeSeconds = 0;  // 0 when unknown, -1 before 1970
  ArchiveProbe probe;
};

inline constexpr size_t kProbeCacheLimit = 4096;
inline constexpr size_t kMemberHeadSize = 65536;

// One of the known archive and image extensions (zip, tar, gz, 7z, iso, wim, ...), any case.
bool hasArchiveExtension(const wxString& path);
// A compressed tar by name: "x.tar" followed by .gz, .bz2, .xz, .zst, .lz, .lzma or .z.
bool isCompressedTarName(const wxString& name);
// The inner tar's name of a compressed-tar name (Data.TAR.GZ gives Data.TAR); other names
// come back unchanged.
wxString stripCompressionSuffix(const wxString& name);

// Whether the input (the file at path) starts as a compressed stream that breaks off or is
// damaged before anything of it unpacks, and is named as an archive compressed as a whole (a
// .tar.xz, a .txz): a damaged archive, not some other kind of file.
bool startsCompressedArchive(ArchiveInput& input, const wxString& path);

// What the file at path is, by its bytes; read through input when given (it must hold the
// bytes of that file), else from the file. Answers from the cache while the file's size and
// modification second are unchanged.
ArchiveProbe probeArchiveDetails(const wxString& path, ArchiveInput* input);
bool probeArchive(const wxString& path);
// Whether the file at path is an archive whose list of members is encrypted, which cannot be
// read without its password.
bool archiveHeadersEncrypted(const wxString& path);
bool probeArchiveInput(const wxString& path, ArchiveInput* input);

// Whether a member of the archive at location is itself an archive, without ever
// decompressing a whole stream: cached bytes, a cheap look at its first bytes, else its name.
bool isArchiveMember(const ArchiveLocation& location, const wxString& memberPath,
                     const wxString& memberName);
// The cached byte test of one member.
bool probeArchiveMember(const ArchiveLocation& location, const wxString& memberPath);
// At most 64 KiB of the start of a member of a top-level archive file; empty when the
// member is absent or unreadable.
std::vector<char> readMemberHead(const ArchiveLocation& location, const wxString& memberPath);
// The byte test on bytes in memory: the archive library reads a first header, or a WIM
// signature.
bool looksLikeArchive(const void* bytes, size_t length);

// Entries now in the probe cache (diagnostics).
size_t probeCacheEntryCount();

}  // namespace tsl
