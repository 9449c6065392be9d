#include "formats/text/csv_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace tsl {

namespace {

constexpr char kCsvQuote = '"';
constexpr std::size_t kCsvHeadRows = 400;
constexpr int kCsvDetectRecords = 40;

bool csvSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view csvTrim(std::string_view s) {
  while (!s.empty() && csvSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && csvSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool csvBlank(std::string_view s) { return csvTrim(s).empty(); }

std::int64_t csvCodePoints(std::string_view s) {
  std::int64_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::string_view withoutBom(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  return text;
}

// Walks records one at a time. Detection and parsing must split alike, so both use this.
// Outside quotes the bytes between special ones are copied as whole runs, and inside quotes
// everything up to the next quote: a large file costs a few table look-ups per field rather
// than a branch per byte.
class CsvScanner {
 public:
  CsvScanner(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
    special_.fill(false);
    special_[static_cast<unsigned char>(delimiter)] = true;
    special_[static_cast<unsigned char>('\r')] = true;
    special_[static_cast<unsigned char>('\n')] = true;
    special_[static_cast<unsigned char>(kCsvQuote)] = true;
  }

  // Fills record with the first keep fields of the next record (reusing their strings'
  // storage) and counts all of them; false at the end of the text when no record remains.
  // Fields beyond keep are scanned alike but land in a scratch string, so a record of
  // millions of fields costs time, not memory. endedByLineBreak tells whether a line break
  // finished the record.
  bool next(std::vector<std::string>& record, std::size_t keep, std::size_t& kept,
            std::size_t& fields, bool& endedByLineBreak) {
    kept = 0;
    fields = 0;
    endedByLineBreak = false;
    if (pos_ >= text_.size()) return false;
    bool hasContent = false;
    bool inQuotes = false;
    std::string* field = nextField(record, keep, kept, fields);
    const char* data = text_.data();
    const std::size_t size = text_.size();
    while (pos_ < size) {
      if (inQuotes) {
        const void* hit = std::memchr(data + pos_, kCsvQuote, size - pos_);
        const std::size_t q =
            hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : size;
        field->append(data + pos_, q - pos_);
        pos_ = q;
        if (q == size) break;
        if (q + 1 < size && data[q + 1] == kCsvQuote) {
          field->push_back(kCsvQuote);
          pos_ = q + 2;
        } else {
          inQuotes = false;
          pos_ = q + 1;
        }
        continue;
      }
      std::size_t run = pos_;
      while (run < size && !special_[static_cast<unsigned char>(data[run])]) ++run;
      if (run > pos_) {
        field->append(data + pos_, run - pos_);
        hasContent = true;
        pos_ = run;
        if (pos_ == size) break;
      }
      const char c = data[pos_];
      if (c == '\r' || c == '\n') {
        ++pos_;
        if (c == '\r' && pos_ < size && data[pos_] == '\n') ++pos_;
        endedByLineBreak = true;
        return true;
      }
      hasContent = true;
      ++pos_;
      if (c == delimiter_) {
        field = nextField(record, keep, kept, fields);
        // Beyond the fields kept, a run of delimiters is only counted: a line of commas is
        // nothing else, and one of millions must not cost a call per comma.
        if (field == &scratch_) {
          const std::size_t from = pos_;
          while (pos_ < size && data[pos_] == delimiter_) ++pos_;
          fields += pos_ - from;
        }
      } else if (field->empty()) {
        inQuotes = true;
      } else {
        field->push_back(c);
      }
    }
    // The end of the text ends a record only when it holds something, so a final line break
    // adds no empty record.
    if (!field->empty() || hasContent) return true;
    kept = 0;
    fields = 0;
    return false;
  }

 private:
  std::string* nextField(std::vector<std::string>& record, std::size_t keep, std::size_t& kept,
                         std::size_t& fields) {
    ++fields;
    std::string* field = &scratch_;
    if (kept < keep) {
      if (kept == record.size()) record.emplace_back();
      field = &record[kept++];
    }
    field->clear();
    return field;
  }

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  std::array<bool, 256> special_{};
  std::string scratch_;
};

bool firstRecordIsHeader(const std::vector<std::vector<std::string>>& rows) {
  const auto& first = rows[0];
  for (const auto& cell : first)
    if (csvBlank(cell) || looksNumeric(cell)) return false;

  // A column of numbers under a text cell is the surest sign of a header.
  const std::size_t last = std::min(rows.size(), kCsvHeadRows + 1);
  for (std::size_t column = 0; column < first.size(); ++column) {
    std::size_t counted = 0;
    std::size_t numbers = 0;
    for (std::size_t r = 1; r < last; ++r) {
      if (column >= rows[r].size() || csvBlank(rows[r][column])) continue;
      ++counted;
      if (looksNumeric(rows[r][column])) ++numbers;
    }
    if (counted > 0 && counted == numbers) return true;
  }

  const auto& second = rows[1];
  const std::size_t shorter = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < shorter; ++i)
    if (csvTrim(first[i]) == csvTrim(second[i])) return false;
  return true;
}

}  // namespace

const std::string& CsvTable::cell(std::int64_t row, std::int64_t column) const {
  static const std::string empty;
  if (row < 0 || column < 0 || static_cast<std::uint64_t>(row) >= rows.size()) return empty;
  const auto& cells = rows[static_cast<std::size_t>(row)];
  if (static_cast<std::uint64_t>(column) >= cells.size()) return empty;
  return cells[static_cast<std::size_t>(column)];
}

bool looksNumeric(std::string_view text) {
  text = csvTrim(text);
  if (text.empty()) return false;
  if (text.back() == '%') {
    text.remove_suffix(1);
    text = csvTrim(text);
    if (text.empty()) return false;
  }
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    i = 1;
    if (i == text.size()) return false;
  }
  bool digitSeen = false;
  bool lastWasDigit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digitSeen = true;
      lastWasDigit = true;
    } else if (c == '.' || c == ',') {
      if (!lastWasDigit || i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9')
        return false;
      lastWasDigit = false;
    } else if ((c == 'e' || c == 'E') && digitSeen) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      if (i == text.size()) return false;
      for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
      return true;
    } else {
      return false;
    }
  }
  return lastWasDigit;
}

char detectCsvDelimiter(std::string_view text) {
  text = withoutBom(text);
  char best = ',';
  std::int64_t bestScore = -1;
  std::vector<std::string> record;
  for (const char candidate : {',', ';', '\t', '|'}) {
    CsvScanner scanner(text, candidate);
    std::size_t kept = 0;
    std::size_t used = 0;
    bool lineBreak = false;
    std::size_t firstCount = 0;
    std::int64_t agreeing = 0;
    int seen = 0;
    // Only the field counts matter here: no field is kept.
    while (seen < kCsvDetectRecords && scanner.next(record, 0, kept, used, lineBreak)) {
      if (seen == 0) firstCount = used;
      if (used == firstCount) ++agreeing;
      ++seen;
    }
    if (seen == 0 || firstCount < 2) continue;
    const std::int64_t score =
        1000 * agreeing + static_cast<std::int64_t>(std::min<std::size_t>(firstCount, 999));
    if (score > bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

CsvTable parseCsv(std::string_view text, std::int64_t maxRows, char delimiter,
                  const CsvLimits& limits) {
  CsvTable table;
  text = withoutBom(text);
  table.delimiter = delimiter != 0 ? delimiter : detectCsvDelimiter(text);

  // Two records beyond the limit: one may turn out to be the header, and one more tells
  // whether anything was cut.
  const std::uint64_t limit = maxRows > 0 ? static_cast<std::uint64_t>(maxRows) + 2 : 0;
  const std::size_t keep = limits.columns > 0 ? static_cast<std::size_t>(limits.columns)
                                              : std::numeric_limits<std::size_t>::max();
  const std::uint64_t cellLimit = limits.cells > 0 ? static_cast<std::uint64_t>(limits.cells) : 0;
  std::uint64_t cells = 0;
  bool cellsFull = false;
  CsvScanner scanner(text, table.delimiter);
  std::vector<std::string> record;
  std::size_t kept = 0;
  std::size_t fields = 0;
  bool lineBreak = false;
  while (scanner.next(record, keep, kept, fields, lineBreak)) {
    if (fields > 1 || (fields == 1 && !csvBlank(record[0]))) {
      if (cellsFull) {
        // A record beyond the cell limit: only its existence was wanted.
        table.truncated = true;
        break;
      }
      if (fields > kept) table.columnsCut = true;
      table.rows.emplace_back(
          std::make_move_iterator(record.begin()),
          std::make_move_iterator(record.begin() + static_cast<std::ptrdiff_t>(kept)));
      cells += kept;
      cellsFull = cellLimit > 0 && cells >= cellLimit;
    }
    if (lineBreak && limit > 0 && table.rows.size() >= limit) break;
  }

  std::vector<std::string> header;
  if (table.rows.size() >= 2 && firstRecordIsHeader(table.rows)) {
    header = std::move(table.rows.front());
    table.rows.erase(table.rows.begin());
    table.hasHeader = true;
  }
  if (maxRows > 0 && table.rows.size() > static_cast<std::uint64_t>(maxRows)) {
    table.rows.resize(static_cast<std::size_t>(maxRows));
    table.truncated = true;
  }

  std::size_t columnCount = header.size();
  for (const auto& row : table.rows) columnCount = std::max(columnCount, row.size());
  table.columns.resize(columnCount);
  for (std::size_t i = 0; i < columnCount; ++i) {
    auto& column = table.columns[i];
    column.name = i < header.size() ? header[i] : std::to_string(i + 1);
    column.width = csvCodePoints(column.name);
  }
  std::vector<std::int64_t> nonBlank(columnCount, 0);
  std::vector<std::int64_t> numbers(columnCount, 0);
  const std::size_t head = std::min(table.rows.size(), kCsvHeadRows);
  for (std::size_t r = 0; r < head; ++r) {
    const auto& row = table.rows[r];
    for (std::size_t j = 0; j < row.size(); ++j) {
      auto& column = table.columns[j];
      column.width = std::max(column.width, csvCodePoints(row[j]));
      if (csvBlank(row[j])) continue;
      ++nonBlank[j];
      if (looksNumeric(row[j])) ++numbers[j];
    }
  }
  for (std::size_t j = 0; j < columnCount; ++j)
    table.columns[j].numeric = nonBlank[j] >= 1 && 2 * numbers[j] > nonBlank[j];
  for (const auto& row : table.rows)
    if (row.size() < columnCount) ++table.shortRows;
  return table;
}

}  // namespace tsl
