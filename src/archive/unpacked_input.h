// A compressed stream unpacked by the archive library's filters alone, as an input for a second
// read handle that reads the archive inside it. The archive's reader stops at the archive's end
// (a tar's two empty blocks), while the check that covers the stream's data (xz's block check
// and index, zstd's checksum, bzip2's and lzip's CRCs) lies at the stream's end: read so, the
// stream can be read on to its end once the archive is done, and its checks read.
//
// The input moves forward only: a seek goes forward (unpacking what it passes over, without a
// copy), back within the block last unpacked, or back to the start, which unpacks again from
// the source's first byte. Its size is unknown.
//
// One thread at a time, like the ArchiveInput it reads.
#pragma once

#include "archive/archive_input.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct archive;

namespace tsl {

class UnpackedInput final : public ArchiveInput {
 public:
  // Unpacks source, which must outlive this input and be able to go back to its start; null
  // when the library cannot open it.
  static std::unique_ptr<UnpackedInput> open(ArchiveInput& source);
  ~UnpackedInput() override;
  UnpackedInput(const UnpackedInput&) = delete;
  UnpackedInput& operator=(const UnpackedInput&) = delete;

  std::int64_t size() const override { return -1; }
  bool seekable() const override { return true; }
  std::int64_t position() const override { return position_; }
  bool seek(std::int64_t offset) override;
  std::int64_t read(void* buffer, size_t count) override;
  // Like read, but hands out the rest of the block where it lies, valid until the next read or
  // seek: the number of bytes at *data, 0 at the end, negative on a failure.
  std::int64_t readView(const char** data);

  // Unpacks what the reader of the archive has not taken, without handing it on, up to the
  // stream's end. True when the stream ended there with every check passed.
  bool finish(const CancelToken& cancel = {});
  // Whether the stream was unpacked to its end with every check passed.
  bool ended() const { return ended_; }
  // Why the unpacking failed, in the library's words; empty while it has not.
  const std::string& failure() const { return failure_; }

 private:
  explicit UnpackedInput(ArchiveInput& source) : source_(source) {}
  bool start();
  void close();
  // Makes the next unpacked block the current one; false at the end or on a failure.
  bool nextBlock();

  ArchiveInput& source_;
  archive* handle_ = nullptr;
  const char* block_ = nullptr;
  std::int64_t blockStart_ = 0;  // the stream offset of the block's first byte
  size_t blockSize_ = 0;
  std::int64_t position_ = 0;
  bool ended_ = false;
  std::string failure_;
};

}  // namespace tsl
