// Records of the mark state that every marking view shares: measured directory sizes, what a
// view keeps across a re-sort or relist, and how one row is painted.
#pragma once

#include "jobs/plan_walk.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tsl {

// A directory's size as measured in the background. Operations receive it through the marked
// set, so a recent walk need not be repeated.
struct DirectoryMeasurement {
  DirTotals totals;
  bool complete = false;                 // the walk ran to its end
  std::shared_ptr<WalkRecords> records;  // may be null
  std::int64_t measuredAt = 0;           // milliseconds (wxGetLocalTimeMillis) when last set
};
using MeasuredSize = DirectoryMeasurement;

// What a view captures before the model changes under it, to put cursor and marks back on the
// same names afterwards.
struct MarkSnapshot {
  wxString cursorName;
  std::vector<wxString> markedNames;  // in row order
  int topRow = 0;
};

struct RowStyle {
  bool fill = false;
  bool frame = false;
  bool bold = false;
  wxColour background;
  wxColour text;
  wxColour frameColour;
};

// A measurement older than this is not handed to an operation: the tree may have changed.
inline constexpr std::int64_t kMeasurementReuseMs = 60000;

}  // namespace tsl
