/*
 * Lets a file that is nothing but one compressed stream pass for an archive with a single member.
 * Opening tries the library's archive formats first and falls back to the raw format only for a
 * fitting name; the member's name then comes from the file's own name and the number of filters
 * that unpacked it. Since such a stream has no directory, its size and time are taken from the
 * gzip, xz or Zstandard framing, by parsers that work on byte ranges alone and give nothing when
 * the bytes do not fit. No state is kept between calls.
 */
#include "archive/single_file.h"

#include "archive/archive_input.h"
#include "archive/archive_recognition.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

namespace tsl {

namespace {

// Written in lower case because singleFileMemberName lowers the name before comparing. None of
// them is the ending of another, so their order does not affect which one matches.
constexpr std::array<std::string_view, 7> kSuffixes = {".gz", ".bz2",  ".xz", ".zst",
                                                       ".lz", ".lzma", ".z"};

// gzip, bzip2, xz, Zstandard, lzip and compress.
constexpr std::array<std::string_view, 6> kSignatures = {
    std::string_view("\x1f\x8b", 2),
    std::string_view("BZh", 3),
    std::string_view("\xfd\x37\x7a\x58\x5a\x00", 6),
    std::string_view("\x28\xb5\x2f\xfd", 4),
    std::string_view("LZIP", 4),
    std::string_view("\x1f\x9d", 2)};

// Needs at least four bytes, which the callers check first. The cast to unsigned char keeps a byte
// of 0x80 or more from being sign-extended over the others: f4 01 00 00 gives 0x1f4, or 500.
std::uint32_t littleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  return value;
}

// A gzip header is 10 bytes and its trailer 8; the shortest deflate stream is 2.
constexpr std::uint64_t kGzipHeader = 10;
constexpr std::uint64_t kShortestGzip = kGzipHeader + 2 + 8;
constexpr std::uint64_t kGzipSizeWraps = std::uint64_t{1} << 32;

}  // namespace

SingleFileFacts gzipRecordedFacts(std::string_view head, std::string_view tail,
                                  std::uint64_t fileLength) {
  SingleFileFacts facts;
  // Four bytes of tail are enough, but head must hold the whole fixed header, as the time is read
  // from its bytes 4 to 7.
  if (head.size() < kGzipHeader || tail.size() < 4 || fileLength < kShortestGzip) return facts;
  // The signature and the one compression method gzip defines (deflate).
  if (!head.starts_with(std::string_view("\x1f\x8b\x08", 3))) return facts;
  if (const std::uint32_t time = littleEndian32(head.substr(4)); time != 0)
    facts.modified = static_cast<std::int64_t>(time);
  // The limit is compared with the compressed length. The size is counted back from the end of
  // tail, so a caller may pass more than the last four bytes.
  if (fileLength < kGzipSizeWraps) facts.size = littleEndian32(tail.substr(tail.size() - 4));
  return facts;
}

namespace {

// A variable-length integer of xz (seven bits a byte, lowest first, at most nine bytes);
// none when it runs past the end or is too long.
std::optional<std::uint64_t> xzNumber(std::string_view bytes, size_t& at) {
  std::uint64_t value = 0;
  // Nine bytes of seven bits fill 63 bits, so the shifts stay within the value. The bytes 80 01
  // give 0 + (1 << 7) = 128, and at is left behind the last byte read, ready for the next number.
  for (int i = 0; i < 9; ++i) {
    if (at >= bytes.size()) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
    // A clear top bit ends the number. A last byte of zero after others would only lengthen the
    // encoding, which xz forbids; a single zero byte is the number 0.
    if ((byte & 0x80) == 0) return (i > 0 && byte == 0) ? std::nullopt : std::optional(value);
  }
  return std::nullopt;
}

// The bytes at the end of a file read for its xz index: a footer and an index of up to this
// many bytes, enough for some 400,000 blocks.
constexpr std::uint64_t kXzTailLimit = 4194304;
constexpr std::uint64_t kXzHeader = 12;
constexpr std::uint64_t kXzFooter = 12;

}  // namespace

std::optional<std::uint64_t> xzRecordedSize(std::string_view tail, std::uint64_t fileLength) {
  if (tail.size() < kXzFooter || fileLength < kXzHeader + kXzFooter || tail.size() > fileLength)
    return std::nullopt;
  const std::string_view footer = tail.substr(tail.size() - kXzFooter);
  if (footer.substr(10) != "YZ") return std::nullopt;
  // The footer stores the index size in units of four bytes, less one: a stored 1 means (1 + 1) *
  // 4 = 8 bytes. The sum is done in 64 bits so that the largest stored value does not wrap.
  const std::uint64_t indexSize = (std::uint64_t{littleEndian32(footer.substr(4))} + 1) * 4;
  // The index must lie wholly within tail, or the substr below would start before it. An index
  // larger than what the caller read therefore gives no size.
  if (indexSize + kXzFooter > tail.size() || indexSize + kXzFooter + kXzHeader > fileLength)
    return std::nullopt;
  const std::string_view index = tail.substr(tail.size() - kXzFooter - indexSize, indexSize);
  size_t at = 0;
  // A zero byte marks an index, where a block header would have another value. The index is at
  // least four bytes long, so this first byte exists.
  if (index[at++] != '\0') return std::nullopt;
  const std::optional<std::uint64_t> records = xzNumber(index, at);
  // A record takes at least two bytes, so a count above the index's own length is damage; refusing
  // it here also bounds the loop.
  if (!records || *records > indexSize) return std::nullopt;
  std::uint64_t blocks = 0;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < *records; ++i) {
    // Each record is a pair in this order, the block's length without padding and then its
    // unpacked size. Both calls advance at, so they cannot be swapped.
    const std::optional<std::uint64_t> unpadded = xzNumber(index, at);
    const std::optional<std::uint64_t> size = xzNumber(index, at);
    // Limiting each number as well as the running sums keeps the additions below from wrapping:
    // total is at most 2^62 before a size of at most 2^62 is added.
    if (!unpadded || !size || *unpadded > fileLength || *size > (std::uint64_t{1} << 62))
      return std::nullopt;
    // Blocks are padded to a multiple of four in the file but recorded without it: 61 counts as
    // 64. With a 12-byte header, an 8-byte index and a 12-byte footer, a file of that one block
    // must be 96 bytes long.
    blocks += (*unpadded + 3) / 4 * 4;
    total += *size;
    if (blocks > fileLength || total > (std::uint64_t{1} << 62)) return std::nullopt;
  }
  // The index's padding and check follow; the blocks with the header, the index and the
  // footer must be the whole file, which rules out a second stream or padding after it.
  if (at + 4 > indexSize || kXzHeader + blocks + indexSize + kXzFooter != fileLength)
    return std::nullopt;
  return total;
}

std::optional<std::uint64_t> zstdRecordedSize(std::string_view head) {
  if (!head.starts_with(std::string_view("\x28\xb5\x2f\xfd", 4)) || head.size() < 5)
    return std::nullopt;
  const auto descriptor = static_cast<unsigned char>(head[4]);
  const unsigned sizeFlag = descriptor >> 6;
  const bool singleSegment = (descriptor & 0x20) != 0;
  if ((descriptor & 0x08) != 0) return std::nullopt;  // reserved bit
  static constexpr size_t kDictionaryBytes[4] = {0, 1, 2, 4};
  static constexpr size_t kSizeBytes[4] = {0, 2, 4, 8};
  // The size flag 0 is ambiguous: in a single-segment frame the size takes one byte, otherwise
  // none is recorded and there is nothing to return.
  const size_t sizeBytes = sizeFlag == 0 ? (singleSegment ? 1 : 0) : kSizeBytes[sizeFlag];
  if (sizeBytes == 0) return std::nullopt;
  // The size follows the signature and descriptor (5 bytes), a window byte that single-segment
  // frames leave out, and a dictionary id of 0 to 4 bytes. The furthest end is 5 + 1 + 4 + 8 = 18,
  // the length the caller reads.
  const size_t at = 5 + (singleSegment ? 0 : 1) + kDictionaryBytes[descriptor & 3];
  if (head.size() < at + sizeBytes) return std::nullopt;
  std::uint64_t value = 0;
  for (size_t i = sizeBytes; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(head[at + i]);
  // The two-byte form is stored less 256, since smaller sizes fit in one byte: f4 00 is 244 and
  // stands for 500.
  if (sizeBytes == 2) value += 256;
  return value;
}

SingleFileFacts recordedSingleFileFacts(archive* handle, const wxString& path) {
  if (handle == nullptr || path.empty()) return {};
  const int format = archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK;
  // The empty format is let through as well, because a compressed empty file is reported that way.
  if (format != ARCHIVE_FORMAT_RAW && format != ARCHIVE_FORMAT_EMPTY) return {};
  // Two filters are one decompressor and the library's own reader of the file. More would mean a
  // stream compressed repeatedly.
  if (archive_filter_count(handle) != 2) return {};
  const int filter = archive_filter_code(handle, 0);
  if (filter != ARCHIVE_FILTER_GZIP && filter != ARCHIVE_FILTER_XZ && filter != ARCHIVE_FILTER_ZSTD)
    return {};
  const std::unique_ptr<ArchiveInput> input = FileInput::open(path);
  // The gzip minimum is applied to all three formats. It also keeps the seek to the gzip trailer
  // below from landing before the file's start.
  if (!input || input->size() < static_cast<std::int64_t>(kShortestGzip)) return {};
  const auto length = static_cast<std::uint64_t>(input->size());
  if (filter == ARCHIVE_FILTER_ZSTD) {
    char head[18];
    const std::int64_t got = input->read(head, sizeof head);
    // A short read is acceptable here, as zstdRecordedSize checks that the field it needs is
    // present. The xz and gzip branches need their full byte counts.
    if (got <= 0) return {};
    return {zstdRecordedSize(std::string_view(head, static_cast<size_t>(got))), std::nullopt};
  }
  if (filter == ARCHIVE_FILTER_XZ) {
    // A file shorter than the limit is read whole, so length - want is then 0 and never negative.
    const std::uint64_t want = std::min(length, kXzTailLimit);
    std::string tail(want, '\0');
    if (!input->seek(static_cast<std::int64_t>(length - want)) ||
        input->read(tail.data(), static_cast<std::int64_t>(want)) !=
            static_cast<std::int64_t>(want))
      return {};
    return {xzRecordedSize(tail, length), std::nullopt};
  }
  char head[kGzipHeader];
  char tail[4];
  if (input->read(head, sizeof head) != static_cast<std::int64_t>(sizeof head) ||
      !input->seek(input->size() - static_cast<std::int64_t>(sizeof tail)) ||
      input->read(tail, sizeof tail) != static_cast<std::int64_t>(sizeof tail))
    return {};
  return gzipRecordedFacts(std::string_view(head, sizeof head), std::string_view(tail, sizeof tail),
                           static_cast<std::uint64_t>(input->size()));
}

void applySingleFileFacts(const SingleFileFacts& facts, archive_entry* entry) {
  if (entry == nullptr) return;
  if (facts.size && archive_entry_size_is_set(entry) == 0)
    archive_entry_set_size(entry, static_cast<la_int64_t>(*facts.size));
  // The library may have taken a time from whichever member of the stream it read last.
  if (facts.modified) archive_entry_set_mtime(entry, static_cast<time_t>(*facts.modified), 0);
}

// A plain file of no bytes also gives the empty format, but no filter unpacked it; the filter
// tests keep it from gaining a member.
bool readsEmptySingleFile(archive* handle, const wxString& archiveName) {
  return handle != nullptr &&
         (archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_EMPTY &&
         archive_filter_count(handle) > 1 &&
         archive_filter_code(handle, 0) != ARCHIVE_FILTER_NONE && hasSingleFileName(archiveName);
}

archive_entry* newEmptySingleFileEntry(archive* handle, const wxString& archiveName,
                                       const wxString& path) {
  archive_entry* entry = archive_entry_new();
  if (entry == nullptr) return nullptr;
  const std::string name =
      toUtf8(singleFileMemberName(archiveName, archive_filter_count(handle) - 1));
  archive_entry_set_pathname_utf8(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  // Set before the recorded facts are applied, which leave a size that is already set alone, so
  // they can change only the time.
  archive_entry_set_size(entry, 0);
  if (!path.empty()) applySingleFileFacts(recordedSingleFileFacts(handle, path), entry);
  return entry;
}

// A suffix that can be cut off is what makes the two names differ. A file called just ".gz" keeps
// its name and so does not count.
bool hasSingleFileName(const wxString& archiveName) {
  return singleFileMemberName(archiveName) != archiveName.AfterLast('/') &&
         !isCompressedTarName(archiveName.AfterLast('/'));
}

// As open may run twice, it must be able to supply the stream from its start the second time. The
// first handle is freed before that, so the two never use the input together.
archive* openArchiveHandle(const std::function<int(archive*)>& open, const wxString& archiveName) {
  archive* handle = archive_read_new();
  if (handle == nullptr) return nullptr;
  archive_read_support_filter_all(handle);
  archive_read_support_format_all(handle);
  // Library statuses fall as they get worse, so this accepts success and warnings and rejects
  // failures.
  if (open(handle) >= ARCHIVE_WARN) return handle;
  archive_read_free(handle);
  if (!hasSingleFileName(archiveName)) return nullptr;

  // The library's set of all formats leaves raw out, so it has to be asked for by name on a new
  // handle.
  handle = archive_read_new();
  if (handle == nullptr) return nullptr;
  archive_read_support_filter_all(handle);
  archive_read_support_format_raw(handle);
  // The raw format takes anything: only bytes that a filter unpacked are one compressed file.
  if (open(handle) >= ARCHIVE_WARN && archive_filter_count(handle) > 1 &&
      archive_filter_code(handle, 0) != ARCHIVE_FILTER_NONE)
    return handle;
  archive_read_free(handle);
  return nullptr;
}

bool looksLikeSingleCompressedFile(const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return false;
  // A decompressor given only the first bytes of a stream fails once they run out, often
  // before it gives a single byte: the signatures tell first, and the library has the last word
  // on the rest (an LZMA stream has none) and on a whole file.
  const std::string_view head(static_cast<const char*>(bytes), length);
  for (std::string_view signature : kSignatures)
    if (head.starts_with(signature)) return true;
  archive* handle = archive_read_new();
  if (handle == nullptr) return false;
  archive_read_support_filter_all(handle);
  archive_read_support_format_raw(handle);
  archive_entry* entry = nullptr;
  // Reading the header makes the filter deliver data, so a stream that only resembles a compressed
  // one at its start is refused.
  const bool found = archive_read_open_memory(handle, bytes, length) == ARCHIVE_OK &&
                     archive_filter_count(handle) > 1 &&
                     archive_filter_code(handle, 0) != ARCHIVE_FILTER_NONE &&
                     archive_read_next_header(handle, &entry) == ARCHIVE_OK;
  archive_read_free(handle);
  return found;
}

wxString singleFileMemberName(const wxString& archiveName, int layers) {
  wxString leaf = archiveName.AfterLast('/');
  // Fewer than one layer counts as one. The loop ends early when no suffix is left: x.txt.gz with
  // two layers gives x.txt.
  for (int layer = 0; layer < std::max(layers, 1); ++layer) {
    wxString lowered = leaf;
    for (auto it = lowered.begin(); it != lowered.end(); ++it) {
      const wxUniChar c = *it;
      // Only ASCII letters are lowered, one for one, so lowered keeps the length of leaf and the
      // cut below falls in the right place.
      if (c >= 'A' && c <= 'Z') *it = wxUniChar(c.GetValue() + ('a' - 'A'));
    }
    bool cut = false;
    for (std::string_view suffix : kSuffixes) {
      const wxString s = wxString::FromAscii(suffix.data(), suffix.size());
      // The name must be longer than the suffix, or cutting would leave an empty member name.
      if (lowered.length() > s.length() && lowered.EndsWith(s)) {
        leaf = leaf.substr(0, leaf.length() - s.length());
        cut = true;
        break;
      }
    }
    if (!cut) break;
  }
  return leaf;
}

void nameSingleFileEntry(archive* handle, archive_entry* entry, const wxString& archiveName) {
  if (handle == nullptr || entry == nullptr) return;
  if ((archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_RAW) return;
  // The last filter reads the file itself and unpacks nothing.
  const int layers = archive_filter_count(handle) - 1;
  const std::string name = toUtf8(singleFileMemberName(archiveName, layers));
  archive_entry_set_pathname_utf8(entry, name.c_str());
}

}  // namespace tsl
