#include "jobs/archive_copy_job.h"

#include "archive/archive_model.h"
#include "archive/member_contents.h"
#include "core/operation_log.h"
#include "core/text.h"
#include "jobs/archive_copy_paths.h"
#include "jobs/archive_extract_tree.h"
#include "jobs/job_framework.h"
#include "platform/system_error.h"
#include "platform/umask.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

namespace tsl {

namespace {

constexpr const char* kOutsideText =
    "names a place outside the destination, so it was not extracted";
constexpr const char* kNotCreatedText = "could not be created";
constexpr const char* kCutShortText = "could not be read through to the end, so it was not kept";
constexpr const char* kEncryptedText = "is encrypted, so it was not extracted";
constexpr const char* kNotVerifiedText =
    "was kept, but it is not verified: the copy ended before the archive's own check of its "
    "data was read";
constexpr const char* kNotPutInPlaceText =
    "was not put in place of the existing file: the copy was cancelled before the archive's check "
    "of it was read";
constexpr const char* kLeftoverText =
    "was left by a copy that was stopped before it finished, and was removed";
// A stream is read through ahead for at least this many members asked for, of at most this
// many bytes of the archive and, when the panel knows, of their unpacked data each.
constexpr std::int64_t kReadAheadMembers = 64;
constexpr std::int64_t kReadAheadPackedPerMember = 1024;
constexpr std::int64_t kReadAheadUnpackedPerMember = 16 * 1024;
// Held files take their names this many folders at a time, each folder's descriptor open.
constexpr std::size_t kFoldersAtOnce = 256;
// Renames spread over at most this many threads, each given at least this many.
constexpr std::size_t kRenameThreads = 8;
constexpr std::size_t kRenamesPerThread = 256;
// Tries for a temporary name that is not taken yet.
constexpr int kTemporaryTries = 16;

// What the log says of a member whose data broke off.
std::string brokenText(const MemberBreak& why) {
  switch (why.kind) {
    case MemberBreak::Kind::Encrypted:
      return kEncryptedText;
    case MemberBreak::Kind::Damaged:
      return "is damaged: its data fails the archive's own check" +
             (why.detail.empty() ? std::string() : " (" + why.detail + ")") +
             ", so it was not kept";
    case MemberBreak::Kind::Cut:
      break;
  }
  return kCutShortText;
}
constexpr int kFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// The permission bits an extracted item gets: the recorded ones without set-id and sticky
// bits (an archive must not hand out privileges), else the usual ones, less the mask.
mode_t extractedMode(std::int32_t recorded, bool directory, mode_t mask) {
  const mode_t base =
      recorded != 0 ? static_cast<mode_t>(recorded) & 0777 : (directory ? 0777 : 0666);
  return base & ~mask;
}

std::int64_t timeNanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Sets only the modification time; the access time stays.
void setModificationTime(int fd, std::int64_t seconds) {
  if (seconds == 0) return;
  struct timespec times[2] = {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  ::futimens(fd, times);
}

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes and reports the close's error (0 when fine).
  int close() {
    const int result = fd_ >= 0 && ::close(fd_) != 0 ? errno : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_ = -1;
};

bool writeAll(int fd, const char* data, std::size_t length, int& error) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies every byte of in to out; 0 when complete, else the errno value.
int copyDescriptor(int in, int out) {
  for (;;) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (moved == 0) return 0;
    if (moved > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;
  }
  std::vector<char> buffer(1 << 17);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    int error = 0;
    if (!writeAll(out, buffer.data(), static_cast<std::size_t>(got), error)) return error;
  }
}

// A file created under a temporary name beside name and then renamed over it, so whatever
// stood there is replaced only by something complete (and a link there is replaced itself,
// never followed).
int renameIntoPlace(int dirFd, const std::string& temporary, const std::string& name) {
  if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) == 0) return 0;
  const int error = errno;
  ::unlinkat(dirFd, temporary.c_str(), 0);
  return error;
}

// The same for a name that was free when the member was decided: whatever took it since is
// left alone, as creating the file under that name would have refused it.
int renameIntoFreeName(int dirFd, const std::string& temporary, const std::string& name) {
  int error = 0;
  if (::renameat2(dirFd, temporary.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    // A file system without the flag: a link refuses a taken name as well.
    error = ::linkat(dirFd, temporary.c_str(), dirFd, name.c_str(), 0) == 0 ? 0 : errno;
    ::unlinkat(dirFd, temporary.c_str(), 0);
    return error;
  }
  ::unlinkat(dirFd, temporary.c_str(), 0);
  return error;
}

// A new file under a temporary name beside name, mode 0600, as mkstemp makes one: another
// name is tried while the one chosen is taken. -1 with errno set when none can be made.
int createTemporary(int dirFd, const std::string& name, std::string& temporary) {
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    temporary = temporaryNameFor(name);
    const int fd = ::openat(dirFd, temporary.c_str(), kFileFlags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

// One pass over the archive and what it leaves for the end: the job's thread only.
struct ArchiveCopyPass {
  struct Output {
    Descriptor file;
    Descriptor dir;
    std::string name;       // the final name in dir
    std::string temporary;  // empty when the file is written under its final name
    wxString destination;
    wxString memberPath;
    std::int64_t mtime = 0;
    mode_t mode = 0;
    std::int64_t expected = 0;  // the size the header gives; 0 when unknown
    std::int64_t written = 0;
    bool replaces = false;           // the user chose to overwrite what stands under the name
    std::vector<std::string> parts;  // a held file's place below the destination
  };
  // What a compressed stream's later check covers: a member written under a temporary name,
  // or a further name to be made from its holder once that holder has its name. Kept small: a
  // stream may hold tens of thousands of them at once.
  struct Held {
    std::vector<std::string> parts;  // its place below the destination; its name is the last
    std::string temporary;           // empty for a further name
    wxString memberPath;
    std::int64_t written = 0;
    bool replaces = false;  // something stands under its name, which the user chose to replace
    std::unique_ptr<ArchiveMemberHeader> furtherName;  // a further name's header
  };
  // A held file's rename in a batch.
  struct Rename {
    Held* entry;
    int dir;  // -1: the folder could not be reached, for failure
    ExtractionTree::Failure failure;
    int error = 0;
  };
  struct PendingLink {
    wxString destination;
    std::vector<std::string> parts;
    wxString text;
    bool replaces = false;  // something stands under its name already
  };
  struct MadeDirectory {
    wxString destination;
    std::vector<std::string> parts;
    std::int64_t mtime = 0;
    std::int32_t mode = 0;
  };

  ArchiveCopyJob& job;
  ArchiveCopyJob::Result& result;
  const std::shared_ptr<JobControl>& control;
  ExtractionTree tree;
  std::string rootBytes;
  mode_t mask;
  Output output;
  std::vector<PendingLink> pendingLinks;
  std::vector<MadeDirectory> madeDirectories;
  int writeError = 0;
  wxString writeFailedAt;
  // The walk holds what it hands on until a check covers it; held in archive order.
  bool holding = false;
  // The stream was read through to its checks, all passed, before this pass: a member that
  // takes a free name is written under it at once, remembered until the pass reads the check
  // again, and removed should the archive have changed since.
  bool readAhead = false;
  struct WrittenAhead {
    std::string relative;  // below the destination, "/"-separated
    std::int64_t bytes = 0;
  };
  std::vector<WrittenAhead> writtenAhead;
  std::vector<Held> held;
  // The destinations held, with the size and time a later member of the same name is asked
  // about.
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> heldNames;
  // Symbolic links from pendingLinks.size() back to this are covered by the check to come.
  std::size_t linksSettled = 0;
  bool checkFailed = false;
  // The destination refused a write while members were held: nothing more is written, but the
  // stream is read on to the check that settles them.
  bool readingOn = false;
  // How far the walk had read the archive when it last said.
  std::int64_t readTaken = 0;
  std::int64_t readSize = 0;
  // The bytes of the files that took their names.
  std::int64_t keptBytes = 0;
  // Members asked for that neither came out nor were skipped: the one a cancel stopped at.
  std::int64_t unfinished = 0;

  ArchiveCopyPass(ArchiveCopyJob& owner, ArchiveCopyJob::Result& r,
                  const std::shared_ptr<JobControl>& c, std::string root)
      : job(owner),
        result(r),
        control(c),
        tree(root, [this](int fd, const std::string& relative) { removeLeftovers(fd, relative); }),
        rootBytes(std::move(root)),
        mask(currentUmask()) {}

  // A copy killed while it held members left their temporaries beside their names; the next
  // copy into the folder removes them, and says so.
  void removeLeftovers(int fd, const std::string& relative) {
    removeLeftTemporaries(fd, [&](const std::string& name) {
      std::string path = rootBytes;
      if (path.back() != '/') path += '/';
      if (!relative.empty()) path += relative + '/';
      job.log(OperationLog::kNote, fromFileName(path + name), kLeftoverText);
    });
  }

  bool cancelled() const { return control->cancel.load(); }

  void itemHandled() {
    job.progress_.itemsDone.fetch_add(1);
    job.reportProgress(false);
  }

  void fail(const wxString& path, const std::string& text, bool countItem = true) {
    result.failed += 1;
    job.log(OperationLog::kFailed, path, text);
    if (countItem) {
      itemHandled();
    } else {
      job.reportProgress(false);
    }
  }

  // The parts of a destination below the chosen directory; false when it does not lie there.
  bool relativeParts(const wxString& destination, std::vector<std::string>& parts) const {
    const std::string bytes = toFileName(destination);
    if (bytes.size() <= rootBytes.size() || bytes.compare(0, rootBytes.size(), rootBytes) != 0)
      return false;
    std::string_view rest(bytes);
    rest.remove_prefix(rootBytes.size());
    if (rootBytes.back() != '/') {
      if (rest.front() != '/') return false;
      rest.remove_prefix(1);
    }
    return ExtractionTree::splitRelative(rest, parts) && !parts.empty();
  }

  MemberAction decide(const ArchiveMemberHeader& header) {
    const ArchiveCopyJob::Request& request = job.request_;
    if (cancelled()) return MemberAction::Stop;
    if (!waitWhilePaused(*control)) return MemberAction::Stop;
    if (readingOn) return MemberAction::Skip;

    // Only a name the listing shows can have been chosen; one it hides (a name that climbs
    // out) was never seen, so it is neither counted nor reported.
    if (header.unsafePath) {
      if (header.path.empty() || !job.isSelected(header.path)) return MemberAction::Skip;
      fail(header.storedPath, kOutsideText);
      return MemberAction::Skip;
    }

    wxString destination;
    if (const auto redirect = job.redirects_.find(header.path); redirect != job.redirects_.end()) {
      destination = redirect->second;
    } else if (!job.isSelected(header.path)) {
      return MemberAction::Skip;
    } else {
      destination = job.destinationFor(header.path);
      job.reached_.insert(job.selectionRoot(header.path));
    }
    job.progress_.setCurrent(toFileName(header.path));

    std::vector<std::string> parts;
    if (!isInsideDir(request.destinationDir, destination) || !relativeParts(destination, parts)) {
      fail(header.path, kOutsideText);
      return MemberAction::Skip;
    }
    // Neither kind is ever made as a file: it would come out as an empty file counted as
    // extracted (and a device made from an archive's numbers is not something to hand out).
    if (header.special != ArchiveMemberHeader::Special::None) {
      fail(destination, specialText(header.special));
      return MemberAction::Skip;
    }
    if (header.encrypted && !header.isDirectory && !header.isSymlink) {
      fail(destination, kEncryptedText);
      return MemberAction::Skip;
    }
    if (header.hardlinkOutside) {
      fail(destination, "is a hard link to " + toFileName(header.hardlinkTarget) +
                            ", which is outside the destination, so it was not extracted");
      return MemberAction::Skip;
    }
    ExtractionTree::Failure failure;
    const int parent = tree.parentOf(parts, true, failure);
    if (parent < 0) {
      fail(destination, failure.text());
      return MemberAction::Skip;
    }
    const std::string& name = parts.back();

    if (header.isDirectory) {
      if (::mkdirat(parent, name.c_str(), 0777) == 0) {
        tree.madeHere(parts);
      } else {
        const int code = errno;
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode)) {
          fail(destination, code != 0 ? systemErrorText(code) : std::string(kNotCreatedText));
          return MemberAction::Skip;
        }
      }
      madeDirectories.push_back({destination, std::move(parts), header.mtime, header.mode});
      result.done += 1;
      itemHandled();
      return MemberAction::Skip;
    }

    const bool furtherName = !header.hardlinkTarget.empty();
    if (furtherName) {
      // Its data was already written here through a redirect.
      const auto written = job.writtenMembers_.find(header.hardlinkTarget);
      if (written != job.writtenMembers_.end() && written->second == destination)
        return MemberAction::Skip;
    }

    // A folder this copy made holds only what the copy put there: a member whose path it has
    // not written is new there, and creating it exclusively refuses whatever else appeared.
    const bool fresh = tree.made(parts, parts.size() - 1) &&
                       job.writtenMembers_.count(header.path) == 0 && header.hardlinkTarget.empty();
    struct stat existing {};
    bool exists = !fresh && ::fstatat(parent, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    // A member held under a temporary name stands under its name already for a later member
    // of the same name.
    std::int64_t existingSize = existing.st_size;
    std::int64_t existingTime = timeNanoseconds(existing.st_mtim);
    if (const auto found =
            heldNames.empty() ? heldNames.end() : heldNames.find(toFileName(destination));
        !exists && found != heldNames.end()) {
      exists = true;
      existingSize = found->second.first;
      existingTime = found->second.second * 1000000000;
    }
    if (exists && !job.decideCollision(header.path, destination, header.size,
                                       header.mtime * 1000000000, existingSize, existingTime)) {
      // Cancel on the question ends the copy; the member was not skipped by choice, but it
      // was asked for.
      if (!cancelled())
        result.skipped += 1;
      else
        unfinished += 1;
      itemHandled();
      return MemberAction::Skip;
    }

    if (header.isSymlink) {
      std::string relative;
      for (const std::string& part : parts) relative += (relative.empty() ? "" : "/") + part;
      // Judged from where the link lands, not from where it sat in the archive: a link that
      // stays inside the archive can still climb out of the destination when only a
      // subdirectory of the archive is copied.
      if (!linkStaysInside(fromFileName(relative), header.linkTarget)) {
        fail(destination, linkOutsideText(header.linkTarget));
        return MemberAction::Skip;
      }
      pendingLinks.push_back({destination, std::move(parts), header.linkTarget, exists});
      return MemberAction::Skip;
    }

    // A further name with data of its own is extracted like any file. Without data it takes
    // the holder's: linked when asked, else copied (an empty file would lose the contents).
    if (furtherName && (job.request_.preserveHardLinks || header.size == 0)) {
      // Made from its holder once the holder has its name.
      if (holding) {
        Held later;
        later.parts = std::move(parts);
        later.memberPath = header.path;
        later.replaces = exists;
        later.furtherName = std::make_unique<ArchiveMemberHeader>();
        *later.furtherName = header;
        held.push_back(std::move(later));
        return MemberAction::Skip;
      }
      secondName(header, destination, parent, name);
      itemHandled();
      return MemberAction::Skip;
    }

    return openOutput(header, destination, parent, parts, exists);
  }

  void secondName(const ArchiveMemberHeader& header, const wxString& destination, int parent,
                  const std::string& name) {
    const auto written = job.writtenMembers_.find(header.hardlinkTarget);
    if (written == job.writtenMembers_.end()) {
      result.failed += 1;
      job.log(OperationLog::kFailed, destination,
              "is a second name for " + toFileName(header.hardlinkTarget) + ", which is not here");
      return;
    }
    Descriptor dir(::dup(parent));
    std::vector<std::string> holderParts;
    ExtractionTree::Failure failure;
    int holderDir = -1;
    if (relativeParts(written->second, holderParts))
      holderDir = tree.parentOf(holderParts, false, failure);
    int error = dir.get() < 0 ? errno : 0;
    if (error == 0 && holderDir < 0) error = failure.error != 0 ? failure.error : ENOENT;
    const std::string temporary = temporaryNameFor(name);

    if (job.request_.preserveHardLinks) {
      if (error == 0 &&
          ::linkat(holderDir, holderParts.back().c_str(), dir.get(), temporary.c_str(), 0) != 0)
        error = errno;
      if (error == 0) error = renameIntoPlace(dir.get(), temporary, name);
      if (error == 0) {
        result.hardLinksKept += 1;
      } else {
        result.hardLinksNotMade += 1;
        result.failed += 1;
        job.log(OperationLog::kFailed, destination,
                "could not be linked: " + systemErrorText(error));
      }
      return;
    }

    if (error == 0) {
      Descriptor in(
          ::openat(holderDir, holderParts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (in.get() < 0 || ::fstat(in.get(), &st) != 0) {
        error = errno;
      } else {
        Descriptor out(::openat(dir.get(), temporary.c_str(), kFileFlags, 0600));
        if (out.get() < 0) {
          error = errno;
        } else {
          error = copyDescriptor(in.get(), out.get());
          if (error == 0) {
            ::fchmod(out.get(), st.st_mode & 0777);
            setModificationTime(out.get(), header.mtime != 0 ? header.mtime : st.st_mtim.tv_sec);
            error = out.close();
          }
          if (error == 0) {
            error = renameIntoPlace(dir.get(), temporary, name);
          } else {
            ::unlinkat(dir.get(), temporary.c_str(), 0);
          }
        }
      }
    }
    if (error == 0) {
      result.done += 1;
    } else {
      result.failed += 1;
      job.log(OperationLog::kFailed, destination,
              std::string(kNotCreatedText) + ": " + systemErrorText(error));
    }
  }

  MemberAction openOutput(const ArchiveMemberHeader& header, const wxString& destination,
                          int parent, const std::vector<std::string>& parts, bool exists) {
    const std::string& name = parts.back();
    const mode_t mode = extractedMode(header.mode, false, mask);
    Output next;
    next.name = name;
    int fd = -1;
    next.replaces = exists;
    if (exists || (holding && !readAhead)) {
      // A member a later check covers takes its name only once the check has passed.
      fd = createTemporary(parent, name, next.temporary);
    } else {
      // A new name needs no temporary: O_EXCL refuses anything that appeared there meanwhile,
      // a link included, and a partial file is removed if the pass ends inside it.
      fd = ::openat(parent, name.c_str(), kFileFlags, mode);
    }
    if (fd < 0) {
      // The reason matters: a name too long for the file system looks like any other failure
      // without it.
      fail(destination, std::string(kNotCreatedText) + ": " + systemErrorText(errno));
      return MemberAction::Skip;
    }
    next.file.reset(fd);
    next.dir.reset(::dup(parent));
    next.destination = destination;
    next.memberPath = header.path;
    next.mtime = header.mtime;
    next.mode = mode;
    next.expected = header.size;
    if (holding) next.parts = parts;
    output = std::move(next);
    return MemberAction::Read;
  }

  bool sink(const char* data, std::size_t length) {
    if (output.file.get() < 0) return readingOn && !cancelled();
    int error = 0;
    if (!writeAll(output.file.get(), data, length, error)) {
      writeError = error;
      writeFailedAt = output.destination;
      discardOutput();
      if (held.empty() && writtenAhead.empty() && pendingLinks.size() == linksSettled) return false;
      // A full destination must not keep what is held as if it were sound: the check that
      // covers it is read all the same, and keeps or fails it.
      readingOn = true;
      reading(readTaken, readSize);
      return !cancelled();
    }
    output.written += static_cast<std::int64_t>(length);
    job.progress_.bytesDone.fetch_add(static_cast<std::int64_t>(length));
    job.reportProgress(false);
    return !cancelled();
  }

  bool memberEnd() {
    if (output.file.get() >= 0) {
      Output done = std::move(output);
      output = Output{};
      const std::string& written = done.temporary.empty() ? done.name : done.temporary;
      // The reader ends a member's data on a read error as if it were complete; a file shorter
      // than its header says is a damaged copy, never kept as if whole.
      if (done.expected > 0 && done.written < done.expected) {
        done.file.reset();
        ::unlinkat(done.dir.get(), written.c_str(), 0);
        fail(done.destination, kCutShortText);
        return !cancelled();
      }
      setModificationTime(done.file.get(), done.mtime);
      if (!done.temporary.empty()) ::fchmod(done.file.get(), done.mode);
      int error = done.file.close();
      if (error != 0) {
        ::unlinkat(done.dir.get(), written.c_str(), 0);
      } else if (holding && done.temporary.empty()) {
        // Read through ahead: it has its name, and is remembered until the check is read again.
        std::string relative;
        for (const std::string& part : done.parts) relative += (relative.empty() ? "" : "/") + part;
        writtenAhead.push_back({std::move(relative), done.written});
      } else if (holding) {
        heldNames[toFileName(done.destination)] = {done.written, done.mtime};
        // Its folder is found again through the tree when it is settled: a descriptor for each
        // of thousands of held members would run out.
        Held member;
        member.parts = std::move(done.parts);
        member.temporary = std::move(done.temporary);
        member.memberPath = std::move(done.memberPath);
        member.written = done.written;
        member.replaces = done.replaces;
        held.push_back(std::move(member));
        return !cancelled();
      } else if (!done.temporary.empty()) {
        error = renameIntoPlace(done.dir.get(), done.temporary, done.name);
      }
      if (error == 0) {
        job.writtenMembers_[done.memberPath] = done.destination;
        keptBytes += done.written;
        result.done += 1;
        itemHandled();
      } else {
        fail(done.destination, std::string(kNotCreatedText) + ": " + systemErrorText(error));
      }
    }
    return !cancelled();
  }

  // Where a held member goes.
  wxString destinationOf(const Held& entry) const {
    std::string path = rootBytes;
    for (const std::string& part : entry.parts) {
      if (path.empty() || path.back() != '/') path += '/';
      path += part;
    }
    return fromFileName(path);
  }

  // Held files take their names (replacing what the user chose to overwrite), then further
  // names are made from their holders; note names each one that did as not verified. On a
  // journalling file system a rename costs about as much as writing a small file, and renames
  // go on side by side, so a large batch is spread over a few threads, a bounded number of
  // folders at a time.
  void releaseAll(std::vector<Held>& covered, const char* note = nullptr) {
    std::vector<Rename> renames;
    std::unordered_map<std::string, int> dirs;
    const auto flush = [&] {
      renameAll(renames);
      for (Rename& rename : renames) {
        Held& entry = *rename.entry;
        const wxString destination = destinationOf(entry);
        if (rename.dir < 0) {
          fail(destination, rename.failure.text());
          continue;
        }
        if (rename.error != 0) {
          fail(destination, std::string(kNotCreatedText) + ": " + systemErrorText(rename.error));
          continue;
        }
        job.writtenMembers_[entry.memberPath] = destination;
        keptBytes += entry.written;
        result.done += 1;
        itemHandled();
        if (note != nullptr) job.log(OperationLog::kNote, destination, note);
      }
      for (const auto& [key, fd] : dirs) ::close(fd);
      dirs.clear();
      renames.clear();
    };
    for (Held& entry : covered) {
      if (entry.furtherName) continue;
      std::string key;
      for (std::size_t i = 0; i + 1 < entry.parts.size(); ++i) key += entry.parts[i] + '/';
      Rename rename{&entry, -1, {}};
      if (const auto found = dirs.find(key); found != dirs.end()) {
        rename.dir = found->second;
      } else {
        const int parent = tree.parentOf(entry.parts, true, rename.failure);
        rename.dir = parent < 0 ? -1 : ::dup(parent);
        if (parent >= 0 && rename.dir < 0) rename.failure.error = errno;
        if (rename.dir >= 0) dirs.emplace(std::move(key), rename.dir);
      }
      renames.push_back(std::move(rename));
      if (dirs.size() >= kFoldersAtOnce) flush();
    }
    flush();
    for (Held& entry : covered) {
      if (!entry.furtherName) continue;
      const wxString destination = destinationOf(entry);
      ExtractionTree::Failure failure;
      const int parent = tree.parentOf(entry.parts, true, failure);
      if (parent < 0) {
        fail(destination, failure.text());
        continue;
      }
      const std::int64_t failedBefore = result.failed;
      secondName(*entry.furtherName, destination, parent, entry.parts.back());
      itemHandled();
      if (note != nullptr && result.failed == failedBefore)
        job.log(OperationLog::kNote, destination, note);
    }
  }

  static void renameAll(std::vector<Rename>& renames) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t i = next.fetch_add(1); i < renames.size(); i = next.fetch_add(1)) {
        auto& rename = renames[i];
        if (rename.dir < 0) continue;
        const std::string& name = rename.entry->parts.back();
        rename.error = rename.entry->replaces
                           ? renameIntoPlace(rename.dir, rename.entry->temporary, name)
                           : renameIntoFreeName(rename.dir, rename.entry->temporary, name);
      }
    };
    const std::size_t threads =
        std::min<std::size_t>(kRenameThreads, renames.size() / kRenamesPerThread);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
  }

  // A held file that never takes its name: its temporary goes.
  void drop(const Held& entry) {
    if (entry.temporary.empty()) return;
    ExtractionTree::Failure failure;
    const int parent = tree.parentOf(entry.parts, false, failure);
    if (parent >= 0) ::unlinkat(parent, entry.temporary.c_str(), 0);
  }

  // The check read again failed, or could not be read: the archive changed since it was read
  // through ahead. What was written under its name since the last check goes, and fails.
  void undoWrittenAhead(const std::string& text) {
    for (const WrittenAhead& written : writtenAhead) {
      std::vector<std::string> parts;
      ExtractionTree::splitRelative(written.relative, parts);
      ExtractionTree::Failure failure;
      const int parent = tree.parentOf(parts, false, failure);
      if (parent >= 0) ::unlinkat(parent, parts.back().c_str(), 0);
      result.done -= 1;
      keptBytes -= written.bytes;
      std::string path = rootBytes;
      if (path.back() != '/') path += '/';
      fail(fromFileName(path + written.relative), text, false);
    }
    writtenAhead.clear();
  }

  // The check that covers what is held has been read.
  bool settled(bool passed, const MemberBreak& why) {
    std::vector<Held> covered = std::move(held);
    held.clear();
    heldNames.clear();
    if (passed) {
      writtenAhead.clear();
      releaseAll(covered);
      linksSettled = pendingLinks.size();
    } else {
      checkFailed = true;
      undoWrittenAhead(brokenText(why));
      failCovered(covered, brokenText(why));
    }
    // Reading on after a refused write ends with the check it read on to.
    return !cancelled() && !readingOn;
  }

  // Every member the check to come would have covered fails for text, and leaves nothing; a
  // link's text came out of the same stream.
  void failCovered(const std::vector<Held>& covered, const std::string& text) {
    for (const Held& entry : covered) {
      drop(entry);
      fail(destinationOf(entry), text);
    }
    for (std::size_t i = linksSettled; i < pendingLinks.size(); ++i)
      fail(pendingLinks[i].destination, text);
    pendingLinks.resize(linksSettled);
  }

  // The pass ended before a check covered what is held. Unless the user cancelled, the check
  // can no longer be read, and a check that cannot be read cannot pass: the members are cut
  // short. After a cancel, a new name keeps what was written, named as not verified; what was
  // to replace a file that stood there is not put in its place.
  void endUnsettled() {
    if (!holding) return;
    std::vector<Held> covered = std::move(held);
    held.clear();
    heldNames.clear();
    if (!cancelled()) {
      undoWrittenAhead(kCutShortText);
      failCovered(covered, kCutShortText);
      return;
    }
    std::vector<Held> kept;
    for (Held& entry : covered) {
      if (entry.replaces) {
        notPutInPlace(destinationOf(entry));
        drop(entry);
      } else {
        kept.push_back(std::move(entry));
      }
    }
    releaseAll(kept, kNotVerifiedText);
    std::vector<PendingLink> links;
    for (std::size_t i = 0; i < pendingLinks.size(); ++i) {
      if (i >= linksSettled && pendingLinks[i].replaces)
        notPutInPlace(pendingLinks[i].destination);
      else
        links.push_back(std::move(pendingLinks[i]));
    }
    pendingLinks = std::move(links);
  }

  // Asked for, and left undone by the cancel.
  void notPutInPlace(const wxString& destination) {
    unfinished += 1;
    job.log(OperationLog::kNote, destination, kNotPutInPlaceText);
    itemHandled();
  }

  // While the walk reads on with nothing to write, the box shows that step and how far it is.
  void reading(std::int64_t taken, std::int64_t size) {
    readTaken = taken;
    readSize = size;
    if (holding && output.file.get() < 0) showReading(taken, size);
  }

  void showReading(std::int64_t taken, std::int64_t size) {
    const int percent =
        size > 0 ? static_cast<int>(std::min<std::int64_t>(100, taken * 100 / size)) : 0;
    job.progress_.setCurrent(fmt::format("Reading on to the archive's check ({}%)", percent));
    job.reportProgress(false);
  }

  // A stream small beside its members: reading it through to its checks before anything is
  // written costs less than a temporary name and a rename for each member. Members of a few
  // compressed bytes each, of a few KiB each when unpacked, and enough of them.
  bool readAheadPays() const {
    const ArchiveCopyJob::Request& request = job.request_;
    if (!request.location.members.empty()) return false;
    const std::int64_t members = std::max<std::int64_t>(
        request.itemsAsked, static_cast<std::int64_t>(request.selected.size()));
    struct stat st {};
    return members >= kReadAheadMembers &&
           ::stat(toFileName(request.location.archivePath).c_str(), &st) == 0 &&
           st.st_size <= members * kReadAheadPackedPerMember &&
           (request.totalBytes <= 0 || request.totalBytes <= members * kReadAheadUnpackedPerMember);
  }

  // Reads the whole stream through to its checks, writing nothing: true when it is a stream
  // whose members would be held and every check passed.
  bool readThroughWhole(const CancelToken& token) {
    bool checked = false;
    bool sound = true;
    std::int64_t unsettled = 0;
    MemberChecks checks;
    checks.holding = [&checked] { checked = true; };
    checks.settled = [&](bool passed, const MemberBreak&) {
      sound = sound && passed;
      unsettled = 0;
      return passed && !cancelled();
    };
    checks.reading = [this](std::int64_t taken, std::int64_t size) { showReading(taken, size); };
    const bool completed = forEachMemberContent(
        job.request_.location, [this](const char*, std::size_t) { return !cancelled(); },
        [&] {
          ++unsettled;
          return !cancelled();
        },
        token,
        [&](const ArchiveMemberHeader&) {
          return checked && !cancelled() ? MemberAction::Read : MemberAction::Stop;
        },
        [&sound](const MemberBreak&) {
          sound = false;
          return false;
        },
        &checks);
    return completed && checked && sound && unsettled == 0 && !cancelled();
  }

  // The member's data broke off: what was written of it is no copy of it.
  bool memberBroken(const MemberBreak& why) {
    if (output.file.get() >= 0) {
      const wxString destination = output.destination;
      discardOutput();
      fail(destination, brokenText(why));
    }
    return !cancelled();
  }

  // The pass ended inside a member: its partial file goes.
  void discardOutput() {
    if (output.file.get() < 0) return;
    output.file.reset();
    const std::string& written = output.temporary.empty() ? output.name : output.temporary;
    ::unlinkat(output.dir.get(), written.c_str(), 0);
    output = Output{};
  }

  static std::string specialText(ArchiveMemberHeader::Special special) {
    switch (special) {
      case ArchiveMemberHeader::Special::Fifo:
        return "is a named pipe, so it was not extracted";
      case ArchiveMemberHeader::Special::Device:
        return "is a device, so it was not extracted";
      case ArchiveMemberHeader::Special::Socket:
        return "is a socket, so it was not extracted";
      case ArchiveMemberHeader::Special::None:
        break;
    }
    return {};
  }

  static std::string linkOutsideText(const wxString& text) {
    return "is a link to " + toFileName(text) +
           ", which is outside the destination, so it was not created";
  }

  // A ".." that follows a name taken from the link's text goes back from wherever that name
  // leads. When the name is itself a link, that can be anywhere, so the text only counts as
  // inside when every such name is a real directory below the destination.
  bool climbsOnlyThroughDirectories(const PendingLink& link) {
    std::vector<std::string> at(link.parts.begin(), link.parts.end() - 1);
    std::size_t fromText = 0;
    const std::string text = toFileName(link.text);
    std::vector<std::string> textParts;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      textParts.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    for (const std::string& part : textParts) {
      if (part.empty() || part == ".") continue;
      if (part != "..") {
        at.push_back(part);
        ++fromText;
        continue;
      }
      if (at.empty()) return false;
      if (fromText > 0) {
        ExtractionTree::Failure failure;
        if (tree.directory(at, at.size(), false, failure) < 0) return false;
        --fromText;
      }
      at.pop_back();
    }
    return true;
  }

  void makeLink(const PendingLink& link) {
    if (!climbsOnlyThroughDirectories(link)) {
      fail(link.destination, linkOutsideText(link.text));
      return;
    }
    ExtractionTree::Failure failure;
    const int parent = tree.parentOf(link.parts, true, failure);
    if (parent < 0) {
      fail(link.destination, failure.text());
      return;
    }
    Descriptor dir(::dup(parent));
    const std::string temporary = temporaryNameFor(link.parts.back());
    int error = 0;
    if (dir.get() < 0) {
      error = errno;
    } else if (::symlinkat(toFileName(link.text).c_str(), dir.get(), temporary.c_str()) != 0) {
      error = errno;
    } else {
      error = renameIntoPlace(dir.get(), temporary, link.parts.back());
    }
    if (error == 0) {
      result.done += 1;
      itemHandled();
    } else {
      fail(link.destination, systemErrorText(error));
    }
  }

  // A link whose target exists already is made first, so that chains of links come out in
  // order; what is left when no target appears any more is made as it is.
  void makePendingLinks() {
    std::vector<PendingLink> sweep = std::move(pendingLinks);
    while (!sweep.empty()) {
      std::vector<PendingLink> kept;
      for (PendingLink& link : sweep) {
        ExtractionTree::Failure failure;
        const int parent = tree.parentOf(link.parts, true, failure);
        struct stat st {};
        if (parent >= 0 && ::fstatat(parent, toFileName(link.text).c_str(), &st, 0) != 0) {
          kept.push_back(std::move(link));
        } else {
          makeLink(link);
        }
      }
      if (kept.size() == sweep.size()) {
        for (const PendingLink& link : kept) makeLink(link);
        break;
      }
      sweep = std::move(kept);
    }
  }

  // Deepest first, so setting a directory's time never disturbs its parent's.
  void finishDirectories() {
    std::sort(madeDirectories.begin(), madeDirectories.end(),
              [](const MadeDirectory& a, const MadeDirectory& b) {
                return a.destination > b.destination;
              });
    for (const MadeDirectory& made : madeDirectories) {
      if (made.mtime == 0 && made.mode == 0) continue;
      ExtractionTree::Failure failure;
      const int fd =
          made.parts.empty() ? -1 : tree.directory(made.parts, made.parts.size(), false, failure);
      if (fd < 0) continue;
      setModificationTime(fd, made.mtime);
      if (made.mode != 0) ::fchmod(fd, extractedMode(made.mode, true, mask));
    }
  }
};

std::unique_ptr<ArchiveCopyJob> ArchiveCopyJob::start(wxEvtHandler* owner, Request request,
                                                      Callbacks callbacks) {
  return std::unique_ptr<ArchiveCopyJob>(
      new ArchiveCopyJob(owner, std::move(request), std::move(callbacks)));
}

ArchiveCopyJob::ArchiveCopyJob(wxEvtHandler* owner, Request request, Callbacks callbacks)
    : owner_(owner),
      request_(std::move(request)),
      callbacks_(std::move(callbacks)),
      collisions_(request_.ifExists, callbacks_.onCollision, owner) {
  thread_.start([this] { run(); });
}

CopyJob::Answer ArchiveCopyJob::askOnGuiThread(const CopyJob::Collision& collision,
                                               bool* applyToAll) {
  return askCollisionOnGuiThread(owner_, flags_, callbacks_.onCollision, collision, applyToAll);
}

bool ArchiveCopyJob::decideCollision(const wxString& memberPath, const wxString& destination,
                                     std::int64_t memberSize, std::int64_t memberTime,
                                     std::int64_t destinationSize, std::int64_t destinationTime) {
  return collisions_.decide(toFileName(memberPath), toFileName(destination), memberSize, memberTime,
                            destinationSize, destinationTime);
}

bool ArchiveCopyJob::isSelected(const wxString& path) const {
  if (selectedSet_.count(path) != 0) return true;
  // Every directory above the path, shortest first: as many look-ups as the path is deep,
  // however many members are marked.
  for (size_t slash = path.find('/'); slash != wxString::npos; slash = path.find('/', slash + 1)) {
    if (selectedSet_.count(path.substr(0, slash)) != 0) return true;
  }
  return false;
}

wxString ArchiveCopyJob::selectionRoot(const wxString& path) const {
  for (size_t slash = path.find('/'); slash != wxString::npos; slash = path.find('/', slash + 1)) {
    if (wxString above = path.substr(0, slash); selectedSet_.count(above) != 0) return above;
  }
  return selectedSet_.count(path) != 0 ? path : wxString();
}

wxString ArchiveCopyJob::destinationFor(const wxString& path) const {
  wxString relative = path;
  const wxString& base = request_.baseDir;
  if (!base.empty() && relative.length() > base.length() && relative[base.length()] == '/' &&
      relative.StartsWith(base)) {
    relative.erase(0, base.length() + 1);
  }
  wxString dir = request_.destinationDir;
  while (dir.length() > 1 && (dir.Last() == '/' || dir.Last() == '\\')) dir.RemoveLast();
  if (!dir.EndsWith("/")) dir += '/';
  return dir + relative;
}

void ArchiveCopyJob::reportProgress(bool force) {
  if (reporter_) reporter_->report(force);
}

void ArchiveCopyJob::log(std::int32_t kind, const wxString& path, const std::string& text) {
  if (request_.log) request_.log->add(kind, toFileName(path), text);
}

void ArchiveCopyJob::run() {
  const std::shared_ptr<JobControl>& control = thread_.control();
  std::function<void(Result)> onResult = callbacks_.onResult;
  Result result;
  reporter_ = std::make_unique<ProgressReporter>(owner_, control, callbacks_.onProgress, progress_);
  flags_ = control.get();
  collisions_.attach(control.get());

  for (const wxString& path : request_.selected) {
    if (selectedSet_.insert(path).second) selectedList_.push_back(path);
  }
  progress_.itemsTotal.store(request_.itemsAsked > 0
                                 ? request_.itemsAsked
                                 : static_cast<std::int64_t>(request_.selected.size()));
  if (request_.totalBytes > 0) {
    progress_.bytesTotal.store(request_.totalBytes);
    progress_.totalsKnown.store(true);
  }
  reportProgress(true);

  // The data of a marked further name whose holder is not marked goes to the first such
  // name's destination. This holds with and without hard links kept: otherwise the name would
  // come out empty.
  for (const auto& [name, holder] : request_.hardLinks) {
    if (isSelected(name) && !isSelected(holder) && redirects_.count(holder) == 0)
      redirects_[holder] = destinationFor(name);
  }

  wxString root = request_.destinationDir;
  while (root.length() > 1 && (root.Last() == '/' || root.Last() == '\\')) root.RemoveLast();
  ArchiveCopyPass pass(*this, result, control, toFileName(root));

  if (pass.readAheadPays()) pass.readAhead = pass.readThroughWhole(thread_.token());
  MemberChecks checks;
  checks.holding = [&pass] { pass.holding = true; };
  checks.settled = [&pass](bool passed, const MemberBreak& why) {
    return pass.settled(passed, why);
  };
  checks.reading = [&pass](std::int64_t taken, std::int64_t size) { pass.reading(taken, size); };
  const bool completed =
      !control->cancel.load() &&
      forEachMemberContent(
          request_.location,
          [&pass](const char* data, std::size_t length) { return pass.sink(data, length); },
          [&pass] { return pass.memberEnd(); }, thread_.token(),
          [&pass](const ArchiveMemberHeader& header) { return pass.decide(header); },
          [&pass](const MemberBreak& why) { return pass.memberBroken(why); }, &checks);

  pass.discardOutput();
  pass.endUnsettled();
  const bool writeFailed = pass.writeError != 0;
  if (writeFailed) {
    result.failed += 1;
    log(OperationLog::kFailed, pass.writeFailedAt,
        "could not be written: " + systemErrorText(pass.writeError));
  }
  pass.makePendingLinks();
  pass.finishDirectories();

  result.total = result.done + result.skipped + result.failed + result.hardLinksKept;
  result.bytesDone = pass.keptBytes;
  result.cancelled = control->cancel.load();
  if (!result.cancelled && (writeFailed || !completed)) {
    result.stopped = true;
    // A full or broken destination is what stopped the pass, not the archive.
    result.stopReason = writeFailed        ? fromUtf8(systemErrorText(pass.writeError))
                        : pass.checkFailed ? wxString(kCheckFailed)
                                           : wxString(kUnreadableArchive);
  }
  // After a cancel or a stop the total still counts every marked entry the pass never came
  // to, one item each, so the summary tells how much of what was asked was done.
  if (result.cancelled || result.stopped) {
    result.total += pass.unfinished;
    for (const wxString& path : selectedList_) {
      if (selectionRoot(path) == path && reached_.count(path) == 0) result.total += 1;
    }
    // What was asked, when the panel could count it: a marked folder holds more than itself.
    result.total = std::max(result.total, request_.itemsAsked);
  }
  reportProgress(true);
  postFinalDelivery(owner_, control, std::move(onResult), std::move(result));
}

}  // namespace tsl
