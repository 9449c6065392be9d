#include "archive/archive_input.h"

#include "archive/archive_entry.h"
#include "archive/cpio_sum.h"
#include "archive/gzip_check.h"
#include "archive/single_file.h"
#include "archive/unpacked_input.h"
#include "core/file_stream.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <archive.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tsl {

namespace {

// The archive library's reader of "new" cpio headers (magic 070701 or 070702, the form of
// initramfs images and RPM payloads) reads a member's name through its read-ahead buffer, which
// it first grows to the name size the header claims, eight hex digits: up to 4 GiB, allocated
// before it learns whether that many bytes follow. A name is a path, and paths end at a few
// kilobytes (4096 bytes on Linux); the library itself refuses symbolic link targets over 1 MiB
// in the same reader. So a claim over 1 MiB is never a real archive's: such a header is where
// the bytes handed to the library end, as if the file ended there.
constexpr std::uint64_t kLongestCpioName = 1048576;
constexpr size_t kNewcHeaderSize = 110;
constexpr size_t kNewcNameSizeAt = 94;

bool startsNewcCpio(const char* bytes, size_t length) {
  return length >= 6 && std::memcmp(bytes, "07070", 5) == 0 && (bytes[5] == '1' || bytes[5] == '2');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether the kNewcHeaderSize bytes at p are a header the library takes (it also finds one
// past bytes that are none, so any offset counts) claiming a name over the bound.
bool claimsOverlongName(const char* p) {
  if (!startsNewcCpio(p, kNewcHeaderSize)) return false;
  for (size_t i = 6; i < kNewcHeaderSize; ++i)
    if (hexValue(p[i]) < 0) return false;
  std::uint64_t size = 0;
  for (size_t i = kNewcNameSizeAt; i < kNewcNameSizeAt + 8; ++i)
    size = size * 16 + static_cast<std::uint64_t>(hexValue(p[i]));
  return size > kLongestCpioName;
}

// What a read handle made by openArchiveReader carries to its callbacks. The input is
// borrowed unless owned holds it; the buffer belongs to the record, which the close callback
// frees.
struct ArchiveInputClient {
  ArchiveInputClient(ArchiveInput& in, std::unique_ptr<ArchiveInput> own,
                     std::unique_ptr<CheckedGzipInput> gzip,
                     std::unique_ptr<UnpackedInput> apart = nullptr)
      : owned(std::move(own)),
        checked(std::move(gzip)),
        unpacked(std::move(apart)),
        base(in),
        input(unpacked ? static_cast<ArchiveInput&>(*unpacked)
                       : (checked ? static_cast<ArchiveInput&>(*checked) : in)),
        buffer(kArchiveChunkSize + kNewcHeaderSize, 0) {}

  // Freed after checked and unpacked, which read it.
  std::unique_ptr<ArchiveInput> owned;
  // A gzip stream is read through its check (gzip_check.h).
  std::unique_ptr<CheckedGzipInput> checked;
  // A stream unpacked apart from the handle, which reads what it gives (over checked, when
  // that is set).
  std::unique_ptr<UnpackedInput> unpacked;
  // What the caller gave, whose covering checks lie outside.
  ArchiveInput& base;
  ArchiveInput& input;
  std::vector<char> buffer;
  bool started = false;
  // A "new" cpio archive is screened: its bytes all pass through the read callback, the last
  // kNewcHeaderSize - 1 of each block held back until the header they may begin is whole.
  bool screening = false;
  bool cut = false;
  size_t held = 0;      // bytes kept back from the last block
  size_t heldFrom = 0;  // where they lie in the buffer
  // A cpio archive of the "crc" form has its members' sums checked on the bytes handed on.
  std::unique_ptr<CpioSumCheck> sums;
  // A cpio archive of the binary form has its headers' magic followed on the same bytes.
  std::unique_ptr<CpioBinaryHeaders> binary;
  // The covering checks outside the input, read once.
  bool coverRead = false;
  bool coverPassed = true;
  bool coverDamaged = false;
  std::string coverFailure;
};

// Hands on the first count bytes of the buffer: the sums follow them.
la_ssize_t handOn(ArchiveInputClient& client, size_t count) {
  if (client.sums) client.sums->feed(client.buffer.data(), count);
  return static_cast<la_ssize_t>(count);
}

// Reads until at least want bytes are in the buffer or the input ends; false on a failure.
bool fillTo(ArchiveInputClient& client, size_t& length, size_t want, bool& atEnd) {
  while (length < want) {
    const std::int64_t count =
        client.input.read(client.buffer.data() + length, client.buffer.size() - length);
    if (count < 0) return false;
    if (count == 0) {
      atEnd = true;
      return true;
    }
    length += static_cast<size_t>(count);
  }
  return true;
}

la_ssize_t readBlock(archive* handle, ArchiveInputClient* client, const void** block) {
  *block = client->buffer.data();
  if (client->cut) return 0;
  // The library is done with the last block once it asks for the next.
  size_t length = client->held;
  if (length != 0)
    std::memmove(client->buffer.data(), client->buffer.data() + client->heldFrom, length);
  client->held = 0;
  bool atEnd = false;
  bool ok = true;
  if (!client->started) {
    client->started = true;
    ok = fillTo(*client, length, 6, atEnd);
    client->screening = ok && startsNewcCpio(client->buffer.data(), length);
    if (client->screening && client->buffer[5] == '2')
      client->sums = std::make_unique<CpioSumCheck>();
  }
  if (ok && !client->screening) {
    if (length == 0 && (client->checked || client->unpacked)) {
      // The checked or unpacked stream's own bytes are handed over without a copy.
      const char* view = nullptr;
      const std::int64_t count =
          client->unpacked ? client->unpacked->readView(&view) : client->checked->readView(&view);
      if (count < 0) ok = false;
      if (count > 0) *block = view;
      if (ok) return static_cast<la_ssize_t>(count > 0 ? count : 0);
    } else if (length == 0) {
      const std::int64_t count = client->input.read(client->buffer.data(), kArchiveChunkSize);
      if (count < 0) ok = false;
      length = count > 0 ? static_cast<size_t>(count) : 0;
    }
    if (ok) return static_cast<la_ssize_t>(length);
  }
  if (ok) ok = fillTo(*client, length, kNewcHeaderSize, atEnd);
  if (!ok) {
    archive_set_error(handle, EIO, "the archive's bytes could not be read");
    return ARCHIVE_FATAL;
  }
  const char* bytes = client->buffer.data();
  const size_t starts = length >= kNewcHeaderSize ? length - kNewcHeaderSize + 1 : 0;
  for (size_t at = 0; at < starts; ++at) {
    if (bytes[at] == '0' && claimsOverlongName(bytes + at)) {
      client->cut = true;
      return handOn(*client, at);
    }
  }
  const size_t handed = atEnd ? length : starts;
  client->held = length - handed;
  client->heldFrom = handed;
  return handOn(*client, handed);
}

la_ssize_t readCallback(archive* handle, void* data, const void** block) {
  auto* client = static_cast<ArchiveInputClient*>(data);
  const bool first = !client->started;
  const la_ssize_t count = readBlock(handle, client, block);
  if (count <= 0) return count;
  const auto* bytes = static_cast<const char*>(*block);
  if (first && CpioBinaryHeaders::starts(bytes, static_cast<size_t>(count)))
    client->binary = std::make_unique<CpioBinaryHeaders>();
  if (client->binary) client->binary->feed(bytes, static_cast<size_t>(count));
  return count;
}

la_int64_t skipCallback(archive*, void* data, la_int64_t request) {
  auto* client = static_cast<ArchiveInputClient*>(data);
  ArchiveInput& input = client->input;
  // Skipped bytes would pass unscreened; the library reads them instead.
  if (request <= 0 || !input.seekable() || client->screening) return 0;
  const std::int64_t before = input.position();
  std::int64_t target = before + request;
  if (input.size() >= 0) target = std::min(target, input.size());
  if (!input.seek(target)) return 0;
  if (client->binary) client->binary->skip(target - before);
  return target - before;
}

la_int64_t seekCallback(archive*, void* data, la_int64_t offset, int whence) {
  auto* client = static_cast<ArchiveInputClient*>(data);
  ArchiveInput& input = client->input;
  std::int64_t target = offset;
  if (whence == SEEK_CUR) {
    target += input.position() - static_cast<std::int64_t>(client->held);
  } else if (whence == SEEK_END) {
    if (input.size() < 0) return ARCHIVE_FATAL;
    target += input.size();
  }
  if (!input.seek(target)) return ARCHIVE_FATAL;
  client->held = 0;
  client->cut = false;
  if (client->sums) client->sums->restartAt(target);
  if (client->binary) client->binary->restartAt(target);
  return target;
}

// The clients of the handles open, for finishArchiveStream, archiveStreamDamaged and
// archiveStreamFailure, which are given only the handle.
struct CheckedStreams {
  std::mutex lock;
  std::unordered_map<archive*, ArchiveInputClient*> byHandle;
};

CheckedStreams& checkedStreams() {
  static CheckedStreams streams;
  return streams;
}

ArchiveInputClient* clientOf(archive* handle) {
  CheckedStreams& streams = checkedStreams();
  std::lock_guard<std::mutex> guard(streams.lock);
  const auto found = streams.byHandle.find(handle);
  return found == streams.byHandle.end() ? nullptr : found->second;
}

CheckedGzipInput* checkedStreamOf(archive* handle) {
  ArchiveInputClient* client = clientOf(handle);
  return client == nullptr ? nullptr : client->checked.get();
}

// Why the handle's current member fails its cpio sum; empty when it does not, or the handle
// reads no cpio archive of the "crc" form.
std::string currentSumFailure(archive* handle) {
  ArchiveInputClient* client = clientOf(handle);
  if (client == nullptr || !client->sums) return {};
  return client->sums->failureAt(archive_read_header_position(handle));
}

int closeCallback(archive* handle, void* data) {
  auto* client = static_cast<ArchiveInputClient*>(data);
  {
    CheckedStreams& streams = checkedStreams();
    std::lock_guard<std::mutex> guard(streams.lock);
    const auto found = streams.byHandle.find(handle);
    if (found != streams.byHandle.end() && found->second == client) streams.byHandle.erase(found);
  }
  delete client;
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

namespace {

constexpr char kCpioCrcMagic[] = "070702";

// What the first bytes of a stream say it is compressed with, if anything.
enum class Packing { None, Gzip, Other };

Packing packingOf(std::string_view head) {
  if (CheckedGzipInput::startsGzip(head)) return Packing::Gzip;
  return looksLikeSingleCompressedFile(head.data(), head.size()) && head.size() >= 4
             ? Packing::Other
             : Packing::None;
}

// The stream of input unpacked apart, for a handle that must follow what it holds or read on
// to its end: null when the input is not compressed, or the stream holds no cpio archive of
// the "crc" or the binary form and readThrough does not ask for more.
struct Unpacking {
  std::unique_ptr<CheckedGzipInput> checked;
  std::unique_ptr<UnpackedInput> unpacked;
  // Some of the input was read: it must go back to its start before it is read otherwise.
  bool touched = false;
};

Unpacking unpackingOf(ArchiveInput& input, bool readThrough) {
  Unpacking result;
  // A stream read in order only is looked at only when the caller asks for it: looking reads
  // a first block of it, which a stream can give again only from what it still holds.
  if (!input.seekable() && !readThrough) return result;
  if (!input.rewind()) return result;
  result.touched = true;
  const std::string head = readUpTo(input, 8);
  if (!input.rewind()) return result;
  const Packing packing = packingOf(head);
  if (packing == Packing::None) return result;
  if (packing == Packing::Gzip && !input.seekable()) return result;
  if (packing == Packing::Gzip) result.checked = std::make_unique<CheckedGzipInput>(input);
  result.unpacked =
      UnpackedInput::open(result.checked ? static_cast<ArchiveInput&>(*result.checked) : input);
  if (!result.unpacked) {
    result.checked.reset();
    return result;
  }
  char magic[6];
  const std::int64_t got = result.unpacked->read(magic, sizeof magic);
  const bool followed =
      (got == sizeof magic && std::memcmp(magic, kCpioCrcMagic, sizeof magic) == 0) ||
      CpioBinaryHeaders::starts(magic, got > 0 ? static_cast<size_t>(got) : 0);
  if (!result.unpacked->seek(0) || !(followed || (readThrough && packing == Packing::Other))) {
    result.unpacked.reset();
    result.checked.reset();
  }
  return result;
}

archive* openReader(ArchiveInput& input, std::unique_ptr<ArchiveInput> owned,
                    const wxString& archiveName, bool readThrough) {
  if (input.seekable() && !input.seek(0)) return nullptr;
  Unpacking apart = unpackingOf(input, readThrough);
  if (apart.unpacked) {
    auto* client =
        new ArchiveInputClient(input, nullptr, std::move(apart.checked), std::move(apart.unpacked));
    archive* handle = archive_read_new();
    if (handle != nullptr) {
      archive_read_support_format_all(handle);
      archive_read_set_callback_data(handle, client);
      archive_read_set_read_callback(handle, readCallback);
      archive_read_set_skip_callback(handle, skipCallback);
      archive_read_set_close_callback(handle, closeCallback);
      if (archive_read_open1(handle) == ARCHIVE_OK) {
        client->owned = std::move(owned);
        CheckedStreams& streams = checkedStreams();
        std::lock_guard<std::mutex> guard(streams.lock);
        streams.byHandle[handle] = client;
        return handle;
      }
      // The close callback has freed the client.
      archive_read_free(handle);
    } else {
      delete client;
    }
    // No archive the unpacked stream holds: read the input as any other.
    if (!input.rewind()) return nullptr;
  } else if (apart.touched && !input.rewind()) {
    return nullptr;
  }
  // A gzip's first four bytes say whether it is one. A stream that cannot seek goes through
  // the checking reader whatever it holds: it hands on anything else as it is.
  bool gzip = !input.seekable();
  if (input.seekable()) {
    char head[4];
    gzip = input.readAtOffset(0, head, sizeof head) == sizeof head &&
           CheckedGzipInput::startsGzip(std::string_view(head, sizeof head));
    if (!input.seek(0)) return nullptr;
  }
  // A second attempt (a file compressed on its own) reads the input again from its start; the
  // client of a handle given up frees itself, so the input is handed over only to the one kept.
  ArchiveInputClient* client = nullptr;
  int attempts = 0;
  archive* handle = openArchiveHandle(
      [&](archive* opening) {
        if (attempts++ > 0 && !input.rewind()) return ARCHIVE_FATAL;
        client = new ArchiveInputClient(input, nullptr,
                                        gzip ? std::make_unique<CheckedGzipInput>(input) : nullptr);
        archive_read_set_callback_data(opening, client);
        archive_read_set_read_callback(opening, readCallback);
        archive_read_set_skip_callback(opening, skipCallback);
        archive_read_set_close_callback(opening, closeCallback);
        if (input.seekable()) archive_read_set_seek_callback(opening, seekCallback);
        return archive_read_open1(opening);
      },
      archiveName);
  if (handle != nullptr) {
    client->owned = std::move(owned);
    CheckedStreams& streams = checkedStreams();
    std::lock_guard<std::mutex> guard(streams.lock);
    streams.byHandle[handle] = client;
  }
  return handle;
}

}  // namespace

archive* openArchiveReader(ArchiveInput& input, const wxString& archiveName, bool readThrough) {
  return openReader(input, nullptr, archiveName, readThrough);
}

archive* openArchiveReader(std::unique_ptr<ArchiveInput> input, const wxString& archiveName,
                           bool readThrough) {
  if (!input) return nullptr;
  ArchiveInput& borrowed = *input;
  return openReader(borrowed, std::move(input), archiveName, readThrough);
}

bool finishArchiveStream(archive* handle, const CancelToken& cancel) {
  ArchiveInputClient* client = clientOf(handle);
  if (client == nullptr) return true;
  // The unpacked stream reads the checked one, which checks the trailers it passes.
  if (client->unpacked && !client->unpacked->finish(cancel)) return false;
  if (client->checked && !client->checked->finish(cancel)) return false;
  if (!client->coverRead) {
    client->coverRead = true;
    client->coverPassed =
        client->base.readCoveringChecks(client->coverFailure, client->coverDamaged, cancel);
    if (!client->coverPassed && client->coverFailure.empty())
      client->coverFailure = "the archive around it could not be read to its end";
  }
  return client->coverPassed;
}

bool archiveCheckedLater(archive* handle) {
  ArchiveInputClient* client = clientOf(handle);
  if (client == nullptr) return false;
  return client->unpacked || (client->checked && client->checked->sawGzip()) ||
         client->base.checkedLater();
}

bool archiveStreamDamaged(archive* handle) {
  ArchiveInputClient* client = clientOf(handle);
  if (client == nullptr) return false;
  if (client->checked && client->checked->failedCheck()) return true;
  if (!client->coverPassed && client->coverDamaged) return true;
  return !currentSumFailure(handle).empty();
}

bool archiveMemberCheckFailed(archive* handle) {
  if (!currentSumFailure(handle).empty()) return true;
  ArchiveInputClient* client = clientOf(handle);
  if (client != nullptr &&
      ((client->checked && !client->checked->failure().empty()) ||
       (client->unpacked && !client->unpacked->failure().empty()) || !client->coverPassed))
    return false;
  switch (archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return archive_filter_count(handle) <= 1;
    default:
      return false;
  }
}

std::int64_t archiveBytesTaken(archive* handle) {
  if (CheckedGzipInput* checked = checkedStreamOf(handle)) return checked->sourceTaken();
  if (ArchiveInputClient* client = clientOf(handle); client && client->unpacked)
    return client->base.position();
  return archive_filter_bytes(handle, -1);
}

std::string archiveStreamFailure(archive* handle, bool* failedCheck) {
  if (failedCheck != nullptr) *failedCheck = false;
  if (std::string sum = currentSumFailure(handle); !sum.empty()) {
    if (failedCheck != nullptr) *failedCheck = true;
    return sum;
  }
  ArchiveInputClient* client = clientOf(handle);
  if (CheckedGzipInput* checked = client ? client->checked.get() : nullptr;
      checked && !checked->failure().empty()) {
    if (failedCheck != nullptr) *failedCheck = checked->failedCheck();
    return checked->failure();
  }
  if (UnpackedInput* unpacked = client ? client->unpacked.get() : nullptr;
      unpacked && !unpacked->failure().empty()) {
    if (failedCheck != nullptr) *failedCheck = namesFailedCheck(unpacked->failure());
    return unpacked->failure();
  }
  if (client != nullptr && !client->coverPassed) {
    if (failedCheck != nullptr) *failedCheck = client->coverDamaged;
    return client->coverFailure;
  }
  const char* text = handle == nullptr ? nullptr : archive_error_string(handle);
  return text == nullptr ? std::string() : std::string(text);
}

bool namesFailedCheck(const std::string& text) {
  for (const char* word : {"CRC", "checksum", "size error", "Corrupted input data",
                           "bzip decompression failed", "integrity"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

bool headerFoundPastDamage(archive* handle, int status) {
  if (handle == nullptr) return false;
  if (status == ARCHIVE_OK || status == ARCHIVE_WARN) {
    ArchiveInputClient* client = clientOf(handle);
    if (client != nullptr && client->binary &&
        client->binary->damagedAt(archive_read_header_position(handle)))
      return true;
  }
  if (status != ARCHIVE_WARN) return false;
  const char* text = archive_error_string(handle);
  return text != nullptr && std::strstr(text, "before finding valid header") != nullptr;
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
