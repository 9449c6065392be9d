// Extracting one member so that its bytes end up in one place: held in memory, moved to a
// temporary file once they outgrow a limit, or only passed on to a callback.
#pragma once

#include "archive/archive_location.h"
#include "core/cancel_token.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tsl {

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

using ExtractionChunkCallback = std::function<void(const char*, size_t)>;
using ExtractionSpillCallback = std::function<void(const wxString&)>;

// Extracts one member into memory, a temporary file past the policy's limit, or only through
// onChunk. A temporary file left by a failed extraction is removed; otherwise it belongs to the
// caller. For an archive file on disk, an empty member path extracts the file's own
// decompressed bytes.
Extraction extractMember(const ArchiveLocation& location, const wxString& memberPath,
                         const SpillPolicy& policy, const ExtractionChunkCallback& onChunk,
                         const CancelToken& cancel, const ExtractionSpillCallback& onSpill);

// The sink of a one-member extraction.
class SpillWriter {
 public:
  SpillWriter(Extraction& extraction, const SpillPolicy& policy,
              const ExtractionChunkCallback& onChunk, const CancelToken& cancel,
              const ExtractionSpillCallback& onSpill);
  // Closes the temporary file's handle; the file itself stays.
  ~SpillWriter();
  SpillWriter(const SpillWriter&) = delete;
  SpillWriter& operator=(const SpillWriter&) = delete;

  // Takes one piece; false when the producer must stop.
  bool write(const char* data, size_t length);
  void closeFile();
  bool writeFailed() const { return writeFailed_; }
  // The temporary file made so far (also when it never received the bytes); empty if none.
  const wxString& tempPath() const { return tempPath_; }
  // Deletes the temporary file, for an extraction that failed: no member data is left
  // behind in the temporary folder.
  void discardFile();

 private:
  bool writeAll(const char* data, size_t length);
  bool afterPiece();

  Extraction& extraction_;
  std::int64_t memoryLimit_;
  std::int64_t hardLimit_;
  wxString tempPrefix_;
  bool passThrough_;
  int fd_ = -1;
  wxString tempPath_;
  const ExtractionChunkCallback& onChunk_;
  const CancelToken& cancel_;
  const ExtractionSpillCallback& onSpill_;
  std::int64_t chunks_ = 0;
  bool writeFailed_ = false;
  bool noTempFile_ = false;
};

}  // namespace tsl
