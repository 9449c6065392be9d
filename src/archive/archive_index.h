// The directory index of an archive: every directory inside it with the rows it holds, built
// once while the archive is read and browsed afterwards. An archive of 100,000 members keeps
// 100,000 rows for as long as a panel shows it, so rows are fixed-size records of 32 bytes in
// one store, their names (and link targets) in one arena by 32-bit position, and texts that many rows repeat
// (permissions, owners and groups, as one triple) are held once and referred to by number;
// an extension is read from the name when a row is shown. Full FileEntry records are made
// only for the rows a listing shows.
#pragma once

#include "core/file_entry.h"
#include "core/shared_text.h"

#include <wx/hashmap.h>
#include <wx/stopwatch.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct archive_entry;

namespace tsl {

struct SharedArchiveIndex;

// One member below a directory, as itemsUnder reports it.
struct ArchiveItem {
  wxString path;  // in the form of a directory path of the model
  bool isDirectory = false;
  bool isLink = false;
  wxString linkTarget;
  std::int64_t size = 0;
};

// One row added while an archive is indexed, handed out in batches for a partial listing.
struct ArchiveDeltaItem {
  ArchiveDeltaItem() = default;
  ArchiveDeltaItem(const wxString& parent, FileEntry row)
      : parentDir(parent), entry(std::move(row)) {}
  ArchiveDeltaItem(const ArchiveDeltaItem&) = default;
  ArchiveDeltaItem& operator=(const ArchiveDeltaItem&) = default;
  // Swapping, as FileEntry does: the toolkit's strings would otherwise copy on every move.
  ArchiveDeltaItem(ArchiveDeltaItem&& other) noexcept { *this = std::move(other); }
  ArchiveDeltaItem& operator=(ArchiveDeltaItem&& other) noexcept {
    parentDir.swap(other.parentDir);
    entry.swap(other.entry);
    return *this;
  }
  ~ArchiveDeltaItem() = default;

  wxString parentDir;  // the directory that receives the row; empty for the root
  FileEntry entry;
};

// A batch of rows for a partial listing. A fast open can find most of a large archive
// between two deliveries, and a full row costs hundreds of bytes, so an item is made into a
// full row only when it is read. The batch of an open is a run of rows of the open's index
// (source), read from there; a batch made by hand keeps compact records: names and link
// targets in one block, the directories and the repeated texts (extension, permissions,
// owner, group) once, each referred to by number.
class ArchiveDeltaRows {
 public:
  ArchiveDeltaRows() = default;
  ArchiveDeltaRows(std::initializer_list<ArchiveDeltaItem> items);
  ArchiveDeltaRows(const ArchiveDeltaRows& other);
  ArchiveDeltaRows& operator=(const ArchiveDeltaRows& other);
  // A moved-from batch is empty.
  ArchiveDeltaRows(ArchiveDeltaRows&& other) noexcept { swap(other); }
  ArchiveDeltaRows& operator=(ArchiveDeltaRows&& other) noexcept {
    ArchiveDeltaRows(std::move(other)).swap(*this);
    return *this;
  }
  void swap(ArchiveDeltaRows& other) noexcept {
    blocks_.swap(other.blocks_);
    std::swap(count_, other.count_);
    names_.swap(other.names_);
    parents_.swap(other.parents_);
    texts_.swap(other.texts_);
    fromIndex_.swap(other.fromIndex_);
    source_.swap(other.source_);
    std::swap(firstRow_, other.firstRow_);
    std::swap(visibleRows_, other.visibleRows_);
  }
  ~ArchiveDeltaRows();

  // The index of the open that found the rows, which a staged listing shows in place of a
  // copy of its own, and how many of its rows had been handed out with this batch; null for
  // a batch made by hand.
  const std::shared_ptr<SharedArchiveIndex>& source() const { return source_; }
  std::uint32_t visibleRows() const { return visibleRows_; }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The item at i (below size), made whole.
  ArchiveDeltaItem operator[](size_t i) const;
  ArchiveDeltaItem front() const { return (*this)[0]; }
  ArchiveDeltaItem back() const { return (*this)[count_ - 1]; }
  // Only on a batch made by hand (no source).
  void push_back(const ArchiveDeltaItem& item);
  void clear();

  // Reads the items in order, each made whole as it is reached.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ArchiveDeltaItem;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ArchiveDeltaItem;
    const_iterator() = default;
    const_iterator(const ArchiveDeltaRows* rows, size_t at) : rows_(rows), at_(at) {}
    ArchiveDeltaItem operator*() const { return (*rows_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++at_;
      return old;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }
    bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

   private:
    const ArchiveDeltaRows* rows_ = nullptr;
    size_t at_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }

 private:
  friend class ArchiveIndex;
  friend class IndexPipeline;

  struct Row {
    std::uint64_t size = 0;  // ArchiveIndex::kUnknownSize when not known
    std::int64_t modified = kUnknownTime;
    size_t text = 0;           // position of the name's bytes, then the link target's, in names_
    std::uint32_t parent = 0;  // in parents_
    std::uint32_t nameLength = 0;
    std::uint32_t linkLength = 0;
    // Numbers in texts_ (0: empty).
    std::uint32_t extension = 0;
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool isDirectory = false;
    bool isLink = false;
    bool notViewable = false;
  };
  // Rows sit in blocks that never move, so a batch of 100,000 rows is never copied whole
  // while it grows.
  static constexpr size_t kBlockRows = 2048;

  const Row& row(size_t i) const { return blocks_[i / kBlockRows][i % kBlockRows]; }
  Row& appendRow();
  std::uint32_t parentNumber(std::string_view parent);
  // A text not yet in the batch (the index gives each of its texts once).
  std::uint32_t addText(const SharedText& text);
  std::uint32_t textNumber(const wxString& text);

  std::vector<std::unique_ptr<Row[]>> blocks_;
  size_t count_ = 0;
  std::string names_;
  std::vector<std::string> parents_;  // in the index's byte form
  std::vector<SharedText> texts_;     // [0] is the empty text once any row is added
  // The index's text numbers already taken over, by the index's number (0: not yet).
  std::vector<std::uint32_t> fromIndex_;
  std::shared_ptr<SharedArchiveIndex> source_;
  // With a source, the batch is its rows from firstRow_ to visibleRows_.
  std::uint32_t firstRow_ = 0;
  std::uint32_t visibleRows_ = 0;
};

// What the directory index takes from one entry of the archive library, copied out of the
// entry, which the library reuses for the next header. Every field is written by read and
// setPaths, so that a record can be filled again without freeing its texts' memory.
struct ArchiveEntryFacts {
  wxString storedPath;      // archiveEntryPath
  wxString normalizedForm;  // used when the stored path is not its own normal form
  bool normal = true;
  unsigned type = 0;  // the file type bits of the mode (AE_IFMT)
  bool sizeSet = false;
  std::int64_t size = 0;
  bool mtimeSet = false;
  std::int64_t mtime = 0;  // seconds
  std::string mode;        // the library's mode text, as it gives it
  std::string owner;       // UTF-8; empty when none is recorded
  std::string group;
  wxString hardlink;  // the target as stored; empty for all but hard links
  wxString symlink;   // symbolic links only

  // Takes the entry's path (archiveEntryPath) and its normal form.
  void setPaths(archive_entry* entry);
  void setPaths(const wxString& path, const wxString& normalized);
  // Takes every other fact of the entry.
  void read(archive_entry* entry);

  const wxString& normalizedPath() const { return normal ? storedPath : normalizedForm; }
};

class ArchiveIndex {
 public:
  // Further names of a file (hard links) by their member path -> the member path that holds
  // the data, both in normal form.
  using HardLinkMap = std::unordered_map<wxString, wxString, wxStringHash, wxStringEqual>;

  // The size handed in (and held in a batch's rows) for a member whose archive does not
  // record it; such a row is made into an entry of unknown size.
  static constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

  // Empty: not even the root.
  ArchiveIndex();
  ~ArchiveIndex();
  ArchiveIndex(ArchiveIndex&&) noexcept;
  ArchiveIndex& operator=(ArchiveIndex&&) noexcept;
  ArchiveIndex(const ArchiveIndex&) = delete;
  ArchiveIndex& operator=(const ArchiveIndex&) = delete;

  // --- Building. ---

  // Forgets everything and holds the root only.
  void start();

  // While set, every row the index creates is also appended here.
  void setPendingBatch(ArchiveDeltaRows* batch) { pendingBatch_ = batch; }

  // Adds one archive-library entry: its path, directory flag, size (a hard link takes its
  // target's size when the target came first), time, mode text, owner, group and link facts.
  void indexEntry(archive_entry* entry);
  // The same from the facts copied out of an entry.
  void indexFacts(const ArchiveEntryFacts& facts);
  // Adds a member by its raw path, creating the directories the path implies. Paths that
  // normalise to nothing (".." components, only separators) add nothing.
  void addMember(const wxString& memberPath, bool isDirectory, std::int64_t size,
                 std::int64_t mtime, const wxString& permissions, const wxString& owner,
                 const wxString& group, bool isLink, const wxString& linkTarget, bool isSpecial);
  // Adds a directory row, or completes the one already there (time and non-empty texts).
  void addDirectory(const wxString& parent, const wxString& name, std::int64_t mtime,
                    const wxString& permissions, const wxString& owner, const wxString& group);
  // Adds a non-directory row; the first row of a name in a directory wins.
  void addFile(const wxString& parent, const FileEntry& entry);
  // One item of a directory listing of an image.
  void addListedItem(const wxString& dir, const wxString& name, bool isDirectory, std::int64_t size,
                     std::int64_t mtime);
  // Appends rows to their directories as they are, with no look for their names (a staged
  // listing takes rows that an index already made unique); a directory row's own path is
  // added too.
  void appendRows(const ArchiveDeltaRows& rows);

  // Around the listing of one directory of an image listed by directory: the rows the
  // directory holds are found by name while it is listed, so a name listed again updates
  // its row. endListing drops the directory again when it did not exist before and the
  // listing failed and left it empty.
  void beginListing(const wxString& dir);
  void endListing(const wxString& dir, bool listed);

  // Gives the file row that the last indexFacts made the size its member turned out to have
  // once read through (kUnknownSize when it could not be read to its end); nothing when that
  // call made no file row.
  void setLastFileSize(std::uint64_t size);

  // Ends adding rows: the lookup tables of the pass are emptied and every store is cut to
  // what it holds.
  void finish();

  // --- Reading. ---
  // Each reading sees the first `visible` rows made (every row by default), and the
  // directories made with them, as a staged listing sees what was handed out so far.

  static constexpr std::uint32_t kEveryRow = 0xffffffffu;
  // The number of rows made so far.
  std::uint32_t rowCount() const { return rowCount_; }

  bool hasDirectory(const wxString& dir, std::uint32_t visible = kEveryRow) const;
  // The rows of dir, in the order they were added, appended to rows.
  void appendRowsOf(const wxString& dir, std::vector<FileEntry>& rows,
                    std::uint32_t visible = kEveryRow) const;
  // The numbers of dir's rows, in the order they were added (rising), appended to rows: a
  // listing of 100,000 members keeps these and makes the entries of the rows it shows.
  void appendRowNumbersOf(const wxString& dir, std::vector<std::uint32_t>& rows,
                          std::uint32_t visible = kEveryRow) const;
  // Every directory's rows sorted, one run after another, each directory's run starting at
  // orderAt[its number]; made by sortDirectories, kept by keepOrders.
  struct DirectoryOrders {
    struct Sort {
      int key = 0;
      bool ascending = true;
      int collation = 0;
      bool operator==(const Sort&) const = default;
    };
    Sort sort;
    std::uint32_t rows = 0;  // rowCount when they were made
    std::vector<std::uint32_t> orders;
    std::vector<std::uint32_t> orderAt;
  };
  // Sorts the rows of every directory as sortRowNumbers does, each from the order they were
  // added. Only reads, so that an open can sort its finished index on its own thread while a
  // staged listing still reads it, and show a directory of 100,000 rows in that order for a copy
  // of their numbers on the GUI thread.
  DirectoryOrders sortDirectories(int key, bool ascending, int collation) const;
  // Keeps orders made by sortDirectories until a row is added or changed; nothing when rows
  // came since they were made.
  void keepOrders(DirectoryOrders orders);
  // dir's rows in the order kept, appended to rows, when one under key, ascending and collation
  // is kept and every row is visible; false (rows untouched) otherwise.
  bool appendSortedRowNumbersOf(const wxString& dir, std::vector<std::uint32_t>& rows, int key,
                                bool ascending, int collation, std::uint32_t visible) const;
  // The row numbered row (below rowCount), made whole.
  FileEntry entryAt(std::uint32_t row) const { return entryOf(rowAt(row)); }
  // The first of count row numbers whose row is named exactly name; count when none.
  size_t findNamed(const std::uint32_t* rows, size_t count, const wxString& name) const;
  // Puts row numbers of one listing into the order sortEntries gives their entries, taken in
  // the order the numbers are in now, under key, ascending and collation (EntryOrder), without
  // making the entries: names are compared where the index holds them.
  void sortRowNumbers(std::uint32_t* rows, size_t count, int key, bool ascending,
                      int collation) const;
  // The row of the directory name in parent, if there is one.
  std::optional<FileEntry> directoryRow(const wxString& parent, const wxString& name,
                                        std::uint32_t visible = kEveryRow) const;
  // Every member below dir (not dir itself), at any depth; the whole archive for the root.
  std::vector<ArchiveItem> itemsUnder(const wxString& dir, std::uint32_t visible = kEveryRow) const;
  // The same items in the same order, each handed to visit and valid only during the call,
  // so that a whole archive can be read without a list of all of it.
  void forEachItemUnder(const wxString& dir, const std::function<void(const ArchiveItem&)>& visit,
                        std::uint32_t visible = kEveryRow) const;
  // The row numbered row (below rowCount) with the directory that holds it, made whole.
  ArchiveDeltaItem deltaItem(std::uint32_t row) const;
  // Every hard link indexed whose target lies inside the archive.
  const HardLinkMap& hardLinks() const { return hardLinks_; }

 private:
  // Directory paths and names are held as bytes: each character of the toolkit's string in
  // the variable-length form of UTF-8, which keeps every value (even one that is no
  // character) and orders as the characters do.
  using Bytes = std::string;

  // Rows of every directory sit in one store of fixed-size records, in the order they were
  // added, each directory's rows chained through next; so no directory holds a growing list.
  static constexpr std::uint32_t kNoRow = 0xffffffffu;
  static constexpr std::uint32_t kLongestName = (1u << 27) - 1;
  // Sizes and times (milliseconds) are held in 48 bits: up to 256 TiB, and within 4,000
  // years of 1970. A size claimed past that is held as the largest, a time as unknown.
  static constexpr std::uint64_t kLargestSize = (std::uint64_t{1} << 48) - 1;
  static constexpr std::int64_t kNoTime = -(std::int64_t{1} << 47);
  struct Row {
    // Arena position of the name's bytes, then, when it has one, the link target's length
    // (4 bytes) and bytes.
    std::uint32_t text = 0;
    std::uint32_t nameLength : 27 = 0;
    std::uint32_t sizeUnknown : 1 = 0;  // the archive does not record it
    std::uint32_t isDirectory : 1 = 0;
    std::uint32_t isLink : 1 = 0;
    std::uint32_t notViewable : 1 = 0;
    std::uint32_t hasLinkTarget : 1 = 0;
    std::uint32_t next = kNoRow;  // the directory's next row
    std::uint32_t directory = 0;  // the number of the directory that holds it
    std::uint32_t facts = 0;      // permissions, owner and group, in facts_
    std::uint32_t sizeLow = 0;
    std::uint32_t modifiedLow = 0;
    std::uint16_t sizeHigh = 0;
    std::int16_t modifiedHigh = static_cast<std::int16_t>(kNoTime >> 32);
  };
  // Every row of an archive of 100,000 members is held while a panel shows it.
  static_assert(sizeof(Row) == 32);
  // kUnknownSize for a size not known.
  static std::uint64_t sizeOf(const Row& row) {
    return row.sizeUnknown != 0 ? kUnknownSize : knownSizeOf(row);
  }
  // 0 for an unknown size: what sums and size orders take it for.
  static std::uint64_t knownSizeOf(const Row& row) {
    return (std::uint64_t{row.sizeHigh} << 32) | row.sizeLow;
  }
  static void setSize(Row& row, std::uint64_t size) {
    row.sizeUnknown = size == kUnknownSize ? 1 : 0;
    if (size == kUnknownSize)
      size = 0;
    else if (size > kLargestSize)
      size = kLargestSize;
    row.sizeLow = static_cast<std::uint32_t>(size);
    row.sizeHigh = static_cast<std::uint16_t>(size >> 32);
  }
  static std::int64_t modifiedOf(const Row& row) {
    const std::int64_t time = static_cast<std::int64_t>(row.modifiedHigh) * 4294967296 +
                              static_cast<std::int64_t>(row.modifiedLow);
    return time == kNoTime ? kUnknownTime : time;
  }
  static void setModified(Row& row, std::int64_t time) {
    if (time <= kNoTime || time >= -kNoTime) time = kNoTime;
    row.modifiedLow = static_cast<std::uint32_t>(time & 0xffffffff);
    row.modifiedHigh = static_cast<std::int16_t>(time >> 32);
  }
  // Numbers of shared texts (0: empty). Members share a handful of these triples.
  struct RowFacts {
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool operator==(const RowFacts&) const = default;
  };
  struct RowFactsHash {
    size_t operator()(const RowFacts& f) const {
      return (static_cast<size_t>(f.permissions) * 0x9e3779b97f4a7c15ull) ^
             (static_cast<size_t>(f.owner) << 21) ^ (static_cast<size_t>(f.group) << 42) ^ f.group;
    }
  };
  struct Directory {
    std::uint32_t first = kNoRow;
    std::uint32_t last = kNoRow;
    std::uint32_t count = 0;
    std::uint32_t number = 0;
    // The number of rows made before it: its own row's number when it has one.
    std::uint32_t madeAt = 0;
    // Its rows are in the name table of the pass.
    bool named = false;
  };
  using DirectoryMap = std::map<Bytes, Directory, std::less<>>;

  static constexpr size_t kBlockRowShift = 12;
  static constexpr size_t kBlockRowCount = size_t{1} << kBlockRowShift;
  Row& rowAt(std::uint32_t i) { return rowBlocks_[i >> kBlockRowShift][i & (kBlockRowCount - 1)]; }
  const Row& rowAt(std::uint32_t i) const {
    return rowBlocks_[i >> kBlockRowShift][i & (kBlockRowCount - 1)];
  }
  std::string_view nameOf(const Row& row) const { return {textAt(row.text), row.nameLength}; }
  std::string_view linkOf(const Row& row) const {
    if (!row.hasLinkTarget) return {};
    const char* const at = textAt(row.text) + row.nameLength;
    std::uint32_t length = 0;
    std::memcpy(&length, at, sizeof length);
    return {at + sizeof length, length};
  }
  // Stores a row's name and link target in the arena and notes them in the row.
  bool storeTexts(Row& row, std::string_view name, std::string_view link);
  const char* textAt(std::uint32_t position) const {
    return arenaSlots_[position >> kArenaShift] + (position & (kArenaSlot - 1));
  }
  // Calls visit(row) for every row of dir below visible, in the order they were added (a
  // directory's chain runs in rising numbers).
  template <typename Visit>
  void forRowsOf(const Directory& dir, std::uint32_t visible, Visit&& visit) const {
    for (std::uint32_t i = dir.first; i != kNoRow && i < visible; i = rowAt(i).next)
      visit(rowAt(i));
  }
  static bool isVisible(std::string_view path, const Directory& dir, std::uint32_t visible) {
    return path.empty() || dir.madeAt < visible;
  }

  // The one maker of a row, directory or not; its texts go into the arena. Nothing when the
  // texts cannot be held (a name of half a gigabyte, or names past the arena's 4 GiB).
  std::optional<Row> makeRow(std::string_view name, bool isDirectory, std::uint64_t size,
                             std::int64_t modified, std::uint32_t permissions, std::uint32_t owner,
                             std::uint32_t group, bool isLink, const wxString& linkTarget,
                             bool notViewable);
  FileEntry entryOf(const Row& row) const;
  // Calls visit(directory key, row) for every row below dir, in itemsUnder's order.
  template <typename Visit>
  void walkUnder(const wxString& dir, std::uint32_t visible, Visit&& visit) const;

  Directory& directoryAt(std::string_view path);
  // The row of name in dir among directory rows or among the others; kNoRow when none.
  std::uint32_t findName(Directory& dir, std::string_view name, bool isDirectory);
  void nameRow(const Directory& dir, std::uint32_t row);
  void growNames();
  static size_t nameHash(std::uint32_t directory, std::string_view name, bool isDirectory);
  // The lower-case extension of a row that is not a directory; empty when none.
  static std::string_view extensionOf(std::string_view name);
  // Takes the bytes into the arena; they stay where they are until the index is dropped.
  std::optional<std::uint32_t> store(std::string_view first, std::string_view second);
  std::uint32_t factsNumber(std::uint32_t permissions, std::uint32_t owner, std::uint32_t group);

  void addMemberRow(std::string_view normalized, bool isDirectory, std::int64_t size,
                    std::int64_t mtime, std::uint32_t permissions, std::uint32_t owner,
                    std::uint32_t group, bool isLink, const wxString& linkTarget, bool isSpecial,
                    bool recordSize);
  void addDirectoryRow(std::string_view parent, std::string_view name, std::int64_t mtime,
                       std::uint32_t permissions, std::uint32_t owner, std::uint32_t group);
  // Adds a new row to dir (whose path is parent), records its name and reports it.
  // The number of the row added.
  std::uint32_t addRow(Directory& dir, std::string_view parent, const Row& row);
  // Appends the row to dir's chain and returns its number.
  std::uint32_t appendRow(Directory& dir, const Row& row);
  // Makes sure the chain of directories that parent names exists; parent then is the
  // directory the next rows go to.
  Directory& enterParent(std::string_view parent);

  // Numbers of shared texts.
  std::uint32_t textNumber(const wxString& text);
  std::uint32_t ownerOrDefault(std::uint32_t owner);
  std::uint32_t groupOrDefault(std::uint32_t group);
  std::uint32_t extensionNumber(std::string_view name);
  std::uint32_t nameNumber(const std::string& utf8, std::string& seen, std::uint32_t& number);
  void forgetParent();

  void dropOrders();

  DirectoryMap directories_;
  std::uint32_t directoryCount_ = 0;
  // What keepOrders kept, while ordersKept_.
  bool ordersKept_ = false;
  DirectoryOrders orders_;
  // The paths of the directories by number (the map's keys never move); null once dropped.
  std::vector<const Bytes*> directoryPaths_;
  std::vector<std::unique_ptr<Row[]>> rowBlocks_;
  std::uint32_t rowCount_ = 0;
  // The arena, addressed by 32-bit positions: each 64 KiB of positions maps to where those
  // bytes are. Blocks never move, so positions stay valid; a text longer than a slot takes
  // a block of its own and the run of slots over it.
  static constexpr unsigned kArenaShift = 16;
  static constexpr std::uint32_t kArenaSlot = 1u << kArenaShift;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<const char*> arenaSlots_;
  char* free_ = nullptr;
  std::uint32_t freePosition_ = 0;
  size_t room_ = 0;
  std::vector<SharedText> texts_;  // [0] is the empty text
  std::unordered_map<wxString, std::uint32_t, wxStringHash, wxStringEqual> textNumbers_;
  std::vector<RowFacts> facts_;  // [0]: no texts
  std::unordered_map<RowFacts, std::uint32_t, RowFactsHash> factsNumbers_;
  RowFacts factsSeen_;
  std::uint32_t factsSeenNumber_ = 0;
  // The name table of the pass: rows by directory, kind and name, in open addressing (a
  // power of two in size, at most half full); emptied by finish.
  std::vector<std::uint32_t> names_;
  size_t namesUsed_ = 0;

  ArchiveDeltaRows* pendingBatch_ = nullptr;
  // The directory the last member went to: members come grouped by directory, so most need
  // no look-up. Null: none.
  Directory* parent_ = nullptr;
  Bytes parentPath_;
  // Sizes a hard link takes where a later member of the same path replaced the size of the
  // file that has the row (the first member of a path keeps the row).
  std::unordered_map<Bytes, std::int64_t> sizeOverrides_;
  // The file row the last indexFacts made.
  std::uint32_t lastFileRow_ = kNoRow;
  HardLinkMap hardLinks_;
  // The last mode text, owner, group and extension and their numbers.
  std::string modeSeen_;
  std::uint32_t modeNumber_ = 0;
  std::string ownerSeen_;
  std::uint32_t ownerSeenNumber_ = 0;
  std::string groupSeen_;
  std::uint32_t groupSeenNumber_ = 0;
  Bytes extensionSeen_;
  std::uint32_t extensionSeenNumber_ = 0;
  std::optional<std::uint32_t> defaultOwner_;
  std::optional<std::uint32_t> defaultGroup_;
  // The directory being listed had no rows before its listing began.
  bool listingNew_ = false;
};

// An index that an open builds on its threads while the staged listing of a panel shows it
// on the GUI thread, so that the rows are held once: every reader and writer holds lock
// (recursive, as a visit may read again).
struct SharedArchiveIndex {
  std::recursive_mutex lock;
  ArchiveIndex index;
};

// The rows collected while an index grows, handed to the partial-listing callback.
struct DeltaBatch {
  // Milliseconds between two deliveries.
  static constexpr long kInterval = 250;

  // True when rows are waiting and the last delivery is at least kInterval old (the first
  // row therefore goes out at once).
  bool due() const;
  // Hands the pending rows to the callback (leaving none) and notes the time.
  void flush();

  const std::function<void(ArchiveDeltaRows)>& onDelta;
  ArchiveDeltaRows& pending;
  const wxStopWatch& watch;
  long lastFlush = -1000;
};

}  // namespace tsl
