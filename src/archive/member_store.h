// The process-wide memory of archive members that are costly to reach again: whole member
// bytes (128 MiB in all), first bytes of members too large to keep (64 MiB in all), and the
// extraction plan of the archive last opened. Everything is tied to the size and modification
// second of the archive file on disk and forgotten when those change. Bytes taken while an
// archive is listed stay in memory up to a small share; the rest wait in a temporary file.
#pragma once

#include "archive/archive_location.h"
#include "archive/member_header.h"
#include "archive/member_spill.h"

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tsl {

class ArchiveMemberStore {
 public:
  static constexpr std::int64_t kMemberBudget = 134217728;
  static constexpr std::int64_t kHeadBudget = 67108864;
  static constexpr std::int64_t kOneOffThreshold = 8388608;
  static constexpr std::int64_t kHeadLimit = 1048576;
  // Bytes taken while listing that are held in memory; beyond this they are spilled.
  static constexpr std::int64_t kListingInMemory = 8388608;

  // Bytes taken while an archive was listed; the others are ordinary.
  static constexpr int kOrdinary = 0;
  static constexpr int kListing = 1;

  struct PlanEntry {
    ArchiveMemberHeader header;
    std::shared_ptr<const std::string> bytes;  // null when not kept, or kept in the file
    SpilledBytes spilled;                      // the bytes kept in the store's file

    // The member's bytes, whether held or spilled; null when the member was not kept or its
    // spilled bytes cannot be read back.
    std::shared_ptr<const std::string> contents() const { return bytes ? bytes : spilled.read(); }
    bool kept() const { return bytes || !spilled.empty(); }
  };
  using Plan = std::vector<PlanEntry>;

  // The store of the process, made on first use.
  static ArchiveMemberStore& instance();

  ArchiveMemberStore() = default;
  ArchiveMemberStore(const ArchiveMemberStore&) = delete;
  ArchiveMemberStore& operator=(const ArchiveMemberStore&) = delete;

  // The key of a member: the location's cache key, a line feed, the member's UTF-8 path.
  static std::string keyOf(const ArchiveLocation& location, const wxString& member);

  // Cached bytes of a member, null when none are held or the archive file changed.
  std::shared_ptr<const std::string> find(const ArchiveLocation& location, const wxString& member);
  // Shares the bytes and returns them, stored or not (a single member over the whole
  // budget is never stored). Evicts others until the budget holds.
  std::shared_ptr<const std::string> put(const ArchiveLocation& location, const wxString& member,
                                         std::string bytes, int kind);
  // The member's first bytes (at most 1 MiB of cached whole bytes, else a cached head);
  // empty when nothing is held.
  std::string head(const ArchiveLocation& location, const wxString& member);
  void putHead(const ArchiveLocation& location, const wxString& member, std::string head);
  // What the member budget has left.
  std::int64_t room();

  // Recording the plan of one location: begin, one entry per member, then complete (or drop).
  void beginPlan(const ArchiveLocation& location);
  void addPlanEntry(const ArchiveLocation& location, ArchiveMemberHeader header,
                    std::shared_ptr<const std::string> bytes);
  void completePlan(const ArchiveLocation& location);
  void dropPlan(const ArchiveLocation& location);
  // Forgets the bytes kept of the location's members (not of archives inside them): a check
  // read after them found the stream they came from damaged.
  void forgetMembersOf(const ArchiveLocation& location);
  // The complete plan of the location while its archive file is unchanged, else null.
  std::shared_ptr<const Plan> plan(const ArchiveLocation& location);

  // What validates every entry: the size and modification second of the archive file on
  // disk (0 and 0 when it is missing).
  struct Facts {
    std::int64_t size = 0;
    std::int64_t second = 0;
    bool operator==(const Facts&) const = default;
  };
  static Facts factsOf(const ArchiveLocation& location);

  // The writes of one pass over an archive (its open): the archive file's facts and the
  // location's key are taken once, when the pass starts, so the bytes are recorded against
  // the file as it was when it was read.
  // Where one member's bytes went.
  struct KeptBytes {
    std::shared_ptr<const std::string> memory;
    SpilledBytes spilled;
  };
  class Pass {
   public:
    Pass(ArchiveMemberStore& store, const ArchiveLocation& location);
    // Keeps the bytes (listing bytes beyond the in-memory share go to the file) and says
    // where they are; bytes that are not stored are still returned, in memory.
    KeptBytes put(const wxString& member, std::string bytes, int kind);
    void putHead(const wxString& member, std::string head);
    void addPlanEntry(ArchiveMemberHeader header, std::shared_ptr<const std::string> bytes);
    // The same with the header's two paths given apart (its own are not read), so that a
    // path in normal form can be both without a copy.
    void addPlanEntry(const ArchiveMemberHeader& header, const wxString& path,
                      const wxString& storedPath, KeptBytes bytes);
    void dropPlan();

   private:
    ArchiveMemberStore& store_;
    bool usable_;
    std::string planKey_;
    Facts facts_;
  };

  // Totals, for diagnostics and tests.
  std::int64_t memberBytes();
  std::int64_t headBytes();
  // Member bytes held in memory, and the disk space the spilled ones take.
  std::int64_t memoryBytes();
  std::int64_t spilledDiskBytes();
  // Forgets everything.
  void clear();

 private:
  struct MemberEntry;
  using MemberSlot = std::pair<const std::string, MemberEntry>;
  using MemberTable = std::unordered_map<std::string, MemberEntry>;
  struct MemberEntry {
    Facts facts;
    std::shared_ptr<const std::string> bytes;  // null when spilled
    SpilledBytes spilled;
    std::int64_t length() const {
      return bytes ? static_cast<std::int64_t>(bytes->size()) : spilled.size();
    }
    bool oneOff = false;
    // Neighbours in the order of use (least recent first). Every store or hit moves the
    // entry to the recent end, so the order is that of the use stamps, without a stamp
    // or a copy of the key per entry.
    MemberSlot* older = nullptr;
    MemberSlot* newer = nullptr;
  };
  struct HeadEntry {
    Facts facts;
    std::string head;
    std::int64_t stamp = 0;
  };

  static std::string planKeyOf(const ArchiveLocation& location);

  std::shared_ptr<const std::string> findLocked(const std::string& key, const Facts& facts);
  // Puts listing bytes in memory while the share allows, else in the file.
  KeptBytes placeLocked(std::string&& bytes, int kind);
  void storeMemberLocked(std::string&& key, const Facts& facts, const KeptBytes& kept, int kind);
  void storeHead(const std::string& key, const Facts& facts, std::string head);
  void appendPlanEntry(const std::string& planKey, const ArchiveMemberHeader& header,
                       const wxString& path, const wxString& storedPath, KeptBytes bytes);
  // The plan handed out, made from the recorded entries on first demand.
  const std::shared_ptr<Plan>& planMadeLocked();
  void forgetRecordedPlan();
  void dropPlanOf(const std::string& planKey);
  void trim(MemberSlot& kept);
  void trimHeads();
  void evict(MemberSlot& slot);
  void forgetOrder(MemberSlot& slot);
  void noteOrder(MemberSlot& slot);
  void touch(MemberSlot& slot);
  void dropPlanLocked();
  void dropPlanUnder(const std::string& memberKey);

  std::mutex lock_;
  // Looked up by whole key only: nothing walks the members in key order, except the choice
  // among one-off entries of equal length, which oneOffBySize_ keeps.
  MemberTable members_;
  std::map<std::string, HeadEntry> heads_;
  // Eviction order without scanning every entry: members by last use (a list through the
  // entries), one-off members by length (then key), heads by last use.
  MemberSlot* leastRecent_ = nullptr;
  MemberSlot* mostRecent_ = nullptr;
  std::set<std::pair<std::int64_t, std::string>> oneOffBySize_;
  std::set<std::pair<std::int64_t, std::string>> headUse_;
  std::int64_t memberBytes_ = 0;
  std::int64_t memoryBytes_ = 0;  // the part of memberBytes_ held in memory
  std::int64_t headBytes_ = 0;
  MemberSpill spill_;
  std::int64_t clock_ = 0;
  // A plan is recorded compactly, its texts in one block and the rest of each header in a
  // small record, and made into headers only when it is asked for: most plans are never
  // used, and a plan of 100,000 members would otherwise hold two strings per member.
  struct RecordedEntry {
    std::shared_ptr<const std::string> bytes;
    SpilledBytes spilled;
    std::int64_t mtime = 0;
    std::int64_t size = 0;
    // Path, stored path unless storedIsPath, link, hard link: one byte a character, or
    // the toolkit's wide characters when wide; lengths in characters.
    const char* text = nullptr;
    std::uint32_t pathLength = 0;
    std::uint32_t storedLength = 0;
    std::uint32_t linkLength = 0;
    std::uint32_t hardlinkLength = 0;
    std::int32_t mode = 0;
    bool storedIsPath = false;
    bool wide = false;
    bool unsafePath = false;
    bool isDirectory = false;
    bool isSymlink = false;
    bool hardlinkOutside = false;
    bool sizeKnown = false;
    ArchiveMemberHeader::Special special = ArchiveMemberHeader::Special::None;
  };
  // Blocks, so that a growing plan never moves what it holds.
  std::deque<RecordedEntry> planRecords_;
  std::vector<std::unique_ptr<char[]>> planTextBlocks_;
  char* planTextFree_ = nullptr;
  size_t planTextRoom_ = 0;
  // Shared with the holders of a complete plan: a plan handed out is never changed again
  // (recording stops at completion, and a new plan gets a new vector). Null until made.
  std::shared_ptr<Plan> planEntries_;
  std::string planKey_;
  Facts planFacts_;
  bool planValid_ = false;
  bool planComplete_ = false;
};

}  // namespace tsl
