#include "archive/single_file.h"

#include "archive/archive_recognition.h"
#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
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

}  // namespace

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
