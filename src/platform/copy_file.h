// The steps of copying one item: a file's bytes, a directory made like its source, the
// directory's times once its contents are written, a symbolic link made again, and a further
// hard link to a file already copied.
//
// A file copy never destroys what it copies and never leaves a partial destination: a new name
// is made exclusively (mode 0600 while it is written) and removed again when the copy does not
// complete; an existing destination is replaced only once the copy is complete, from a
// temporary file beside it. A destination that is the source itself (through a hard link, a
// symbolic link or another spelling) is refused, and so is any source that is not a regular
// file (a FIFO, socket or device is never read). The kernel copies the bytes (a shared copy of
// the blocks where the file system offers it) in calls sized to take a few tens of
// milliseconds, so a stop is seen soon even on a slow disk; the copy keeps the source's
// permission bits and times.
#pragma once

#include "core/cancel_token.h"
#include "platform/fs_result.h"

#include <cstdint>
#include <functional>
#include <string>

struct stat;

namespace tsl {

// What the caller hands copyFileContents for one file.
struct CopySink {
  // Receives each increase of the bytes copied so far (a positive delta).
  std::function<void(std::int64_t)> onBytes;
  // Tested after every progress notification; a cancel stops the copy.
  CancelToken cancel;
};

// The reason for a destination that is the source itself.
inline constexpr const char* kSameFileReason =
    "is the same file as its destination, so it was not copied";

// What copyFileContents does when something already has the destination's name.
enum class ExistingDestination {
  replace,  // a file or link there is replaced once the copy is complete
  keep,     // nothing is touched: the result is alreadyExists (for callers that ask first)
};

// Copies the bytes of source to destination. Stopped through cancel: cancelled, no text,
// destination as it was. bytesCopied counts the bytes reported through onBytes.
FsResult copyFileContents(const std::string& source, const std::string& destination, CopySink& sink,
                          ExistingDestination existing = ExistingDestination::replace);

// Makes destination as a directory (an existing directory counts, so copies merge) with the
// source's permission bits, while keeping it writable for its owner until applyDirectoryTimes.
// A symbolic link at destination is never taken for the directory it may lead to: the result
// is alreadyExists (error empty), and nothing is made or changed.
FsResult createDirectoryLike(const std::string& source, const std::string& destination);

// Gives a finished destination directory the source's exact permission bits and times. Called
// after everything inside it is written; failures are ignored, the result is always ok. A
// link at destination is left as it is, and so is what it leads to.
FsResult applyDirectoryTimes(const std::string& source, const std::string& destination);

// Makes destination a symbolic link with the source link's target, as stored (a relative
// target stays relative), and the link's own times. Whatever stood at destination is replaced
// only once the new link exists.
FsResult recreateReparsePoint(const std::string& source, const std::string& destination);

// The same steps with each side named by a directory descriptor (an O_PATH one will do) and one
// name inside it, so that paths longer than the system's limit are reached and no directory on
// the way is ever taken through a link. The source entry is taken as it is, never through a
// link, unless followSource is set (a link the user chose to follow).
FsResult copyFileAt(int sourceDir, const std::string& sourceName, int destinationDir,
                    const std::string& destinationName, CopySink& sink,
                    ExistingDestination existing = ExistingDestination::replace,
                    bool followSource = false);
// sourceMode: the source directory's st_mode.
FsResult createDirectoryAt(int destinationDir, const std::string& name, unsigned sourceMode);
// source: the source directory's status (its mode and times are copied).
FsResult applyDirectoryTimesAt(int destinationDir, const std::string& name,
                               const struct stat& source);
FsResult recreateLinkAt(int sourceDir, const std::string& sourceName, int destinationDir,
                        const std::string& destinationName);

// Makes newName a further hard link to existing.
FsResult recreateHardLink(const std::string& existing, const std::string& newName);

}  // namespace tsl
