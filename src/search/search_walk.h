// The search of one directory tree, on the calling thread: every entry below the root is
// tested against the criteria (kind, name, time, size, contents, archive members) and each
// one that passes is handed on as a hit.
//
// Names are the file system's bytes and reach the toolkit only through the lossless
// file-name bridge, so a hit whose name is not UTF-8 is that very file. FIFOs, sockets and
// devices are judged by their kind alone and never opened. Pseudo file systems (proc, sysfs
// and their kin) are not entered below the root, unless the root lies on one. The contents of
// an archive are read against a budget, so a small archive that inflates without end costs
// no more than a large honest one; an archive cut off there counts as skipped.
#pragma once

#include "core/cancel_token.h"
#include "core/file_entry.h"
#include "search/search_criteria.h"

#include <wx/string.h>

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tsl {

class HitBlock;

// What a hit is ordered by, made once per hit (on the search's worker, see sortKeyOf) so that
// keeping the results in order compares bytes instead of folding names at every comparison.
struct SearchHitKey {
  // The name and the extension lower-cased character by character, as a case-insensitive
  // comparison of the toolkit's strings does, then written as UTF-8: comparing these bytes
  // orders them as comparing the folded characters does.
  std::string name;
  std::string extension;
  std::uint8_t nameRank = 0;  // the upper-first class: dot names, then upper-case initials
  bool made = false;          // false until filled from the entry
};

// One found entry. The entry's name is its path below the search root ("sub/dir/file.txt");
// a file's extension is that of its own name, lower-cased. The full path is empty when the
// walk was told to leave it out (SearchWalk::leaveOutFullPaths): it is then the root, "/" and
// the entry's name, as hitFullPath makes it.
struct SearchHit {
  SearchHit() = default;
  SearchHit(FileEntry e, wxString path) : entry(std::move(e)), fullPath(std::move(path)) {}
  SearchHit(const SearchHit&) = default;
  SearchHit& operator=(const SearchHit&) = default;
  // Swapping, as FileEntry does: the toolkit's strings have no move of their own, and a
  // listing of 50,000 hits is moved and reordered as a whole.
  SearchHit(SearchHit&& other) noexcept { swap(other); }
  SearchHit& operator=(SearchHit&& other) noexcept {
    swap(other);
    return *this;
  }
  void swap(SearchHit& other) noexcept {
    entry.swap(other.entry);
    fullPath.swap(other.fullPath);
    key.name.swap(other.key.name);
    key.extension.swap(other.key.extension);
    std::swap(key.nameRank, other.key.nameRank);
    std::swap(key.made, other.key.made);
  }

  FileEntry entry;
  wxString fullPath;
  SearchHitKey key;
};

struct SearchLimits {
  int maxHits = 50000;  // the hit that reaches it ends the search
  // The root's entries are at depth 0; a directory at depth d is entered only when d is below
  // this, so the root and this many levels below it are listed.
  int maxDepth = 64;
  // Bytes an archive's members may inflate to while their contents are searched: this many
  // times the archive's own size, and never less than the floor.
  std::uint64_t archiveBudgetFloor = 256ULL * 1024 * 1024;
  std::uint64_t archiveBudgetRatio = 100;
};

struct SearchOutcome {
  bool stopped = false;      // cancelled before the end (never together with capped)
  bool capped = false;       // the hit limit ended the search
  int linksNotFollowed = 0;  // links to directories that were not entered
  int archivesSkipped = 0;   // archives whose contents went past their budget
  std::int64_t entriesExamined = 0;
};

class SearchWalk {
 public:
  using HitSink = std::function<void(SearchHit&&)>;
  // The directory about to be read, and the entries looked at so far.
  using DirectorySink = std::function<void(const wxString& directory, std::int64_t examined)>;

  SearchWalk(const SearchCriteria& criteria, const SearchLimits& limits, CancelToken cancel);
  ~SearchWalk();
  SearchWalk(const SearchWalk&) = delete;
  SearchWalk& operator=(const SearchWalk&) = delete;

  // Searches below root (trailing "/" removed, except from "/" itself). Either sink may be
  // empty.
  SearchOutcome run(const wxString& root, const HitSink& onHit, const DirectorySink& onDirectory);

  // The hits that follow carry no full path. A name search of 20,000 hits then builds and
  // keeps 20,000 long texts fewer, which the results can make for the few rows that need one.
  void leaveOutFullPaths() { fullPaths_ = false; }

  // The hits that follow go into *block instead of to the hit sink, as records without full
  // paths (HitBlock), and afterHit is called once each is in, on the thread that delivers hits;
  // it may move the block's hits out and put a fresh block in its place. Neither is touched
  // after run returns. Null leaves the hits to the sink again.
  void collectInto(HitBlock* block, std::function<void()> afterHit) {
    block_ = block;
    afterHit_ = std::move(afterHit);
  }

  // The content test of one regular file (file-system bytes): the include text occurs and the
  // exclude text does not. A file that cannot be mapped or read fails it. The file is name in
  // the open directory dirFd (AT_FDCWD: path itself is opened), path its full path.
  bool contentMatches(const std::string& path, int dirFd = AT_FDCWD,
                      const std::string& name = std::string()) const;

 private:
  // Files up to this size are read into a buffer instead of being mapped.
  static constexpr std::int64_t kReadWholeBytes = 1024 * 1024;

  struct State;
  std::uint64_t archiveBudget(const std::string& path) const;
  bool textsMatch(const char* bytes, std::int64_t size) const;

  const SearchCriteria& criteria_;
  SearchLimits limits_;
  CancelToken cancel_;
  std::unique_ptr<State> state_;
  bool fullPaths_ = true;
  HitBlock* block_ = nullptr;
  std::function<void()> afterHit_;
};

// The root as the search walks it: trailing "/" removed while more than one character is left.
wxString normalizedSearchRoot(wxString root);

// The hit's full path: its own when it carries one, otherwise made from the normalized root the
// search walked and the hit's name.
wxString hitFullPath(const wxString& normalizedRoot, const SearchHit& hit);

// A file's extension as entryExtension gives it, read from the name's file-system bytes: only
// the bytes after the last dot are converted.
void assignEntryExtension(std::string_view nameBytes, wxString& extension);

}  // namespace tsl
