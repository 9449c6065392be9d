/*
 * Packs search hits into compact records and sorts whole batches of them. addFacts writes a name
 * and its key into the block's byte buffer and shares repeated texts through a small table; a hit
 * it turns down can go to addWhole, which stores it complete behind a record of its own. sortView
 * and fillEntry accept either kind of record and read back what a comparison or a row needs.
 * sortHitBatch orders places rather than records, so the blocks stay as they were filled.
 */
#include "search/hit_block.h"

#include "core/text.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tsl {

namespace {

// Room for a name of this many bytes and its key, in most blocks: fewer than this grow the
// buffer, which moves only bytes (records hold offsets).
constexpr std::size_t kBytesPerHit = 32;

// The extension's key is the tail of the name's: folding goes character by character, and
// neither a dot nor a slash is ever part of a longer character.
std::string_view extensionKeyOf(std::string_view key) {
  // Only the last component counts: in "v1.2/readme" the last dot belongs to a directory, and
  // without this cut the key would come out as "2/readme".
  const std::size_t slash = key.rfind('/');
  const std::string_view own = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = own.rfind('.');
  // A leading dot starts no extension: ".profile" gives an empty key, while "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  return own.substr(dot + 1);
}

}  // namespace

HitBlock::HitBlock(std::size_t capacity) {
  records_.reserve(capacity);
  bytes_.reserve(capacity * kBytesPerHit);
}

std::uint16_t HitBlock::textIndex(const SharedText& text) {
  if (text.empty()) return HitRecord::kNoText;
  // A block sees few distinct texts: one owner, one group and a few modes, as a rule.
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (texts_[i] == text) return static_cast<std::uint16_t>(i);
  // Index 0xffff is taken by kNoText, so the table stops at 65,535 texts, the last of them at
  // 0xfffe.
  if (texts_.size() >= HitRecord::kNoText) return HitRecord::kNoText;
  texts_.push_back(text);
  return static_cast<std::uint16_t>(texts_.size() - 1);
}

bool HitBlock::addFacts(const FileEntry& facts, std::string_view nameBytes, bool walkedAsDirectory,
                        HitKeyScratch& scratch) {
  constexpr std::size_t kMaxLength = std::numeric_limits<std::uint16_t>::max();
  // A name and its key add at most 2 * 65,535 bytes, so with this headroom the offset of the next
  // record still fits 32 bits. A record has no field for a link target or the parent mark, so hits
  // with either are refused.
  if (!facts.linkTarget.empty() || facts.isParent || nameBytes.size() > kMaxLength ||
      bytes_.size() + 2 * kMaxLength > std::numeric_limits<std::uint32_t>::max())
    return false;
  HitRecord r;
  std::string& key = scratch.key;
  // On a byte that is not ASCII this may leave half a key behind; foldNameKey clears it before
  // writing its own.
  if (foldAsciiNameKey(nameBytes, key)) {
    r.nameRank = asciiNameRankOf(nameBytes);
  } else {
    assignFileName(nameBytes, scratch.name);
    foldNameKey(scratch.name, key);
    r.nameRank = nameRankOf(scratch.name);
  }
  // Checked apart from the name's length, since folding characters outside ASCII can change how
  // many bytes they take.
  if (key.size() > kMaxLength) return false;
  const std::uint16_t permissions = textIndex(facts.permissions);
  const std::uint16_t owner = textIndex(facts.owner);
  const std::uint16_t group = textIndex(facts.group);
  // An empty text rightly has kNoText; a text that is not empty gets it only when the table is
  // full, and the record would then silently lose it.
  if ((permissions == HitRecord::kNoText && !facts.permissions.empty()) ||
      (owner == HitRecord::kNoText && !facts.owner.empty()) ||
      (group == HitRecord::kNoText && !facts.group.empty()))
    return false;
  r.permissions = permissions;
  r.owner = owner;
  r.group = group;
  r.size = facts.size;
  r.modified = facts.modified;
  r.identity = facts.identity;
  r.posixWords = facts.posixWords;
  r.linkCount = facts.linkCount;
  r.attributes = facts.attributes;
  r.flags = static_cast<std::uint8_t>((facts.isDirectory ? HitRecord::kDirectory : 0) |
                                      (facts.isLink ? HitRecord::kLink : 0) |
                                      (facts.notViewable ? HitRecord::kNotViewable : 0) |
                                      (facts.isBrokenLink ? HitRecord::kBrokenLink : 0) |
                                      (facts.hasPosixFacts ? HitRecord::kPosixFacts : 0) |
                                      (walkedAsDirectory ? HitRecord::kNoExtension : 0));
  // Taken before the append, so it is where the name will start. With 100 bytes in the buffer,
  // "src/A.TXT" goes to 100 and its key "src/a.txt" to 109; a name already in lower case is stored
  // once.
  r.bytesAt = static_cast<std::uint32_t>(bytes_.size());
  r.nameLength = static_cast<std::uint16_t>(nameBytes.size());
  bytes_.append(nameBytes);
  if (key == nameBytes) {
    r.flags |= HitRecord::kKeyIsName;
  } else {
    r.keyLength = static_cast<std::uint16_t>(key.size());
    bytes_.append(key);
  }
  records_.push_back(r);
  return true;
}

void HitBlock::addWhole(SearchHit hit) {
  // The key has to be made before the hit is moved in, because sortView reads it from a const
  // block and makes none itself.
  if (!hit.key.made) makeSortKey(hit);
  HitRecord r;
  r.whole = static_cast<std::int32_t>(whole_.size());
  r.bytesAt = static_cast<std::uint32_t>(bytes_.size());
  whole_.push_back(std::move(hit));
  records_.push_back(r);
}

// The view's keys point into this block's bytes or its whole hits, so a view holds only until the
// block gains another hit or goes away.
HitSortView HitBlock::sortView(const HitRecord& r, bool withExtension) const {
  if (const SearchHit* hit = whole(r)) {
    HitSortView view = sortViewOf(*hit);
    view.entry = nullptr;
    return view;
  }
  HitSortView view;
  view.isDirectory = r.has(HitRecord::kDirectory);
  view.size = r.size;
  view.modified = r.modified;
  const char* name = bytes_.data() + r.bytesAt;
  view.nameKey = r.has(HitRecord::kKeyIsName) ? std::string_view(name, r.nameLength)
                                              : std::string_view(name + r.nameLength, r.keyLength);
  if (withExtension && !r.has(HitRecord::kNoExtension))
    view.extensionKey = extensionKeyOf(view.nameKey);
  view.nameRank = r.nameRank;
  return view;
}

void HitBlock::fillEntry(const HitRecord& r, FileEntry& entry) const {
  if (const SearchHit* hit = whole(r)) {
    entry = hit->entry;
    return;
  }
  const std::string_view name = nameBytes(r);
  assignFileName(name, entry.name);
  if (!r.has(HitRecord::kNoExtension)) {
    const std::size_t slash = name.rfind('/');
    assignEntryExtension(slash == std::string_view::npos ? name : name.substr(slash + 1),
                         entry.extension);
  }
  // A missing text leaves the field untouched, so an entry used twice would keep the owner or
  // group of the row before.
  if (r.permissions != HitRecord::kNoText) entry.permissions = texts_[r.permissions];
  if (r.owner != HitRecord::kNoText) entry.owner = texts_[r.owner];
  if (r.group != HitRecord::kNoText) entry.group = texts_[r.group];
  entry.hasPosixFacts = r.has(HitRecord::kPosixFacts);
  entry.posixWords = r.posixWords;
  entry.linkCount = r.linkCount;
  entry.attributes = r.attributes;
  entry.isDirectory = r.has(HitRecord::kDirectory);
  entry.isLink = r.has(HitRecord::kLink);
  entry.notViewable = r.has(HitRecord::kNotViewable);
  entry.isBrokenLink = r.has(HitRecord::kBrokenLink);
  entry.size = r.size;
  entry.modified = r.modified;
  entry.identity = r.identity;
}

std::size_t HitBatch::hitCount() const {
  std::size_t hits = 0;
  for (const HitBlock& block : blocks) hits += block.size();
  return hits;
}

bool sortsOffGuiThread(const HitSortSpec& spec) {
  // Neither the key nor the direction matters here; collation 1 alone gives false.
  return !HitOrder(spec.key, spec.ascending, spec.collation).readsEntries();
}

void sortHitBatch(HitBatch& batch, const HitSortSpec& spec) {
  const HitOrder order(spec.key, spec.ascending, spec.collation);
  // Each hit's view is made once, not at every comparison it takes part in.
  std::vector<std::pair<HitSortView, HitPlace>> views;
  views.reserve(batch.hitCount());
  for (std::size_t b = 0; b < batch.blocks.size(); ++b) {
    const HitBlock& block = batch.blocks[b];
    for (std::size_t r = 0; r < block.size(); ++r)
      views.emplace_back(block.sortView(block.record(r), order.readsExtensions()),
                         HitPlace{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(r)});
  }
  // The views were gathered block by block in record order, and a stable sort keeps that order
  // among ties. Their entries are null, which is why spec may not ask for collation 1:
  // compareNames would dereference them.
  std::stable_sort(views.begin(), views.end(),
                   [&](const auto& a, const auto& b) { return order(a.first, b.first); });
  batch.order.clear();
  batch.order.reserve(views.size());
  for (const auto& view : views) batch.order.push_back(view.second);
  batch.sortedBy = spec;
}

}  // namespace tsl
