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
