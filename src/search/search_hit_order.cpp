#include "search/search_hit_order.h"

#include "core/entry_name_order.h"
#include "model/entry_order.h"

#include <cwctype>
#include <string_view>
#include <type_traits>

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

// Dot names first, then names whose first character after the dots is an upper-case letter.
template <typename Char>
std::uint8_t upperFirstRank(const Char* chars, std::size_t count) {
  const bool dotName = count > 0 && chars[0] == '.';
  std::size_t i = 0;
  while (i < count && chars[i] == '.') ++i;
  bool upperInitial = false;
  if (i < count) {
    const auto c = static_cast<wint_t>(static_cast<std::make_unsigned_t<Char>>(chars[i]));
    upperInitial = std::towupper(c) == c && std::towlower(c) != c;
  }
  return static_cast<std::uint8_t>((dotName ? 0 : 2) + (upperInitial ? 0 : 1));
}

int groupOf(const HitSortView& v) { return (v.isParent ? 0 : 2) + (v.isDirectory ? 0 : 1); }

int compareBytes(std::string_view a, std::string_view b) {
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace

void foldNameKey(const wxString& text, std::string& out) {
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

bool foldAsciiNameKey(std::string_view bytes, std::string& out) {
  out.clear();
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x80) return false;
    // An ASCII byte is the very character the toolkit's string would hold for it.
    appendOrdered(out, static_cast<std::uint32_t>(static_cast<wchar_t>(std::towlower(c))));
  }
  return true;
}

std::uint8_t nameRankOf(const wxString& name) {
  return upperFirstRank(name.wc_str(), name.length());
}

std::uint8_t asciiNameRankOf(std::string_view bytes) {
  return upperFirstRank(bytes.data(), bytes.size());
}

void makeSortKey(SearchHit& hit) {
  foldNameKey(hit.entry.name, hit.key.name);
  foldNameKey(hit.entry.extension, hit.key.extension);
  hit.key.nameRank = nameRankOf(hit.entry.name);
  hit.key.made = true;
}

HitSortView sortViewOf(const SearchHit& hit) {
  HitSortView view;
  view.isParent = hit.entry.isParent;
  view.isDirectory = hit.entry.isDirectory;
  view.size = hit.entry.size;
  view.modified = hit.entry.modified;
  view.nameKey = hit.key.name;
  view.extensionKey = hit.key.extension;
  view.nameRank = hit.key.nameRank;
  view.entry = &hit.entry;
  return view;
}

bool HitOrder::operator()(const SearchHit& a, const SearchHit& b) const {
  return (*this)(sortViewOf(a), sortViewOf(b));
}

bool HitOrder::operator()(const HitSortView& ea, const HitSortView& eb) const {
  const int groupA = groupOf(ea);
  const int groupB = groupOf(eb);
  if (groupA != groupB) return groupA < groupB;
  int r = 0;
  switch (key_) {
    case kSortByName:
      break;
    case kSortByExtension:
      r = compareBytes(ea.extensionKey, eb.extensionKey);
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
  if (r == 0) r = compareNames(ea, eb);
  return ascending_ ? r < 0 : r > 0;
}

int HitOrder::compareNames(const HitSortView& a, const HitSortView& b) const {
  switch (collation_) {
    case 0:
      if (a.nameRank != b.nameRank) return a.nameRank < b.nameRank ? -1 : 1;
      return compareBytes(a.nameKey, b.nameKey);
    case 2:
      return compareBytes(a.nameKey, b.nameKey);
    case 1:
      return compareEntryNames(*a.entry, *b.entry, collation_);
    default:
      return 0;
  }
}

}  // namespace tsl
