#include "compare/dir_compare.h"

#include "compare/dir_compare_files.h"
#include "core/text.h"
#include "platform/dir_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace tsl {

namespace {

// Where a lead byte of a UTF-8 sequence falls in UTF-16 order: the four-byte lead bytes
// (surrogate pairs in UTF-16) move below the lead bytes of U+E000..U+FFFF.
int utf16Rank(unsigned char b) {
  if (b >= 0xF0 && b <= 0xF4) return 0xEE + (b - 0xF0);  // 0xEE..0xF2
  if (b == 0xEE || b == 0xEF) return 0xF3 + (b - 0xEE);  // 0xF3..0xF4
  if (b > 0xF4) return b + 0x100;
  return b;
}

struct Listed {
  std::string name;
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;
};

// One folder's entries in name order, with the descriptor of the open folder for the *at
// calls on them. A folder that cannot be read lists nothing.
struct Listing {
  DirReaderPtr reader;
  std::vector<Listed> entries;
  int fd() const { return reader && reader->isOpen() ? reader->fd() : -1; }
};

void readListing(Listing& listing, const CancelToken& cancel) {
  if (!listing.reader || !listing.reader->isOpen()) return;
  // The kind and the size are all the comparison asks of an entry: one status call with just
  // those, and none for a folder the listing already names as one.
  listing.reader->setKindsAndSizesOnly(true);
  RawDirEntry raw;
  while (listing.reader->next(raw)) {
    listing.entries.push_back({raw.name, kindOf(raw), raw.size});
    if (cancel.cancelled()) break;
  }
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const Listed& a, const Listed& b) { return utf16NameLess(a.name, b.name); });
  // A name listed twice keeps its later entry, as a map keyed by name would.
  auto last = std::unique(listing.entries.rbegin(), listing.entries.rend(),
                          [](const Listed& a, const Listed& b) { return a.name == b.name; });
  listing.entries.erase(listing.entries.begin(), last.base());
}

std::string joinRel(const std::string& rel, const std::string& name) {
  return rel.empty() ? name : rel + "/" + name;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Two regular files of the same name in the two folders, to be judged by their bytes.
struct FilePair {
  const Listed* a;
  const Listed* b;
  PairVerdict verdict;
  bool judged = false;
};

// Judges the file pairs of a folder on a few threads. Two copies of a tree are mostly equal
// files, and reading both copies of each is nearly all of a comparison's time; the verdicts
// are reported in name order afterwards, as one thread would. Helpers start with the first
// folder that has enough pairs and are joined when the pool goes; the calling thread works
// alongside them.
class JudgePool {
 public:
  static constexpr std::size_t kMinPairs = 16;

  JudgePool() = default;
  ~JudgePool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }
  JudgePool(const JudgePool&) = delete;
  JudgePool& operator=(const JudgePool&) = delete;

  void judge(int fdA, int fdB, std::vector<FilePair>& pairs, const CancelToken& cancel) {
    if (pairs.size() < kMinPairs || !startHelpers()) {
      next_.store(0);
      work(own_, fdA, fdB, pairs, cancel);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      round_ = {&pairs, fdA, fdB, &cancel};
      next_.store(0);
      ++generation_;
      working_ = helpers_.size();
    }
    wake_.notify_all();
    work(own_, fdA, fdB, pairs, cancel);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return working_ == 0; });
  }

 private:
  struct Round {
    std::vector<FilePair>* pairs = nullptr;
    int fdA = -1;
    int fdB = -1;
    const CancelToken* cancel = nullptr;
  };

  bool startHelpers() {
    if (!helpers_.empty()) return true;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned count = cores > 1 ? std::min(cores - 1, 3u) : 0;
    for (unsigned i = 0; i < count; ++i) helpers_.emplace_back([this] { helperLoop(); });
    return !helpers_.empty();
  }

  void work(FileContents& contents, int fdA, int fdB, std::vector<FilePair>& pairs,
            const CancelToken& cancel) {
    for (;;) {
      const std::size_t i = next_.fetch_add(1);
      if (i >= pairs.size() || cancel.cancelled()) return;
      FilePair& pair = pairs[i];
      pair.verdict =
          contents.judge(fdA, pair.a->name, pair.a->size, fdB, pair.b->name, pair.b->size);
      pair.judged = true;
    }
  }

  void helperLoop() {
    FileContents contents;
    std::uint64_t seen = 0;
    for (;;) {
      Round round;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        round = round_;
      }
      work(contents, round.fdA, round.fdB, *round.pairs, *round.cancel);
      {
        std::lock_guard lock(mutex_);
        --working_;
      }
      done_.notify_one();
    }
  }

  FileContents own_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Round round_;
  std::atomic<std::size_t> next_{0};
  std::uint64_t generation_ = 0;
  std::size_t working_ = 0;
  bool stop_ = false;
};

class TreeComparison {
 public:
  TreeComparison(const CancelToken& cancel, LineBatch& batch) : cancel_(cancel), batch_(batch) {}

  void compare(const std::string& rel, Listing& a, const std::string& dirA, Listing& b,
               const std::string& dirB, int depth) {
    if (cancel_.cancelled()) return;
    readListing(a, cancel_);
    readListing(b, cancel_);
    const std::string shownRel = reportName(rel);
    const std::string prefixA = rel.empty() ? "a" : "a/" + shownRel;
    const std::string prefixB = rel.empty() ? "b" : "b/" + shownRel;

    // The regular files present on both sides are judged first, together.
    std::vector<FilePair> pairs;
    forEachName(a, b, [&](const Listed* ea, const Listed* eb) {
      if (ea && eb && ea->kind == EntryKind::File && eb->kind == EntryKind::File)
        pairs.push_back({ea, eb, {}});
      return true;
    });
    pool_.judge(a.fd(), b.fd(), pairs, cancel_);
    std::size_t nextPair = 0;

    // Two walks over the merged names: files, links and kind mismatches first, then the
    // folders, each followed at once by its subtree.
    const auto files = [&](const Listed* ea, const Listed* eb) {
      if (cancel_.cancelled()) return false;
      const FilePair* judged = nullptr;
      if (nextPair < pairs.size() && pairs[nextPair].a == ea) {
        if (pairs[nextPair].judged) judged = &pairs[nextPair];
        ++nextPair;
      }
      firstPass(rel, a, dirA, ea, b, dirB, eb, prefixA, prefixB, judged);
      return true;
    };
    const auto folders = [&](const Listed* ea, const Listed* eb) {
      if (cancel_.cancelled()) return false;
      secondPass(rel, dirA, ea, dirB, eb, prefixA, prefixB, a, b, depth);
      return true;
    };
    if (forEachName(a, b, files)) forEachName(a, b, folders);
  }

 private:
  // Calls visit(a, b) for each name of the two listings in order, with nullptr for the side
  // that lacks it, until visit returns false; false when it did.
  template <typename Visit>
  static bool forEachName(const Listing& la, const Listing& lb, Visit&& visit) {
    std::size_t i = 0, j = 0;
    while (i < la.entries.size() || j < lb.entries.size()) {
      const Listed* ea = i < la.entries.size() ? &la.entries[i] : nullptr;
      const Listed* eb = j < lb.entries.size() ? &lb.entries[j] : nullptr;
      if (ea && eb) {
        if (utf16NameLess(ea->name, eb->name))
          eb = nullptr;
        else if (utf16NameLess(eb->name, ea->name))
          ea = nullptr;
      }
      if (ea) ++i;
      if (eb) ++j;
      if (!visit(ea, eb)) return false;
    }
    return true;
  }

  void onlyIn(const std::string& prefix, const std::string& name) {
    batch_.add("Only in " + prefix + ": " + reportName(name));
    batch_.flush(false);
  }

  void firstPass(const std::string& rel, Listing& la, const std::string& dirA, const Listed* a,
                 Listing& lb, const std::string& dirB, const Listed* b, const std::string& prefixA,
                 const std::string& prefixB, const FilePair* judged) {
    if (a && !b) {
      if (a->kind != EntryKind::Directory) onlyIn(prefixA, a->name);
      return;
    }
    if (b && !a) {
      if (b->kind != EntryKind::Directory) onlyIn(prefixB, b->name);
      return;
    }
    if (a->kind == EntryKind::Directory && b->kind == EntryKind::Directory) return;
    // Names and paths are made only for what is reported: most pairs of two copies are equal.
    auto shown = [&] { return reportName(joinRel(rel, a->name)); };
    if (a->kind != b->kind) {
      batch_.add(typeDiffersLine(shown(), a->kind, b->kind));
    } else if (a->kind == EntryKind::Link) {
      const std::string ta = readLinkAt(la.fd(), a->name);
      const std::string tb = readLinkAt(lb.fd(), b->name);
      if (ta != tb) batch_.add(linkDiffersLine(shown(), "a", ta, "b", tb));
    } else if (isSpecialKind(a->kind)) {
      batch_.add(notComparedLine(shown(), a->kind));
    } else {
      const PairVerdict verdict =
          judged ? judged->verdict
                 : contents_.judge(la.fd(), a->name, a->size, lb.fd(), b->name, b->size);
      if (verdict.outcome != PairVerdict::Equal)
        contents_.report(verdict, joinPath(dirA, a->name), joinPath(dirB, b->name),
                         fromUtf8(shown()), batch_);
    }
    batch_.flush(false);
  }

  void secondPass(const std::string& rel, const std::string& dirA, const Listed* a,
                  const std::string& dirB, const Listed* b, const std::string& prefixA,
                  const std::string& prefixB, Listing& la, Listing& lb, int depth) {
    const bool dirInA = a && a->kind == EntryKind::Directory;
    const bool dirInB = b && b->kind == EntryKind::Directory;
    if (a && b) {
      if (!dirInA || !dirInB || depth > 63) return;
      const std::string& name = a->name;
      const std::string subA = joinPath(dirA, name);
      const std::string subB = joinPath(dirB, name);
      // Each step down is opened below the folder above it, never through a link that may
      // have replaced the folder since it was listed.
      Listing nextA{la.fd() >= 0 ? openDirReaderAt(la.fd(), name, subA) : DirReaderPtr(), {}};
      Listing nextB{lb.fd() >= 0 ? openDirReaderAt(lb.fd(), name, subB) : DirReaderPtr(), {}};
      compare(joinRel(rel, name), nextA, subA, nextB, subB, depth + 1);
      return;
    }
    if (dirInB) onlyIn(prefixB, b->name);
    if (dirInA) onlyIn(prefixA, a->name);
  }

  const CancelToken& cancel_;
  LineBatch& batch_;
  FileContents contents_;
  JudgePool pool_;
};

}  // namespace

bool utf16NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return utf16Rank(ca) < utf16Rank(cb);
  }
  return a.size() < b.size();
}

std::string reportName(std::string_view nameBytes) {
  return toUtf8(displayFileName(fromFileName(nameBytes)));
}

void LineBatch::addAll(std::vector<std::string>&& lines) {
  if (lines_.empty()) {
    lines_ = std::move(lines);
    return;
  }
  for (auto& line : lines) lines_.push_back(std::move(line));
}

void LineBatch::flush(bool force) {
  if (lines_.empty()) return;
  if (lines_.size() < kBatchLines && !force) return;
  std::vector<std::string> out;
  out.swap(lines_);
  if (deliver_) deliver_(std::move(out));
}

bool compareTrees(const std::string& rootA, const std::string& rootB, const CancelToken& cancel,
                  LineBatch& batch) {
  TreeComparison comparison(cancel, batch);
  Listing a{openDirReader(rootA), {}};
  Listing b{openDirReader(rootB), {}};
  comparison.compare("", a, rootA, b, rootB, 0);
  return !cancel.cancelled();
}

void compareFilePair(const std::string& pathA, const std::string& pathB, const wxString& label,
                     LineBatch& batch) {
  RawDirEntry a, b;
  const bool hasA = statEntry(pathA, a, 0);
  const bool hasB = statEntry(pathB, b, 0);
  const EntryKind kindA = hasA ? kindOf(a) : EntryKind::File;
  const EntryKind kindB = hasB ? kindOf(b) : EntryKind::File;
  const std::string shown = toUtf8(label);
  if (kindA != kindB) {
    batch.add(typeDiffersLine(shown, kindA, kindB));
  } else if (kindA == EntryKind::Link) {
    const std::string ta = readLinkAt(AT_FDCWD, pathA);
    const std::string tb = readLinkAt(AT_FDCWD, pathB);
    if (ta != tb) batch.add(linkDiffersLine(shown, "a", ta, "b", tb));
  } else if (isSpecialKind(kindA)) {
    batch.add(notComparedLine(shown, kindA));
  } else {
    FileContents().compareAt(AT_FDCWD, pathA, a.size, pathA, AT_FDCWD, pathB, b.size, pathB, label,
                             batch);
  }
}

DiffJob::DiffJob(wxEvtHandler* owner, Callbacks callbacks)
    : owner_(owner), callbacks_(std::move(callbacks)) {}

std::unique_ptr<DiffJob> DiffJob::start(wxEvtHandler* owner, wxString pathA, wxString pathB,
                                        bool compareDirectories, wxString label,
                                        Callbacks callbacks) {
  std::unique_ptr<DiffJob> job(new DiffJob(owner, std::move(callbacks)));
  job->pathA_ = toFileName(pathA);
  job->pathB_ = toFileName(pathB);
  job->compareDirectories_ = compareDirectories;
  job->label_ = std::move(label);
  DiffJob* raw = job.get();
  job->thread_.start([raw] { raw->run(); });
  return job;
}

std::unique_ptr<DiffJob> DiffJob::startArchive(wxEvtHandler* owner, ArchiveSide side,
                                               wxString diskDirectory, bool archiveIsA,
                                               Callbacks callbacks) {
  std::unique_ptr<DiffJob> job(new DiffJob(owner, std::move(callbacks)));
  job->pathA_ = toFileName(diskDirectory);
  job->archive_ = true;
  job->archiveSide_ = std::move(side);
  job->archiveIsA_ = archiveIsA;
  DiffJob* raw = job.get();
  job->thread_.start([raw] { raw->run(); });
  return job;
}

void DiffJob::run() {
  const std::shared_ptr<JobControl> control = thread_.control();
  const CancelToken cancel(control);
  LineBatch batch([this, control](std::vector<std::string> lines) {
    if (control->dropDeliveries.load()) return;
    postDelivery(owner_, control, callbacks_.onLines, std::move(lines));
  });
  if (archive_)
    compareArchiveWithDisk(archiveSide_, pathA_, archiveIsA_, cancel, batch);
  else if (compareDirectories_)
    compareTrees(pathA_, pathB_, cancel, batch);
  else
    compareFilePair(pathA_, pathB_, label_, batch);
  batch.flush(true);
  postFinalDelivery(owner_, control, callbacks_.onDone, control->cancel.load());
}

}  // namespace tsl
