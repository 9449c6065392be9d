#include "search/search_walk.h"

#include "archive/archive_location.h"
#include "archive/archive_recognition.h"
#include "archive/member_contents.h"
#include "core/paths.h"
#include "core/text.h"
#include "model/local_dir_reader.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"
#include "platform/mapped_file.h"
#include "platform/sigbus_guard.h"
#include "platform/user_names.h"
#include "search/content_match.h"
#include "search/hit_block.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tsl {

namespace {

// Not in every kernel's headers.
constexpr long kCgroup2Magic = 0x63677270;
constexpr long kTracefsMagic = 0x74726163;

// File systems made up by the kernel: their files describe the running system, some read
// forever or change on every read, and none holds anything a user searches for.
bool isPseudoFileSystem(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case kCgroup2Magic:
    case DEBUGFS_MAGIC:
    case kTracefsMagic:
      return true;
    default:
      return false;
  }
}

std::uint64_t deviceOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
}

std::string joinBytes(const std::string& directory, const std::string& name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// What a directory entry is, its links resolved as far as the search cares.
struct WalkedKind {
  bool isDir = false;  // a directory, or a link to one
  bool isLink = false;
  bool isRegular = false;      // a regular file, or a link to one: the only kind opened
  std::uint64_t identity = 0;  // of a link's target directory
};

WalkedKind kindOf(int dirFd, const RawDirEntry& raw) {
  WalkedKind kind;
  kind.isLink = raw.isLink;
  if (raw.isLink) {
    struct stat target;
    if (::fstatat(dirFd, raw.name.c_str(), &target, 0) == 0) {
      kind.isDir = S_ISDIR(target.st_mode);
      kind.isRegular = S_ISREG(target.st_mode);
      if (kind.isDir) {
        kind.identity = mixIdentity(target.st_dev, target.st_ino);
        if (kind.identity == 0) kind.identity = 1;
      }
    }
    return kind;
  }
  kind.isDir = raw.isDirectory;
  kind.isRegular = !raw.isDirectory && !raw.isSpecial;
  return kind;
}

std::string lastComponent(const wxString& memberPath) {
  std::string path = toFileName(memberPath);
  while (!path.empty() && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The facts of hits as fillEntryFactsAt reads them, with their permission, owner and group
// texts made once per distinct mode, user and group and shared by every hit that has them:
// 20,000 hits of one owner then hold one owner text, not 20,000 copies each converted and
// allocated apart. Links and entries that cannot be read are left to fillEntryFactsAt,
// which reads a link's target and tells a broken one. One thread at a time.
class HitFacts {
 public:
  void fill(int dirFd, const std::string& name, const std::string& path, FileEntry& entry) {
    struct stat st;
    if (name.empty() || name.find('/') != std::string::npos ||
        ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
      fillEntryFactsAt(dirFd, name, path, entry);
      return;
    }
    entry.attributes = synthesizeAttributes(st.st_mode, isHiddenPath(path), false);
    entry.isDirectory = (entry.attributes & kAttrDirectory) != 0;
    entry.size = entry.isDirectory || st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    std::int64_t ms = kUnknownTime;
    if (st.st_mtim.tv_sec == -1 ||
        __builtin_mul_overflow(static_cast<std::int64_t>(st.st_mtim.tv_sec), std::int64_t{1000},
                               &ms))
      ms = kUnknownTime;
    entry.modified = ms;
    entry.isLink = false;
    entry.isBrokenLink = false;
    entry.hasPosixFacts = true;
    entry.posixWords = {st.st_mode, st.st_uid, st.st_gid};
    entry.linkCount =
        st.st_nlink > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(st.st_nlink);
    entry.permissions =
        shared(permissions_, st.st_mode, [&] { return permissionText(st.st_mode); });
    entry.owner = shared(owners_, st.st_uid, [&] { return fromFileName(userName(st.st_uid)); });
    entry.group = shared(groups_, st.st_gid, [&] { return fromFileName(groupName(st.st_gid)); });
    entry.notViewable =
        S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
    entry.identity = pathBytesIdentityHash(path);
  }

 private:
  template <typename Make>
  static const SharedText& shared(std::unordered_map<std::uint32_t, SharedText>& made,
                                  std::uint32_t key, const Make& make) {
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, SharedText(make())).first;
    return found->second;
  }

  std::unordered_map<std::uint32_t, SharedText> permissions_;
  std::unordered_map<std::uint32_t, SharedText> owners_;
  std::unordered_map<std::uint32_t, SharedText> groups_;
};

class HitFiller;

// A directory's descriptor kept open for as long as hits found in it wait for their facts.
struct SharedDirFd {
  SharedDirFd(int descriptor, HitFiller& owner) : fd(descriptor), filler(owner) {}
  ~SharedDirFd();
  SharedDirFd(const SharedDirFd&) = delete;
  SharedDirFd& operator=(const SharedDirFd&) = delete;
  int fd;
  HitFiller& filler;
};

// A hit whose facts are still to be read: its full path, in which the path below the root
// and the entry's own name are suffixes.
struct PendingHit {
  std::shared_ptr<SharedDirFd> dir;
  std::string fullBytes;
  std::size_t relStart = 0;
  std::size_t nameStart = 0;
  bool isDir = false;
};

// Reads the facts of hits (size, time, owner, permissions) and hands the finished hits to
// the sink, in the order found, on a thread of its own. A name search spends most of its
// time on one stat per hit, which the walk itself never needs: overlapped with the walk it
// costs next to nothing. The sink is called from this thread only, and never after finish().
class HitFiller {
 public:
  HitFiller(const SearchWalk::HitSink& sink, bool fullPaths, HitBlock* block,
            const std::function<void()>& afterHit)
      : sink_(sink), fullPaths_(fullPaths), block_(block), afterHit_(afterHit), thread_([this] {
          fillLoop();
        }) {}
  // A walk that ended by an exception drops what the sink threw meanwhile.
  ~HitFiller() { join(); }
  HitFiller(const HitFiller&) = delete;
  HitFiller& operator=(const HitFiller&) = delete;

  void add(PendingHit hit) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(hit));
      wake = idle_;
      idle_ = false;
    }
    // Woken only when it ran dry: while it works, hits gather without a system call each.
    if (wake) ready_.notify_one();
  }

  // A copy of a directory's descriptor for its hits to be read against, or null when none
  // can be made. Waits while many are open: a filler that lags far behind must not take the
  // descriptors the walk needs to open the directories still to come.
  std::shared_ptr<SharedDirFd> shareDirectory(int dirFd) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return openDirs_ < kMaxOpenDirs; });
      ++openDirs_;
    }
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      released();
      return nullptr;
    }
    return std::make_shared<SharedDirFd>(copy, *this);
  }

  void released() {
    {
      std::lock_guard lock(mutex_);
      --openDirs_;
    }
    room_.notify_one();
  }

  // Delivers every hit handed over, then rethrows what the sink threw, if anything.
  void finish() {
    join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void join() {
    if (thread_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        done_ = true;
      }
      ready_.notify_one();
      thread_.join();
    }
  }

  void fillLoop() {
    std::vector<PendingHit> taken;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        idle_ = queue_.empty();
        ready_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty()) return;
        taken.swap(queue_);
        idle_ = false;
      }
      for (PendingHit& pending : taken) {
        if (failure_) break;  // the rest is dropped; finish() reports why
        try {
          deliver(pending);
        } catch (...) {
          failure_ = std::current_exception();
        }
      }
      taken.clear();
    }
  }

  // The hit is made where it is handed over, its texts written into their own strings: the
  // toolkit's strings are copied, not moved, when assigned, and every copy of a hit's texts
  // writes fresh memory that the results then keep.
  void deliver(const PendingHit& pending) {
    const std::string_view name = std::string_view(pending.fullBytes).substr(pending.nameStart);
    if (block_) {
      // Straight into a record: no listing entry, no name in the toolkit's text.
      FileEntry facts;
      facts_.fill(pending.dir->fd, std::string(name), pending.fullBytes, facts);
      const std::string_view relBytes =
          std::string_view(pending.fullBytes).substr(pending.relStart);
      if (!block_->addFacts(facts, relBytes, pending.isDir, scratch_)) {
        SearchHit hit;
        hit.entry.swap(facts);
        assignFileName(relBytes, hit.entry.name);
        if (!pending.isDir) assignEntryExtension(name, hit.entry.extension);
        block_->addWhole(std::move(hit));
      }
      if (afterHit_) afterHit_();
      return;
    }
    SearchHit hit;
    facts_.fill(pending.dir->fd, std::string(name), pending.fullBytes, hit.entry);
    assignFileName(std::string_view(pending.fullBytes).substr(pending.relStart), hit.entry.name);
    if (!pending.isDir) assignEntryExtension(name, hit.entry.extension);
    if (fullPaths_) assignFileName(pending.fullBytes, hit.fullPath);
    if (sink_) sink_(std::move(hit));
  }

  static constexpr int kMaxOpenDirs = 32;

  const SearchWalk::HitSink& sink_;
  const bool fullPaths_;
  HitBlock* const block_;
  const std::function<void()>& afterHit_;
  HitFacts facts_;         // this thread's alone
  HitKeyScratch scratch_;  // this thread's alone
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  int openDirs_ = 0;
  std::vector<PendingHit> queue_;
  bool idle_ = false;
  bool done_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts on construction
};

SharedDirFd::~SharedDirFd() {
  ::close(fd);
  filler.released();
}

}  // namespace

wxString normalizedSearchRoot(wxString root) {
  // Only "/" separates: on this system a trailing backslash is part of a name.
  while (root.length() > 1 && root.Last() == '/') root.RemoveLast();
  return root;
}

wxString hitFullPath(const wxString& normalizedRoot, const SearchHit& hit) {
  if (!hit.fullPath.empty() || hit.entry.isParent) return hit.fullPath;
  wxString path;
  path.reserve(normalizedRoot.length() + 1 + hit.entry.name.length());
  path = normalizedRoot;
  if (path.empty() || path.Last() != '/') path += '/';
  path += hit.entry.name;
  return path;
}

void assignEntryExtension(std::string_view nameBytes, wxString& extension) {
  // A dot byte is never part of a longer character, and the name's bytes convert one
  // character at a time: the text after the last dot byte is the text after the last dot.
  const std::size_t dot = nameBytes.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    extension.clear();
    return;
  }
  assignFileName(nameBytes.substr(dot + 1), extension);
  extension.MakeLower();
}

struct SearchWalk::State {
  std::optional<ContentPattern> include;
  std::optional<ContentPattern> exclude;
  bool needArchives = false;
  bool rootOnPseudo = false;
  std::string root;
  std::unordered_set<std::uint64_t> visited;
  SearchOutcome outcome;
  int hitCount = 0;
  const HitSink* onHit = nullptr;
  const DirectorySink* onDirectory = nullptr;
  std::string readBuffer;  // for contentMatches
  wxString ownName;        // the name being tested
  HitKeyScratch keyScratch;
};

SearchWalk::SearchWalk(const SearchCriteria& criteria, const SearchLimits& limits,
                       CancelToken cancel)
    : criteria_(criteria),
      limits_(limits),
      cancel_(std::move(cancel)),
      state_(std::make_unique<State>()) {
  if (criteria_.textInclude.given) state_->include.emplace(criteria_.textInclude);
  if (criteria_.textExclude.given) state_->exclude.emplace(criteria_.textExclude);
  const bool archiveNames = criteria_.archInclude || criteria_.archExclude;
  state_->needArchives =
      criteria_.typeArchive != criteria_.typeFile || archiveNames || criteria_.archiveContent;
}

SearchWalk::~SearchWalk() = default;

bool SearchWalk::contentMatches(const std::string& path, int dirFd, const std::string& name) const {
  // Most files are small, and reading one into a buffer costs the system far less than
  // mapping it and taking the mapping down again. Opened below its directory, the file's
  // name is looked up once, not its whole path.
  const bool below = dirFd != AT_FDCWD && !name.empty();
  const int fd = ::openat(below ? dirFd : AT_FDCWD, below ? name.c_str() : path.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (st.st_size <= kReadWholeBytes) {
    std::string& buffer = state_->readBuffer;
    buffer.resize(static_cast<std::size_t>(kReadWholeBytes) + 1);
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const std::size_t wanted = buffer.size() - filled;
      const ssize_t got = ::read(fd, buffer.data() + filled, wanted);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
      // A short read that reached the size the file had is its end: no read more to hear it.
      if (static_cast<std::size_t>(got) < wanted && filled >= static_cast<std::size_t>(st.st_size))
        break;
    }
    ::close(fd);
    // A file that grew past the buffer meanwhile is mapped after all.
    if (filled <= static_cast<std::size_t>(kReadWholeBytes))
      return textsMatch(buffer.data(), static_cast<std::int64_t>(filled));
  } else {
    ::close(fd);
  }
  MappedFile file;
  if (!file.openPath(path)) return false;
  bool matches = false;
  const bool read = runGuardingMappedRead(
      [&] { matches = textsMatch(reinterpret_cast<const char*>(file.data()), file.size()); });
  return read && matches;
}

bool SearchWalk::textsMatch(const char* bytes, std::int64_t size) const {
  const bool includeOk = !state_->include || state_->include->find(bytes, size, cancel_);
  // Once the include text is missing the answer is known.
  const bool excludeFound =
      includeOk && state_->exclude && state_->exclude->find(bytes, size, cancel_);
  return includeOk && !excludeFound && !cancel_.cancelled();
}

namespace {

struct ArchiveVerdict {
  bool matches = false;
  bool skipped = false;
};

// One pass over an archive's members: their names against the member patterns, and, when
// asked, their contents against the texts, inflating no more than budget bytes.
ArchiveVerdict examineArchive(const wxString& path, std::uint64_t budget,
                              const SearchCriteria& criteria, const ContentPattern* include,
                              const ContentPattern* exclude, bool wantContent,
                              const CancelToken& cancel) {
  const bool wantNames = criteria.archInclude || criteria.archExclude;
  bool nameMatched = !criteria.archInclude;
  bool nameExcluded = false;
  bool includeMatched = !include;
  bool excludeFound = false;
  bool overBudget = false;
  std::uint64_t inflated = 0;
  // In an archive inside one compression stream (a .tar.gz), passing over a member inflates
  // it all the same, so the members passed over count against the budget too.
  const bool passingInflates = !probeArchiveDetails(path, nullptr).cheapMembers;
  std::optional<StreamTextMatcher> includeStream;
  std::optional<StreamTextMatcher> excludeStream;
  if (wantContent && include) includeStream.emplace(*include);
  if (wantContent && exclude) excludeStream.emplace(*exclude);

  // Whether reading on can still change the answer.
  const auto decided = [&] {
    if (nameExcluded || excludeFound || overBudget) return true;
    if (criteria.archExclude || exclude) return false;
    return nameMatched && (!wantContent || includeMatched);
  };

  const bool readable = forEachMemberContent(
      ArchiveLocation(path),
      [&](const char* bytes, size_t length) {
        inflated += length;
        if (inflated > budget) {
          overBudget = true;
          return false;
        }
        if (excludeStream && excludeStream->feed(bytes, length, cancel)) {
          excludeFound = true;
          return false;
        }
        if (includeStream && !includeMatched) includeStream->feed(bytes, length, cancel);
        return true;
      },
      [&] {
        if (excludeStream && excludeStream->finish()) excludeFound = true;
        if (includeStream && includeStream->finish()) includeMatched = true;
        if (excludeStream) excludeStream->reset();
        if (includeStream) includeStream->reset();
        return !decided();
      },
      cancel,
      [&](const ArchiveMemberHeader& header) {
        if (cancel.cancelled() || decided()) return MemberAction::Stop;
        if (header.isDirectory) return MemberAction::Skip;
        if (wantNames) {
          const wxString name =
              fromFileName(lastComponent(header.path.empty() ? header.storedPath : header.path));
          if (criteria.archExclude && criteria.archExclude(name)) {
            nameExcluded = true;
            return MemberAction::Stop;
          }
          if (criteria.archInclude && !nameMatched && criteria.archInclude(name))
            nameMatched = true;
        }
        // Links and special members carry no bytes of their own to search.
        if (wantContent && !header.isSymlink &&
            header.special == ArchiveMemberHeader::Special::None)
          return MemberAction::Read;
        if (passingInflates && header.size > 0) {
          inflated += static_cast<std::uint64_t>(header.size);
          if (inflated > budget) {
            overBudget = true;
            return MemberAction::Stop;
          }
        }
        return MemberAction::Skip;
      });
  ArchiveVerdict verdict;
  verdict.skipped = overBudget;
  verdict.matches = readable && !overBudget && !cancel.cancelled() && !nameExcluded &&
                    nameMatched && (!wantContent || (includeMatched && !excludeFound));
  return verdict;
}

}  // namespace

SearchOutcome SearchWalk::run(const wxString& givenRoot, const HitSink& onHit,
                              const DirectorySink& onDirectory) {
  State& s = *state_;
  s.outcome = {};
  s.hitCount = 0;
  s.visited.clear();
  s.onHit = &onHit;
  s.onDirectory = &onDirectory;
  s.root = toFileName(normalizedSearchRoot(givenRoot));

  const SearchCriteria& c = criteria_;
  const bool anyType = c.typeFile || c.typeDir || c.typeArchive;
  const bool textCriteria = c.textInclude.given || c.textExclude.given;
  const bool archiveNames = c.archInclude || c.archExclude;
  const bool needFacts = c.hasDateFrom || c.hasDateTo || c.hasSizeMin || c.hasSizeMax;

  // The tests of one entry, in order; the first that fails rejects it. Facts are read only
  // for entries that come that far.
  // Facts the tests do not need are read beside the walk, off its thread.
  std::optional<HitFiller> filler;
  if (!needFacts) filler.emplace(onHit, fullPaths_, block_, afterHit_);

  const auto test = [&](int dirFd, std::shared_ptr<SharedDirFd>& sharedDir, const RawDirEntry& raw,
                        const WalkedKind& kind, const std::string& fullBytes,
                        const std::string& relBytes) {
    bool isArchive = false;
    if (kind.isDir) {
      if (anyType && !c.typeDir) return false;
    } else {
      if (s.needArchives && kind.isRegular) isArchive = probeArchive(fromFileName(fullBytes));
      if (isArchive ? (anyType && !c.typeArchive) : (anyType && !c.typeFile)) return false;
    }
    // Kept from entry to entry, so that testing a name allocates nothing.
    wxString& ownName = s.ownName;
    ownName.clear();
    if (c.nameMatch || c.nameExclude) {
      // On the name's bytes where the pattern allows; the toolkit's string only otherwise.
      const auto matches = [&](const AsciiNameGlob* glob, const NameMatcher& matcher) {
        if (glob) {
          const AsciiNameGlob::Verdict verdict = glob->judge(raw.name);
          if (verdict != AsciiNameGlob::Verdict::undecided)
            return verdict == AsciiNameGlob::Verdict::match;
        }
        if (ownName.empty()) assignFileName(raw.name, ownName);
        return matcher(ownName);
      };
      if (c.nameMatch && !matches(c.nameMatchGlob.get(), c.nameMatch)) return false;
      if (c.nameExclude && matches(c.nameExcludeGlob.get(), c.nameExclude)) return false;
    }
    FileEntry entry;
    if (needFacts) {
      fillEntryFactsAt(dirFd, raw.name, fullBytes, entry);
      if (c.hasDateFrom && (entry.modified == kUnknownTime || entry.modified < c.dateFrom))
        return false;
      if (c.hasDateTo && (entry.modified == kUnknownTime || entry.modified > c.dateTo))
        return false;
      if (c.hasSizeMin && entry.size < c.sizeMin) return false;
      if (c.hasSizeMax && entry.size > c.sizeMax) return false;
    }
    if (textCriteria) {
      // Only regular files are ever opened: a FIFO or device is never read for a text.
      if (kind.isDir || !kind.isRegular) return false;
      if (!isArchive) {
        if (archiveNames || !contentMatches(fullBytes, dirFd, raw.name)) return false;
      } else {
        if (!c.archiveContent) return false;
        const ArchiveVerdict verdict = examineArchive(
            fromFileName(fullBytes), archiveBudget(fullBytes), c, s.include ? &*s.include : nullptr,
            s.exclude ? &*s.exclude : nullptr, true, cancel_);
        if (verdict.skipped) ++s.outcome.archivesSkipped;
        if (!verdict.matches) return false;
      }
    } else if (archiveNames) {
      if (!isArchive) return false;
      const ArchiveVerdict verdict = examineArchive(
          fromFileName(fullBytes), archiveBudget(fullBytes), c, nullptr, nullptr, false, cancel_);
      if (verdict.skipped) ++s.outcome.archivesSkipped;
      if (!verdict.matches) return false;
    }
    if (filler && !sharedDir) sharedDir = filler->shareDirectory(dirFd);
    if (filler && sharedDir) {
      PendingHit pending;
      pending.dir = sharedDir;
      pending.fullBytes = fullBytes;
      pending.relStart = fullBytes.size() - relBytes.size();
      pending.nameStart = fullBytes.size() - raw.name.size();
      pending.isDir = kind.isDir;
      filler->add(std::move(pending));
      if (++s.hitCount >= limits_.maxHits) s.outcome.capped = true;
      return true;
    }
    if (!needFacts) fillEntryFactsAt(dirFd, raw.name, fullBytes, entry);
    if (block_) {
      if (!block_->addFacts(entry, relBytes, kind.isDir, s.keyScratch)) {
        SearchHit hit;
        hit.entry.swap(entry);
        assignFileName(relBytes, hit.entry.name);
        if (!kind.isDir) assignEntryExtension(raw.name, hit.entry.extension);
        block_->addWhole(std::move(hit));
      }
      if (afterHit_) afterHit_();
      if (++s.hitCount >= limits_.maxHits) s.outcome.capped = true;
      return true;
    }
    SearchHit hit;
    hit.entry.swap(entry);
    assignFileName(relBytes, hit.entry.name);
    if (!kind.isDir) assignEntryExtension(raw.name, hit.entry.extension);
    if (fullPaths_) assignFileName(fullBytes, hit.fullPath);
    if (s.onHit && *s.onHit) (*s.onHit)(std::move(hit));
    if (++s.hitCount >= limits_.maxHits) s.outcome.capped = true;
    return true;
  };

  std::function<void(DirReader&, const std::string&, const std::string&, int, std::uint64_t)> walk;
  walk = [&](DirReader& reader, const std::string& dirBytes, const std::string& relPrefix,
             int depth, std::uint64_t device) {
    if (cancel_.cancelled() || s.outcome.capped) return;
    if (s.onDirectory && *s.onDirectory)
      (*s.onDirectory)(fromFileName(dirBytes), s.outcome.entriesExamined);
    RawDirEntry raw;
    // The paths of this directory's entries, their names swapped in at the end, so that
    // going through a large directory allocates nothing per name.
    std::string fullBytes = joinBytes(dirBytes, std::string());
    std::string relBytes = relPrefix.empty() ? relPrefix : relPrefix + "/";
    const std::size_t fullStem = fullBytes.size();
    const std::size_t relStem = relBytes.size();
    std::shared_ptr<SharedDirFd> sharedDir;  // made at this directory's first hit
    while (!cancel_.cancelled() && !s.outcome.capped && reader.next(raw)) {
      const WalkedKind kind = kindOf(reader.fd(), raw);
      fullBytes.resize(fullStem);
      fullBytes += raw.name;
      relBytes.resize(relStem);
      relBytes += raw.name;
      ++s.outcome.entriesExamined;
      test(reader.fd(), sharedDir, raw, kind, fullBytes, relBytes);
      if (!kind.isDir || depth >= limits_.maxDepth || s.outcome.capped) continue;
      // Not held while the walk is below: the directories being walked would keep their
      // copies open, as many as the walk is deep, and a waiting walk could wait on itself.
      sharedDir.reset();
      if (!kind.isLink) {
        DirReaderPtr child = openDirReaderAt(reader.fd(), raw.name, fullBytes);
        if (!child->isOpen()) continue;
        child->setNamesAndTypesOnly(true);
        const std::uint64_t childDevice = deviceOf(child->fd());
        if (childDevice != device && !s.rootOnPseudo && isPseudoFileSystem(child->fd())) continue;
        walk(*child, fullBytes, relBytes, depth + 1, childDevice);
      } else if (criteria_.followLinks && kind.identity != 0 &&
                 s.visited.insert(kind.identity).second) {
        DirReaderPtr child = openDirReader(fullBytes);
        if (!child->isOpen()) continue;
        child->setNamesAndTypesOnly(true);
        const std::uint64_t childDevice = deviceOf(child->fd());
        if (childDevice != device && !s.rootOnPseudo && isPseudoFileSystem(child->fd())) continue;
        walk(*child, fullBytes, relBytes, depth + 1, childDevice);
      } else {
        ++s.outcome.linksNotFollowed;
      }
    }
  };

  DirReaderPtr rootReader = openDirReader(s.root);
  if (rootReader->isOpen()) {
    rootReader->setNamesAndTypesOnly(true);
    s.rootOnPseudo = isPseudoFileSystem(rootReader->fd());
    if (criteria_.followLinks) {
      const std::uint64_t rootIdentity = fileIdentity(fromFileName(s.root));
      if (rootIdentity != 0) s.visited.insert(rootIdentity);
    }
    walk(*rootReader, s.root, std::string(), 0, deviceOf(rootReader->fd()));
  }
  if (filler) filler->finish();
  s.outcome.stopped = cancel_.cancelled() && !s.outcome.capped;
  return s.outcome;
}

std::uint64_t SearchWalk::archiveBudget(const std::string& path) const {
  struct stat st;
  const std::uint64_t size =
      ::stat(path.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  const std::uint64_t scaled =
      size > UINT64_MAX / std::max<std::uint64_t>(limits_.archiveBudgetRatio, 1)
          ? UINT64_MAX
          : size * limits_.archiveBudgetRatio;
  return std::max(limits_.archiveBudgetFloor, scaled);
}

}  // namespace tsl
