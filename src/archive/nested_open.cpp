/*
 * Opens a member at any depth of nested archives as a byte stream, and opens the archive that such
 * bytes hold. openArchiveInput and openArchiveAt call each other with a location one member
 * shorter each time, until the file on disk or a cached member ends the descent. Each member input
 * takes over the opened archive it reads from, so the chain of outer archives lives as long as the
 * innermost input. Seekable bytes are offered to a container reader first; everything else goes
 * through libarchive, front to back.
 */
#include "archive/nested_open.h"

#include "archive/archive_entry.h"
#include "archive/container_image.h"
#include "archive/member_store.h"
#include "archive/single_file.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace tsl {

// The order matters: the reader was opened over *input and may still use it while being freed, so
// the input goes last.
OpenedArchive::~OpenedArchive() {
  if (reader != nullptr) archive_read_free(reader);
  container.reset();
  input.reset();
}

// An offset equal to the size is allowed and makes the next read return 0.
bool ContainerMemberInput::seek(std::int64_t offset) {
  if (offset < 0 || offset > size_) return false;
  position_ = offset;
  return true;
}

std::int64_t ContainerMemberInput::read(void* buffer, size_t count) {
  const std::int64_t remaining = std::max<std::int64_t>(0, size_ - position_);
  // Clamped to what is left: with size 100, position 90 and count 64, n is 10.
  const auto n =
      static_cast<size_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(remaining)));
  if (n == 0) return 0;
  const size_t got =
      parent_->container->readAt(member_, position_, static_cast<std::uint8_t*>(buffer), n);
  // The range was clamped to the member, so no bytes here means a failure, not the end.
  if (got == 0) return -1;
  position_ += static_cast<std::int64_t>(got);
  return static_cast<std::int64_t>(got);
}

std::int64_t StreamedMemberInput::read(void* buffer, size_t count) {
  const la_ssize_t got = archive_read_data(parent_->reader, buffer, count);
  if (got < 0) return -1;
  position_ += got;
  return got;
}

bool StreamedMemberInput::checkedLater() const {
  archive* reader = parent_->reader;
  if (archiveCheckedLater(reader)) return true;
  // libarchive counts the trailing "none" filter too, so a plain tar gives 1 and a gzipped one
  // gives 2.
  if (archive_filter_count(reader) > 1 && archive_filter_code(reader, 0) != ARCHIVE_FILTER_NONE)
    return true;
  const int format = archive_format(reader);
  switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_LHA:
    case ARCHIVE_FORMAT_CAB:
      return true;
    default:
      // Compared unmasked, because the base mask would make this variant equal to every other
      // cpio.
      return format == ARCHIVE_FORMAT_CPIO_SVR4_CRC;
  }
}

// Drains the member and then the rest of the stream, discarding the bytes, so nothing more can be
// read from this input afterwards. On cancellation it returns false and leaves reason and damaged
// as the caller set them.
bool StreamedMemberInput::readCoveringChecks(std::string& reason, bool& damaged,
                                             const CancelToken& cancel) {
  archive* reader = parent_->reader;
  std::vector<char> piece(kArchiveChunkSize);
  for (;;) {
    if (!cancel.keepGoing()) return false;
    const la_ssize_t got = archive_read_data(reader, piece.data(), piece.size());
    if (got == 0) break;
    if (got < 0) {
      reason = archiveStreamFailure(reader, &damaged);
      damaged = damaged || namesFailedCheck(reason);
      return false;
    }
    position_ += got;
  }
  if (!finishArchiveStream(reader, cancel) || archiveStreamDamaged(reader)) {
    reason = archiveStreamFailure(reader, &damaged);
    damaged = damaged || archiveStreamDamaged(reader) || namesFailedCheck(reason);
    return false;
  }
  return true;
}

// Serves the peeked bytes first, and a read never spans both sources: with 10 peeked bytes left
// and count 64 it returns 10, and the next call goes to the inner input.
std::int64_t PeekedInput::read(void* buffer, size_t count) {
  const auto peekedLength = static_cast<std::int64_t>(peeked_.size());
  if (position_ < peekedLength) {
    const size_t n = std::min(count, static_cast<size_t>(peekedLength - position_));
    std::memcpy(buffer, peeked_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
  }
  const std::int64_t got = inner_->read(buffer, count);
  if (got <= 0) return got;
  // While rewinding is possible, peeked_ holds everything read so far, so appending keeps it a
  // gapless prefix. With keep_ at 0 the first inner read ends rewinding.
  if (rewindable_ && peeked_.size() + static_cast<size_t>(got) <= keep_) {
    peeked_.append(static_cast<const char*>(buffer), static_cast<size_t>(got));
  } else if (rewindable_) {
    rewindable_ = false;
    // Swapping releases the memory, which clear() need not do. position_ stays beyond the now
    // empty buffer, so later reads go straight to the inner input.
    std::string().swap(peeked_);
  }
  position_ += got;
  return got;
}

bool PeekedInput::rewind() {
  if (!rewindable_) return false;
  position_ = 0;
  return true;
}

namespace {

bool looksLikeImageHead(const std::string& head) {
  if (hasWimSignature(head.data(), head.size())) return true;
  // "NSR0" starts the UDF volume recognition identifiers (NSR02, NSR03).
  return head.size() >= 4 && std::string_view(head).find("NSR0") != std::string_view::npos;
}

}  // namespace

std::unique_ptr<ArchiveInput> openArchiveInput(const ArchiveLocation& location,
                                               const CancelToken& cancel) {
  if (location.members.empty()) return FileInput::open(location.archivePath);
  const ArchiveLocation parentLocation = location.parent();
  const wxString member = location.innermostMember();

  // A hit avoids opening any of the outer archives.
  if (auto cached = ArchiveMemberStore::instance().find(parentLocation, member))
    return MemoryInput::open(std::move(cached));

  std::unique_ptr<OpenedArchive> parent = openArchiveAt(parentLocation, cancel);
  if (!parent) return nullptr;

  if (parent->container) {
    const std::int64_t size = parent->container->fileSize(member);
    if (size < 0) return nullptr;
    return std::make_unique<ContainerMemberInput>(std::move(parent), member, size);
  }

  archive_entry* entry = nullptr;
  for (;;) {
    const int result = archive_read_next_header(parent->reader, &entry);
    // The end of the archive lands here too, so a member that is not found gives null just as a
    // damaged header does.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return nullptr;
    if (!cancel.keepGoing()) return nullptr;
    nameSingleFileEntry(parent->reader, entry, parentLocation.leafName());
    // The first match in stream order wins when several entries share a path. Breaking here leaves
    // the reader at the start of that entry's data, where StreamedMemberInput begins.
    if (normalizeMemberPath(archiveEntryPath(entry)) == member) break;
    if (!skipMemberData(parent->reader, entry, cancel)) return nullptr;
  }
  const std::int64_t size = archive_entry_size_is_set(entry) != 0 ? archive_entry_size(entry) : -1;
  return std::make_unique<StreamedMemberInput>(std::move(parent), size);
}

std::unique_ptr<OpenedArchive> openArchiveAt(const ArchiveLocation& location,
                                             const CancelToken& cancel) {
  std::unique_ptr<ArchiveInput> input = openArchiveInput(location, cancel);
  if (!input) return nullptr;

  if (!input->seekable()) {
    // These bytes are gone from the stream once read, so both branches below must pass them on.
    std::string head = readUpTo(*input, kPeekSize);
    if (!looksLikeImageHead(head)) {
      const size_t keep = hasSingleFileName(location.leafName()) ? kSingleFileReplaySize : 0;
      input = std::make_unique<PeekedInput>(std::move(input), std::move(head), keep);
    } else {
      // Image readers need random access, which a stream cannot give: hold the member in
      // memory, within a bound. A size the entry does not record counts as too large.
      const std::int64_t size = input->size();
      // The cast turns an unrecorded size of -1 into 18446744073709551615, so one comparison
      // covers both cases.
      if (static_cast<std::uint64_t>(size) > kWholeReadLimit) return nullptr;
      if (static_cast<std::uint64_t>(size) > head.size())
        head += readUpTo(*input, static_cast<size_t>(size) - head.size());
      input = MemoryInput::open(std::make_shared<const std::string>(std::move(head)));
    }
  }

  // Asked again because the input may have been replaced by the in-memory one above.
  if (input->seekable()) {
    if (auto container = openNestedContainerReader(input)) {
      auto opened = std::make_unique<OpenedArchive>();
      opened->container = std::move(container);
      return opened;
    }
    // The call takes input by reference and can use it up without giving a reader, which leaves
    // nothing to try libarchive on.
    if (!input) return nullptr;
  }

  auto opened = std::make_unique<OpenedArchive>();
  // Stored before the reader is made, since the reader works on this very object and both must
  // share one lifetime.
  opened->input = std::move(input);
  // A stream other than gzip is unpacked apart, so that its last check can be read (a name of
  // a file compressed on its own is read as one, which the unpacked stream cannot give).
  opened->reader = openArchiveReader(*opened->input, location.leafName(),
                                     !hasSingleFileName(location.leafName()));
  if (opened->reader == nullptr) return nullptr;
  return opened;
}

}  // namespace tsl
