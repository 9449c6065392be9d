/*
 * Turns a compressed source into a plain byte stream by letting libarchive undo the filters and
 * treat the result as one raw entry. start builds the library handle, nextBlock fetches one
 * unpacked block at a time, and read, readView, seek and finish all work on that current block.
 * Between calls position_ lies within the block or exactly at its end, which is what makes the
 * offset arithmetic valid.
 */
#include "archive/unpacked_input.h"

#include "archive/archive_entry.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tsl {

namespace {

// What the source handle's callbacks read: the compressed bytes, a block at a time.
struct SourceClient {
  ArchiveInput& input;
  std::vector<char> buffer = std::vector<char>(kArchiveChunkSize);
};

// Hands libarchive the client's own buffer, which is overwritten only when the next block is asked
// for; 0 bytes tells the library that the source has ended.
la_ssize_t readSource(archive* handle, void* data, const void** block) {
  auto* client = static_cast<SourceClient*>(data);
  *block = client->buffer.data();
  const std::int64_t got = client->input.read(client->buffer.data(), client->buffer.size());
  if (got < 0) {
    archive_set_error(handle, EIO, "the archive's bytes could not be read");
    return ARCHIVE_FATAL;
  }
  return static_cast<la_ssize_t>(got);
}

int closeSource(archive*, void* data) {
  delete static_cast<SourceClient*>(data);
  return ARCHIVE_OK;
}

}  // namespace

std::unique_ptr<UnpackedInput> UnpackedInput::open(ArchiveInput& source) {
  std::unique_ptr<UnpackedInput> input(new UnpackedInput(source));
  if (!input->start()) return nullptr;
  return input;
}

UnpackedInput::~UnpackedInput() { close(); }

void UnpackedInput::close() {
  if (handle_ != nullptr) archive_read_free(handle_);
  handle_ = nullptr;
  block_ = nullptr;
  blockSize_ = 0;
}

bool UnpackedInput::start() {
  close();
  position_ = 0;
  blockStart_ = 0;
  ended_ = false;
  failure_.clear();
  // seek also comes here to go back to the start, when the source stands wherever the last pass
  // left it.
  if (!source_.rewind()) return false;
  handle_ = archive_read_new();
  if (handle_ == nullptr) return false;
  archive_read_support_filter_all(handle_);
  // The raw format takes the whole unpacked stream as one entry.
  archive_read_support_format_raw(handle_);
  // closeSource frees the client when the library closes the handle, so it is not deleted here.
  auto* client = new SourceClient{source_};
  archive_read_set_callback_data(handle_, client);
  archive_read_set_read_callback(handle_, readSource);
  archive_read_set_close_callback(handle_, closeSource);
  archive_entry* entry = nullptr;
  if (archive_read_open1(handle_) != ARCHIVE_OK ||
      archive_read_next_header(handle_, &entry) != ARCHIVE_OK) {
    close();
    return false;
  }
  return true;
}

bool UnpackedInput::nextBlock() {
  blockStart_ += static_cast<std::int64_t>(blockSize_);
  block_ = nullptr;
  blockSize_ = 0;
  if (handle_ == nullptr || ended_ || !failure_.empty()) return false;
  for (;;) {
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(handle_, &data, &size, &offset);
    if (result == ARCHIVE_EOF) {
      ended_ = true;
      return false;
    }
    // Codes below ARCHIVE_WARN are real failures; a mere warning still lets the block through.
    if (result < ARCHIVE_WARN) {
      const char* text = archive_error_string(handle_);
      failure_ = text != nullptr && *text != '\0' ? text : "the stream could not be unpacked";
      return false;
    }
    if (size == 0) continue;
    block_ = static_cast<const char*>(data);
    blockSize_ = size;
    return true;
  }
}

std::int64_t UnpackedInput::read(void* buffer, size_t count) {
  if (count == 0) return 0;
  const std::int64_t blockEnd = blockStart_ + static_cast<std::int64_t>(blockSize_);
  if (position_ >= blockEnd) {
    if (!nextBlock()) return failure_.empty() ? 0 : -1;
  }
  // With a block of 500 bytes at offset 1000 and position_ 1200, a read of 1000 bytes copies only
  // the 300 left and moves to 1500. Callers must expect such short reads; the next one fetches a
  // new block.
  const auto at = static_cast<size_t>(position_ - blockStart_);
  const size_t length = std::min(count, blockSize_ - at);
  std::memcpy(buffer, block_ + at, length);
  position_ += static_cast<std::int64_t>(length);
  return static_cast<std::int64_t>(length);
}

std::int64_t UnpackedInput::readView(const char** data) {
  const std::int64_t blockEnd = blockStart_ + static_cast<std::int64_t>(blockSize_);
  if (position_ >= blockEnd) {
    if (!nextBlock()) return failure_.empty() ? 0 : -1;
  }
  const auto at = static_cast<size_t>(position_ - blockStart_);
  *data = block_ + at;
  position_ = blockStart_ + static_cast<std::int64_t>(blockSize_);
  return static_cast<std::int64_t>(blockSize_ - at);
}

bool UnpackedInput::seek(std::int64_t offset) {
  if (offset < 0) return false;
  if (offset < blockStart_) {
    if (offset != 0 || !start()) return false;
  }
  // Forward over whole blocks without a copy.
  while (offset > blockStart_ + static_cast<std::int64_t>(blockSize_)) {
    // The position moves to the block's end first, so that it still matches blockStart_ if no
    // further block comes.
    position_ = blockStart_ + static_cast<std::int64_t>(blockSize_);
    if (!nextBlock()) return false;
  }
  position_ = offset;
  return true;
}

bool UnpackedInput::finish(const CancelToken& cancel) {
  while (cancel.keepGoing() && nextBlock()) {
  }
  if (!cancel.keepGoing()) return false;
  // The last nextBlock left an empty block at the stream's end, so nothing remains to be read from
  // here.
  position_ = blockStart_;
  return ended_;
}

}  // namespace tsl
