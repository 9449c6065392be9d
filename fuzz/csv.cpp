// Delimited text from a file the user previews. The first byte picks the delimiter (0 asks
// for detection) and the row limit; the rest is the text. The table's invariants are checked
// so that a wrong count shows up as a crash, not only an out-of-bounds read.
#include "formats/text/csv_table.h"
#include "fuzz_targets.h"

#include <cstdlib>
#include <string_view>

namespace tsl {

int fuzzCsv(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr char kDelimiters[] = {0, ',', ';', '\t', '|', '"', '\n'};
  const char delimiter = kDelimiters[data[0] % sizeof kDelimiters];
  const std::int64_t maxRows = (data[0] >> 4) % 4 == 0 ? 0 : (data[0] >> 4);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const CsvTable table = parseCsv(text, maxRows, delimiter);

  std::size_t widest = 0;
  std::int64_t shorter = 0;
  for (const auto& row : table.rows) widest = std::max(widest, row.size());
  for (const auto& row : table.rows)
    if (row.size() < table.columns.size()) ++shorter;
  if (widest > table.columns.size() || shorter != table.shortRows) std::abort();
  if (maxRows > 0 && table.rows.size() > static_cast<std::size_t>(maxRows)) std::abort();
  std::size_t bytes = 0;
  for (std::int64_t r = -1; r <= static_cast<std::int64_t>(table.rows.size()); ++r)
    for (std::int64_t c = -1; c <= static_cast<std::int64_t>(table.columns.size()); ++c)
      bytes += table.cell(r, c).size();
  // Quoting only removes bytes: the cells can never hold more than the text did.
  if (bytes > text.size()) std::abort();
  for (const auto& column : table.columns) looksNumeric(column.name);
  return 0;
}

}  // namespace tsl
