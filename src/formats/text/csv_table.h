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
  // Rows were dropped: beyond the row limit, or once the cells read reached the cell limit.
  bool truncated = false;
  std::int64_t shortRows = 0;
  // Fields beyond the column limit were dropped from the records that had them.
  bool columnsCut = false;

  // The cell, or one shared empty string where the row or the cell does not exist.
  const std::string& cell(std::int64_t row, std::int64_t column) const;
};

// What a table may hold besides its rows. A few MiB of text can hold millions of fields (a
// line of commas is one record of as many empty fields), and every field kept costs a string
// whatever it holds: without these a 16 MiB file of commas became one row of 16.7 million
// cells, 2 GB of memory and a minute and a half of parsing.
struct CsvLimits {
  // The most fields kept of one record; the rest are scanned over and dropped. Spreadsheets
  // stop at this many columns too.
  std::int64_t columns = 16384;
  // Reading stops after the record that brings the cells kept to this many.
  std::int64_t cells = 4'000'000;
};

// maxRows of 0 or less means no limit; a delimiter of 0 asks for detection. Never fails:
// malformed text gives some table, possibly empty. A UTF-8 byte-order mark is skipped.
// Limits of 0 or less are none.
CsvTable parseCsv(std::string_view text, std::int64_t maxRows, char delimiter,
                  const CsvLimits& limits = {});

// Comma, semicolon, tab or vertical bar: the one whose first 40 records agree best with the
// first record's field count; a comma when none splits the first record.
char detectCsvDelimiter(std::string_view text);

// Signed digits in runs joined by single full stops or commas (so both 1,234.56 and 1.234,56),
// an optional exponent and an optional trailing percent sign, spaces and tabs trimmed.
bool looksNumeric(std::string_view text);

}  // namespace tsl
