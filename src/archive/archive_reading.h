// Reading the contents and member tables of archives and images, apart from any directory
// index: one member streamed to a viewer or extracted whole, every member's bytes in one
// pass, and the plain-text manifests the preview shows. Everything here is static and
// self-contained: each call opens what it reads and frees it before it returns.
#pragma once

#include "archive/archive_location.h"
#include "archive/container_reader.h"
#include "archive/member_header.h"

#include <wx/longlong.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct archive;

namespace tsl {

class ContentBuffer;

class ArchiveReading {
 public:
  using KeepGoing = std::function<bool()>;

  // The answer of a member walk's action for one member.
  enum class MemberAction { Skip = 0, Read = 1, Stop = 2 };
  using ByteSink = std::function<bool(const char*, size_t)>;
  using MemberDone = std::function<bool()>;
  using ActionCallback = std::function<MemberAction(const ArchiveMemberHeader&)>;

  // How a one-member extraction keeps its bytes.
  struct SpillPolicy {
    std::int64_t memoryLimit = 0;  // 0 or less: no limit
    std::int64_t hardLimit = 0;    // in memory when no temporary file can be used
    wxString tempPrefix;           // empty: never spill
    bool passThrough = false;      // keep nothing, only count and hand on
  };
  // What a one-member extraction produced.
  struct Extraction {
    bool ok = false;
    bool truncated = false;
    bool cancelled = false;
    bool spilled = false;
    std::string bytes;
    wxString spillPath;
    std::int64_t received = 0;
  };
  using ChunkCallback = std::function<void(const char*, size_t)>;
  using SpillCallback = std::function<void(const wxString&)>;

  // Streams one member into buffer while a viewer reads the other end. True when the member
  // was found; the buffer is finished in every case.
  static bool extractInto(const ArchiveLocation& location, const wxString& memberPath,
                          ContentBuffer& buffer, const KeepGoing& keepGoing);
  // Walks the archive once, handing the contents of the members the action chooses (every
  // file when it is empty) to sink, each followed by memberDone. False only when the archive
  // cannot be opened or a header cannot be read.
  static bool forEachMemberContent(const ArchiveLocation& location, const ByteSink& sink,
                                   const MemberDone& memberDone, const KeepGoing& keepGoing,
                                   const ActionCallback& action);
  // Extracts one member into memory, a temporary file past the policy's limit, or only
  // through onChunk. A temporary file left by a failed extraction is removed; otherwise it
  // belongs to the caller.
  static Extraction extractMember(const ArchiveLocation& location, const wxString& memberPath,
                                  const SpillPolicy& policy, const ChunkCallback& onChunk,
                                  const KeepGoing& keepGoing, const SpillCallback& onSpill);

  // --- Manifests: the member tables of the preview (defined in archive_manifest.h). ---

  struct Manifest;
  // percent is 0..100 or -1 when unknown; partial is null when only the percentage moved,
  // else the working manifest, valid only during the call.
  using ManifestProgress = std::function<void(int percent, const Manifest* partial)>;

  // Lists the archive or image at location, at most limit entries (0: all).
  static Manifest readManifest(const ArchiveLocation& location, const KeepGoing& keepGoing,
                               std::uint64_t limit, const ManifestProgress& progress);
  // Lists the archive stored as memberPath in location, keeping that member's bytes (or its
  // head) in the member store on the way.
  static Manifest readNestedManifest(const ArchiveLocation& location, const wxString& memberPath,
                                     const KeepGoing& keepGoing, std::uint64_t limit,
                                     const ManifestProgress& progress);
  // Lists what reader yields and always frees it. total is the size of what the reader
  // reads, or 4,294,967,295 when unknown.
  static Manifest buildManifest(archive* reader, const wxULongLong& total,
                                const KeepGoing& keepGoing, std::uint64_t limit,
                                const ManifestProgress& progress);

 private:
  static Manifest containerManifest(const ContainerReader& reader, const KeepGoing& keepGoing,
                                    std::uint64_t limit, const ManifestProgress& progress);
  static Extraction extractContainerMember(const ContainerReader& reader,
                                           const wxString& memberPath, const SpillPolicy& policy,
                                           const ChunkCallback& onChunk, const KeepGoing& keepGoing,
                                           const SpillCallback& onSpill);
  static bool forEachContainerMemberContent(const ContainerReader& reader, const ByteSink& sink,
                                            const MemberDone& memberDone,
                                            const KeepGoing& keepGoing,
                                            const ActionCallback& action);
  static bool forEachContainerMemberByDir(const ContainerReader& reader, const ByteSink& sink,
                                          const MemberDone& memberDone, const KeepGoing& keepGoing,
                                          const ActionCallback& action);
};

}  // namespace tsl
