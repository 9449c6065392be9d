#include "archive/member_extract.h"

#include "archive/archive_entry.h"
#include "archive/archive_input.h"
#include "archive/container_image.h"
#include "archive/content_buffer.h"
#include "archive/gzip_check.h"
#include "archive/member_contents.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "core/file_stream.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace tsl {

namespace {

// The archive file as the library reads it, closed while the buffer holds the producer back
// and reopened where it was. Read as any input of the archive layer, or, for the one stream of
// a compressed file, through callbacks of its own and its own check of a gzip stream
// (gzip_check.h), which the library's gzip reader skips.
struct ArchiveFileClient final : ArchiveInput {
  explicit ArchiveFileClient(wxString archivePath)
      : path(std::move(archivePath)), readBuffer(kArchiveChunkSize) {}
  ~ArchiveFileClient() override { close(); }

  std::int64_t size() const override { return fileSize; }
  bool seekable() const override { return true; }
  std::int64_t position() const override { return at; }
  bool seek(std::int64_t offset) override {
    if (stream == nullptr || offset < 0 || offset > fileSize || !seekFileStream(stream, offset))
      return false;
    at = offset;
    return true;
  }
  std::int64_t read(void* into, size_t count) override {
    if (stream == nullptr) return -1;
    const size_t got = std::fread(into, 1, count, stream);
    if (got == 0 && std::ferror(stream)) return -1;
    at += static_cast<std::int64_t>(got);
    return static_cast<std::int64_t>(got);
  }

  // Opens the file and, when it starts as a gzip, the check it is read through.
  bool openChecked() {
    if (!open()) return false;
    char head[4];
    if (readAtOffset(0, head, sizeof head) == sizeof head &&
        CheckedGzipInput::startsGzip(std::string_view(head, sizeof head)))
      checked = std::make_unique<CheckedGzipInput>(*this);
    return seek(0);
  }

  bool open() {
    stream = openFileStream(toFileName(path), "rb");
    if (stream == nullptr) return false;
    struct stat st {};
    if (::fstat(fileno(stream), &st) == 0) {
      fileSize = st.st_size;
      second = st.st_mtim.tv_sec < 0 ? -1 : st.st_mtim.tv_sec;
    }
    return true;
  }

  la_ssize_t libraryRead(const void** data) {
    *data = readBuffer.data();
    if (checked) {
      const char* view = nullptr;
      const std::int64_t got = checked->readView(&view);
      if (got < 0) return -1;
      if (got > 0) *data = view;
      return static_cast<la_ssize_t>(got);
    }
    const std::int64_t got = read(readBuffer.data(), readBuffer.size());
    return got < 0 ? -1 : static_cast<la_ssize_t>(got);
  }

  la_int64_t librarySeek(la_int64_t offset, int whence) {
    std::int64_t target = offset;
    if (whence == SEEK_CUR)
      target = at + offset;
    else if (whence == SEEK_END)
      target = fileSize + offset;
    return seek(target) ? target : -1;
  }

  void closeStream() {
    if (stream != nullptr) std::fclose(stream);
    stream = nullptr;
  }

  void close() {
    closeStream();
    readBuffer.clear();
    readBuffer.shrink_to_fit();
  }

  // Closed while the producer is held back, so a viewer left open never pins the file;
  // reopened only when the file is still the one being read.
  bool pause(bool waiting) {
    if (waiting) {
      closeStream();
      return true;
    }
    const std::int64_t oldSize = fileSize;
    const std::int64_t oldSecond = second;
    if (!open()) return false;
    if (fileSize == oldSize && second == oldSecond) return seekFileStream(stream, at);
    closeStream();
    return false;
  }

  wxString path;
  std::FILE* stream = nullptr;
  std::vector<char> readBuffer;
  std::int64_t at = 0;
  std::int64_t fileSize = 0;
  std::int64_t second = 0;
  std::unique_ptr<CheckedGzipInput> checked;
};

la_ssize_t clientRead(archive*, void* data, const void** buffer) {
  return static_cast<ArchiveFileClient*>(data)->libraryRead(buffer);
}

la_int64_t clientSeek(archive*, void* data, la_int64_t offset, int whence) {
  return static_cast<ArchiveFileClient*>(data)->librarySeek(offset, whence);
}

// Whether length more bytes would take the buffer past the limit; raises the flag when so.
bool overLimit(MemberSizeLimit* limit, const ContentBuffer& buffer, std::int64_t length) {
  if (limit == nullptr || limit->bytes <= 0) return false;
  if (buffer.count() + length <= limit->bytes) return false;
  limit->exceeded.store(true);
  return true;
}

bool readContainerInto(const ContainerReader& reader, const wxString& memberPath,
                       ContentBuffer& buffer, MemberSizeLimit* limit) {
  return reader.readMember(
      memberPath,
      [&buffer, limit](const char* data, size_t length) {
        if (overLimit(limit, buffer, static_cast<std::int64_t>(length))) return false;
        return buffer.append(data, length);
      },
      nullptr);
}

}  // namespace

bool extractArchiveMember(archive* handle, const wxString& archiveName, const wxString& memberPath,
                          ContentBuffer& buffer, const CancelToken& cancel,
                          MemberSizeLimit* limit) {
  archive_entry* entry = nullptr;
  std::int64_t retriedAt = -1;
  for (bool first = true;; first = false) {
    const int result = archive_read_next_header(handle, &entry);
    // The one empty member of a file compressed on its own that holds nothing.
    if (result == ARCHIVE_EOF && first && readsEmptySingleFile(handle, archiveName))
      return memberPath.empty() ||
             memberPath == normalizeMemberPath(
                               singleFileMemberName(archiveName, archive_filter_count(handle) - 1));
    // A header that fails its own check: the library has passed over it and looks for the
    // next one from the following block, as the listing goes on past it, so a member listed
    // past it is reached. One that moves on no further ends the search there.
    if (result == ARCHIVE_RETRY) {
      const std::int64_t at = archive_filter_bytes(handle, 0);
      if (at != retriedAt) {
        retriedAt = at;
        if (!cancel.keepGoing()) return false;
        continue;
      }
    }
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
      // Short of the end, the archive could not be read as far as the member: a read that
      // failed, with the reader's reason, rather than a member with nothing to show.
      if (result != ARCHIVE_EOF && cancel.keepGoing())
        buffer.setBreak(memberBreakOf(handle, false));
      return false;
    }
    if (!cancel.keepGoing()) return false;
    if (memberPath.empty()) break;
    nameSingleFileEntry(handle, entry, archiveName);
    if (normalizeMemberPath(archiveEntryPath(entry)) == memberPath) break;
  }
  // Without its password nothing of the member can be read: the reader says so instead of
  // showing nothing.
  if (archive_entry_is_data_encrypted(entry) != 0) {
    buffer.setBreak(memberBreakOf(handle, true));
    return true;
  }
  // A header that tells the size spares copying a member that would only be thrown away.
  if (archive_entry_size_is_set(entry) != 0 && overLimit(limit, buffer, archive_entry_size(entry)))
    return true;
  std::vector<char> piece(kArchiveChunkSize);
  bool whole = false;
  bool broken = false;
  for (;;) {
    const la_ssize_t got = archive_read_data(handle, piece.data(), piece.size());
    if (got < 0) broken = true;
    if (got <= 0) {
      whole = got == 0;
      break;
    }
    if (overLimit(limit, buffer, got)) break;
    if (!buffer.append(piece.data(), static_cast<size_t>(got))) break;
    if (!cancel.keepGoing()) break;
  }
  if (whole &&
      (archiveCheckedLater(handle) || (archive_filter_count(handle) > 1 &&
                                       archive_filter_code(handle, 0) != ARCHIVE_FILTER_NONE))) {
    // A compressed stream's check of the member's last bytes (an lzip or bzip2 trailer, an xz
    // block's check) may fail only as the reader goes on past them: one more header tells.
    // The stream's own check at its end (a gzip trailer, an xz index) and those of what holds
    // the archive cover the member too: the reading goes on to them, behind the text shown.
    const int next = archive_read_next_header(handle, &entry);
    if ((next != ARCHIVE_OK && next != ARCHIVE_WARN && next != ARCHIVE_EOF) ||
        (cancel.keepGoing() && !finishArchiveStream(handle, cancel)))
      broken = true;
  }
  if (broken || archiveStreamDamaged(handle)) buffer.setBreak(memberBreakOf(handle, false));
  return true;
}

bool extractInto(const ArchiveLocation& location, const wxString& memberPath, ContentBuffer& buffer,
                 const CancelToken& cancel, MemberSizeLimit* limit) {
  if (location.members.empty()) {
    if (!memberPath.empty()) {
      if (auto reader = openContainerReader(location.archivePath)) {
        const bool read = readContainerInto(*reader, memberPath, buffer, limit);
        buffer.finish();
        return read;
      }
    }
    // The raw format alone reads the one stream of an empty member path, through the client's
    // own check of a gzip stream. Anything else is looked for among the members (a file
    // compressed on its own having one) by the reader every walk of an archive uses, with its
    // checks and guards.
    ArchiveFileClient* opened = nullptr;
    std::unique_ptr<ArchiveFileClient> raw;
    archive* handle = nullptr;
    if (memberPath.empty()) {
      raw = std::make_unique<ArchiveFileClient>(location.archivePath);
      handle = raw->openChecked() ? archive_read_new() : nullptr;
      if (handle != nullptr) {
        archive_read_support_filter_all(handle);
        archive_read_support_format_raw(handle);
        // The checked stream is read in order only.
        if (!raw->checked) archive_read_set_seek_callback(handle, clientSeek);
        if (archive_read_open(handle, raw.get(), nullptr, clientRead, nullptr) != ARCHIVE_OK) {
          archive_read_free(handle);
          handle = nullptr;
        }
      }
      opened = raw.get();
    } else {
      auto input = std::make_unique<ArchiveFileClient>(location.archivePath);
      opened = input.get();
      // The handle owns the input from here and frees it with itself.
      if (input->open()) handle = openArchiveReader(std::move(input), location.leafName(), true);
    }
    if (handle == nullptr) {
      buffer.finish();
      return false;
    }
    ArchiveFileClient& client = *opened;
    // The client stays alive until the handle is freed, below.
    buffer.setPauseHook([&client](bool waiting) { return client.pause(waiting); });
    const bool found =
        extractArchiveMember(handle, location.leafName(), memberPath, buffer, cancel, limit);
    // The check of a gzip stream read here is the client's own, which the handle knows
    // nothing of: a trailer that disagreed with the data read is a damaged member, and a
    // stream that broke off under the library has its reason here.
    if (const CheckedGzipInput* checked = client.checked.get();
        checked != nullptr && !checked->failure().empty() &&
        (checked->failedCheck() || buffer.breakReason()))
      buffer.setBreak({checked->failedCheck() ? MemberBreak::Kind::Damaged : MemberBreak::Kind::Cut,
                       checked->failure()});
    buffer.setPauseHook({});
    buffer.finish();
    archive_read_free(handle);
    return found;
  }

  if (memberPath.empty()) {
    buffer.finish();
    return false;
  }
  std::unique_ptr<OpenedArchive> opened = openArchiveAt(location, cancel);
  if (!opened) {
    buffer.finish();
    return false;
  }
  bool found = false;
  if (opened->container)
    found = readContainerInto(*opened->container, memberPath, buffer, limit);
  else if (opened->reader != nullptr)
    found = extractArchiveMember(opened->reader, location.leafName(), memberPath, buffer, cancel,
                                 limit);
  buffer.finish();
  opened.reset();
  return found;
}

}  // namespace tsl
