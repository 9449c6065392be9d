#include "archive/single_file.h"

#include "archive/archive_input.h"
#include "archive/archive_recognition.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <memory>
#include <string_view>

namespace tsl {

namespace {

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
  if (head.size() < kGzipHeader || tail.size() < 4 || fileLength < kShortestGzip) return facts;
  // The signature and the one compression method gzip defines (deflate).
  if (!head.starts_with(std::string_view("\x1f\x8b\x08", 3))) return facts;
  if (const std::uint32_t time = littleEndian32(head.substr(4)); time != 0)
    facts.modified = static_cast<std::int64_t>(time);
  if (fileLength < kGzipSizeWraps) facts.size = littleEndian32(tail.substr(tail.size() - 4));
  return facts;
}

SingleFileFacts recordedSingleFileFacts(archive* handle, const wxString& path) {
  if (handle == nullptr || path.empty()) return {};
  if ((archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_RAW) return {};
  if (archive_filter_count(handle) != 2 || archive_filter_code(handle, 0) != ARCHIVE_FILTER_GZIP)
    return {};
  const std::unique_ptr<ArchiveInput> input = FileInput::open(path);
  if (!input || input->size() < static_cast<std::int64_t>(kShortestGzip)) return {};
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

bool hasSingleFileName(const wxString& archiveName) {
  return singleFileMemberName(archiveName) != archiveName.AfterLast('/') &&
         !isCompressedTarName(archiveName.AfterLast('/'));
}

archive* openArchiveHandle(const std::function<int(archive*)>& open, const wxString& archiveName) {
  archive* handle = archive_read_new();
  if (handle == nullptr) return nullptr;
  archive_read_support_filter_all(handle);
  archive_read_support_format_all(handle);
  if (open(handle) >= ARCHIVE_WARN) return handle;
  archive_read_free(handle);
  if (!hasSingleFileName(archiveName)) return nullptr;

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
  const bool found = archive_read_open_memory(handle, bytes, length) == ARCHIVE_OK &&
                     archive_filter_count(handle) > 1 &&
                     archive_filter_code(handle, 0) != ARCHIVE_FILTER_NONE &&
                     archive_read_next_header(handle, &entry) == ARCHIVE_OK;
  archive_read_free(handle);
  return found;
}

wxString singleFileMemberName(const wxString& archiveName) {
  const wxString leaf = archiveName.AfterLast('/');
  wxString lowered = leaf;
  for (auto it = lowered.begin(); it != lowered.end(); ++it) {
    const wxUniChar c = *it;
    if (c >= 'A' && c <= 'Z') *it = wxUniChar(c.GetValue() + ('a' - 'A'));
  }
  for (std::string_view suffix : kSuffixes) {
    const wxString s = wxString::FromAscii(suffix.data(), suffix.size());
    if (lowered.length() > s.length() && lowered.EndsWith(s))
      return leaf.substr(0, leaf.length() - s.length());
  }
  return leaf;
}

void nameSingleFileEntry(archive* handle, archive_entry* entry, const wxString& archiveName) {
  if (handle == nullptr || entry == nullptr) return;
  if ((archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_RAW) return;
  const std::string name = toUtf8(singleFileMemberName(archiveName));
  archive_entry_set_pathname_utf8(entry, name.c_str());
}

}  // namespace tsl
