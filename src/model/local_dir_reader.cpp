#include "model/local_dir_reader.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"
#include "platform/memory_hint.h"
#include "platform/user_names.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tsl {

namespace {

constexpr int kCancelCheckInterval = 64;

std::mutex g_hookMutex;
std::shared_ptr<const ListingHook> g_hook;

std::shared_ptr<const ListingHook> currentHook() {
  std::lock_guard lock(g_hookMutex);
  return g_hook;
}

// Milliseconds at whole-second precision, as the status layer reports times.
std::int64_t millisecondsOf(std::int64_t nanoseconds) {
  std::int64_t seconds = nanoseconds / 1000000000;
  if (nanoseconds % 1000000000 < 0) --seconds;
  // The second before 1970 reads as unknown, as the status layer reports it.
  return seconds == -1 ? kUnknownTime : seconds * 1000;
}

// What the enumeration said about one entry, kept until the entries are built. The name's
// bytes live in the listing's one shared block of names.
struct ListedName {
  std::uint32_t nameOffset = 0;
  std::uint32_t nameLength = 0;
  bool hasStatus = false;
  bool isLink = false;
  bool isDirectory = false;
  bool isSpecial = false;
  std::uint32_t mode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::uint32_t linkCount = 0;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
};

ListedName listedNameOf(const RawDirEntry& raw, std::string& names) {
  ListedName n;
  n.nameOffset = static_cast<std::uint32_t>(names.size());
  n.nameLength = static_cast<std::uint32_t>(raw.name.size());
  names += raw.name;
  n.hasStatus = raw.hasStatus;
  n.isLink = raw.isLink;
  n.isDirectory = raw.isDirectory;
  n.isSpecial = raw.isSpecial;
  n.mode = raw.mode;
  n.uid = static_cast<std::uint32_t>(raw.uid);
  n.gid = static_cast<std::uint32_t>(raw.gid);
  n.linkCount = raw.linkCount > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(raw.linkCount);
  n.attributes = raw.attributes;
  n.size = raw.size;
  n.mtime = raw.mtime;
  return n;
}

// Owner, group and permission texts repeat across a listing; making each once keeps a large
// directory from paying a lookup and a conversion per entry, and the entries share the one
// text instead of holding a copy each.
class PosixTexts {
 public:
  const SharedText& owner(std::uint32_t uid) {
    return owners_.find(uid, [](std::uint32_t id) { return fromFileName(userName(id)); });
  }
  const SharedText& group(std::uint32_t gid) {
    return groups_.find(gid, [](std::uint32_t id) { return fromFileName(groupName(id)); });
  }
  const SharedText& permissions(std::uint32_t mode) {
    return modes_.find(mode, [](std::uint32_t m) { return permissionText(m); });
  }

 private:
  // The last few texts by their number. Directories and files of one listing alternate
  // between a few modes, so one slot would make a new text at every change.
  class Recent {
   public:
    template <typename Make>
    const SharedText& find(std::uint32_t key, const Make& make) {
      if (last_ < count_ && keys_[last_] == key) return texts_[last_];
      for (std::size_t i = 0; i < count_; ++i) {
        if (keys_[i] == key) {
          last_ = i;
          return texts_[i];
        }
      }
      const std::size_t slot = count_ < kSlots ? count_++ : next_++ % kSlots;
      keys_[slot] = key;
      texts_[slot] = make(key);
      last_ = slot;
      return texts_[slot];
    }

   private:
    static constexpr std::size_t kSlots = 8;
    std::uint32_t keys_[kSlots] = {};
    SharedText texts_[kSlots];
    std::size_t count_ = 0;
    std::size_t next_ = 0;
    std::size_t last_ = 0;
  };

  Recent owners_;
  Recent groups_;
  Recent modes_;
};

// The name as a toolkit string. Most names are plain ASCII, which widens directly; anything
// else goes through the lossless file-name bridge.
void setName(std::string_view bytes, std::wstring& scratch, wxString& name) {
  scratch.clear();
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      name = fromFileName(bytes);
      return;
    }
    scratch.push_back(static_cast<wchar_t>(c));
  }
  name = wxString(scratch.data(), scratch.size());
}

// The enumeration has already read each entry's own status; for anything but a link that is
// every fact the row needs (the same facts, read the same way, that a lookup of the path
// gives), so the entry is filled from it instead of asking the system a second time. Links
// still go through the full facts: target text, broken or not, whether they lead to a
// directory.
bool fillFromListedStatus(const ListedName& listed, std::uint64_t identity, PosixTexts& texts,
                          FileEntry& entry) {
  if (!listed.hasStatus || listed.isLink) return false;
  entry.attributes = listed.attributes;
  entry.isDirectory = listed.isDirectory;
  entry.size = listed.isDirectory ? 0 : listed.size;
  entry.modified = millisecondsOf(listed.mtime);
  entry.identity = identity;
  entry.hasPosixFacts = true;
  entry.posixWords = {listed.mode, listed.uid, listed.gid};
  entry.linkCount = listed.linkCount;
  entry.permissions = texts.permissions(listed.mode);
  entry.owner = texts.owner(listed.uid);
  entry.group = texts.group(listed.gid);
  entry.notViewable = listed.isSpecial;
  return true;
}

void setExtension(FileEntry& entry) {
  if (!entry.isDirectory) entry.extension = entryExtension(entry.name);
}

// Turns listed names into entries, the ".." row first.
class EntryBuilder {
 public:
  // storage: an emptied vector whose memory may be reused (a panel listing again).
  EntryBuilder(const wxString& directory, std::size_t names, std::vector<FileEntry> storage)
      : prefix_(directory.EndsWith("/") ? directory : directory + '/'),
        prefixBytes_(toFileName(prefix_)),
        entries_(std::move(storage)) {
    // Reused memory is already backed; only a fresh block needs its pages asked for. Room is
    // left for entries still to come: a panel following the directory takes new ones without
    // moving the whole listing on the GUI thread.
    const std::size_t reused = entries_.capacity();
    entries_.reserve(names + 1 + names / 8 + 64);
    if (entries_.capacity() != reused)
      prepareForFilling(entries_.data(), entries_.capacity() * sizeof(FileEntry));
    FileEntry& parent = entries_.emplace_back();
    parent.name = "..";
    parent.isDirectory = true;
    parent.isParent = true;
    fillEntryFacts(parentDirectory(directory), parent);
    // A parent that cannot be read must still lead the listing as a directory.
    parent.isDirectory = true;
  }

  void add(const std::vector<ListedName>& names, const std::string& bytes) {
    for (const ListedName& name : names) {
      FileEntry& entry = entries_.emplace_back();
      const std::string_view nameBytes(bytes.data() + name.nameOffset, name.nameLength);
      setName(nameBytes, scratch_, entry.name);
      // The identity hashes the path's bytes; building them from the listed bytes
      // spares every entry a conversion of its whole path.
      pathBytes_.assign(prefixBytes_);
      pathBytes_ += nameBytes;
      if (!fillFromListedStatus(name, pathBytesIdentityHash(pathBytes_), texts_, entry))
        fillEntryFacts(prefix_ + entry.name, entry);
      setExtension(entry);
    }
  }

  std::vector<FileEntry> take() { return std::move(entries_); }

 private:
  wxString prefix_;
  std::string prefixBytes_;
  std::string pathBytes_;
  PosixTexts texts_;
  std::wstring scratch_;
  std::vector<FileEntry> entries_;
};

}  // namespace

void setListingHook(ListingHook hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = hook ? std::make_shared<const ListingHook>(std::move(hook)) : nullptr;
}

wxString joinPath(const wxString& directory, const wxString& name) {
  if (directory.empty()) return name;
  if (directory.EndsWith("/")) return directory + name;
  return directory + '/' + name;
}

wxString parentDirectory(const wxString& path) {
  if (path.empty()) return path;
  size_t end = path.length();
  while (end > 1 && path[end - 1] == '/') --end;
  if (end == 1 && path[0] == '/') return "/";
  const size_t slash = path.rfind('/', end - 1);
  if (slash == wxString::npos) return path;
  size_t cut = slash;
  while (cut > 0 && path[cut - 1] == '/') --cut;
  return cut == 0 ? wxString("/") : path.Left(cut);
}

namespace {

// All but the identity, which is made from the path.
bool takeFacts(const FileFacts& facts, FileEntry& entry) {
  if (!facts.valid) return false;
  entry.attributes = facts.attributes;
  entry.isDirectory = facts.isDirectory;
  entry.size = facts.size;
  entry.modified = facts.mtime;
  entry.isLink = facts.isLink;
  entry.linkTarget = facts.linkTarget;
  entry.isBrokenLink = facts.brokenLink;
  fillPosixFacts(facts, entry);
  return true;
}

}  // namespace

void fillEntryFactsAt(int dirFd, const std::string& name, const std::string& path,
                      FileEntry& entry) {
  const FileFacts facts = readFileFactsAt(dirFd, name, path);
  if (!facts.valid) {
    fillEntryFacts(fromFileName(path), entry);
    return;
  }
  takeFacts(facts, entry);
  entry.identity = pathBytesIdentityHash(path);
}

void fillEntryFacts(const wxString& path, FileEntry& entry) {
  if (takeFacts(readFileFacts(path), entry)) {
    entry.identity = pathIdentityHash(path);
    return;
  }
  // The entry itself could not be queried; the toolkit may still know a size and a time.
  // Its complaints about the failures are expected here and must not reach the user.
  wxLogNull quiet;
  entry.isDirectory = isDirectory(path, 1);
  wxFileName file(path);
  if (!entry.isDirectory) {
    const wxULongLong size = file.GetSize();
    if (size != wxInvalidSize) entry.size = size.GetValue();
  }
  wxDateTime modified;
  if (file.GetTimes(nullptr, &modified, nullptr) && modified.IsValid())
    entry.modified = modified.GetValue().GetValue() / 1000 * 1000;
}

void fillListedEntry(const wxString& directory, const wxString& name, FileEntry& entry) {
  entry = FileEntry{};
  entry.name = name;
  fillEntryFacts(joinPath(directory, name), entry);
  setExtension(entry);
}

bool loadEntry(const wxString& directory, const wxString& name, FileEntry& entry) {
  if (!pathExists(joinPath(directory, name), 0)) return false;
  fillListedEntry(directory, name, entry);
  return true;
}

bool listDirectory(const wxString& directoryText, std::vector<FileEntry>* out,
                   const CancelToken& cancel) {
  // A copy: the text may live inside the vector that is refilled below.
  const wxString directory = directoryText;
  if (const auto hook = currentHook()) {
    (*hook)(directory, cancel);
    if (cancel.cancelled()) return false;
  }
  DirReaderPtr reader = openDirReader(toFileName(directory));
  if (!reader->isOpen()) return false;

  // Read every name first and build the entries afterwards, into a vector of the right size
  // whose pages are asked for at once: first touches of fresh memory, one fault per page,
  // would otherwise cost as much as building the entries.
  // The names go into one block rather than a string each: a large directory would
  // otherwise allocate and free as many small blocks as it has entries.
  std::vector<ListedName> listed;
  std::string names;
  RawDirEntry raw;
  while (reader->next(raw)) {
    if (names.size() + raw.name.size() > UINT32_MAX) return false;
    listed.push_back(listedNameOf(raw, names));
    if (listed.size() % kCancelCheckInterval == 0 && cancel.cancelled()) return false;
  }
  if (reader->error() != 0) return false;
  reader.reset();

  // Nothing can fail from here on, so the caller's vector may be refilled: when it is large
  // enough, its memory is reused instead of fresh pages.
  std::vector<FileEntry> storage;
  if (out->capacity() > listed.size()) {
    storage = std::move(*out);
    storage.clear();
  }
  EntryBuilder builder(directory, listed.size(), std::move(storage));
  builder.add(listed, names);
  *out = builder.take();
  return true;
}

}  // namespace tsl
