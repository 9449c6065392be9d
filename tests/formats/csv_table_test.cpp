#include "formats/text/csv_table.h"

#include "core/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::vector<std::string> names(const CsvTable& table) {
  std::vector<std::string> out;
  for (const auto& c : table.columns) out.push_back(c.name);
  return out;
}

TEST(CsvTable, EmptyTextAndABareByteOrderMarkGiveAnEmptyTable) {
  for (const std::string& text : {std::string(), std::string("\xEF\xBB\xBF")}) {
    const CsvTable table = parseCsv(text, 0, 0);
    EXPECT_EQ(table.delimiter, ',');
    EXPECT_FALSE(table.hasHeader);
    EXPECT_TRUE(table.rows.empty());
    EXPECT_TRUE(table.columns.empty());
    EXPECT_EQ(table.shortRows, 0);
    EXPECT_FALSE(table.truncated);
  }
}

TEST(CsvTable, DetectsTheDelimiterThatAgreesBest) {
  struct Case {
    const char* text;
    char delimiter;
  };
  const Case cases[] = {
      {"a;b,c\nd;e,f\ng;h\n", ';'},
      {"a,b\n1,2\n", ','},
      {"a\tb\tc\n1\t2\t3\n", '\t'},
      {"x|y\n1|2\n3|4", '|'},
      {"title\nx\ty\nz\tw\n", ','},  // nothing splits the first record
      {"", ','},
      // The byte-order mark is not part of the first field.
      {"\xEF\xBB\xBFk;v\n1;2\n", ';'},
      // A delimiter inside quotes does not split a field.
      {"\"a;b\",c\n\"d;e\",f\n", ','},
  };
  for (const auto& c : cases) EXPECT_EQ(detectCsvDelimiter(c.text), c.delimiter) << c.text;
}

TEST(CsvTable, QuotingFollowsTheScannerRules) {
  struct Case {
    const char* text;
    Rows rows;
  };
  const Case cases[] = {
      // Doubled quotes inside quotes are one quote; a quoted line break stays in the cell.
      {"p,\"A\"\"B\"\nq,\"one\ntwo\"\n", {{"p", "A\"B"}, {"q", "one\ntwo"}}},
      // A quote after content is text; text after a closing quote joins the field.
      {"p,ab\"c\nq,\"ab\"cd\n", {{"p", "ab\"c"}, {"q", "abcd"}}},
      {"p,\"ab\" ,z\nq,r,s\n", {{"p", "ab ", "z"}, {"q", "r", "s"}}},
      // An unterminated quoted field runs to the end of the text.
      {"p,q\nr,\"open\nstill", {{"p", "q"}, {"r", "open\nstill"}}},
      // Empty and blank lines are dropped; a line of one comma is two empty cells.
      {"p,q\n\n \t \n,\r\nr,s", {{"p", "q"}, {"", ""}, {"r", "s"}}},
      // CR LF and lone CR both end a record.
      {"p,q\r\nr,s\rt,u\r\n", {{"p", "q"}, {"r", "s"}, {"t", "u"}}},
  };
  for (const auto& c : cases) {
    // The explicit delimiter keeps detection out of what is checked here.
    const CsvTable table = parseCsv(c.text, 0, ',');
    Rows all = table.rows;
    if (table.hasHeader) {
      std::vector<std::string> header;
      for (const auto& col : table.columns)
        if (header.size() < c.rows.front().size()) header.push_back(col.name);
      all.insert(all.begin(), header);
    }
    EXPECT_EQ(all, c.rows) << c.text;
  }
}

TEST(CsvTable, DecidesTheHeader) {
  struct Case {
    const char* text;
    bool header;
  };
  const Case cases[] = {
      {"name,age\nBob,42\n", true},   // a column of numbers under text
      {"a,b\na,c\n", false},          // equal cells in the first two records
      {"1,2\n3,4\n", false},          // numbers in the first record
      {"x,y\np,q\n", true},           // nothing equal
      {"x, y\np,y \n", false},        // equal once trimmed
      {" ,y\np,q\n", false},          // a blank header cell
      {"only\n", false},              // one record is never a header
      {"title\nx\ty\nz\tw\n", true},  // one column, differing from the cell below
  };
  for (const auto& c : cases) EXPECT_EQ(parseCsv(c.text, 0, 0).hasHeader, c.header) << c.text;

  const CsvTable single = parseCsv("title\nx\ty\nz\tw\n", 0, 0);
  EXPECT_EQ(single.delimiter, ',');
  EXPECT_EQ(names(single), std::vector<std::string>{"title"});
  EXPECT_EQ(single.rows, (Rows{{"x\ty"}, {"z\tw"}}));
}

TEST(CsvTable, RowLimitReadsOnlyTwoRecordsMore) {
  std::string text = "name,age\n";
  for (int i = 0; i < 10; ++i) text += "Bob,4" + std::to_string(i) + "\n";
  const CsvTable cut = parseCsv(text, 3, 0);
  EXPECT_TRUE(cut.hasHeader);
  EXPECT_EQ(cut.rows.size(), 3U);
  EXPECT_TRUE(cut.truncated);

  const CsvTable exact = parseCsv("name,age\nA,1\nB,2\nC,3\n", 3, 0);
  EXPECT_TRUE(exact.hasHeader);
  EXPECT_EQ(exact.rows.size(), 3U);
  EXPECT_FALSE(exact.truncated);
}

TEST(CsvTable, RaggedRowsAndColumnFacts) {
  const CsvTable table = parseCsv("1,2\n3,4,5\n6,7,8,9,10\n", 0, 0);
  EXPECT_FALSE(table.hasHeader);
  EXPECT_EQ(names(table), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(table.shortRows, 2);
  EXPECT_EQ(table.cell(0, 4), "");
  EXPECT_EQ(table.cell(2, 4), "10");
  EXPECT_EQ(table.cell(-1, 0), "");
  EXPECT_EQ(table.cell(0, -1), "");
  EXPECT_EQ(table.cell(3, 0), "");

  // Two numbers of three non-blank cells make a numeric column, one of two does not.
  const CsvTable facts = parseCsv("h,k,w\n1,1,\xC3\xA9t\xC3\xA9\n2,x,a\nx,,\n", 0, 0);
  ASSERT_TRUE(facts.hasHeader);
  ASSERT_EQ(facts.columns.size(), 3U);
  EXPECT_TRUE(facts.columns[0].numeric);
  EXPECT_FALSE(facts.columns[1].numeric);
  EXPECT_FALSE(facts.columns[2].numeric);
  // Width counts code points, not bytes.
  EXPECT_EQ(facts.columns[2].width, 3);
  EXPECT_EQ(facts.columns[0].width, 1);

  // A header shorter than the widest row names the rest by number.
  const CsvTable longer = parseCsv("a,b\n1,2,3\n", 0, 0);
  ASSERT_TRUE(longer.hasHeader);
  EXPECT_EQ(names(longer), (std::vector<std::string>{"a", "b", "3"}));
}

// A line of commas is one record of as many empty fields: the table keeps a bounded number of
// them and says so, while detection and the row count still see the whole record.
TEST(CsvTable, ColumnLimitDropsTheFieldsBeyondIt) {
  const CsvLimits narrow{4, 0};
  const CsvTable cut = parseCsv("a,b,c,d,e,f\ng,h\ni,j,k,l,m,n,o\n", 0, ',', narrow);
  EXPECT_TRUE(cut.columnsCut);
  EXPECT_EQ(names(cut), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(cut.rows, (Rows{{"g", "h"}, {"i", "j", "k", "l"}}));
  EXPECT_EQ(cut.shortRows, 1);

  // A quote after the limit still opens a quoted field, whose delimiters and line break stay
  // inside it: the next record starts where it would without the limit.
  const CsvTable quoted = parseCsv("1,2,\"x,\ny\",3\n4,5\n", 0, ',', CsvLimits{2, 0});
  EXPECT_EQ(quoted.rows, (Rows{{"1", "2"}, {"4", "5"}}));
  EXPECT_TRUE(quoted.columnsCut);

  // A run of empty fields past the limit is counted over as a whole, up to the quote after it.
  const CsvTable run = parseCsv("1,2,,,,\"q,\nr\",5\n6,7\n", 0, ',', CsvLimits{2, 0});
  EXPECT_EQ(run.rows, (Rows{{"1", "2"}, {"6", "7"}}));

  const CsvTable within = parseCsv("a,b,c,d\n1,2,3,4\n", 0, ',', narrow);
  EXPECT_FALSE(within.columnsCut);
  EXPECT_EQ(within.columns.size(), 4U);

  const std::string commas(std::size_t{16} << 20, ',');
  const CsvTable wide = parseCsv(commas, 200'000, 0);
  EXPECT_EQ(wide.delimiter, ',');
  ASSERT_EQ(wide.rows.size(), 1U);
  EXPECT_EQ(wide.columns.size(), static_cast<std::size_t>(CsvLimits{}.columns));
  EXPECT_TRUE(wide.columnsCut);
  EXPECT_FALSE(wide.truncated);
}

TEST(CsvTable, CellLimitEndsReadingAfterTheRecordThatReachesIt) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::to_string(i) + ",1,2\n";
  struct Case {
    std::int64_t cells;
    std::string text;
    std::size_t rows;
    bool truncated;
  };
  const Case cases[] = {
      {7, text, 3, true},     // 9 cells kept once the third record is in
      {9, text, 3, true},     // reaching the limit exactly stops too
      {30, text, 10, false},  // all of it fits
      // Blank lines after the last record kept are nothing cut.
      {6, "1,2,3\n4,5,6\n\n \n", 2, false},
  };
  for (const auto& c : cases) {
    const CsvTable table = parseCsv(c.text, 0, ',', CsvLimits{0, c.cells});
    EXPECT_EQ(table.rows.size(), c.rows) << c.cells;
    EXPECT_EQ(table.truncated, c.truncated) << c.cells;
  }
}

TEST(CsvTable, ByteOrderMarkIsSkippedAndCellsKeepTheirBytes) {
  const CsvTable table = parseCsv("\xEF\xBB\xBFname;city\nAnn;K\xC3\xB6ln\n", 0, 0);
  EXPECT_EQ(table.delimiter, ';');
  ASSERT_TRUE(table.hasHeader);
  EXPECT_EQ(table.columns[0].name, "name");
  EXPECT_EQ(table.cell(0, 1), "K\xC3\xB6ln");
  EXPECT_EQ(table.columns[1].width, 4);
}

// UTF-16 files reach the parser as UTF-8 through the program's text decoding; the table must
// come out the same whatever the file's encoding and byte order.
TEST(CsvTable, Utf16FilesGiveTheSameTableOnceDecoded) {
  const std::string utf8 = "name;city\nAnn;K\xC3\xB6ln\nBo;\xE6\x9D\xB1\xE4\xBA\xAC\n";
  const CsvTable expected = parseCsv(utf8, 0, 0);
  const std::u16string units = u"name;city\nAnn;K\u00F6ln\nBo;\u6771\u4EAC\n";
  for (const bool bigEndian : {false, true}) {
    for (const bool bom : {false, true}) {
      std::string bytes;
      auto put = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
      };
      if (bom) put(0xFEFF);
      for (char16_t u : units) put(u);
      const std::string decoded = decodeText(bytes).text.utf8_string();
      const CsvTable table = parseCsv(decoded, 0, 0);
      EXPECT_EQ(table.delimiter, expected.delimiter);
      EXPECT_EQ(table.hasHeader, expected.hasHeader);
      EXPECT_EQ(table.rows, expected.rows) << bigEndian << bom;
      EXPECT_EQ(names(table), names(expected));
    }
  }
}

TEST(LooksNumeric, AcceptsGroupedAndSignedNumbersOnly) {
  for (const char* yes :
       {"12", "-3.5", "1,234.56", "1.234,56", "+7e-3", "1e5", "50 %", " 4\t", "1E+10", "0%"})
    EXPECT_TRUE(looksNumeric(yes)) << yes;
  for (const char* no : {".5", "5.", "1..2", "1,,2", "e5", "1e", "1e+", "1 000", "%", "-", "", " ",
                         "1e5.0", "1x", "+", "--1", "1e5e5"})
    EXPECT_FALSE(looksNumeric(no)) << no;
}

}  // namespace
}  // namespace tsl
