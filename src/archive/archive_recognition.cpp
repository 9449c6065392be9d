/*
 * Decides whether a file, an open input or a member of an archive is itself an archive. File
 * probes go from a stat to a shared cache, and on a miss to the image checks and the first header
 * libarchive can read. Member probes share that cache, stamped with the outer archive's size and
 * time, and use bytes the member store already holds before reading any. Names alone decide only
 * where reading would be costly; elsewhere they back up a signature. The cache is locked for
 * lookups and stores, not while a file is read.
 */
#include "archive/archive_recognition.h"

#include "archive/archive_entry.h"
#include "archive/container_image.h"
#include "archive/member_store.h"
#include "archive/nested_open.h"
#include "archive/single_file.h"
#include "archive/unpacked_input.h"
#include "core/text.h"
#include "platform/file_status.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tsl {

namespace {

// Packs the characters into one integer, a byte each, first character highest: "7z" is 0x37 then
// 0x7A, so 0x377A. Eight characters fill the 64 bits; a ninth would push the first out.
constexpr std::uint64_t extensionKey(std::string_view text) {
  std::uint64_t key = 0;
  for (char c : text) key = (key << 8) | static_cast<unsigned char>(c);
  return key;
}

// Entries must be lower case, because hasArchiveExtension folds the name before comparing, and at
// most eight characters long. The array size has to follow the list: a larger one would add zero
// keys.
constexpr std::array<std::uint64_t, 37> kArchiveExtensions = {
    extensionKey("z"),    extensionKey("7z"),   extensionKey("ar"),   extensionKey("gz"),
    extensionKey("lz"),   extensionKey("xz"),   extensionKey("apk"),  extensionKey("bz2"),
    extensionKey("cab"),  extensionKey("deb"),  extensionKey("esd"),  extensionKey("ipa"),
    extensionKey("iso"),  extensionKey("jar"),  extensionKey("lha"),  extensionKey("lzh"),
    extensionKey("pkg"),  extensionKey("rar"),  extensionKey("rpm"),  extensionKey("swm"),
    extensionKey("tar"),  extensionKey("tbz"),  extensionKey("tgz"),  extensionKey("txz"),
    extensionKey("war"),  extensionKey("whl"),  extensionKey("wim"),  extensionKey("xar"),
    extensionKey("xpi"),  extensionKey("zip"),  extensionKey("zst"),  extensionKey("cpio"),
    extensionKey("epub"), extensionKey("lzma"), extensionKey("tbz2"), extensionKey("tzst"),
    extensionKey("warc"),
};

// Lower case, as they are compared with a lowered name. Each begins with its only dot, so none is
// the tail of another and their order does not matter.
constexpr std::array<std::string_view, 7> kCompressionSuffixes = {".gz", ".bz2",  ".xz", ".zst",
                                                                  ".lz", ".lzma", ".z"};

// Holds answers for files, keyed by file name, and for members, keyed by
// ArchiveMemberStore::keyOf. Entries are touched only with lock held.
struct ProbeCache {
  std::mutex lock;
  std::unordered_map<std::string, ProbeCacheEntry> entries;
};

ProbeCache& probeCache() {
  static ProbeCache cache;
  return cache;
}

// What a cached answer is checked against: both values must match, or the entry counts as stale
// and the probe runs again.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t mtimeSeconds = 0;
};

// Only an existing regular file (links followed) can be probed.
bool stampOf(const wxString& path, FileStamp& stamp) {
  const FileStatus status = statPath(path, 1);
  if (!status.exists || !status.isFile || status.isSpecial) return false;
  stamp.size = static_cast<std::int64_t>(status.size);
  // Times are cut to whole seconds, so 1999 becomes 1. Negative times all become -1, since
  // dividing -500 by 1000 would give 0, the value used for an unknown time.
  if (status.mtime == kUnknownTime)
    stamp.mtimeSeconds = 0;
  else if (status.mtime < 0)
    stamp.mtimeSeconds = -1;
  else
    stamp.mtimeSeconds = status.mtime / 1000;
  return true;
}

// Copies the answer out under the lock. On a miss or a stale stamp, probe is left as the caller
// had it.
bool cachedProbe(const std::string& key, const FileStamp& stamp, ArchiveProbe& probe) {
  ProbeCache& cache = probeCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  const auto found = cache.entries.find(key);
  if (found == cache.entries.end() || found->second.size != stamp.size ||
      found->second.mtimeSeconds != stamp.mtimeSeconds)
    return false;
  probe = found->second.probe;
  return true;
}

void storeProbe(const std::string& key, const FileStamp& stamp, const ArchiveProbe& probe) {
  ProbeCache& cache = probeCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  // No per-entry eviction: a full map simply starts over.
  if (cache.entries.size() >= kProbeCacheLimit) cache.entries.clear();
  cache.entries[key] = ProbeCacheEntry{stamp.size, stamp.mtimeSeconds, probe};
}

// The image checks come first and settle the answer, so libarchive sees only what neither of them
// claimed. An input it cannot open may still count through startsCompressedArchive.
ArchiveProbe probeInput(ArchiveInput& input, const wxString& path) {
  if (isWimImage(input)) return {true, false, true};
  if (isContainerImage(input)) return {true, true, true};
  archive* handle = openArchiveReader(input, path);
  if (handle == nullptr) return {startsCompressedArchive(input, path), false, false};
  ArchiveProbe probe;
  archive_entry* entry = nullptr;
  // A warning on the very first header is not enough to call the file an archive.
  const int status = archive_read_next_header(handle, &entry);
  if (status == ARCHIVE_OK) {
    probe.isArchive = true;
    // Filter 0 is the outermost compression layer. A plain zip has none, so a member can be
    // reached cheaply; a .tar.gz reports gzip and would have to be unpacked up to the member.
    probe.cheapMembers = archive_filter_code(handle, 0) == ARCHIVE_FILTER_NONE;
  } else if (status == ARCHIVE_EOF && readsEmptySingleFile(handle, path)) {
    probe.isArchive = true;
  } else if (status < ARCHIVE_WARN) {
    // The library says so only in words.
    const char* text = archive_error_string(handle);
    probe.encryptedHeaders = text != nullptr && std::strstr(text, "header is encrypted") != nullptr;
  }
  // Freed only after the error text was searched, as that string belongs to the handle, and before
  // the fallback below reads and rewinds the same input.
  archive_read_free(handle);
  if (!probe.isArchive && status < ARCHIVE_WARN)
    probe.isArchive = startsCompressedArchive(input, path);
  return probe;
}

// The name is ASCII-lowered here only for the suffix test; the rest of the name is untouched.
wxString asciiLower(const wxString& name) {
  wxString lowered = name;
  for (auto it = lowered.begin(); it != lowered.end(); ++it) {
    const wxUniChar c = *it;
    if (c >= 'A' && c <= 'Z') *it = wxUniChar(c.GetValue() + ('a' - 'A'));
  }
  return lowered;
}

// Gives the length of the compression suffix only when ".tar" stands before it, else 0:
// "Backup.TAR.GZ" gives 3, "notes.gz" and "backup.tgz" give 0. ASCII lowering keeps the length, so
// the result also fits the original name.
size_t compressionSuffixLength(const wxString& name) {
  const wxString lowered = asciiLower(name);
  for (std::string_view suffix : kCompressionSuffixes) {
    const wxString s = wxString::FromAscii(suffix.data(), suffix.size());
    if (!lowered.EndsWith(s)) continue;
    const wxString rest = lowered.substr(0, lowered.length() - s.length());
    return !rest.empty() && rest.EndsWith(".tar") ? s.length() : 0;
  }
  return 0;
}

// A member's bytes hold an archive, or a file compressed on its own under such a name. Only
// gzip gives anything of a stream cut short, as a member's first bytes are: an xz, bzip2,
// zstd or lzip stream under an archive's name (a .tar.xz, a .txz) is taken on its name and
// its signature, and an opening that fails says why.
bool looksLikeMemberArchive(const wxString& memberPath, const void* bytes, size_t length) {
  return looksLikeArchive(bytes, length) ||
         ((hasSingleFileName(memberPath) || hasArchiveExtension(memberPath)) &&
          looksLikeSingleCompressedFile(bytes, length));
}

}  // namespace

bool hasArchiveExtension(const wxString& path) {
  // On Linux only "/" separates directories; a backslash is part of a name.
  const size_t length = path.length();
  size_t dot = wxString::npos;
  for (size_t i = length; i-- > 0;) {
    const wxUniChar c = path[i];
    if (c == '/') return false;
    if (c == '.') {
      dot = i;
      break;
    }
  }
  // A dot that opens the name marks a hidden file, so ".zip" and "dir/.zip" have no extension;
  // neither has a name ending in a dot.
  if (dot == wxString::npos || dot == 0 || dot + 1 == length || path[dot - 1] == '/') return false;
  if (length - dot - 1 > 8) return false;
  std::uint64_t key = 0;
  for (size_t i = dot + 1; i < length; ++i) {
    wxUint32 c = path[i].GetValue();
    // Must come before the packing: a wider character would spill over several bytes of the key.
    // U+377A alone would give 0x377A, the key of "7z".
    if (c > 127) return false;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    key = (key << 8) | c;
  }
  return std::find(kArchiveExtensions.begin(), kArchiveExtensions.end(), key) !=
         kArchiveExtensions.end();
}

bool isCompressedTarName(const wxString& name) { return compressionSuffixLength(name) != 0; }

// Cuts the original name, so its case survives: "Backup.TAR.GZ" becomes "Backup.TAR". Names
// without such a suffix come back unchanged.
wxString stripCompressionSuffix(const wxString& name) {
  const size_t cut = compressionSuffixLength(name);
  return cut == 0 ? name : name.substr(0, name.length() - cut);
}

// A given input stands in for opening path, but the stamp and the cache key still come from path,
// so it must hold that file's bytes. On a cache hit it is not read at all.
ArchiveProbe probeArchiveDetails(const wxString& path, ArchiveInput* input) {
  if (path.empty()) return {};
  FileStamp stamp;
  // Taken before the contents are read: if the file changes meanwhile, the answer is stored under
  // the old stamp and a later call with a new size or time probes again.
  if (!stampOf(path, stamp)) return {};
  const std::string key = toFileName(path);
  ArchiveProbe probe;
  if (cachedProbe(key, stamp, probe)) return probe;

  // Read with no lock held: two threads may probe one file at once, and both agree.
  if (input != nullptr) {
    probe = probeInput(*input, path);
  } else if (std::unique_ptr<ArchiveInput> file = FileInput::open(path)) {
    probe = probeInput(*file, path);
  }
  storeProbe(key, stamp, probe);
  return probe;
}

// Accepts a compressed stream under an archive's name from which not one byte can be unpacked,
// such as a damaged .tgz. As soon as something unpacks, the answer is false. Once the head has
// been read, input is left at offset 0.
bool startsCompressedArchive(ArchiveInput& input, const wxString& path) {
  if (!input.seekable() || !hasArchiveExtension(path) || hasSingleFileName(path)) return false;
  char head[8];
  const std::uint64_t got = input.readAtOffset(0, head, sizeof head);
  input.seek(0);
  if (got != sizeof head || !looksLikeSingleCompressedFile(head, sizeof head)) return false;
  // A stream that unpacks, only not into an archive, is some other file under such a name.
  std::unique_ptr<UnpackedInput> unpacked = UnpackedInput::open(input);
  char first[512];
  const bool unpacks = unpacked && unpacked->read(first, sizeof first) > 0;
  unpacked.reset();
  input.seek(0);
  return !unpacks;
}

bool probeArchive(const wxString& path) { return probeArchiveDetails(path, nullptr).isArchive; }

bool archiveHeadersEncrypted(const wxString& path) {
  return probeArchiveDetails(path, nullptr).encryptedHeaders;
}

bool probeArchiveInput(const wxString& path, ArchiveInput* input) {
  return probeArchiveDetails(path, input).isArchive;
}

// Tries the sources from cheapest to dearest. Complete stored bytes settle the answer either way,
// while a stored head settles only a yes; a no falls through to the probe or the name.
bool isArchiveMember(const ArchiveLocation& location, const wxString& memberPath,
                     const wxString& memberName) {
  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  if (const auto bytes = store.find(location, memberPath))
    return looksLikeMemberArchive(memberPath, bytes->data(), bytes->size());
  const std::string head = store.head(location, memberPath);
  if (!head.empty() && looksLikeMemberArchive(memberPath, head.data(), head.size())) return true;
  if (location.members.empty() && probeArchiveDetails(location.archivePath, nullptr).cheapMembers)
    return probeArchiveMember(location, memberPath);
  // Behind a compression stream or inside another archive, reading would mean decompressing
  // up to the member: the name has to do.
  return hasArchiveExtension(memberName);
}

bool probeArchiveMember(const ArchiveLocation& location, const wxString& memberPath) {
  if (location.archivePath.empty() || memberPath.empty()) return false;
  FileStamp stamp;
  if (!stampOf(location.archivePath, stamp)) return false;
  // The key names the member but the stamp is the outer archive's, so a change to that file makes
  // the answers for all its members stale.
  const std::string key = ArchiveMemberStore::keyOf(location, memberPath);
  ArchiveProbe probe;
  if (cachedProbe(key, stamp, probe)) return probe.isArchive;

  ArchiveMemberStore& store = ArchiveMemberStore::instance();
  std::string head = store.head(location, memberPath);
  if (head.empty()) {
    // Only a member directly inside a non-image file goes through libarchive here. Members of
    // images or of nested archives are opened as inputs of their own through the child location.
    if (location.members.empty() && !probeArchiveDetails(location.archivePath, nullptr).isImage) {
      const std::vector<char> bytes = readMemberHead(location, memberPath);
      head.assign(bytes.begin(), bytes.end());
    } else if (auto input = openArchiveInput(location.child(memberPath), {})) {
      head = readUpTo(*input, kMemberHeadSize);
    }
    if (!head.empty()) store.putHead(location, memberPath, head);
  }
  probe = ArchiveProbe{looksLikeMemberArchive(memberPath, head.data(), head.size()), false, false};
  storeProbe(key, stamp, probe);
  return probe.isArchive;
}

// Returns at most kMemberHeadSize bytes of the first entry whose normalized path matches, fewer
// for a smaller member, and nothing when the entry is not found or the archive cannot be opened.
std::vector<char> readMemberHead(const ArchiveLocation& location, const wxString& memberPath) {
  std::vector<char> head;
  FileStamp stamp;
  if (!stampOf(location.archivePath, stamp)) return head;  // never opens a FIFO or a device
  const std::string file = toFileName(location.archivePath);
  archive* handle = openArchiveHandle(
      [&file](archive* opening) {
        // Any result but ARCHIVE_OK, a warning included, is turned into a fatal one, so the
        // opening either succeeds fully or fails.
        return archive_read_open_filename(opening, file.c_str(), kMemberHeadSize) == ARCHIVE_OK
                   ? ARCHIVE_OK
                   : ARCHIVE_FATAL;
      },
      location.leafName());
  if (handle != nullptr) {
    archive_entry* entry = nullptr;
    for (;;) {
      const int result = archive_read_next_header(handle, &entry);
      if (result != ARCHIVE_OK && result != ARCHIVE_WARN) break;
      nameSingleFileEntry(handle, entry, location.leafName());
      // Skipping needs no read of the data: the next archive_read_next_header call passes over
      // whatever was left unread.
      if (normalizeMemberPath(archiveEntryPath(entry)) != memberPath) continue;
      head.resize(kMemberHeadSize);
      size_t filled = 0;
      // One call may return less than was asked for, hence the loop. Zero is the end of the member
      // and a negative value an error; either way the bytes read so far are kept.
      while (filled < head.size()) {
        const la_ssize_t got =
            archive_read_data(handle, head.data() + filled, head.size() - filled);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
      }
      head.resize(filled);
      break;
    }
    archive_read_free(handle);
  }
  return head;
}

// Only the first header has to be readable, so the leading bytes of a larger archive can be
// enough. The WIM signature is checked apart from libarchive, and null or empty input is no
// archive.
bool looksLikeArchive(const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return false;
  bool found = false;
  if (archive* handle = archive_read_new()) {
    archive_read_support_filter_all(handle);
    // This leaves out libarchive's raw format, which would take any bytes as a single entry and
    // make every input look like an archive.
    archive_read_support_format_all(handle);
    if (archive_read_open_memory(handle, bytes, length) == ARCHIVE_OK) {
      archive_entry* entry = nullptr;
      found = archive_read_next_header(handle, &entry) == ARCHIVE_OK;
    }
    archive_read_free(handle);
  }
  return found || hasWimSignature(bytes, length);
}

// Counts file and member answers together, stale ones included, since those stay until they are
// overwritten or the map is cleared.
size_t probeCacheEntryCount() {
  ProbeCache& cache = probeCache();
  std::lock_guard<std::mutex> guard(cache.lock);
  return cache.entries.size();
}

}  // namespace tsl
