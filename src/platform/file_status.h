// File status, attributes and identity: every question the program asks about one path
// (does it exist, is it a directory, how large, how old, is it a link and where does it
// lead, is it the same file as another) is answered here, through lstat/stat.
//
// Paths are toolkit strings (turned into file-system bytes with toFileName, so names that
// are not UTF-8 work) or the file-system bytes themselves. A relative path is taken
// against the working directory; an empty path exists nowhere. Nothing here throws or
// blocks on a FIFO: a failure comes back as "does not exist", 0 or false.
#pragma once

#include "core/file_entry.h"

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tsl {

struct FileStatus {
  bool exists = false;       // the path could be queried (after following a link, if asked)
  bool isDirectory = false;  // directory bit of attributes: a link to a directory counts
  bool isFile = false;       // exists and is not a directory
  bool isLink = false;       // describes a symbolic link itself
  bool isSpecial = false;    // a FIFO, socket or device
  std::uint64_t size = 0;    // bytes of a file; 0 for a directory
  std::int64_t mtime = kUnknownTime;  // milliseconds since 1970, whole seconds
  std::uint32_t mode = 0;             // st_mode: type and permission bits
  std::uint32_t attributes = 0;       // synthesized attribute bits
  std::uint64_t identity = 0;         // mixIdentity(device, inode); 0 when not found
  std::uint64_t device = 0;           // st_dev
  std::uint64_t inode = 0;            // st_ino
};

// What a listing row shows of a path (never following a link for the entry itself), with
// the POSIX facts Linux adds: mode, owner and group, link count.
struct FileFacts {
  bool valid = false;  // the facts could be read
  std::uint32_t attributes = 0;
  bool isDirectory = false;  // also for a link to a directory
  std::uint64_t size = 0;    // 0 for directories
  std::int64_t mtime = kUnknownTime;
  bool isLink = false;
  wxString linkTarget;  // as stored in the link; empty when not a link or unreadable
  bool brokenLink = false;
  bool isSpecial = false;  // a FIFO, socket or device
  std::uint32_t mode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  wxString owner;  // user name, or the uid in decimal
  wxString group;  // group name, or the gid in decimal
  std::uint32_t linkCount = 0;
  std::uint64_t identity = 0;  // mixIdentity(device, inode)
  std::uint64_t device = 0;
};

// The platform's file facts in the form the previews read. On Linux it is present for
// every path that can be read.
struct ExtraFileFacts {
  bool present = false;
  bool isLink = false;
  bool isDirectory = false;
  bool isSpecial = false;
  wxString linkTarget;
  wxString permissions;  // "drwxr-xr-x" style
  wxString owner;
  wxString group;
  std::int64_t mtime = kUnknownTime;
  std::uint32_t mode = 0;
  std::uint32_t linkCount = 0;
};

// Owner and group given to archive members that record none.
struct DefaultOwnership {
  wxString owner;
  wxString ownerId;
  wxString group;
  wxString groupId;
};

// follow = 1 follows a link; a dangling link then does not exist.
FileStatus statPath(const wxString& path, int follow);
FileStatus statPath(const std::string& path, int follow);
// File-system bytes; spelled out so a string literal is not ambiguous.
inline FileStatus statPath(const char* path, int follow) {
  return statPath(std::string(path ? path : ""), follow);
}
// The directory's modification time in nanoseconds since 1970, read with the clock's own
// resolution (statPath keeps whole seconds); nothing when it cannot be read. Adding, removing
// or renaming an entry moves it.
std::optional<std::int64_t> modifiedNanoseconds(const wxString& path);
bool pathExists(const wxString& path, int follow);
bool isDirectory(const wxString& path, int follow);
bool isFile(const wxString& path, int follow);

// Same device and inode (a hard link, or another spelling of one path), else the same
// path text.
bool isSameFile(const wxString& a, const wxString& b);

// An O_PATH descriptor (close-on-exec) of the path, of the link itself unless following;
// -1 on failure, with errno set. The caller closes it. Never opens the file for I/O.
int openForAttributes(const wxString& path, bool follow);

// 0 opens, 1 not found, 2 the name cannot be resolved (a link loop), 3 any other failure.
int openState(const wxString& path);

// For a symbolic link, the path with every link resolved (empty when that fails);
// any other path unchanged.
wxString finalPath(const wxString& path);

// A non-zero identity of the file a path names (links followed), 0 when it cannot be read.
std::uint64_t fileIdentity(const wxString& path);
// The identity of the path's own file (a link is not followed), and its hard-link count.
std::uint64_t fileIdentityWithLinkCount(const wxString& path, std::uint64_t* linkCount = nullptr);
// Folds a device and an inode number into one 64-bit value; 0 only when both are 0.
std::uint64_t mixIdentity(std::uint64_t volume, std::uint64_t index);

// Six letters A R H S O I ('-' for a clear bit), empty for 0.
wxString attributeText(std::uint32_t attributes);
// Synthesized attributes of a path itself (link not followed); 0 on failure.
std::uint32_t fileAttributes(const wxString& path);

// Of the attributes only read-only can be written on Linux: it removes (or, when cleared,
// gives back the owner's) write permission. Links are never changed.
bool setFileAttributes(const std::string& path, std::uint32_t attributes);
bool changeAttributes(const wxString& path, std::uint32_t set, std::uint32_t clear);
// Gives a read-only file with a single hard link its owner's write permission back and
// returns its previous attributes; 0 when nothing was changed.
std::uint32_t clearReadOnlyAttribute(const std::string& path);

FileFacts readFileFacts(const wxString& path);
FileFacts readFileFacts(const std::string& path);
inline FileFacts readFileFacts(const char* path) {
  return readFileFacts(std::string(path ? path : ""));
}
// The facts of the entry name inside the open directory dirFd, found without walking the
// directory's path again (a walk over a tree asks this of many names); path is the entry's
// full path (file-system bytes), which decides whether its name counts as hidden.
FileFacts readFileFactsAt(int dirFd, const std::string& name, const std::string& path);
ExtraFileFacts readExtraFileFacts(const wxString& path);

// "drwxr-xr-x" for a st_mode, as ls and the archive listings show it: the type letter and
// nine permission letters, with s/S and t/T for the set-id and sticky bits.
wxString permissionText(std::uint32_t mode);

// Copies the POSIX facts of a path into a listing entry: permission text, owner, group,
// link count, the numeric words, and notViewable for FIFOs, sockets and devices.
void fillPosixFacts(const FileFacts& facts, FileEntry& entry);

const DefaultOwnership& defaultOwnership();

}  // namespace tsl
