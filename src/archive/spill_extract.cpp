/*
 * Copies one member of an archive into an Extraction, piece by piece. extractMember opens the
 * location as an image or through the archive library, and both routes feed a SpillWriter, which
 * hands pieces on, gathers them in memory or moves them to a temporary file once they outgrow it.
 * The writer and the extracting functions share the Extraction: write returns false to stop the
 * source, and the fields then tell whether that was a cancel or a cut. A failed extraction must go
 * through discardFile so that no partial file stays behind.
 */
#include "archive/spill_extract.h"

#include "archive/archive_entry.h"
#include "archive/archive_input.h"
#include "archive/archive_temp_file.h"
#include "archive/container_image.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

namespace {}  // namespace

// A hard limit below the memory limit is raised to it, so limits of 100 and 50 act as 100 and 100.
// Data is thus cut only beyond the point where a temporary file would have been tried.
SpillWriter::SpillWriter(Extraction& extraction, const SpillPolicy& policy,
                         const ExtractionChunkCallback& onChunk, const CancelToken& cancel,
                         const ExtractionSpillCallback& onSpill)
    : extraction_(extraction),
      memoryLimit_(policy.memoryLimit),
      hardLimit_(std::max(policy.hardLimit, policy.memoryLimit)),
      tempPrefix_(policy.tempPrefix),
      passThrough_(policy.passThrough),
      onChunk_(onChunk),
      cancel_(cancel),
      onSpill_(onSpill) {}

// Releases the descriptor only. The file itself stays on disk unless discardFile has removed it.
SpillWriter::~SpillWriter() { closeFile(); }

// Resetting the descriptor makes a second call harmless, which matters because the extracting
// functions, discardFile and the destructor may all close.
void SpillWriter::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Bytes still held in memory are left in the extraction, so callers must go by ok and not by
// whether bytes is empty.
void SpillWriter::discardFile() {
  closeFile();
  removeTempFile(tempPath_);
  tempPath_.clear();
  extraction_.spilled = false;
  extraction_.spillPath.clear();
}

bool SpillWriter::writeAll(const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd_, data, length);
    // A signal may interrupt the call before anything is written; that is retried. A short write
    // goes round the loop with the rest, while a result of zero counts as failure, since looping
    // on it might never end.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

bool SpillWriter::afterPiece() {
  // Cancellation is polled on pieces 8, 16, 24 and so on. The current piece has been stored and
  // counted by then, so received stays in step with the data.
  if (++chunks_ % 8 == 0 && !cancel_.keepGoing()) {
    extraction_.cancelled = true;
    return false;
  }
  return true;
}

bool SpillWriter::write(const char* data, size_t length) {
  const auto size = static_cast<std::int64_t>(length);
  if (passThrough_) {
    extraction_.received += size;
    if (onChunk_) onChunk_(data, length);
    return afterPiece();
  }
  // Once spilled, later pieces go to the file alone: onSpill_ is called after each one and
  // onChunk_ no longer is.
  if (extraction_.spilled) {
    if (!writeAll(data, length)) {
      writeFailed_ = true;
      return false;
    }
    extraction_.received += size;
    if (onSpill_) onSpill_(tempPath_);
    return afterPiece();
  }
  std::string& bytes = extraction_.bytes;
  const auto held = static_cast<std::int64_t>(bytes.size());
  // A memory limit of zero or less means no limit. With a limit of 100 and 90 bytes held, a piece
  // of 10 still fits, while one of 20 moves on to the temporary file.
  if (memoryLimit_ <= 0 || held + size <= memoryLimit_) {
    bytes.append(data, length);
    extraction_.received += size;
    if (onChunk_) onChunk_(data, length);
    return afterPiece();
  }
  if (fd_ < 0 && !tempPrefix_.empty() && !noTempFile_) {
    TempFile made = createTempFile(tempPrefix_);
    if (!made.path.empty()) {
      fd_ = made.fd;
      // The path is recorded before anything is written, so that discardFile can remove the file
      // if the first write fails.
      tempPath_ = made.path;
      // The bytes held so far go first, so the file contains the member from its beginning.
      if (!writeAll(bytes.data(), bytes.size()) || !writeAll(data, length)) {
        writeFailed_ = true;
        return false;
      }
      extraction_.spilled = true;
      extraction_.spillPath = tempPath_;
      extraction_.received += size;
      // Swapping with an empty string gives the memory back, where clear() could keep the buffer
      // allocated.
      std::string().swap(bytes);
      if (onSpill_) onSpill_(tempPath_);
      return afterPiece();
    }
    // Remembers the failure, so later pieces do not each try again to create a file.
    noTempFile_ = true;
  }
  if (held + size > hardLimit_) {
    // Without a file, memory may grow up to the hard limit, and the piece that crosses it is cut:
    // with a limit of 150 and 140 held, 10 of 20 bytes are kept.
    const auto part = static_cast<size_t>(std::max<std::int64_t>(0, hardLimit_ - held));
    bytes.append(data, part);
    extraction_.received += static_cast<std::int64_t>(part);
    extraction_.truncated = true;
    return false;
  }
  bytes.append(data, length);
  extraction_.received += size;
  if (onChunk_) onChunk_(data, length);
  return afterPiece();
}

namespace {

// Expects an opened handle whose headers have not been read yet, and leaves freeing it to the
// caller.
void extractFromHandle(archive* handle, const wxString& archiveName, const wxString& memberPath,
                       Extraction& extraction, const SpillPolicy& policy,
                       const ExtractionChunkCallback& onChunk, const CancelToken& cancel,
                       const ExtractionSpillCallback& onSpill) {
  archive_entry* entry = nullptr;
  for (;;) {
    const int result = archive_read_next_header(handle, &entry);
    // The end of the archive arrives here too, so a member that is not found returns before ok is
    // set.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return;
    if (!cancel.keepGoing()) {
      extraction.cancelled = true;
      return;
    }
    if (memberPath.empty()) break;
    // The raw format gives its entry a fixed name of its own, so the entry must be renamed before
    // the comparison.
    nameSingleFileEntry(handle, entry, archiveName);
    if (normalizeMemberPath(archiveEntryPath(entry)) == memberPath) break;
  }
  extraction.ok = true;
  if (!policy.passThrough && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
    std::int64_t reserve = archive_entry_size(entry);
    // Beyond the memory limit the bytes normally go to a file, so reserving more would be waste: a
    // member of 500 bytes under a limit of 100 reserves 100.
    if (policy.memoryLimit > 0 && policy.memoryLimit <= reserve) reserve = policy.memoryLimit;
    extraction.bytes.reserve(static_cast<size_t>(reserve));
  }
  SpillWriter writer(extraction, policy, onChunk, cancel, onSpill);
  std::vector<char> piece(kArchiveChunkSize);
  // A member that breaks off, or whose stream's own check fails, is no extraction: the viewer
  // or program it is spilled for would take the part read as the whole member.
  bool broken = false;
  for (;;) {
    const la_ssize_t got = archive_read_data(handle, piece.data(), piece.size());
    if (got < 0) broken = true;
    if (got <= 0) break;
    if (!writer.write(piece.data(), static_cast<size_t>(got))) break;
  }
  // The checks that cover the member lie past it, as far as the stream's end and beyond, in
  // what holds the archive: they are read before the member counts as whole.
  if (!broken && !writer.writeFailed() && cancel.keepGoing() && archiveCheckedLater(handle) &&
      !finishArchiveStream(handle, cancel))
    broken = true;
  if (archiveStreamDamaged(handle)) broken = true;
  // After a cancel the part already read is kept and ok stays set; cancelled is what tells the
  // caller that it is incomplete.
  if (broken && !extraction.cancelled) {
    extraction.ok = false;
    writer.discardFile();
  } else if (writer.writeFailed()) {
    extraction.ok = false;
    writer.discardFile();
  }
  writer.closeFile();
}

}  // namespace

static Extraction extractContainerMember(const ContainerReader& reader, const wxString& memberPath,
                                         const SpillPolicy& policy,
                                         const ExtractionChunkCallback& onChunk,
                                         const CancelToken& cancel,
                                         const ExtractionSpillCallback& onSpill) {
  Extraction extraction;
  SpillWriter writer(extraction, policy, onChunk, cancel, onSpill);
  // The writer's result is passed back to the reader, which is how a cancel, a cut or a failed
  // write reaches it.
  const bool read = reader.readMember(
      memberPath, [&writer](const char* data, size_t length) { return writer.write(data, length); },
      nullptr);
  if (read) extraction.ok = !writer.writeFailed();
  if (!extraction.ok) writer.discardFile();
  writer.closeFile();
  return extraction;
}

Extraction extractMember(const ArchiveLocation& location, const wxString& memberPath,
                         const SpillPolicy& policy, const ExtractionChunkCallback& onChunk,
                         const CancelToken& cancel, const ExtractionSpillCallback& onSpill) {
  Extraction extraction;
  if (!location.members.empty()) {
    // Inside another archive a member must be named; the empty path is served only for a file on
    // disk.
    if (memberPath.empty()) return extraction;
    std::unique_ptr<OpenedArchive> opened = openArchiveAt(location, cancel);
    if (!opened) return extraction;
    if (opened->container)
      return extractContainerMember(*opened->container, memberPath, policy, onChunk, cancel,
                                    onSpill);
    // The handle belongs to opened, which frees it on return. It must not be freed here, unlike
    // the one at the end of this function.
    if (opened->reader != nullptr)
      extractFromHandle(opened->reader, location.leafName(), memberPath, extraction, policy,
                        onChunk, cancel, onSpill);
    return extraction;
  }
  if (!memberPath.empty()) {
    if (auto reader = openContainerReader(location.archivePath))
      return extractContainerMember(*reader, memberPath, policy, onChunk, cancel, onSpill);
  }
  // The raw format alone reads the one stream of an empty member path; anything else is
  // looked for among the members, a file compressed on its own having one.
  const std::string file = toFileName(location.archivePath);
  const auto open = [&file](archive* opening) {
    // A warning is turned into a failure, so the raw reading of a whole stream starts only after a
    // full success.
    return archive_read_open_filename(opening, file.c_str(), 65536) == ARCHIVE_OK ? ARCHIVE_OK
                                                                                  : ARCHIVE_FATAL;
  };
  archive* handle = nullptr;
  if (memberPath.empty()) {
    handle = archive_read_new();
    if (handle == nullptr) return extraction;
    archive_read_support_filter_all(handle);
    archive_read_support_format_raw(handle);
    if (open(handle) != ARCHIVE_OK) {
      archive_read_free(handle);
      return extraction;
    }
  } else {
    // Through the reader that checks a gzip stream's trailer, which the library skips.
    handle = openArchiveReader(FileInput::open(location.archivePath), location.leafName());
    if (handle == nullptr) return extraction;
  }
  extractFromHandle(handle, location.leafName(), memberPath, extraction, policy, onChunk, cancel,
                    onSpill);
  // Whichever branch opened the handle, it is owned here, and the extraction no longer needs it.
  archive_read_free(handle);
  return extraction;
}

}  // namespace tsl
