// The order of search hits in their listing, compared through keys made once per hit.
//
// A search of tens of thousands of hits keeps its listing sorted while it runs, merging each
// batch into the rows already shown; comparing the names themselves would fold them character
// by character on the GUI thread at every comparison. The keys are made where the hits are
// found, on the search's worker, and the comparison reads them alone.
#pragma once

#include "search/search_walk.h"

namespace tsl {

// Fills hit.key from hit.entry. Any thread: it reads the hit and the C library's case table.
void makeSortKey(SearchHit& hit);

// A less-than over hits that gives the same order as EntryOrder(key, ascending, collation) over
// their entries. Hits must have their keys made; the locale collation (1) compares the entries
// themselves, as EntryOrder does.
class HitOrder {
 public:
  HitOrder(int key, bool ascending, int collation)
      : key_(key), ascending_(ascending), collation_(collation) {}

  bool operator()(const SearchHit& a, const SearchHit& b) const;

 private:
  int compareNames(const SearchHit& a, const SearchHit& b) const;

  int key_;
  bool ascending_;
  int collation_;
};

}  // namespace tsl
