// The record that describes one entry of any listing: a local directory, an archive, search
// results. Listers fill it, views draw it, filters, the comparator and commands read it.
#pragma once

#include "core/shared_text.h"

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace tsl {

// Milliseconds since 1970 that stand for "no time known".
inline constexpr std::int64_t kUnknownTime = std::numeric_limits<std::int64_t>::min();

// The value that starts every entry hash and is folded into every listing hash.
inline constexpr std::uint64_t kListingHashSeed = 0x14650fb0739d0383ULL;

// Synthesized attribute bits. Linux has no file attributes; these keep the listing logic
// that tests them working: a directory, a name starting with ".", an owner without write
// permission, a symbolic link.
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
inline constexpr std::uint32_t kAttrOffline = 0x1000;
inline constexpr std::uint32_t kAttrNotContentIndexed = 0x2000;

// Declaration order is part of the contract: five consecutive 32-bit words, then three
// consecutive one-byte flags, and the broken-link, parent and unknown-size flags after the link target.
struct FileEntry {
  FileEntry() = default;
  FileEntry(const FileEntry&) = default;
  FileEntry& operator=(const FileEntry&) = default;
  // The toolkit's strings have no move operations of their own, so a moved entry would copy
  // (allocate) all three of them; moving swaps instead, which lets a listing of 100,000 entries
  // grow, reorder and change hands without touching the heap.
  FileEntry(FileEntry&& other) noexcept { swap(other); }
  FileEntry& operator=(FileEntry&& other) noexcept {
    swap(other);
    return *this;
  }
  ~FileEntry() = default;

  // Exchanges every field; file_entry.cpp checks at compile time that none is forgotten.
  void swap(FileEntry& other) noexcept;

  wxString name;       // without directory; ".." for the parent row
  wxString extension;  // lower case, without the dot; empty for directories
  // Shared: a listing holds each distinct permission, owner and group text once.
  SharedText permissions;  // "drwxr-xr-x" style, from POSIX facts
  SharedText owner;
  SharedText group;
  bool hasPosixFacts = false;
  // Numeric POSIX facts: mode bits, user id, group id. Compared as a whole.
  std::array<std::uint32_t, 3> posixWords{};
  std::uint32_t linkCount = 0;   // 0 when not known
  std::uint32_t attributes = 0;  // synthesized attribute bits (kAttr...)
  bool isDirectory = false;      // for a link: the link leads to a directory
  bool isLink = false;
  bool notViewable = false;  // a FIFO, socket or device: never opened by the viewers
  wxString linkTarget;       // as stored in the link
  bool isBrokenLink = false;
  bool isParent = false;
  // The size is not known (an archive member whose archive does not record it): shown blank,
  // never as 0 bytes.
  bool sizeUnknown = false;
  std::uint64_t size = 0;                // 0 for directories and when unknown
  std::int64_t modified = kUnknownTime;  // milliseconds since 1970
  std::uint64_t identity = 0;            // 0 when unknown

  // 64-bit FNV-1a over the facts a relist must notice: name, size, time, link count,
  // attributes, directory and link flags, permission, owner, group and link target.
  std::uint64_t contentHash() const;
};

inline void swap(FileEntry& a, FileEntry& b) noexcept { a.swap(b); }

// Hash of a whole listing; two listings with equal hashes are taken to be unchanged.
std::uint64_t listingHash(const std::vector<FileEntry>& entries);

// The lower-cased text after the last dot of a name; empty when there is no dot, and when
// the only dot starts the name (".profile").
wxString entryExtension(const wxString& name);

}  // namespace tsl
