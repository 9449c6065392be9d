// Hits as the results keep them: a fixed record each, in blocks, with the names and their sort
// keys in one byte buffer per block and each distinct permission, owner and group text once per
// block. A name search of 20,000 hits keeps each in about a hundred bytes, where a listing entry
// with its texts and keys takes five times that, and every fresh page the results keep costs
// the program processor time as it is first touched. The entry a row shows is made from its
// record when it is asked for (fillEntry). A hit that a record cannot hold (a link with its
// target, a name longer than a record counts) is kept whole.
//
// A block is filled on one thread, the search's worker, and handed over whole; once handed over
// it is only read (refreshed facts aside), on the thread it was handed to. Records are reserved
// up front: a block that is not grown past its capacity never moves them.
#pragma once

#include "core/file_entry.h"
#include "core/shared_text.h"
#include "search/search_hit_order.h"
#include "search/search_walk.h"

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsl {

struct HitRecord {
  enum Flag : std::uint8_t {
    kDirectory = 1,
    kLink = 2,
    kNotViewable = 4,
    kBrokenLink = 8,
    kPosixFacts = 16,
    kNoExtension = 32,  // walked as a directory: its name has no extension
    kKeyIsName = 64,    // the name's key is its bytes themselves, kept once
  };
  static constexpr std::uint16_t kNoText = 0xffff;

  std::uint64_t size = 0;
  std::int64_t modified = kUnknownTime;
  std::uint64_t identity = 0;
  std::array<std::uint32_t, 3> posixWords{};
  std::uint32_t linkCount = 0;
  std::uint32_t attributes = 0;
  // The name (the path below the search's root) starts here in the block's bytes, its sort key
  // right after it unless kKeyIsName.
  std::uint32_t bytesAt = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t keyLength = 0;
  std::int32_t whole = -1;  // the hit kept whole, or -1
  std::uint16_t permissions = kNoText;
  std::uint16_t owner = kNoText;
  std::uint16_t group = kNoText;
  std::uint8_t flags = 0;
  std::uint8_t nameRank = 0;

  bool has(Flag flag) const { return (flags & flag) != 0; }
};

// What making keys needs besides the block, kept by the thread that fills blocks so that a name
// that is not ASCII allocates nothing new for its key.
struct HitKeyScratch {
  wxString name;
  std::string key;
};

class HitBlock {
 public:
  HitBlock() = default;
  explicit HitBlock(std::size_t capacity);
  // Copied only where the toolkit copies an event that carries blocks; records hold offsets,
  // so a copy is whole.
  HitBlock(const HitBlock&) = default;
  HitBlock& operator=(const HitBlock&) = default;
  HitBlock(HitBlock&&) noexcept = default;
  HitBlock& operator=(HitBlock&&) noexcept = default;

  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // As many records as were reserved: adding more would move them.
  bool full() const { return records_.size() >= records_.capacity(); }

  // A hit whose facts are in facts (its name and extension aside): its name is nameBytes, the
  // path below the root, whose last component has an extension unless the walk saw a
  // directory. False, with nothing added, when a record cannot hold the facts: the hit is then
  // to be added whole.
  bool addFacts(const FileEntry& facts, std::string_view nameBytes, bool walkedAsDirectory,
                HitKeyScratch& scratch);
  // Any hit, kept as it is; its key is made here when it has none.
  void addWhole(SearchHit hit);

  const HitRecord& record(std::size_t index) const { return records_[index]; }
  HitRecord& record(std::size_t index) { return records_[index]; }
  // The hit kept whole for a record, or null.
  const SearchHit* whole(const HitRecord& record) const {
    return record.whole < 0 ? nullptr : &whole_[static_cast<std::size_t>(record.whole)];
  }
  SearchHit* whole(const HitRecord& record) {
    return record.whole < 0 ? nullptr : &whole_[static_cast<std::size_t>(record.whole)];
  }
  // The record's name as file-system bytes (a whole hit's is not kept here: empty).
  std::string_view nameBytes(const HitRecord& record) const {
    return {bytes_.data() + record.bytesAt, record.nameLength};
  }
  // What the record is sorted by; entry is left null, and so is the extension's key unless
  // asked for.
  HitSortView sortView(const HitRecord& record, bool withExtension = true) const;
  // The entry the record stands for, written over entry (which should be a fresh one).
  void fillEntry(const HitRecord& record, FileEntry& entry) const;

 private:
  std::uint16_t textIndex(const SharedText& text);

  std::vector<HitRecord> records_;
  std::string bytes_;
  std::vector<SearchHit> whole_;
  std::vector<SharedText> texts_;
};

// An order of hits as HitOrder takes it.
struct HitSortSpec {
  int key = 0;
  bool ascending = true;
  int collation = 0;

  bool operator==(const HitSortSpec&) const = default;
};

// Where a hit is among the blocks of one batch.
struct HitPlace {
  std::uint32_t block = 0;
  std::uint32_t record = 0;
};

// The hits a search hands over at once. A batch the worker sorted lists its hits in that order,
// so that the results only merge it among their rows: sorting every hit again there would cost
// the GUI thread more than all else it does for a search.
struct HitBatch {
  std::vector<HitBlock> blocks;
  // Every hit of blocks, in sortedBy's order, those that tie in the order they were found; empty
  // when the batch was not sorted.
  std::vector<HitPlace> order;
  std::optional<HitSortSpec> sortedBy;

  std::size_t hitCount() const;
};

// Whether batches can be sorted in spec's order off the GUI thread: the locale's collation
// compares the entries themselves, which only the results make.
bool sortsOffGuiThread(const HitSortSpec& spec);
// Lists batch's hits in spec's order (batch.order, batch.sortedBy). Any thread; spec must sort
// off the GUI thread.
void sortHitBatch(HitBatch& batch, const HitSortSpec& spec);

}  // namespace tsl
