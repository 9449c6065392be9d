#include "preview/source_view.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace tsl {
namespace {

using Lines = std::vector<PreparedPreview::LineLengthCount>;

// Eight pixels a character, sixteen a row, a 40-pixel margin, the minimap from 1024 pixels.
SourceMetrics sourceMetrics(int available, int margin = 40) {
  return {8, 16, margin, available, 1024, 110};
}

TEST(SourceViewSize, FollowsTheLongestLineAndTheRowsTheLinesWrapInto) {
  struct Case {
    const char* what;
    SourceMetrics metrics;
    std::int32_t longest;
    Lines lines;
    wxSize size;
  };
  const Case cases[] = {
      {"short lines: 80 columns, 15 rows", sourceMetrics(2000), 40, {{40, 10}}, {680, 240}},
      {"no histogram: 15 rows", sourceMetrics(2000), 0, {}, {680, 240}},
      {"narrower than 80 columns", sourceMetrics(500), 40, {{40, 10}}, {500, 240}},
      // 150 columns reach 1024 pixels: the map's 110 are added and left out of the wrapping.
      {"long lines wrap at 150 columns",
       sourceMetrics(2000),
       500,
       {{500, 1}, {160, 10}, {0, 5}},
       {1350, 29 * 16}},
      // The map's width is never added beyond what is available, and still not wrapped into.
      {"the map within the available width",
       sourceMetrics(1300),
       500,
       {{1200, 1}, {0, 20}},
       {1300, 29 * 16}},
      {"one pixel short of the map", sourceMetrics(2000, 23), 125, {{125, 1}}, {1023, 240}},
      {"just wide enough for the map", sourceMetrics(2000, 24), 125, {{125, 1}}, {1134, 240}},
      {"more rows than a window can be tall",
       sourceMetrics(2000),
       INT32_MAX,
       {{INT32_MAX, INT64_MAX / 2}, {0, INT64_MAX / 2}},
       {1350, INT_MAX}},
      // One column left: every byte a row.
      {"a tiny parent", sourceMetrics(-50), 10, {{10, 3}}, {1, 30 * 16}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sourceViewSize(c.metrics, c.longest, c.lines), c.size) << c.what;
}

}  // namespace
}  // namespace tsl
