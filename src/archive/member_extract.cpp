#include "archive/member_extract.h"

#include "archive/archive_entry.h"
#include "archive/container_image.h"
#include "archive/content_buffer.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "core/file_stream.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace tsl {

namespace {

// The archive file handed to the library through callbacks of its own, so the file can be
// closed while the buffer holds the producer back and reopened where it was.
struct ArchiveFileClient {
  explicit ArchiveFileClient(wxString archivePath)
      : path(std::move(archivePath)), readBuffer(kArchiveChunkSize) {}
  ~ArchiveFileClient() { close(); }

  bool open() {
    stream = openFileStream(toFileName(path), "rb");
    if (stream == nullptr) return false;
    struct stat st {};
    if (::fstat(fileno(stream), &st) == 0) {
      size = st.st_size;
      second = st.st_mtim.tv_sec < 0 ? -1 : st.st_mtim.tv_sec;
    }
    return true;
  }

  la_ssize_t read(const void** data) {
    *data = readBuffer.data();
    if (stream == nullptr) return -1;
    const size_t got = std::fread(readBuffer.data(), 1, readBuffer.size(), stream);
    if (got == 0 && std::ferror(stream)) return -1;
    position += static_cast<std::int64_t>(got);
    return static_cast<la_ssize_t>(got);
  }

  la_int64_t seek(la_int64_t offset, int whence) {
    if (stream == nullptr) return -1;
    std::int64_t target = offset;
    if (whence == SEEK_CUR)
      target = position + offset;
    else if (whence == SEEK_END)
      target = size + offset;
    if (target < 0 || !seekFileStream(stream, target)) return -1;
    position = target;
    return target;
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
    const std::int64_t oldSize = size;
    const std::int64_t oldSecond = second;
    if (!open()) return false;
    if (size == oldSize && second == oldSecond) return seekFileStream(stream, position);
    closeStream();
    return false;
  }

  wxString path;
  std::FILE* stream = nullptr;
  std::vector<char> readBuffer;
  std::int64_t position = 0;
  std::int64_t size = 0;
  std::int64_t second = 0;
};

la_ssize_t clientRead(archive*, void* data, const void** buffer) {
  return static_cast<ArchiveFileClient*>(data)->read(buffer);
}

la_int64_t clientSeek(archive*, void* data, la_int64_t offset, int whence) {
  return static_cast<ArchiveFileClient*>(data)->seek(offset, whence);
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
  for (bool first = true;; first = false) {
    const int result = archive_read_next_header(handle, &entry);
    // The one empty member of a file compressed on its own that holds nothing.
    if (result == ARCHIVE_EOF && first && readsEmptySingleFile(handle, archiveName))
      return memberPath.empty() ||
             memberPath == normalizeMemberPath(
                               singleFileMemberName(archiveName, archive_filter_count(handle) - 1));
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) return false;
    if (!cancel.keepGoing()) return false;
    if (memberPath.empty()) break;
    nameSingleFileEntry(handle, entry, archiveName);
    if (normalizeMemberPath(archiveEntryPath(entry)) == memberPath) break;
  }
  // A header that tells the size spares copying a member that would only be thrown away.
  if (archive_entry_size_is_set(entry) != 0 && overLimit(limit, buffer, archive_entry_size(entry)))
    return true;
  std::vector<char> piece(kArchiveChunkSize);
  for (;;) {
    const la_ssize_t got = archive_read_data(handle, piece.data(), piece.size());
    if (got <= 0) break;
    if (overLimit(limit, buffer, got)) break;
    if (!buffer.append(piece.data(), static_cast<size_t>(got))) break;
    if (!cancel.keepGoing()) break;
  }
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
    // The raw format alone reads the one stream of an empty member path; anything else is
    // looked for among the members, a file compressed on its own having one.
    std::unique_ptr<ArchiveFileClient> opened;
    const auto open = [&](archive* opening) {
      opened = std::make_unique<ArchiveFileClient>(location.archivePath);
      archive_read_set_seek_callback(opening, clientSeek);
      if (!opened->open()) return ARCHIVE_FATAL;
      return archive_read_open(opening, opened.get(), nullptr, clientRead, nullptr) == ARCHIVE_OK
                 ? ARCHIVE_OK
                 : ARCHIVE_FATAL;
    };
    archive* handle = nullptr;
    if (memberPath.empty()) {
      handle = archive_read_new();
      if (handle != nullptr) {
        archive_read_support_filter_all(handle);
        archive_read_support_format_raw(handle);
        if (open(handle) != ARCHIVE_OK) {
          archive_read_free(handle);
          handle = nullptr;
        }
      }
    } else {
      handle = openArchiveHandle(open, location.leafName());
    }
    if (handle == nullptr) {
      buffer.finish();
      return false;
    }
    ArchiveFileClient& client = *opened;
    buffer.setPauseHook([&client](bool waiting) { return client.pause(waiting); });
    const bool found =
        extractArchiveMember(handle, location.leafName(), memberPath, buffer, cancel, limit);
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
