#include "search/search_hit_order.h"

#include "core/entry_name_order.h"
#include "model/entry_order.h"

#include <cwctype>
#include <string_view>

namespace tsl {

namespace {

// Writes one character as UTF-8, extended past the last code point the way the original
// encoding was, so that byte order is character order for every value a wchar_t can hold.
void appendOrdered(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : c < 0x200000 ? 3 : c < 0x4000000 ? 4 : 5;
  if (c >= 0x80000000u) extra = 6;  // beyond any character: keeps its place after all others
  static constexpr unsigned char kLead[] = {0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe};
  out.push_back(static_cast<char>(kLead[extra] | (extra == 6 ? 0 : c >> (6 * extra))));
  for (int i = extra - 1; i >= 0; --i)
    out.push_back(static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3f)));
}

void appendFolded(std::string& out, const wxString& text) {
  out.clear();
  out.reserve(text.length());
  const wchar_t* chars = text.wc_str();
  const std::size_t count = text.length();
  for (std::size_t i = 0; i < count; ++i) {
    // Even ASCII asks the locale: a Turkish one lower-cases 'I' to a dotless i.
    const auto lower = std::towlower(static_cast<wint_t>(chars[i]));
    appendOrdered(out, static_cast<std::uint32_t>(static_cast<wchar_t>(lower)));
  }
}

// Dot names first, then names whose first character after the dots is an upper-case letter.
std::uint8_t upperFirstRank(const wxString& name) {
  const std::size_t count = name.length();
  const wchar_t* chars = name.wc_str();
  const bool dotName = count > 0 && chars[0] == L'.';
  std::size_t i = 0;
  while (i < count && chars[i] == L'.') ++i;
  bool upperInitial = false;
  if (i < count) {
    const auto c = static_cast<wint_t>(chars[i]);
    upperInitial = std::towupper(c) == c && std::towlower(c) != c;
  }
  return static_cast<std::uint8_t>((dotName ? 0 : 2) + (upperInitial ? 0 : 1));
}

int groupOf(const FileEntry& e) { return (e.isParent ? 0 : 2) + (e.isDirectory ? 0 : 1); }

int compareBytes(const std::string& a, const std::string& b) {
  const int r = std::string_view(a).compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace

void makeSortKey(SearchHit& hit) {
  appendFolded(hit.key.name, hit.entry.name);
  appendFolded(hit.key.extension, hit.entry.extension);
  hit.key.nameRank = upperFirstRank(hit.entry.name);
  hit.key.made = true;
}

bool HitOrder::operator()(const SearchHit& a, const SearchHit& b) const {
  const FileEntry& ea = a.entry;
  const FileEntry& eb = b.entry;
  const int groupA = groupOf(ea);
  const int groupB = groupOf(eb);
  if (groupA != groupB) return groupA < groupB;
  int r = 0;
  switch (key_) {
    case kSortByName:
      break;
    case kSortByExtension:
      r = compareBytes(a.key.extension, b.key.extension);
      break;
    case kSortBySize:
      r = ea.size < eb.size ? -1 : (ea.size > eb.size ? 1 : 0);
      break;
    case kSortByModified:
      if (ea.modified != kUnknownTime && eb.modified != kUnknownTime)
        r = ea.modified < eb.modified ? -1 : (ea.modified > eb.modified ? 1 : 0);
      break;
    default:
      return false;
  }
  if (r == 0) r = compareNames(a, b);
  return ascending_ ? r < 0 : r > 0;
}

int HitOrder::compareNames(const SearchHit& a, const SearchHit& b) const {
  switch (collation_) {
    case 0:
      if (a.key.nameRank != b.key.nameRank) return a.key.nameRank < b.key.nameRank ? -1 : 1;
      return compareBytes(a.key.name, b.key.name);
    case 2:
      return compareBytes(a.key.name, b.key.name);
    case 1:
      return compareEntryNames(a.entry, b.entry, collation_);
    default:
      return 0;
  }
}

}  // namespace tsl
