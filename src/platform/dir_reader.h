// Directory enumeration: every listing of the program (panels, the tree, the planning walk,
// Find Files, comparison) reads directories through DirReader, one RawDirEntry per name.
//
// Names are the file system's bytes, which need not be UTF-8; they are never converted
// here, so every listed name opens the very file it came from (fromFileName turns one into
// a toolkit string losslessly).
#pragma once

#include "platform/reparse_tags.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsl {

// One name as the enumeration reports it, with the facts of its own lstat.
struct RawDirEntry {
  std::string name;          // file-system bytes; empty only for statEntry's answers
  bool isDirectory = false;  // a directory, not a link to one
  bool isLink = false;       // a symbolic link (also a dangling one)
  bool isSpecial = false;    // a FIFO, socket, character or block device
  bool isHidden = false;     // the name starts with "."
  // The status of the entry could be read. False when it vanished between being listed
  // and being looked at, or when the directory may be read but not searched (r without x):
  // then only the name and the kind the directory recorded for it are known.
  bool hasStatus = true;
  // Bytes; 0 for a directory and a link to one; another link has its target text's length.
  std::uint64_t size = 0;
  std::int64_t mtime = 0;        // nanoseconds since 1970 (negative before)
  std::uint32_t mode = 0;        // st_mode: type and permission bits
  std::uint32_t attributes = 0;  // synthesized attribute bits (kAttr... in core/file_entry.h)
  std::uint32_t reparseTag = 0;  // kReparseTagSymlink for a link, else 0
  std::uint64_t uid = 0;
  std::uint64_t gid = 0;
  std::uint64_t device = 0;     // st_dev
  std::uint64_t inode = 0;      // st_ino
  std::uint64_t linkCount = 0;  // hard links

  // Back to a fresh entry; keeps the name's buffer, so a listing does not allocate per name.
  void reset();
};

// The synthesized attribute word of an lstat mode and name: directory, read-only when the
// owner has no write bit, hidden for a name starting with ".", reparse point for a link.
// targetIsDirectory adds the directory bit to a link that leads to a directory.
std::uint32_t synthesizeAttributes(std::uint32_t mode, bool hidden, bool targetIsDirectory);

// Whether a name counts as hidden: it starts with "." and is not "." or "..".
bool isHiddenName(const char* name);
// The same for the last component of a path (trailing slashes ignored).
bool isHiddenPath(const std::string& path);

class DirReader;

struct DirReaderCloser {
  void operator()(DirReader* reader) const;
};
using DirReaderPtr = std::unique_ptr<DirReader, DirReaderCloser>;

// The state of one enumeration. Belongs to one thread at a time; readers on different
// threads share nothing.
class DirReader {
 public:
  ~DirReader();
  DirReader(const DirReader&) = delete;
  DirReader& operator=(const DirReader&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // errno of the last failed open, or of a read that failed in the middle of the listing
  // (so a caller can tell a complete listing from a cut-off one); 0 otherwise.
  int error() const { return error_; }
  const std::string& directory() const { return directory_; }

  // Tries to open again a reader whose open failed (after a permission fix, say). An
  // already open reader is left as it is and gives false.
  bool retry();

  // The next entry other than "." and "..", filled in place; false at the end or on error.
  bool next(RawDirEntry& entry);

  // The open directory, for *at calls on its entries; -1 when not open.
  int fd() const { return fd_; }

  // From now on entries carry only their name and the kind the directory recorded for them
  // (hasStatus false), without a status call per name; a name whose kind the file system did
  // not record is still looked at. For walks that need the facts of few of the names they
  // pass (Find Files over a large tree).
  void setNamesAndTypesOnly(bool namesOnly) { namesOnly_ = namesOnly; }

  // From now on entries carry only their name, kind and size, for totals over a directory:
  // a directory the file system recorded as one is not looked at (it has no size to add), and
  // a link's size is its own, with no look at what it leads to. hasStatus tells, as ever,
  // whether the status was read.
  void setKindsAndSizesOnly(bool sizesOnly) { sizesOnly_ = sizesOnly; }

 private:
  friend DirReaderPtr openDirReader(const std::string& directory);
  friend DirReaderPtr openDirReaderAt(int dirFd, const std::string& name,
                                      const std::string& directory);
  explicit DirReader(std::string directory) : directory_(std::move(directory)) {}
  void open();

  std::string directory_;
  // Set for a reader opened below a directory descriptor: that descriptor and the name in it.
  int parentFd_ = -1;
  std::string name_;
  int fd_ = -1;
  int error_ = 0;
  // Raw getdents64 records; one read brings many names, so a large listing needs few calls.
  std::unique_ptr<char[]> buffer_;
  long filled_ = 0;
  long offset_ = 0;
  bool atEnd_ = false;
  bool namesOnly_ = false;
  bool sizesOnly_ = false;
};

// Opens a directory for enumeration; never null: test isOpen. An empty path fails (ENOENT)
// rather than listing the working directory. Opening never blocks, whatever the path names.
DirReaderPtr openDirReader(const std::string& directory);

// Opens the directory name inside the directory dirFd, never through a link (a link fails
// with ELOOP), so neither the path's length nor a directory swapped for a link on the way
// matters. directory is the path it stands for, kept for messages. dirFd must stay open as
// long as the reader may retry.
DirReaderPtr openDirReaderAt(int dirFd, const std::string& name, const std::string& directory);

// Closes and frees a reader (what DirReaderPtr does on destruction).
void closeDirReader(DirReader* reader);

// The facts of one path in the same form; name stays empty. follow = 1 reads the target
// of a link (false for a dangling one), otherwise the path itself.
bool statEntry(const std::string& path, RawDirEntry& entry, int follow);

// Why a directory cannot be listed, as the system's text; empty when it can.
std::string dirOpenError(const std::string& directory);

bool isAccessDeniedError(int code);  // EACCES, EPERM
bool isNotDirectoryError(int code);  // ENOTDIR

// The form of a path that the system receives (absolute and normalised, core/paths.h).
// False, with errno set, for a path that names nothing: an empty one (ENOENT, never the
// working directory) or one holding a NUL byte (EINVAL: the system would cut it there and
// reach another file).
bool toSystemPath(const std::string& path, std::string& out);

// Nanoseconds since 1970 of a time stamp, saturated at the ends of the 64-bit range.
std::int64_t toNanoseconds(std::int64_t seconds, long nanoseconds);

}  // namespace tsl
