// Delimited text (comma, semicolon, tab or vertical bar) as a table: the delimiter used, an
// optional header, the rows of cells and what a table view needs to lay out each column.
// A pure function of its input: no I/O, no state between calls, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsl {

struct CsvTable {
  struct Column {
    // The header cell, or the 1-based column number where there is none.
    std::string name;
    // More than half of the non-blank cells among the first 400 rows are numbers.
    bool numeric = false;
    // The most code points of the name and of the cells among the first 400 rows.
    std::int64_t width = 0;
  };

  char delimiter = ',';
  bool hasHeader = false;
  std::vector<Column> columns;
  // Cells hold the field's bytes with the quoting removed and nothing trimmed; rows keep their
  // own lengths and are never padded.
  std::vector<std::vector<std::string>> rows;
  bool truncated = false;
  std::int64_t shortRows = 0;

  // The cell, or one shared empty string where the row or the cell does not exist.
  const std::string& cell(std::int64_t row, std::int64_t column) const;
};

// maxRows of 0 or less means no limit; a delimiter of 0 asks for detection. Never fails:
// malformed text gives some table, possibly empty. A UTF-8 byte-order mark is skipped.
CsvTable parseCsv(std::string_view text, std::int64_t maxRows, char delimiter);

// Comma, semicolon, tab or vertical bar: the one whose first 40 records agree best with the
// first record's field count; a comma when none splits the first record.
char detectCsvDelimiter(std::string_view text);

// Signed digits in runs joined by single full stops or commas (so both 1,234.56 and 1.234,56),
// an optional exponent and an optional trailing percent sign, spaces and tabs trimmed.
bool looksNumeric(std::string_view text);

}  // namespace tsl
