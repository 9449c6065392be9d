#include "archive/archive_input.h"

#include "archive/archive_entry.h"
#include "core/file_stream.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tsl {

namespace {

// What a read handle made by openArchiveReader carries to its callbacks. The input is
// borrowed; the buffer belongs to the record, which the close callback frees.
struct ArchiveInputClient {
  explicit ArchiveInputClient(ArchiveInput& in) : input(in), buffer(kArchiveChunkSize, 0) {}

  ArchiveInput& input;
  std::vector<char> buffer;
};

la_ssize_t readCallback(archive* handle, void* data, const void** block) {
  auto* client = static_cast<ArchiveInputClient*>(data);
  const std::int64_t count = client->input.read(client->buffer.data(), client->buffer.size());
  if (count < 0) {
    archive_set_error(handle, EIO, "the archive's bytes could not be read");
    return ARCHIVE_FATAL;
  }
  *block = client->buffer.data();
  return static_cast<la_ssize_t>(count);
}

la_int64_t skipCallback(archive*, void* data, la_int64_t request) {
  auto* client = static_cast<ArchiveInputClient*>(data);
  ArchiveInput& input = client->input;
  if (request <= 0 || !input.seekable()) return 0;
  const std::int64_t before = input.position();
  std::int64_t target = before + request;
  if (input.size() >= 0) target = std::min(target, input.size());
  if (!input.seek(target)) return 0;
  return target - before;
}

la_int64_t seekCallback(archive*, void* data, la_int64_t offset, int whence) {
  auto* client = static_cast<ArchiveInputClient*>(data);
  ArchiveInput& input = client->input;
  std::int64_t target = offset;
  if (whence == SEEK_CUR) {
    target += input.position();
  } else if (whence == SEEK_END) {
    if (input.size() < 0) return ARCHIVE_FATAL;
    target += input.size();
  }
  if (!input.seek(target)) return ARCHIVE_FATAL;
  return target;
}

int closeCallback(archive*, void* data) {
  delete static_cast<ArchiveInputClient*>(data);
  return ARCHIVE_OK;
}

}  // namespace

std::uint64_t ArchiveInput::readAtOffset(std::uint64_t offset, void* buffer, std::uint64_t count) {
  if (!seekable()) return 0;
  if (offset > static_cast<std::uint64_t>(INT64_MAX) || !seek(static_cast<std::int64_t>(offset)))
    return 0;
  auto* out = static_cast<char*>(buffer);
  std::uint64_t total = 0;
  while (total < count) {
    const std::int64_t got = read(out + total, static_cast<size_t>(count - total));
    if (got <= 0) break;
    total += static_cast<std::uint64_t>(got);
  }
  return total;
}

std::unique_ptr<ArchiveInput> FileInput::open(const wxString& path) {
  const FileStatus status = statPath(path, 1);
  if (!status.exists || !status.isFile || status.isSpecial) return nullptr;
  std::FILE* stream = openFileStream(toFileName(path), "rb");
  if (stream == nullptr) return nullptr;
  return std::unique_ptr<ArchiveInput>(
      new FileInput(stream, static_cast<std::int64_t>(status.size)));
}

FileInput::~FileInput() { std::fclose(stream_); }

bool FileInput::seek(std::int64_t offset) {
  if (offset < 0 || offset > size_) return false;
  if (!seekFileStream(stream_, offset)) return false;
  position_ = offset;
  return true;
}

std::int64_t FileInput::read(void* buffer, size_t count) {
  const size_t got = std::fread(buffer, 1, count, stream_);
  if (got == 0 && std::ferror(stream_)) return -1;
  position_ += static_cast<std::int64_t>(got);
  return static_cast<std::int64_t>(got);
}

std::unique_ptr<ArchiveInput> MemoryInput::open(std::shared_ptr<const std::string> bytes) {
  if (!bytes) return nullptr;
  return std::unique_ptr<ArchiveInput>(new MemoryInput(std::move(bytes)));
}

bool MemoryInput::seek(std::int64_t offset) {
  if (offset < 0 || offset > size()) return false;
  position_ = offset;
  return true;
}

std::int64_t MemoryInput::read(void* buffer, size_t count) {
  const std::int64_t available = size() - position_;
  const size_t n = std::min(count, static_cast<size_t>(available > 0 ? available : 0));
  if (n == 0) return 0;
  std::memcpy(buffer, bytes_->data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return static_cast<std::int64_t>(n);
}

archive* openArchiveReader(ArchiveInput& input) {
  if (input.seekable() && !input.seek(0)) return nullptr;
  archive* handle = archive_read_new();
  if (handle == nullptr) return nullptr;
  archive_read_support_filter_all(handle);
  archive_read_support_format_all(handle);
  archive_read_set_callback_data(handle, new ArchiveInputClient(input));
  archive_read_set_read_callback(handle, readCallback);
  archive_read_set_skip_callback(handle, skipCallback);
  archive_read_set_close_callback(handle, closeCallback);
  if (input.seekable()) archive_read_set_seek_callback(handle, seekCallback);
  if (archive_read_open1(handle) < ARCHIVE_WARN) {
    archive_read_free(handle);
    return nullptr;
  }
  return handle;
}

std::string readUpTo(ArchiveInput& input, size_t count) {
  // The count may come from an untrusted header: grow with the data instead of reserving
  // it all up front.
  constexpr size_t kStep = 1 << 20;
  std::string bytes;
  while (bytes.size() < count) {
    const size_t old = bytes.size();
    const size_t want = std::min(count - old, std::max(kStep, old));
    bytes.resize(old + want);
    size_t filled = 0;
    while (filled < want) {
      const std::int64_t got = input.read(bytes.data() + old + filled, want - filled);
      if (got <= 0) {
        bytes.resize(old + filled);
        return bytes;
      }
      filled += static_cast<size_t>(got);
    }
  }
  return bytes;
}

}  // namespace tsl
