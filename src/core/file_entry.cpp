#include "core/file_entry.h"

namespace tsl {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

class Fnv {
 public:
  void number(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (value >> (8 * i)) & 0xff;
      hash_ *= kFnvPrime;
    }
  }

  // UTF-16 code units, so the value does not depend on the width of wchar_t.
  void text(const wxString& s) {
    for (wxUniChar c : s) {
      const std::uint32_t cp = c.GetValue();
      if (cp > 0xffff) {
        const std::uint32_t v = cp - 0x10000;
        number(0xd800 + (v >> 10));
        number(0xdc00 + (v & 0x3ff));
      } else {
        number(cp);
      }
    }
    number(0);
  }

  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = kListingHashSeed;
};

// The fields of FileEntry in declaration order. If the record gains or loses a field its size
// no longer matches, and swap must be taught about the change.
struct FileEntryFields {
  wxString name, extension;
  SharedText permissions, owner, group;
  bool hasPosixFacts;
  std::array<std::uint32_t, 3> posixWords;
  std::uint32_t linkCount, attributes;
  bool isDirectory, isLink, notViewable;
  wxString linkTarget;
  bool isBrokenLink, isParent, sizeUnknown;
  std::uint64_t size;
  std::int64_t modified;
  std::uint64_t identity;
};
static_assert(sizeof(FileEntryFields) == sizeof(FileEntry),
              "FileEntry changed: FileEntry::swap must exchange every field");

}  // namespace

void FileEntry::swap(FileEntry& other) noexcept {
  using std::swap;
  name.swap(other.name);
  extension.swap(other.extension);
  permissions.swap(other.permissions);
  owner.swap(other.owner);
  group.swap(other.group);
  swap(hasPosixFacts, other.hasPosixFacts);
  swap(posixWords, other.posixWords);
  swap(linkCount, other.linkCount);
  swap(attributes, other.attributes);
  swap(isDirectory, other.isDirectory);
  swap(isLink, other.isLink);
  swap(notViewable, other.notViewable);
  linkTarget.swap(other.linkTarget);
  swap(isBrokenLink, other.isBrokenLink);
  swap(isParent, other.isParent);
  swap(sizeUnknown, other.sizeUnknown);
  swap(size, other.size);
  swap(modified, other.modified);
  swap(identity, other.identity);
}

std::uint64_t FileEntry::contentHash() const {
  Fnv h;
  h.text(name);
  h.number(size);
  // Folded in only when set, so the hash of every entry of known size stays what it was.
  if (sizeUnknown) h.number(~std::uint64_t{0});
  h.number(static_cast<std::uint64_t>(modified == kUnknownTime ? 0 : modified));
  h.number(linkCount);
  h.number(attributes);
  h.number(static_cast<std::uint64_t>(isDirectory) + 2 * static_cast<std::uint64_t>(isLink));
  h.text(permissions);
  h.text(owner);
  h.text(group);
  h.text(linkTarget);
  return h.value();
}

std::uint64_t listingHash(const std::vector<FileEntry>& entries) {
  std::uint64_t sum = 0;
  for (const FileEntry& e : entries) sum += e.contentHash();
  return (static_cast<std::uint64_t>(entries.size()) ^ kListingHashSeed) + sum;
}

wxString entryExtension(const wxString& name) {
  const size_t dot = name.rfind('.');
  if (dot == wxString::npos || dot == 0) return {};
  return name.substr(dot + 1).Lower();
}

}  // namespace tsl
