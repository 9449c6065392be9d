// Where new rows went into a listing whose rows kept their order among themselves, as a sorted
// listing that takes more entries reports it: the view moves its marks and cursor with their
// rows by it, without reading a single name.
#pragma once

#include <cstddef>
#include <vector>

namespace tsl {

// count new rows stand just before the row that was at index before (the old row count: after
// them all).
struct InsertedRun {
  std::size_t before = 0;
  std::size_t count = 0;
  friend bool operator==(const InsertedRun&, const InsertedRun&) = default;
};

// Ascending by before, one run for each place that took new rows.
using RowInsertions = std::vector<InsertedRun>;

}  // namespace tsl
