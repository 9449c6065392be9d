// The order of search hits in their listing, compared through keys made once per hit.
//
// A search of tens of thousands of hits keeps its listing sorted while it runs, merging each
// batch into the rows already shown; comparing the names themselves would fold them character
// by character on the GUI thread at every comparison. The keys are made where the hits are
// found, on the search's worker, and the comparison reads them alone.
#pragma once

#include "model/entry_order.h"
#include "search/search_walk.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tsl {

// Fills hit.key from hit.entry. Any thread: it reads the hit and the C library's case table.
void makeSortKey(SearchHit& hit);

// The name key makeSortKey makes for a name (SearchHitKey::name), written into out.
void foldNameKey(const wxString& name, std::string& out);
// The same straight from a name's file-system bytes when they are all ASCII; false (out
// unspecified) when a byte is not, and the name must go through foldNameKey.
bool foldAsciiNameKey(std::string_view bytes, std::string& out);
// The upper-first class makeSortKey gives a name (SearchHitKey::nameRank); the ASCII form reads
// the bytes of an all-ASCII name.
std::uint8_t nameRankOf(const wxString& name);
std::uint8_t asciiNameRankOf(std::string_view bytes);

// What a hit is ordered by, read from wherever the hit is kept.
struct HitSortView {
  bool isParent = false;
  bool isDirectory = false;
  std::uint64_t size = 0;
  std::int64_t modified = kUnknownTime;
  std::string_view nameKey;
  std::string_view extensionKey;
  std::uint8_t nameRank = 0;
  // Read by the locale collation alone, which compares the entries themselves: null otherwise.
  const FileEntry* entry = nullptr;
};

HitSortView sortViewOf(const SearchHit& hit);

// A less-than over hits that gives the same order as EntryOrder(key, ascending, collation) over
// their entries. Hits must have their keys made; the locale collation (1) compares the entries
// themselves, as EntryOrder does.
class HitOrder {
 public:
  HitOrder(int key, bool ascending, int collation)
      : key_(key), ascending_(ascending), collation_(collation) {}

  bool operator()(const SearchHit& a, const SearchHit& b) const;
  bool operator()(const HitSortView& a, const HitSortView& b) const;
  // Whether the views compared must carry their entries, and their extensions' keys.
  bool readsEntries() const { return collation_ == 1; }
  bool readsExtensions() const { return key_ == kSortByExtension; }

 private:
  int compareNames(const HitSortView& a, const HitSortView& b) const;

  int key_;
  bool ascending_;
  int collation_;
};

}  // namespace tsl
