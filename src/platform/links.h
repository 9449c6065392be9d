// Creating names in the file system: hard and symbolic links, directories (with their missing
// parents), new empty files, and renaming or moving a path.
//
// Symbolic links are the only kind of link this system has besides hard links; a request for a
// junction fails with kJunctionsUnsupported (platform/reparse.h). Paths held as std::string are
// file-system bytes, wxString paths cross through the lossless file-name bridge.
#pragma once

#include "platform/fs_result.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsl {

// Whether a hard link to target can be made at linkPath.
struct LinkCheck {
  bool ok = false;
  // Why not; empty when ok.
  wxString problem;
  // The target is a directory (links followed); filled whenever the target is not empty.
  bool targetIsDirectory = false;
};

// What creating a directory would take.
struct DirectoryPlan {
  // The path is not empty.
  bool valid = false;
  // The path is already a directory or a file (links followed).
  bool exists = false;
  // An ancestor exists as something other than a directory.
  bool blockedByFile = false;
  // Ancestors that do not exist yet; 0 when blocked.
  std::int32_t missingParents = 0;
};

struct MakeDirResult {
  bool ok = false;
  // The directory that could not be made, or the requested path when nothing was tried.
  wxString failedPath;
  // The system's text; empty when nothing was tried.
  std::string error;
  // The topmost directory made, on success.
  wxString firstCreated;
  // Every directory made, topmost first, also those made before a failure.
  std::vector<wxString> created;
  // The requested permission bits are in place (true when none were asked for).
  bool permissionsSet = true;
};

// The checks before offering a hard link: "nothing to link to", "a hard link cannot point at a
// directory", "a hard link cannot cross to another file system".
LinkCheck validateLinkTarget(const std::string& target, const std::string& linkPath);

// Makes a symbolic or hard link at linkPath to target. A symbolic link whose target lies in the
// link's own directory stores the bare name, so the pair can be moved together; any other
// target is stored as given. Empty paths fail with "no path".
FsResult makeLink(const std::string& target, const std::string& linkPath, bool symbolic,
                  bool directory);

// Writes a symbolic link holding targetText exactly. The directory flag has no meaning here
// (a link to a directory is an ordinary symbolic link) and is accepted for the callers' sake.
FsResult writeSymbolicLink(const std::string& linkPath, const std::string& targetText,
                           bool directory);

// Junctions do not exist on this system: always fails with kJunctionsUnsupported.
FsResult writeJunction(const std::string& linkPath, const std::string& target);

DirectoryPlan planDirectoryPath(const wxString& path);

// The ancestors of path that do not exist, nearest first; empty with blockedByFile set when an
// ancestor exists as something other than a directory.
std::vector<wxString> missingAncestors(const wxString& path, bool& blockedByFile);

// Makes the directory at path, and its missing ancestors when withParents is set. Nothing is
// touched when the path is empty, exists, is blocked by a file, or lacks parents that may not
// be made. mode, when not negative, gives the new directory exactly those permission bits
// (07777); the ancestors get the usual ones.
MakeDirResult createDirectory(const wxString& path, bool withParents, int mode = -1);

// Makes a new empty file; a taken name gives alreadyExists without a text.
FsResult createNewFile(const wxString& path);

// Renames or moves source to target, replacing a target file. A move to another file system
// fails with crossDevice set, so the caller copies instead. Empty paths fail with "no path".
FsResult movePath(const std::string& source, const std::string& target);

// Renames source to target only while nothing exists at target: a taken name (also a dangling
// link, or on a file system that ignores case, the source under another spelling) gives
// alreadyExists without a text and touches nothing, so the caller can ask before replacing.
// Other failures as movePath.
FsResult renameWithoutReplacing(const std::string& source, const std::string& target);

// The two paths name the same directory entry (links not followed): the same device and inode
// of the entries themselves. A link to the source is not the source.
bool sameDirectoryEntry(const std::string& a, const std::string& b);

// The part of path before its last '/'; "/" when that is the first character; empty when
// there is none.
std::string parentPathUtf8(const std::string& path);

// The path with the system's separator: '/' already is, so the path comes back unchanged.
std::string nativeSeparatorsUtf8(const std::string& path);

}  // namespace tsl
