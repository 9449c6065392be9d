/*
 * Checks which delimited files become tables, how their cells are decoded and where the limits
 * cut. Most tests write a real file, build a request from its facts and run the whole preparation,
 * then look at which type the result holds and at the table inside. The last one calls the CSV
 * step directly with bytes in memory, because it needs a cancel token that is already set.
 */
#include "preview/prepare/preview_table.h"

#include "core/text.h"
#include "preview/prepare/preview_preparation.h"
#include "preview/preview_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tsl {
namespace {

using test::CollectingLoader;

// What the view of a panel gets for a local delimited-text file of that name and content.
std::shared_ptr<PreparedPreview> preparedTable(const test::TempDir& dir, const std::string& name,
                                               const std::string& content) {
  const std::string path = dir.writeFile(name, content);
  EntryFacts facts;
  facts.valid = true;
  facts.size = content.size();
  // The type comes from the name alone, so the name given by a test picks the path its content
  // takes.
  facts.typeText = lowerExtension(fromFileName(name));
  PreviewRequest request =
      requestForEntry(fromFileName(path), fromFileName(name), facts, false, false, nullptr);
  // The loader collects into a string that nobody reads here; the tests look only at the returned
  // preview.
  request.loader = std::make_unique<CollectingLoader>(std::make_shared<std::string>());
  return preparePreview(request, {});
}

TEST(TablePreparation, DelimitedFilesBecomeTablesAndTheRestText) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    std::size_t kind;
    char delimiter;
  };
  const Case cases[] = {
      {"a.csv", "x;y\n1;2\n", kPreparedIndex<prepared::Table>, ';'},
      {"a.tsv", "name\tage\nBob\t42\n", kPreparedIndex<prepared::Table>, '\t'},
      {"a.tab", "p|q\nr|s\n", kPreparedIndex<prepared::Table>, '|'},
      // One column or no row is no table: shown as the text it is.
      {"one.csv", "title\nx\ny\n", kPreparedIndex<prepared::Text>, 0},
      {"empty.csv", "", kPreparedIndex<prepared::Text>, 0},
      {"blank.csv", "\n \n", kPreparedIndex<prepared::Text>, 0},
  };
  for (const auto& c : cases) {
    const auto result = preparedTable(dir, c.name, c.content);
    EXPECT_EQ(result->shown.index(), c.kind) << c.name;
    // The delimiter is found in the content, not taken from the extension: the .csv case uses a
    // semicolon, the .tab case a bar. The 0 in the text cases is never compared.
    if (c.kind == kPreparedIndex<prepared::Table>) {
      EXPECT_EQ(result->as<prepared::Table>().table.delimiter, c.delimiter);
    }
  }
}

TEST(TablePreparation, CellsAreUtf8WhateverTheFileWasWrittenIn) {
  test::TempDir dir;
  // A spreadsheet's Windows-1252 export, and UTF-16 with its mark.
  const auto latin = preparedTable(dir, "latin.csv", "name;city\nAnn;K\xF6ln\n");
  ASSERT_TRUE(latin->is<prepared::Table>());
  // Row 0 is the first record after the header, so this is Ann's city; the single byte F6 has
  // become the pair C3 B6.
  EXPECT_EQ(latin->as<prepared::Table>().table.cell(0, 1), "K\xC3\xB6ln");

  std::string wide = "\xFF\xFE";
  // Little-endian order, so each character is followed by its zero byte. The braces build a string
  // of two characters; parentheses would take the first as a count.
  for (char c : std::string("a,b\n1,2\n")) wide += std::string{c, '\0'};
  const auto utf16 = preparedTable(dir, "wide.csv", wide);
  ASSERT_TRUE(utf16->is<prepared::Table>());
  EXPECT_EQ(utf16->as<prepared::Table>().table.cell(0, 1), "2");
}

TEST(TablePreparation, SixteenMebibytesAreTheMostReadAsATable) {
  test::TempDir dir;
  // Exactly the limit: one record of millions of empty fields, kept to the column limit.
  const auto commas = preparedTable(dir, "commas.csv", std::string(kTableLimit, ','));
  ASSERT_TRUE(commas->is<prepared::Table>());
  // The only record counts as a row and not as a header, or there would be no rows.
  EXPECT_EQ(commas->as<prepared::Table>().table.rows.size(), 1U);
  EXPECT_EQ(commas->as<prepared::Table>().table.columns.size(),
            static_cast<std::size_t>(CsvLimits{}.columns));
  EXPECT_TRUE(commas->as<prepared::Table>().table.columnsCut);

  // One more comma and no table is tried: the result is the large text kind.
  const auto larger = preparedTable(dir, "larger.csv", std::string(kTableLimit + 1, ','));
  EXPECT_TRUE(larger->is<prepared::LargeText>());
}

TEST(TablePreparation, AMillionRowsGiveTheFirstRowLimitOnly) {
  test::TempDir dir;
  std::string text;
  // Four bytes a row make about 4 MB, well below the size limit, so only the row limit can cut
  // this table.
  for (int i = 0; i < 1'000'000; ++i) text += std::to_string(i % 10) + ",x\n";
  const auto result = preparedTable(dir, "long.csv", text);
  ASSERT_TRUE(result->is<prepared::Table>());
  EXPECT_EQ(result->as<prepared::Table>().table.rows.size(),
            static_cast<std::size_t>(kTableRowLimit));
  EXPECT_TRUE(result->as<prepared::Table>().table.truncated);
}

TEST(TablePreparation, AStopRequestDeclinesWithoutATable) {
  auto control = std::make_shared<JobControl>();
  // Set before the call, so the step meets the stop at its first check. The bytes would otherwise
  // make a valid two-column table.
  control->cancel.store(true);
  PreviewRequest request =
      requestForMemberBytes("a,b\n1,2\n", "t.csv", "a.zip/t.csv", false, false);
  PreparedPreview result;
  EXPECT_FALSE(prepareCsv(request, result, CancelToken(control)));
  EXPECT_TRUE(result.is<prepared::Message>());
  EXPECT_FALSE(result.is<prepared::Table>());
}

}  // namespace
}  // namespace tsl
