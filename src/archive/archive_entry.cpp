#include "archive/archive_entry.h"

#include "core/text.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <vector>

namespace tsl {

namespace {

constexpr la_int64_t kSkipLimit = 33554432;  // 32 MiB: the library skips what is shorter
constexpr int kReadsPerCheck = 64;
// Longer names take the general path; this only bounds the stack buffer of the short one.
constexpr size_t kShortName = 512;

bool isAscii(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

// True when the path already is in the one form: no empty, "." or ".." component. Members
// are almost always stored that way, so most paths need no rebuilding.
bool isNormalForm(const wchar_t* text, size_t length) {
  if (length == 0) return true;
  size_t start = 0;
  while (start <= length) {
    size_t end = start;
    while (end < length && text[end] != L'/') ++end;
    const size_t count = end - start;
    if (count == 0) return false;
    if (text[start] == L'.' && (count == 1 || (count == 2 && text[start + 1] == L'.')))
      return false;
    start = end + 1;
  }
  return true;
}

// True when the library gets past a member's data, whatever its size, by moving the input's
// position: the archive is read with no outer filter (which would have to be decompressed
// through), and the format finds the next header from the member's stored length. A ZIP read
// through its central directory does not even do that: the next header is sought from the
// directory. Formats that may have to decompress to skip (solid 7-Zip and RAR, CAB, XAR) are
// not among them.
bool skipSeeksPastData(archive* handle) {
  if (archive_filter_code(handle, 0) != ARCHIVE_FILTER_NONE) return false;
  switch (archive_format(handle) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_CPIO:
    case ARCHIVE_FORMAT_AR:
      return true;
    default:
      return false;
  }
}

}  // namespace

wxString decodeMemberName(const char* bytes) {
  if (bytes == nullptr) return {};
  // Nearly every stored name is plain ASCII, which reads the same in every encoding: widen
  // it directly instead of running the validating converter over it.
  const size_t length = std::strlen(bytes);
  if (length <= kShortName && isAscii(bytes, length)) {
    wchar_t wide[kShortName];
    for (size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(bytes[i]);
    return wxString(wide, length);
  }
  wxString text = fromUtf8Chars(bytes);
  if (!text.empty() || *bytes == '\0') return text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i)
    text.append(1, static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
  return text;
}

wxString entryText(const char* utf8, const char* raw) {
  return utf8 != nullptr ? fromUtf8Chars(utf8) : decodeMemberName(raw);
}

wxString archiveEntryPath(archive_entry* entry) {
  const char* name = archive_entry_pathname_utf8(entry);
  if (name == nullptr) name = archive_entry_pathname(entry);
  // "./" reads the same in every encoding the name may have, so it goes before decoding.
  if (name != nullptr && name[0] == '.' && name[1] == '/') name += 2;
  return decodeMemberName(name);
}

wxString normalizeMemberPath(const wxString& path) {
  const wchar_t* const text = path.wc_str();
  const size_t length = path.length();
  if (isNormalForm(text, length)) return path;
  wxString result;
  result.reserve(length);
  size_t start = 0;
  while (start <= length) {
    size_t end = start;
    while (end < length && text[end] != L'/') ++end;
    const size_t count = end - start;
    if (count == 2 && text[start] == L'.' && text[start + 1] == L'.') return {};
    if (count != 0 && !(count == 1 && text[start] == L'.')) {
      if (!result.empty()) result += L'/';
      result.append(text + start, count);
    }
    start = end + 1;
  }
  return result;
}

bool isNormalMemberPath(const wxString& path) { return isNormalForm(path.wc_str(), path.length()); }

bool skipMemberData(archive* handle, archive_entry* entry, const CancelToken& cancel,
                    bool inputSeeks, const std::function<void()>& onPieces, bool* broken) {
  if (archive_entry_size_is_set(entry) != 0 &&
      (static_cast<std::uint64_t>(archive_entry_size(entry)) <=
           static_cast<std::uint64_t>(kSkipLimit) ||
       (inputSeeks && skipSeeksPastData(handle)))) {
    if (archive_read_data_skip(handle) == ARCHIVE_FATAL && broken != nullptr) *broken = true;
    return true;
  }
  std::vector<char> buffer(kArchiveChunkSize, 0);
  int reads = 0;
  for (;;) {
    const la_ssize_t got = archive_read_data(handle, buffer.data(), buffer.size());
    if (got == ARCHIVE_FATAL && broken != nullptr) *broken = true;
    if (got <= 0) break;
    if (++reads % kReadsPerCheck != 0) continue;
    if (onPieces) onPieces();
    if (!cancel.keepGoing()) return false;
  }
  return true;
}

}  // namespace tsl
