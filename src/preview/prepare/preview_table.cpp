#include "preview/prepare/preview_table.h"

#include "core/codec.h"
#include "formats/text/csv_table.h"
#include "preview/prepare/preview_preparation.h"

#include <string>
#include <utility>

namespace tsl {

bool prepareCsv(PreviewRequest& request, PreparedPreview& result, const CancelToken& cancel) {
  std::string text;
  if (!readPreviewBytes(request, text, cancel, kTableLimit)) return false;
  std::string converted;
  if (decodeIfUtf16(text, converted)) text = std::move(converted);
  // The view shows cells through the strict UTF-8 bridge, which turns a cell of other bytes
  // into nothing: a spreadsheet's Windows-1252 export would show empty cells.
  if (repairUtf8(text, converted)) text = std::move(converted);
  if (cancel.cancelled()) return false;
  CsvTable table = parseCsv(text, kTableRowLimit, 0);
  if (table.rows.empty() || table.columns.size() < 2) return false;
  result.shown = prepared::Table{std::move(table)};
  return true;
}

}  // namespace tsl
