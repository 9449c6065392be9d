// A delimited-text file as its preview reads it into a table. The first byte picks the name
// (and with it the kind the view asks for) and small column and cell limits; the rest is the
// file's content. A table handed to the view must hold what the view relies on, and the
// limits may only ever cut: the kept records are the leading part of those read without them.
#include "core/utf8.h"
#include "formats/text/csv_table.h"
#include "fuzz_targets.h"
#include "preview/prepare/preview_preparation.h"
#include "preview/prepare/preview_table.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tsl {

namespace {

class DroppedTable : public TextDocumentLoader {
 public:
  int addData(const char*, std::size_t) override { return 0; }
};

using Records = std::vector<std::vector<std::string>>;

// The header (when taken) and the rows, as the file had them.
Records recordsOf(const CsvTable& table) {
  Records records;
  if (table.hasHeader) {
    std::vector<std::string> header;
    for (const auto& column : table.columns) header.push_back(column.name);
    // Columns named by number past the header's end were never header cells.
    // (A header cell is never a number, so none of them is mistaken for such a name.)
    while (!header.empty() && header.back() == std::to_string(header.size())) header.pop_back();
    records.push_back(std::move(header));
  }
  records.insert(records.end(), table.rows.begin(), table.rows.end());
  return records;
}

void checkTable(const CsvTable& table) {
  if (table.rows.empty() || table.columns.size() < 2) std::abort();
  std::int64_t shorter = 0;
  for (const auto& row : table.rows) {
    if (row.size() > table.columns.size()) std::abort();
    if (row.size() < table.columns.size()) ++shorter;
    for (const auto& cell : row)
      if (!isValidUtf8(cell)) std::abort();
  }
  if (shorter != table.shortRows) std::abort();
  if (static_cast<std::int64_t>(table.columns.size()) > CsvLimits{}.columns) std::abort();
  if (static_cast<std::int64_t>(table.rows.size()) > kTableRowLimit) std::abort();
}

void checkLimits(std::string_view text, const CsvLimits& limits) {
  const CsvTable whole = parseCsv(text, 0, 0, CsvLimits{0, 0});
  const CsvTable cut = parseCsv(text, 0, whole.delimiter, limits);
  if (whole.columnsCut || whole.truncated) std::abort();
  if (static_cast<std::int64_t>(cut.columns.size()) > limits.columns) std::abort();
  std::int64_t cells = 0;
  for (const auto& row : cut.rows) cells += static_cast<std::int64_t>(row.size());
  // Reading stops after the record that reaches the cell limit, so one record may pass it.
  if (cells > limits.cells + limits.columns) std::abort();
  // Compared record by record, header or not: whether the first record became the header may
  // differ, since the header test looks only at what was kept.
  const Records all = recordsOf(whole);
  const Records kept = recordsOf(cut);
  if (kept.size() > all.size()) std::abort();
  bool anyCut = false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto& full = all[i];
    const std::size_t n = std::min<std::size_t>(full.size(), limits.columns);
    if (kept[i].size() != n || !std::equal(kept[i].begin(), kept[i].end(), full.begin()))
      std::abort();
    anyCut = anyCut || full.size() > n;
  }
  if (anyCut != cut.columnsCut) std::abort();
  if (kept.size() < all.size() && !cut.truncated) std::abort();
}

}  // namespace

int fuzzPreviewTable(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"table.csv", "table.tsv", "table.tab", "TABLE.CSV"};
  PreviewRequest request =
      requestForMemberBytes(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                            kNames[data[0] % 4], "a.zip", false, false);
  request.loader = std::make_unique<DroppedTable>();
  const std::shared_ptr<PreparedPreview> result = preparePreview(request, {});
  if (result->is<prepared::Table>())
    checkTable(result->as<prepared::Table>().table);
  else if (!result->is<prepared::Text>() && !result->is<prepared::Message>() &&
           !result->is<prepared::Picture>() && !result->is<prepared::IconSheet>())
    std::abort();  // a file that is no table may still sniff as a picture

  const CsvLimits limits{1 + ((data[0] >> 2) & 7), 1 + (data[0] >> 5) * 3};
  checkLimits(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), limits);
  return 0;
}

}  // namespace tsl
