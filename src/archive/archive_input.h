// The byte streams the archive library and the image readers read through. Nothing in the
// archive layer opens a file itself: a file, bytes in memory or a member of another archive
// all look the same behind ArchiveInput.
#pragma once

#include "core/cancel_token.h"

#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct archive;

namespace tsl {

class ArchiveInput {
 public:
  virtual ~ArchiveInput() = default;

  // Total bytes; negative when the input cannot tell.
  virtual std::int64_t size() const = 0;
  virtual bool seekable() const = 0;
  // Offset of the next byte read() delivers.
  virtual std::int64_t position() const = 0;
  // Moves to an absolute offset in 0..size(); anything else, or an input that cannot
  // seek, gives false and leaves the position where it was.
  virtual bool seek(std::int64_t offset) = 0;
  // Copies up to count bytes and advances by the number returned. A short count is not the
  // end; 0 is; a negative result is an error.
  virtual std::int64_t read(void* buffer, size_t count) = 0;
  // Goes back to the first byte for a second reading: a seekable input seeks there, a stream
  // can only when it still holds everything it has given.
  virtual bool rewind() { return seekable() && seek(0); }

  // Whether a check that covers these bytes lies beyond them, in what holds them (the CRC of
  // the outer archive's member they are, the compressed stream around that archive): a reader
  // knows the bytes whole only once readCoveringChecks has passed.
  virtual bool checkedLater() const { return false; }
  // Reads on through what holds these bytes, outwards, to each check that covers them. True
  // when every one passed or there is none; else false with the reason, damaged telling a
  // check that disagreed with the data from bytes that ended or broke off first. A cancel
  // stops the reading, as a failure.
  virtual bool readCoveringChecks(std::string& reason, bool& damaged, const CancelToken& cancel) {
    (void)reason;
    (void)damaged;
    (void)cancel;
    return true;
  }

  // Reads count bytes starting at offset, as far as the input has them: the number placed
  // in the buffer, 0 for an input that cannot seek. The position is left where the reads
  // left it.
  std::uint64_t readAtOffset(std::uint64_t offset, void* buffer, std::uint64_t count);
};

// A regular file on disk, size taken once at open.
class FileInput final : public ArchiveInput {
 public:
  // Null unless the path (links followed) is an existing regular file that opens.
  static std::unique_ptr<ArchiveInput> open(const wxString& path);
  ~FileInput() override;

  std::int64_t size() const override { return size_; }
  bool seekable() const override { return true; }
  std::int64_t position() const override { return position_; }
  bool seek(std::int64_t offset) override;
  std::int64_t read(void* buffer, size_t count) override;

 private:
  FileInput(std::FILE* stream, std::int64_t size) : stream_(stream), size_(size) {}

  std::FILE* stream_;
  std::int64_t size_;
  std::int64_t position_ = 0;
};

// Bytes in memory, shared with whoever else holds them.
class MemoryInput final : public ArchiveInput {
 public:
  // Null for a null pointer.
  static std::unique_ptr<ArchiveInput> open(std::shared_ptr<const std::string> bytes);

  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_->size()); }
  bool seekable() const override { return true; }
  std::int64_t position() const override { return position_; }
  bool seek(std::int64_t offset) override;
  std::int64_t read(void* buffer, size_t count) override;

 private:
  explicit MemoryInput(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  std::shared_ptr<const std::string> bytes_;
  std::int64_t position_ = 0;
};

// An archive-library read handle over the input, every filter and format enabled; null when
// the input cannot be rewound or the library refuses it. The caller frees the handle with
// archive_read_free and keeps the input alive until then. Read failures of the input reach
// the library as EIO with "the archive's bytes could not be read". An input that can be
// rewound, whose name (archiveName, a leaf name or a path) is a compressed file's, is read as
// one compressed file when no archive format knows it (see single_file.h).
//
// An archive in the "crc" or the binary form of cpio inside a compressed stream, when the
// input can be read again from its start, is read out of the stream unpacked apart
// (unpacked_input.h) so that its members' sums or headers can be followed. With readThrough, so is any archive inside a compressed
// stream other than gzip (whose check the program reads itself), so that finishArchiveStream
// can read on to the stream's end and its last check; such a handle shows no filter of its
// own, and archiveCheckedLater tells that its members are covered by a later check. A stream
// that holds no archive is then read as any other, which needs an input that can go back to
// its start once more: a stream read in order only must still hold what it has given.
archive* openArchiveReader(ArchiveInput& input, const wxString& archiveName = {},
                           bool readThrough = false);
// The same over an input the handle owns: archive_read_free frees it too. Null for no input.
archive* openArchiveReader(std::unique_ptr<ArchiveInput> input, const wxString& archiveName = {},
                           bool readThrough = false);

// A handle made by openArchiveReader reads a gzip stream through its check (gzip_check.h).
// The reader of an archive inside one (a .tar.gz) stops at the archive's end, before the
// stream's: this reads and checks the rest, the rest of a stream unpacked apart too, and then
// what holds the handle's input outwards to every covering check (ArchiveInput::
// readCoveringChecks), once. True when all check out, or there is nothing to check; a cancel
// stops the reading, as a failure.
bool finishArchiveStream(archive* handle, const CancelToken& cancel = {});
// Whether a check that covers the members the handle reads comes only after them: the handle
// reads a gzip stream through its check or a stream unpacked apart, or its input lies in
// something checked later.
bool archiveCheckedLater(archive* handle);
// Whether the gzip stream the handle reads through its check has had a member whose trailer
// disagrees with its data: what was read of it so far is damaged. Also whether the handle's
// current member, read to its end, fails its sum in a cpio archive of the "crc" form (see
// cpio_sum.h): that member alone is damaged.
bool archiveStreamDamaged(archive* handle);
// Whether the check that failed for the handle's current member is the member's own (a cpio
// sum, a zip or 7-Zip CRC) and covers nothing else, rather than the stream's or one outside.
bool archiveMemberCheckFailed(archive* handle);
// The bytes of its input the handle has taken so far (what the library's last filter read,
// or what a checked gzip stream used of its source).
std::int64_t archiveBytesTaken(archive* handle);
// Why the handle's reading failed: the current cpio member's failed sum, a checked gzip
// stream's own reason, else the library's text (empty when it has none). failedCheck, when
// given, tells whether a member's check (a gzip trailer, a cpio sum) disagreed with its data.
std::string archiveStreamFailure(archive* handle, bool* failedCheck = nullptr);

// Whether the reader's words name a check of the data that failed: zip's, 7-Zip's and lzip's
// CRCs, lzip's recorded sizes, zstd's checksum, xz's checks (which liblzma reports as corrupt
// data) and bzip2's CRCs (reported as a failed decompression).
bool namesFailedCheck(const std::string& text);
// Whether the header the handle just read with this status was found only past bytes that
// were none: the library passes over a damaged cpio header that way, with a warning. Also
// whether it was read out of bytes that are no header: the library reads every header of a
// cpio of the binary form after the first without looking at its magic.
bool headerFoundPastDamage(archive* handle, int status);

// Reads until count bytes are in hand or the input ends or fails; the string holds what was
// read. Memory grows with the bytes that arrive, not with the count asked for.
std::string readUpTo(ArchiveInput& input, size_t count);

}  // namespace tsl
