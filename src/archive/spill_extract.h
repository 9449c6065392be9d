// The sink of a one-member extraction: keeps the bytes in memory, moves them into a temporary
// file once they outgrow the policy's limit, or only counts them and passes them on.
#pragma once

#include "archive/archive_reading.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

namespace tsl {

class SpillWriter {
 public:
  SpillWriter(ArchiveReading::Extraction& extraction, const ArchiveReading::SpillPolicy& policy,
              const ArchiveReading::ChunkCallback& onChunk,
              const ArchiveReading::KeepGoing& keepGoing,
              const ArchiveReading::SpillCallback& onSpill);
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

  ArchiveReading::Extraction& extraction_;
  std::int64_t memoryLimit_;
  std::int64_t hardLimit_;
  wxString tempPrefix_;
  bool passThrough_;
  int fd_ = -1;
  wxString tempPath_;
  const ArchiveReading::ChunkCallback& onChunk_;
  const ArchiveReading::KeepGoing& keepGoing_;
  const ArchiveReading::SpillCallback& onSpill_;
  std::int64_t chunks_ = 0;
  bool writeFailed_ = false;
  bool noTempFile_ = false;
};

}  // namespace tsl
