#include "model/entry_order.h"

#include "core/entry_name_order.h"
#include "core/preferences.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <string_view>

namespace tsl {

namespace {

constexpr size_t kPrefetchDistance = 12;

// Groups in display order: the ".." row, directories, files. A record that is the parent
// row without being a directory still leads, exactly as the comparison below says.
int groupOf(const FileEntry& e) { return (e.isParent ? 0 : 2) + (e.isDirectory ? 0 : 1); }

int compareKey(const FileEntry& a, const FileEntry& b, int key, bool& decided) {
  decided = true;
  switch (key) {
    case kSortByName:
      return 0;
    case kSortByExtension:
      return a.extension.CmpNoCase(b.extension);
    case kSortBySize:
      return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    case kSortByModified:
      if (a.modified == kUnknownTime || b.modified == kUnknownTime) return 0;
      return a.modified < b.modified ? -1 : (a.modified > b.modified ? 1 : 0);
    default:
      decided = false;
      return 0;
  }
}

// A listing is sorted through this stand-in for each entry, built once, so that a
// comparison reads integers and pre-folded characters and never allocates. The stand-ins
// are ordered by exactly the same decisions as EntryOrder, in the same stable sort, so the
// result is the permutation that sorting the entries themselves would give.
struct SortItem {
  std::uint32_t index;
  std::uint8_t group;
  std::uint8_t nameRank;  // upper-first classes: dot names, then upper-case initials
  bool timeKnown;
  bool prefixExact;     // namePrefix holds the name's first folded characters exactly
  std::uint64_t value;  // size, or the time shifted so unsigned order is signed order
  // The first sixteen folded characters of an ASCII name, a byte each, first character
  // highest and zero-padded: comparing these orders names as comparing their first
  // sixteen characters would. Most names differ there, so the full comparison is rare.
  std::uint64_t namePrefix[2];
  std::uint32_t nameOffset;
  std::uint32_t nameLength;
  std::uint32_t extOffset;
  std::uint32_t extLength;
};

// Lower-cases text the way the toolkit's case-insensitive comparison does, character by
// character. Most names are ASCII: those characters are looked up in a table made once per
// sort from the current locale, so the result is the same as asking the locale each time.
class Folder {
 public:
  Folder() {
    for (wchar_t c = 0; c < 128; ++c) ascii_[c] = static_cast<wchar_t>(std::towlower(c));
  }

  void append(const wxString& text, std::wstring& buffer, std::uint32_t& offset,
              std::uint32_t& length) const {
    offset = static_cast<std::uint32_t>(buffer.size());
    const wchar_t* chars = text.wc_str();
    const size_t count = text.length();
    for (size_t i = 0; i < count; ++i) {
      const wchar_t c = chars[i];
      buffer.push_back(c >= 0 && c < 128 ? ascii_[c] : static_cast<wchar_t>(std::towlower(c)));
    }
    length = static_cast<std::uint32_t>(count);
  }

 private:
  wchar_t ascii_[128];
};

std::uint8_t upperFirstRank(const wxString& name) {
  const size_t count = name.length();
  const wchar_t* chars = name.wc_str();
  const bool dotName = count > 0 && chars[0] == L'.';
  size_t i = 0;
  while (i < count && chars[i] == L'.') ++i;
  bool upperInitial = false;
  if (i < count) {
    const wint_t c = static_cast<wint_t>(chars[i]);
    upperInitial = std::towupper(c) == c && std::towlower(c) != c;
  }
  return static_cast<std::uint8_t>((dotName ? 0 : 2) + (upperInitial ? 0 : 1));
}

class ItemOrder {
 public:
  ItemOrder(const std::vector<FileEntry>& entries, const std::wstring& folded, int key,
            bool ascending, int collation)
      : entries_(entries),
        folded_(folded),
        key_(key),
        ascending_(ascending),
        collation_(collation) {}

  bool operator()(const SortItem& a, const SortItem& b) const {
    if (a.group != b.group) return a.group < b.group;
    int r = 0;
    switch (key_) {
      case kSortByName:
        break;
      case kSortByExtension:
        r = compareFolded(a.extOffset, a.extLength, b.extOffset, b.extLength);
        break;
      case kSortBySize:
      case kSortByModified:
        if (key_ == kSortByModified && !(a.timeKnown && b.timeKnown)) break;
        r = a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
        break;
      default:
        return false;
    }
    if (r == 0) r = compareNames(a, b);
    return ascending_ ? r < 0 : r > 0;
  }

 private:
  int compareFolded(std::uint32_t ao, std::uint32_t al, std::uint32_t bo, std::uint32_t bl) const {
    return std::wstring_view(folded_.data() + ao, al)
        .compare(std::wstring_view(folded_.data() + bo, bl));
  }

  int compareNames(const SortItem& a, const SortItem& b) const {
    switch (collation_) {
      case 0:
        if (a.nameRank != b.nameRank) return a.nameRank < b.nameRank ? -1 : 1;
        [[fallthrough]];
      case 2:
        if (a.prefixExact && b.prefixExact) {
          if (a.namePrefix[0] != b.namePrefix[0]) return a.namePrefix[0] < b.namePrefix[0] ? -1 : 1;
          if (a.namePrefix[1] != b.namePrefix[1]) return a.namePrefix[1] < b.namePrefix[1] ? -1 : 1;
          if (a.nameLength <= 16 && b.nameLength <= 16)
            return a.nameLength == b.nameLength ? 0 : (a.nameLength < b.nameLength ? -1 : 1);
        }
        return compareFolded(a.nameOffset, a.nameLength, b.nameOffset, b.nameLength);
      case 1:
        return compareEntryNames(entries_[a.index], entries_[b.index], collation_);
      default:
        return 0;
    }
  }

  const std::vector<FileEntry>& entries_;
  const std::wstring& folded_;
  int key_;
  bool ascending_;
  int collation_;
};

// Rearranges entries so that position k receives the entry that was at order[k], following
// each cycle of the permutation with swaps.
void permute(std::vector<FileEntry>& entries, const std::vector<std::uint32_t>& order) {
  std::vector<bool> placed(entries.size(), false);
  for (size_t start = 0; start < entries.size(); ++start) {
    if (placed[start]) continue;
    size_t k = start;
    for (;;) {
      placed[k] = true;
      const size_t next = order[k];
      if (next == start) break;
      swapEntries(entries[k], entries[next]);
      k = next;
    }
  }
}

}  // namespace

void swapEntries(FileEntry& a, FileEntry& b) noexcept { a.swap(b); }

EntryOrder::EntryOrder(int key, bool ascending, int collation)
    : key(key), ascending(ascending), collation(collation) {}

bool EntryOrder::operator()(const FileEntry& a, const FileEntry& b) const {
  if (a.isParent != b.isParent) return a.isParent;
  if (a.isDirectory != b.isDirectory) return a.isDirectory;
  bool decided = false;
  int r = compareKey(a, b, key, decided);
  if (!decided) return false;
  if (r == 0) r = compareEntryNames(a, b, collation);
  return ascending ? r < 0 : r > 0;
}

void sortEntries(std::vector<FileEntry>& entries, int key, bool ascending, int collation) {
  if (entries.size() < 2) return;
  std::vector<std::uint32_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  sortOrder(entries, order, key, ascending, collation);
  permute(entries, order);
}

void sortOrder(const std::vector<FileEntry>& entries, std::vector<std::uint32_t>& order, int key,
               bool ascending, int collation) {
  if (order.size() < 2) return;
  const EntryOrder entryOrder(key, ascending, collation);
  const bool foldNames = entryOrder.collation == 0 || entryOrder.collation == 2;
  const bool foldExtensions = key == kSortByExtension;

  // The stand-ins are made in the entries' own sequence, where the entries and, mostly,
  // their names lie one after the other in memory, and then put into the current sequence.
  bool inPlace = true;
  for (size_t k = 0; k < order.size() && inPlace; ++k) inPlace = order[k] == k;
  std::vector<SortItem> items(entries.size());
  std::vector<SortItem> byIndex(inPlace ? 0 : entries.size());
  SortItem* const made = inPlace ? items.data() : byIndex.data();

  const Folder folder;
  std::wstring folded;
  if (foldNames || foldExtensions) folded.reserve(entries.size() * 24);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Names still lie apart from their entries; asking for them ahead keeps the folding
    // from waiting on each one in turn.
    if (i + kPrefetchDistance < entries.size()) {
      const FileEntry& ahead = entries[i + kPrefetchDistance];
      if (foldNames) __builtin_prefetch(ahead.name.wc_str());
      if (foldExtensions) __builtin_prefetch(ahead.extension.wc_str());
    }
    const FileEntry& e = entries[i];
    SortItem& item = made[i];
    item = SortItem{};
    item.index = static_cast<std::uint32_t>(i);
    item.group = static_cast<std::uint8_t>(groupOf(e));
    item.timeKnown = e.modified != kUnknownTime;
    if (key == kSortBySize)
      item.value = e.size;
    else if (key == kSortByModified)
      item.value = static_cast<std::uint64_t>(e.modified) ^ (std::uint64_t{1} << 63);
    if (foldNames) {
      folder.append(e.name, folded, item.nameOffset, item.nameLength);
      item.prefixExact = true;
      for (std::uint32_t c = 0; c < 16; ++c) {
        std::uint64_t unit = 0;
        if (c < item.nameLength) {
          const wchar_t w = folded[item.nameOffset + c];
          if (w <= 0 || w >= 128) item.prefixExact = false;
          unit = static_cast<std::uint64_t>(w) & 0xff;
        }
        item.namePrefix[c / 8] = (item.namePrefix[c / 8] << 8) | unit;
      }
      if (entryOrder.collation == 0) item.nameRank = upperFirstRank(e.name);
    }
    if (foldExtensions) folder.append(e.extension, folded, item.extOffset, item.extLength);
  }
  if (!inPlace)
    for (size_t k = 0; k < order.size(); ++k) items[k] = byIndex[order[k]];

  std::stable_sort(items.begin(), items.end(),
                   ItemOrder(entries, folded, key, ascending, entryOrder.collation));

  for (size_t k = 0; k < items.size(); ++k) order[k] = items[k].index;
}

}  // namespace tsl
