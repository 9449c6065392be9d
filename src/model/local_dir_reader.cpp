#include "model/local_dir_reader.h"

#include "core/paths.h"
#include "core/text.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"
#include "platform/user_names.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace tsl {

namespace {

constexpr int kCancelCheckInterval = 64;

// Milliseconds at whole-second precision, as the status layer reports times.
std::int64_t millisecondsOf(std::int64_t nanoseconds) {
    std::int64_t seconds = nanoseconds / 1000000000;
    if (nanoseconds % 1000000000 < 0) --seconds;
    // The second before 1970 reads as unknown, as the status layer reports it.
    return seconds == -1 ? kUnknownTime : seconds * 1000;
}

// Owner, group and permission texts repeat across a listing; converting each once keeps a
// large directory from paying a lookup and a conversion per entry.
class PosixTexts {
public:
    const wxString& owner(std::uint32_t uid) {
        if (!hasOwner_ || uid != ownerId_) {
            ownerId_ = uid;
            owner_ = fromFileName(userName(uid));
            hasOwner_ = true;
        }
        return owner_;
    }
    const wxString& group(std::uint32_t gid) {
        if (!hasGroup_ || gid != groupId_) {
            groupId_ = gid;
            group_ = fromFileName(groupName(gid));
            hasGroup_ = true;
        }
        return group_;
    }

private:
    bool hasOwner_ = false;
    std::uint32_t ownerId_ = 0;
    wxString owner_;
    bool hasGroup_ = false;
    std::uint32_t groupId_ = 0;
    wxString group_;
};

// The enumeration has already read each entry's own status; for anything but a link that is
// every fact the row needs, so the entry is filled from it instead of asking the system a
// second time. Links still go through the full facts (target text, broken or not, and
// whether they lead to a directory).
bool fillFromListedStatus(const RawDirEntry& raw, const wxString& path, PosixTexts& texts,
                          FileEntry& entry) {
    if (!raw.hasStatus || raw.isLink) return false;
    FileFacts facts;
    facts.valid = true;
    facts.attributes = raw.attributes;
    facts.isDirectory = raw.isDirectory;
    facts.size = raw.isDirectory ? 0 : raw.size;
    facts.mtime = millisecondsOf(raw.mtime);
    facts.isSpecial = raw.isSpecial;
    facts.mode = raw.mode;
    facts.uid = static_cast<std::uint32_t>(raw.uid);
    facts.gid = static_cast<std::uint32_t>(raw.gid);
    facts.owner = texts.owner(facts.uid);
    facts.group = texts.group(facts.gid);
    facts.linkCount = static_cast<std::uint32_t>(raw.linkCount);
    facts.device = raw.device;

    entry.attributes = facts.attributes;
    entry.isDirectory = facts.isDirectory;
    entry.size = facts.size;
    entry.modified = facts.mtime;
    entry.identity = pathIdentityHash(path);
    fillPosixFacts(facts, entry);
    return true;
}

void setExtension(FileEntry& entry) {
    if (!entry.isDirectory) entry.extension = entryExtension(entry.name);
}

}  // namespace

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

void fillEntryFacts(const wxString& path, FileEntry& entry) {
    const FileFacts facts = readFileFacts(path);
    if (facts.valid) {
        entry.attributes = facts.attributes;
        entry.isDirectory = facts.isDirectory;
        entry.size = facts.size;
        entry.modified = facts.mtime;
        entry.isLink = facts.isLink;
        entry.linkTarget = facts.linkTarget;
        entry.isBrokenLink = facts.brokenLink;
        entry.identity = pathIdentityHash(path);
        fillPosixFacts(facts, entry);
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

bool listDirectory(const wxString& directory, std::vector<FileEntry>* out,
                   const std::atomic<bool>* cancel) {
    DirReaderPtr reader = openDirReader(toFileName(directory));
    if (!reader->isOpen()) return false;

    std::vector<FileEntry> entries;
    FileEntry parent;
    parent.name = "..";
    parent.isDirectory = true;
    parent.isParent = true;
    fillEntryFacts(parentDirectory(directory), parent);
    // A parent that cannot be read must still lead the listing as a directory.
    parent.isDirectory = true;
    entries.push_back(std::move(parent));

    PosixTexts texts;
    RawDirEntry raw;
    long delivered = 0;
    while (reader->next(raw)) {
        ++delivered;
        if (cancel && delivered % kCancelCheckInterval == 0 && cancel->load(std::memory_order_relaxed))
            return false;
        FileEntry& entry = entries.emplace_back();
        entry.name = fromFileName(raw.name);
        const wxString path = joinPath(directory, entry.name);
        if (!fillFromListedStatus(raw, path, texts, entry)) fillEntryFacts(path, entry);
        setExtension(entry);
    }
    if (reader->error() != 0) return false;
    *out = std::move(entries);
    return true;
}

}  // namespace tsl
