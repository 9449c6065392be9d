/*
 * Keeps members' bytes, the heads of members and one extraction plan, so that an archive need not
 * be read again for them. Entries are keyed by archive and member and carry the archive's size and
 * time, and a lookup that finds these changed drops the entry. Members share one byte budget and
 * are evicted one-off entries first, then by age; evicting one also drops the plan of its archive.
 * A plan goes through beginPlan, one added entry per member and completePlan before plan hands it
 * out. One lock guards all of this, and methods ending in Locked expect it held.
 */
#include "archive/member_store.h"

#include "core/text.h"
#include "platform/file_status.h"

#include <algorithm>
#include <cstring>

namespace tsl {

namespace {

// Bytes of plan texts allocated at a time.
constexpr size_t kPlanTextBlock = 65536;

// The cast to unsigned makes a negative wchar_t count as non-ASCII instead of passing as a small
// value.
bool isAscii(const wxString& text) {
  const wchar_t* const wide = text.wc_str();
  const size_t length = text.length();
  for (size_t i = 0; i < length; ++i)
    if (static_cast<std::uint32_t>(wide[i]) >= 0x80) return false;
  return true;
}

// Appends the UTF-8 form of text; the plain ASCII of nearly every member name is copied as it is.
void appendUtf8(std::string& out, const wxString& text) {
  if (!isAscii(text)) {
    out += toUtf8(text);
    return;
  }
  const wchar_t* const wide = text.wc_str();
  const size_t length = text.length();
  const size_t start = out.size();
  out.resize(start + length);
  for (size_t i = 0; i < length; ++i) out[start + i] = static_cast<char>(wide[i]);
}

}  // namespace

ArchiveMemberStore& ArchiveMemberStore::instance() {
  static ArchiveMemberStore store;
  return store;
}

// Has to give the same key as Pass::put builds, or members stored during a pass would not be
// found.
std::string ArchiveMemberStore::keyOf(const ArchiveLocation& location, const wxString& member) {
  std::string key = location.cacheKey();
  key += '\n';
  key += toUtf8(member);
  return key;
}

// The part that the keys of all members of one archive begin with. The closing newline keeps a key
// that merely starts with the same text from matching.
std::string ArchiveMemberStore::planKeyOf(const ArchiveLocation& location) {
  std::string key = location.cacheKey();
  key += '\n';
  return key;
}

// What tells one state of the archive file from another: its size and its time in whole seconds. A
// file that does not exist gives the default Facts.
ArchiveMemberStore::Facts ArchiveMemberStore::factsOf(const ArchiveLocation& location) {
  const FileStatus status = statPath(location.archivePath, 1);
  Facts facts;
  if (!status.exists) return facts;
  facts.size = static_cast<std::int64_t>(status.size);
  if (status.mtime == kUnknownTime)
    facts.second = 0;
  else if (status.mtime < 0)
    facts.second = -1;
  else
    facts.second = status.mtime / 1000;
  return facts;
}

// A hit returns shared bytes, which stay valid for the caller even if the entry is evicted later.
// Spilled bytes are read from the segment on each hit and not moved back into memory.
std::shared_ptr<const std::string> ArchiveMemberStore::findLocked(const std::string& key,
                                                                  const Facts& facts) {
  const auto found = members_.find(key);
  if (found == members_.end()) return nullptr;
  if (found->second.facts == facts) {
    if (found->second.bytes) {
      touch(*found);
      return found->second.bytes;
    }
    if (auto bytes = found->second.spilled.read()) {
      touch(*found);
      return bytes;
    }
    // Spilled bytes that cannot be read back are as good as none.
  }
  // Reached when the archive has changed or the spilled bytes are lost; the archive's plan goes
  // with the entry.
  evict(*found);
  return nullptr;
}

// Takes the entry out of the list by age and out of the index by size. The index is searched by
// length and key, so this has to run before the entry's bytes or its oneOff mark change.
void ArchiveMemberStore::forgetOrder(MemberSlot& slot) {
  MemberEntry& entry = slot.second;
  (entry.older != nullptr ? entry.older->second.newer : leastRecent_) = entry.newer;
  (entry.newer != nullptr ? entry.newer->second.older : mostRecent_) = entry.older;
  entry.older = entry.newer = nullptr;
  if (entry.oneOff) oneOffBySize_.erase({entry.length(), slot.first});
}

// Links the entry in as the most recently used. It must not be in the list already. The list holds
// pointers to slots, so slots must keep their addresses while they are stored.
void ArchiveMemberStore::noteOrder(MemberSlot& slot) {
  MemberEntry& entry = slot.second;
  entry.older = mostRecent_;
  entry.newer = nullptr;
  (mostRecent_ != nullptr ? mostRecent_->second.newer : leastRecent_) = &slot;
  mostRecent_ = &slot;
  if (entry.oneOff) oneOffBySize_.emplace(entry.length(), slot.first);
}

// A hit makes the entry the most recently used, and no longer one-off: it is in use.
void ArchiveMemberStore::touch(MemberSlot& slot) {
  // The mark is cleared between the two calls: forgetOrder needs it to find the index entry, and
  // noteOrder must not add the entry again.
  forgetOrder(slot);
  slot.second.oneOff = false;
  noteOrder(slot);
}

std::shared_ptr<const std::string> ArchiveMemberStore::find(const ArchiveLocation& location,
                                                            const wxString& member) {
  if (location.archivePath.empty() || member.empty()) return nullptr;
  // The file is looked at before the lock is taken, so a slow disk does not hold up other threads.
  const Facts facts = factsOf(location);
  const std::string key = keyOf(location, member);
  std::lock_guard<std::mutex> guard(lock_);
  return findLocked(key, facts);
}

std::shared_ptr<const std::string> ArchiveMemberStore::put(const ArchiveLocation& location,
                                                           const wxString& member,
                                                           std::string bytes, int kind) {
  // The caller gets the bytes back in every case, also when they are not stored because the path
  // or member is empty or the bytes exceed the whole budget.
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  if (location.archivePath.empty() || member.empty() ||
      static_cast<std::int64_t>(shared->size()) > kMemberBudget)
    return shared;
  std::string key = keyOf(location, member);
  const Facts facts = factsOf(location);
  std::lock_guard<std::mutex> guard(lock_);
  storeMemberLocked(std::move(key), facts, KeptBytes{shared, {}}, kind);
  return shared;
}

// Decides where bytes live: those of a listing go to the spill file once memory would pass
// kListingInMemory, everything else stays in memory. Counts nothing itself; storeMemberLocked does
// that.
ArchiveMemberStore::KeptBytes ArchiveMemberStore::placeLocked(std::string&& bytes, int kind) {
  KeptBytes kept;
  const auto length = static_cast<std::int64_t>(bytes.size());
  if (kind == kListing && memoryBytes_ + length > kListingInMemory) {
    // The spill file only views the bytes, so they are still whole for the move below when it
    // takes none.
    kept.spilled = spill_.add(bytes);
    if (!kept.spilled.empty()) return kept;
  }
  kept.memory = std::make_shared<const std::string>(std::move(bytes));
  return kept;
}

// Adds or replaces a member and then trims. Callers have already refused anything longer than the
// budget, so the new entry alone always fits.
void ArchiveMemberStore::storeMemberLocked(std::string&& newKey, const Facts& facts,
                                           const KeptBytes& kept, int kind) {
  MemberSlot& slot = *members_.try_emplace(std::move(newKey)).first;
  MemberEntry& entry = slot.second;
  // An entry that holds bytes is an old one being replaced. A fresh one is not in the list yet,
  // and unlinking it, with both neighbours null, would set both ends of the list to null.
  if (entry.bytes || !entry.spilled.empty()) {
    memberBytes_ -= entry.length();
    if (entry.bytes) memoryBytes_ -= entry.length();
    forgetOrder(slot);
  }
  entry.facts = facts;
  entry.bytes = kept.memory;
  entry.spilled = kept.spilled;
  const std::int64_t length = entry.length();
  // Only long members met during a listing are one-off. Storing the member again with another kind
  // takes the mark away.
  entry.oneOff = kind == kListing && length > kOneOffThreshold;
  noteOrder(slot);
  memberBytes_ += length;
  if (entry.bytes) memoryBytes_ += length;
  if (memberBytes_ > kMemberBudget) trim(slot);
}

// Evicts until the members fit the budget. kept is the entry just stored: it is passed over as a
// candidate, and leaves only if it is one-off and no other one-off entry remains.
void ArchiveMemberStore::trim(MemberSlot& kept) {
  const std::string& keptKey = kept.first;
  const bool protectedKept = !kept.second.oneOff;
  // For a kept entry that is not one-off, the length -1 matches nothing in the index.
  const std::pair<std::int64_t, std::string> keptBySize =
      kept.second.oneOff ? std::make_pair(kept.second.length(), keptKey)
                         : std::make_pair(std::int64_t{-1}, std::string());
  while (memberBytes_ > kMemberBudget) {
    const std::int64_t excess = memberBytes_ - kMemberBudget;
    // One-off entries go first: the smallest that covers the excess, else the largest
    // (the first in key order among equal lengths).
    std::string chosen;
    bool found = false;
    // With an excess of 8 and one-off entries of 3, 5 and 5 bytes, none covers it, so a 5 goes;
    // the excess is then 3 and the entry of 3 bytes covers it exactly.
    auto fit = oneOffBySize_.lower_bound({excess, std::string()});
    if (fit != oneOffBySize_.end() && *fit == keptBySize) ++fit;
    if (fit != oneOffBySize_.end()) {
      chosen = fit->second;
      found = true;
    } else {
      // Walks back from the largest, past the kept entry if that is the largest.
      auto last = oneOffBySize_.end();
      while (last != oneOffBySize_.begin()) {
        --last;
        if (*last == keptBySize) continue;
        // Needs no end check: *last has this length and is not the kept entry, so the loop stops
        // there at the latest.
        for (auto it = oneOffBySize_.lower_bound({last->first, std::string()});; ++it) {
          if (*it == keptBySize) continue;
          chosen = it->second;
          break;
        }
        found = true;
        break;
      }
    }
    if (found) {
      // chosen is a copy of the key, because evict erases the index entry it came from.
      evict(*members_.find(chosen));
      continue;
    }
    // A one-off newcomer that does not fit leaves rather than push anything out.
    if (!protectedKept) {
      // keptKey refers into the slot that has just been erased, so nothing may follow but the
      // return.
      evict(kept);
      return;
    }
    MemberSlot* oldest = leastRecent_;
    // The kept entry was linked in last, so it is the oldest only when it is alone; its newer
    // neighbour is then null and the loop ends.
    if (oldest == &kept) oldest = kept.second.newer;
    if (oldest == nullptr) return;
    evict(*oldest);
  }
}

// The one way a single member leaves the store. The slot and its key are gone afterwards, so
// callers must not touch either again.
void ArchiveMemberStore::evict(MemberSlot& slot) {
  memberBytes_ -= slot.second.length();
  if (slot.second.bytes) memoryBytes_ -= slot.second.length();
  forgetOrder(slot);
  // Entries of the plan may share these bytes and would keep them alive outside the budget.
  dropPlanUnder(slot.first);
  members_.erase(members_.find(slot.first));
}

std::string ArchiveMemberStore::head(const ArchiveLocation& location, const wxString& member) {
  if (location.archivePath.empty() || member.empty()) return {};
  const Facts facts = factsOf(location);
  const std::string key = keyOf(location, member);
  std::lock_guard<std::mutex> guard(lock_);
  // The whole member is preferred, and using it counts as a hit that makes it recent and no longer
  // one-off.
  if (const auto bytes = findLocked(key, facts))
    return bytes->substr(0, static_cast<size_t>(std::min<std::int64_t>(
                                static_cast<std::int64_t>(bytes->size()), kHeadLimit)));
  const auto found = heads_.find(key);
  if (found == heads_.end()) return {};
  if (found->second.facts == facts) {
    // headUse_ is ordered by stamp, so a new stamp means taking the pair out and putting it back.
    headUse_.erase({found->second.stamp, key});
    found->second.stamp = ++clock_;
    headUse_.emplace(found->second.stamp, key);
    return found->second.head;
  }
  headBytes_ -= static_cast<std::int64_t>(found->second.head.size());
  headUse_.erase({found->second.stamp, key});
  heads_.erase(found);
  return {};
}

void ArchiveMemberStore::putHead(const ArchiveLocation& location, const wxString& member,
                                 std::string head) {
  if (location.archivePath.empty() || member.empty() || head.empty()) return;
  storeHead(keyOf(location, member), factsOf(location), std::move(head));
}

void ArchiveMemberStore::storeHead(const std::string& key, const Facts& facts, std::string head) {
  std::lock_guard<std::mutex> guard(lock_);
  HeadEntry& entry = heads_[key];
  // For a key not seen before the head is empty and headUse_ has no pair for it, so this line and
  // the next change nothing.
  headBytes_ -= static_cast<std::int64_t>(entry.head.size());
  headUse_.erase({entry.stamp, key});
  entry.facts = facts;
  entry.head = std::move(head);
  entry.stamp = ++clock_;
  headUse_.emplace(entry.stamp, key);
  headBytes_ += static_cast<std::int64_t>(entry.head.size());
  trimHeads();
}

void ArchiveMemberStore::trimHeads() {
  // The last head stays even when it is over the budget by itself. Since the newest has the
  // highest stamp, the head just stored is the one that survives.
  while (headBytes_ > kHeadBudget && heads_.size() >= 2) {
    const auto oldest = heads_.find(headUse_.begin()->second);
    headUse_.erase(headUse_.begin());
    headBytes_ -= static_cast<std::int64_t>(oldest->second.head.size());
    heads_.erase(oldest);
  }
}

// The answer holds only for the moment: another thread may fill the room once the lock is
// released.
std::int64_t ArchiveMemberStore::room() {
  std::lock_guard<std::mutex> guard(lock_);
  return std::max<std::int64_t>(0, kMemberBudget - memberBytes_);
}

// There is one plan at a time, so starting one discards the last, whichever archive it was for.
void ArchiveMemberStore::beginPlan(const ArchiveLocation& location) {
  std::lock_guard<std::mutex> guard(lock_);
  dropPlanLocked();
  planKey_ = planKeyOf(location);
  planValid_ = !location.archivePath.empty();
}

void ArchiveMemberStore::addPlanEntry(const ArchiveLocation& location, ArchiveMemberHeader header,
                                      std::shared_ptr<const std::string> bytes) {
  appendPlanEntry(planKeyOf(location), header, header.path, header.storedPath,
                  KeptBytes{std::move(bytes), {}});
}

void ArchiveMemberStore::appendPlanEntry(const std::string& planKey,
                                         const ArchiveMemberHeader& header, const wxString& path,
                                         const wxString& storedPath, KeptBytes bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  // Once the plan has been dropped, completed or begun for another archive, entries are ignored,
  // so a walk can go on adding them without checking.
  if (!planValid_ || planComplete_ || planKey != planKey_) return;
  RecordedEntry& record = planRecords_.emplace_back();
  record.bytes = std::move(bytes.memory);
  record.spilled = std::move(bytes.spilled);
  record.mtime = header.mtime;
  record.size = header.size;
  record.mode = header.mode;
  record.unsafePath = header.unsafePath;
  record.isDirectory = header.isDirectory;
  record.isSymlink = header.isSymlink;
  record.hardlinkOutside = header.hardlinkOutside;
  record.sizeKnown = header.sizeKnown;
  record.special = header.special;
  // Comparing addresses first saves comparing the texts when the caller passes one string for
  // both.
  record.storedIsPath = &storedPath == &path || storedPath == path;
  const wxString* const texts[] = {&path, record.storedIsPath ? nullptr : &storedPath,
                                   &header.linkTarget, &header.hardlinkTarget};
  // Nearly every name is ASCII and is kept one byte a character; a record with any other
  // character keeps its texts' wide characters as they are, so every text comes back exactly.
  record.wide = false;
  for (const wxString* text : texts)
    if (text != nullptr && !isAscii(*text)) record.wide = true;
  std::uint32_t* const lengths[] = {&record.pathLength, &record.storedLength, &record.linkLength,
                                    &record.hardlinkLength};
  // A path of 5 characters takes 5 bytes, or 20 in a wide record where wchar_t has 4 bytes.
  const size_t unit = record.wide ? sizeof(wchar_t) : 1;
  size_t length = 0;
  for (size_t i = 0; i < 4; ++i) {
    *lengths[i] = texts[i] == nullptr ? 0 : static_cast<std::uint32_t>(texts[i]->length());
    length += *lengths[i] * unit;
  }
  // With 100 bytes left and 150 needed, a new block of 65536 is started and the 100 stay unused.
  // Old blocks are never resized, so the text pointers of earlier records stay valid.
  if (length > planTextRoom_) {
    planTextRoom_ = std::max(kPlanTextBlock, length);
    planTextBlocks_.push_back(std::make_unique_for_overwrite<char[]>(planTextRoom_));
    planTextFree_ = planTextBlocks_.back().get();
  }
  record.text = planTextFree_;
  // The texts lie end to end with no terminators. planMadeLocked takes them out by length, so both
  // must keep the same order.
  for (size_t i = 0; i < 4; ++i) {
    if (texts[i] == nullptr) continue;
    const wchar_t* const wide = texts[i]->wc_str();
    if (record.wide) {
      // Copied as bytes, since a wide text may follow a narrow one at an address not aligned for
      // wchar_t.
      std::memcpy(planTextFree_, wide, *lengths[i] * unit);
      planTextFree_ += *lengths[i] * unit;
    } else {
      for (std::uint32_t c = 0; c < *lengths[i]; ++c) *planTextFree_++ = static_cast<char>(wide[c]);
    }
  }
  planTextRoom_ -= length;
}

// Turns the compact records into the full plan at the first request and keeps the result, so later
// requests share it. plan calls this only for a completed plan, to which no more records can be
// added.
const std::shared_ptr<ArchiveMemberStore::Plan>& ArchiveMemberStore::planMadeLocked() {
  if (planEntries_) return planEntries_;
  // Holders read the plan's spilled bytes without the lock: none may still be changing.
  spill_.seal();
  auto made = std::make_shared<Plan>();
  made->reserve(planRecords_.size());
  for (RecordedEntry& record : planRecords_) {
    PlanEntry& entry = made->emplace_back();
    ArchiveMemberHeader& header = entry.header;
    const char* text = record.text;
    const bool wide = record.wide;
    // Takes the next length characters and moves text past them, so the calls below depend on
    // their order.
    const auto take = [&text, wide](std::uint32_t length) {
      std::wstring taken(length, L'\0');
      if (wide) {
        std::memcpy(taken.data(), text, length * sizeof(wchar_t));
        text += length * sizeof(wchar_t);
      } else {
        for (std::uint32_t c = 0; c < length; ++c)
          taken[c] = static_cast<wchar_t>(static_cast<unsigned char>(*text++));
      }
      return wxString(taken);
    };
    header.path = take(record.pathLength);
    header.storedPath = record.storedIsPath ? header.path : take(record.storedLength);
    header.linkTarget = take(record.linkLength);
    header.hardlinkTarget = take(record.hardlinkLength);
    header.unsafePath = record.unsafePath;
    header.isDirectory = record.isDirectory;
    header.isSymlink = record.isSymlink;
    header.hardlinkOutside = record.hardlinkOutside;
    header.special = record.special;
    header.mode = record.mode;
    header.mtime = record.mtime;
    header.size = record.size;
    header.sizeKnown = record.sizeKnown;
    entry.bytes = std::move(record.bytes);
    entry.spilled = std::move(record.spilled);
  }
  planEntries_ = std::move(made);
  // The bytes have been moved into the plan and the texts copied, so the records can go.
  forgetRecordedPlan();
  return planEntries_;
}

void ArchiveMemberStore::completePlan(const ArchiveLocation& location) {
  const Facts facts = factsOf(location);
  const std::string key = planKeyOf(location);
  std::lock_guard<std::mutex> guard(lock_);
  if (!planValid_ || key != planKey_) return;
  // These are the facts that plan compares with the file each time it is asked.
  planFacts_ = facts;
  planComplete_ = true;
}

void ArchiveMemberStore::dropPlan(const ArchiveLocation& location) {
  dropPlanOf(planKeyOf(location));
}

void ArchiveMemberStore::dropPlanOf(const std::string& planKey) {
  std::lock_guard<std::mutex> guard(lock_);
  if (planKey == planKey_) dropPlanLocked();
}

// Records point into the text blocks, so both go together. The swap gives the deque's memory back
// too.
void ArchiveMemberStore::forgetRecordedPlan() {
  std::deque<RecordedEntry>().swap(planRecords_);
  planTextBlocks_.clear();
  planTextFree_ = nullptr;
  planTextRoom_ = 0;
}

// Callers who already hold the plan keep their copy of the pointer. A walk still under way adds
// nothing more until beginPlan is called again.
void ArchiveMemberStore::dropPlanLocked() {
  planEntries_.reset();
  forgetRecordedPlan();
  planValid_ = false;
  planComplete_ = false;
}

void ArchiveMemberStore::dropPlanUnder(const std::string& memberKey) {
  if (planValid_ && !planKey_.empty() && memberKey.compare(0, planKey_.size(), planKey_) == 0)
    dropPlanLocked();
}

void ArchiveMemberStore::forgetMembersOf(const ArchiveLocation& location) {
  const std::string prefix = location.cacheKey() + '\n';
  std::lock_guard<std::mutex> guard(lock_);
  // Collected first, because evict erases from the map being walked. Heads are not touched.
  std::vector<MemberSlot*> doomed;
  for (MemberSlot& slot : members_)
    if (slot.first.compare(0, prefix.size(), prefix) == 0) doomed.push_back(&slot);
  for (MemberSlot* slot : doomed) evict(*slot);
}

std::shared_ptr<const ArchiveMemberStore::Plan> ArchiveMemberStore::plan(
    const ArchiveLocation& location) {
  const Facts facts = factsOf(location);
  const std::string key = planKeyOf(location);
  std::lock_guard<std::mutex> guard(lock_);
  // A plan still being recorded is not handed out, nor one made when the archive had another size
  // or time.
  if (!planValid_ || !planComplete_ || key != planKey_ || !(facts == planFacts_)) return nullptr;
  return planMadeLocked();
}

// The key and the facts are made once for the whole walk, so storing a member needs no look at the
// file. If the archive changes meanwhile, its members carry the old facts and later lookups that
// see new ones reject them.
ArchiveMemberStore::Pass::Pass(ArchiveMemberStore& store, const ArchiveLocation& location)
    : store_(store),
      usable_(!location.archivePath.empty()),
      planKey_(planKeyOf(location)),
      facts_(factsOf(location)) {}

ArchiveMemberStore::KeptBytes ArchiveMemberStore::Pass::put(const wxString& member,
                                                            std::string bytes, int kind) {
  // Bytes that cannot be stored still go back to the caller, in memory.
  if (!usable_ || member.empty() || static_cast<std::int64_t>(bytes.size()) > kMemberBudget)
    return KeptBytes{std::make_shared<const std::string>(std::move(bytes)), {}};
  std::string key;
  key.reserve(planKey_.size() + member.length());
  key += planKey_;
  appendUtf8(key, member);
  std::lock_guard<std::mutex> guard(store_.lock_);
  // Placing and storing happen under one lock, so the memory count that placeLocked decides by
  // cannot change in between.
  KeptBytes kept = store_.placeLocked(std::move(bytes), kind);
  store_.storeMemberLocked(std::move(key), facts_, kept, kind);
  return kept;
}

void ArchiveMemberStore::Pass::putHead(const wxString& member, std::string head) {
  if (!usable_ || member.empty() || head.empty()) return;
  store_.storeHead(planKey_ + toUtf8(member), facts_, std::move(head));
}

void ArchiveMemberStore::Pass::addPlanEntry(ArchiveMemberHeader header,
                                            std::shared_ptr<const std::string> bytes) {
  store_.appendPlanEntry(planKey_, header, header.path, header.storedPath,
                         KeptBytes{std::move(bytes), {}});
}

void ArchiveMemberStore::Pass::addPlanEntry(const ArchiveMemberHeader& header, const wxString& path,
                                            const wxString& storedPath, KeptBytes bytes) {
  store_.appendPlanEntry(planKey_, header, path, storedPath, std::move(bytes));
}

void ArchiveMemberStore::Pass::dropPlan() { store_.dropPlanOf(planKey_); }

std::int64_t ArchiveMemberStore::memberBytes() {
  std::lock_guard<std::mutex> guard(lock_);
  return memberBytes_;
}

std::int64_t ArchiveMemberStore::headBytes() {
  std::lock_guard<std::mutex> guard(lock_);
  return headBytes_;
}

std::int64_t ArchiveMemberStore::memoryBytes() {
  std::lock_guard<std::mutex> guard(lock_);
  return memoryBytes_;
}

std::int64_t ArchiveMemberStore::spilledDiskBytes() {
  std::lock_guard<std::mutex> guard(lock_);
  return spill_.allocatedBytes();
}

void ArchiveMemberStore::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // The entries go without evict, so the list ends, the indexes and the counters are all reset by
  // hand here.
  members_.clear();
  leastRecent_ = mostRecent_ = nullptr;
  heads_.clear();
  oneOffBySize_.clear();
  headUse_.clear();
  memberBytes_ = 0;
  memoryBytes_ = 0;
  headBytes_ = 0;
  dropPlanLocked();
  // Lets go of the segment being filled. Once nobody else holds a segment, the temporary file is
  // emptied.
  spill_.seal();
  planKey_.clear();
}

}  // namespace tsl
