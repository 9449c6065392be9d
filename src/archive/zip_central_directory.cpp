/*
 * Searches the tail of the file backwards for the end record and takes the member count and
 * directory size from it, or from the ZIP64 record when either field holds its maximum value. It
 * then reads the directory in one piece and steps through its records, collecting names. A single
 * buffer serves every read, so values must be taken out of it before the next one. A failed check
 * drops the names gathered so far and returns no value.
 */
#include "archive/zip_central_directory.h"

#include "core/byte_order.h"
#include "core/file_stream.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tsl {

namespace {

constexpr std::uint64_t kEndRecordSize = 22;
// The end record closes with a comment whose length is a 16-bit field, so the record starts at
// most 22 + 65535 bytes before the end of the file.
constexpr std::uint64_t kMaxTail = kEndRecordSize + 65535;
constexpr std::uint64_t kLocatorSize = 20;
constexpr std::uint64_t kZip64RecordRead = 56;
constexpr std::uint64_t kHeaderSize = 46;
// A corrupt size must not make us allocate without limit.
constexpr std::uint64_t kMaxDirectorySize = 268435456;

constexpr unsigned char kEndSignature[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr unsigned char kLocatorSignature[4] = {0x50, 0x4B, 0x06, 0x07};
constexpr unsigned char kZip64Signature[4] = {0x50, 0x4B, 0x06, 0x06};
constexpr unsigned char kHeaderSignature[4] = {0x50, 0x4B, 0x01, 0x02};

constexpr unsigned kHostUnix = 3;

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

bool hasSignature(const unsigned char* p, const unsigned char (&signature)[4]) {
  return std::memcmp(p, signature, 4) == 0;
}

// One seek and one read of exactly the wanted length; a short read is a failure.
bool readAt(std::FILE* stream, std::uint64_t offset, std::uint64_t length,
            std::vector<unsigned char>& out) {
  out.resize(static_cast<size_t>(length));
  if (!seekFileStream(stream, static_cast<std::int64_t>(offset))) return false;
  return length == 0 || std::fread(out.data(), 1, out.size(), stream) == out.size();
}

}  // namespace

std::optional<std::unordered_set<std::string>> readZipNamesWithoutPermissions(
    const wxString& path) {
  const FileStatus status = statPath(path, 1);
  if (!status.exists || !status.isFile || status.isSpecial || status.size < kEndRecordSize)
    return std::nullopt;
  const std::uint64_t size = status.size;
  Stream stream(openFileStream(toFileName(path), "rb"));
  if (!stream) return std::nullopt;

  std::vector<unsigned char> buffer;
  const std::uint64_t tail = std::min(size, kMaxTail);
  if (!readAt(stream.get(), size - tail, tail, buffer)) return std::nullopt;

  // The record nearest the end wins; the comment length plays no part.
  std::uint64_t found = UINT64_MAX;
  // The size check above makes tail at least 22, so the unsigned start value cannot wrap. With a
  // tail of exactly 22, pos starts at 1 and only offset 0 is tested.
  for (std::uint64_t pos = tail - kEndRecordSize + 1; pos-- > 0;) {
    if (hasSignature(&buffer[pos], kEndSignature)) {
      found = pos;
      break;
    }
  }
  if (found == UINT64_MAX) return std::nullopt;
  // Turns the buffer position into a file offset. For a file of 100000 bytes the tail starts at
  // 34443, so a record found at 65535 lies at 99978, the last 22 bytes.
  std::uint64_t end = size - tail + found;
  std::uint64_t count = readLe16(&buffer[found + 10]);
  std::uint64_t directorySize = readLe32(&buffer[found + 12]);

  if (count == 0xFFFF || directorySize == 0xFFFFFFFF) {
    if (end < kLocatorSize) return std::nullopt;
    if (!readAt(stream.get(), end - kLocatorSize, kLocatorSize, buffer) ||
        !hasSignature(buffer.data(), kLocatorSignature))
      return std::nullopt;
    const std::uint64_t recordOffset = readLe64(&buffer[8]);
    // The offset is later cast to a signed 64-bit value for seeking, so one with the top bit set
    // would turn negative.
    if ((recordOffset >> 63) != 0 || recordOffset >= end) return std::nullopt;
    if (!readAt(stream.get(), recordOffset, kZip64RecordRead, buffer) ||
        !hasSignature(buffer.data(), kZip64Signature))
      return std::nullopt;
    count = readLe64(&buffer[32]);
    directorySize = readLe64(&buffer[40]);
    end = recordOffset;
  }
  // The directory is taken to end where the end record begins, so a stub prepended to the
  // archive (a self-extractor) does not matter although it shifts every stored offset.
  if (directorySize > kMaxDirectorySize || directorySize > end) return std::nullopt;
  if (!readAt(stream.get(), end - directorySize, directorySize, buffer)) return std::nullopt;

  std::unordered_set<std::string> names;
  std::uint64_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // The extra field and comment lengths are added to the position without a check, so it can be
    // past the end here. Testing that first keeps the unsigned subtraction from wrapping to a huge
    // value.
    if (at > directorySize || directorySize - at < kHeaderSize) return std::nullopt;
    const unsigned char* header = &buffer[at];
    if (!hasSignature(header, kHeaderSignature)) return std::nullopt;
    const std::uint64_t nameLength = readLe16(header + 28);
    const std::uint64_t extraLength = readLe16(header + 30);
    const std::uint64_t commentLength = readLe16(header + 32);
    if (directorySize - at - kHeaderSize < nameLength) return std::nullopt;
    // Bit 4 of the host byte turns Unix (3) into OS X (19); both store Unix modes.
    const bool unixHost = (header[5] & 0xEF) == kHostUnix;
    // Bytes 40 and 41 hold the Unix mode, low byte first, and the high four bits of byte 41 are
    // the file type. Mode 0100644 is 0x81A4, so byte 40 is 0xA4 and the member has permissions;
    // 0100000 is 0x8000 and counts as having none.
    const bool hasPermissionBits = header[40] != 0 || (header[41] & 0x0F) != 0;
    if (!unixHost || !hasPermissionBits)
      names.emplace(reinterpret_cast<const char*>(header + kHeaderSize), nameLength);
    at += kHeaderSize + nameLength + extraLength + commentLength;
  }
  return names;
}

}  // namespace tsl
