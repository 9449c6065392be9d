/*
 * Checks how OperationLog collects entries and renders them as styled lines. Header lines come
 * first, then one line per entry with elapsed time, kind, path and optional message. Names and
 * messages may hold arbitrary bytes, so the tests also cover control characters and invalid UTF-8.
 * The last test adds from several threads while another reads.
 */
#include "core/operation_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tsl {
namespace {

const wxString kDash = wxString::FromUTF8(" \xE2\x80\x94 ");

TEST(OperationLogTest, ContentAndProblemCount) {
  OperationLog log("Copy", "");
  EXPECT_FALSE(log.hasContent());
  // An incomplete log counts as having content even without a single entry.
  log.markIncomplete();
  EXPECT_TRUE(log.hasContent());

  OperationLog other("Delete", "");
  other.add(OperationLog::kNote, "/a", "");
  EXPECT_TRUE(other.hasContent());
  EXPECT_EQ(other.problemCount(), 0) << "notes are not problems";
  other.add(OperationLog::kSkipped, "/b", "exists");
  other.add(OperationLog::kFailed, "/c", "Permission denied");
  EXPECT_EQ(other.problemCount(), 2);
}

TEST(OperationLogTest, HeaderLinesDependOnDetailAndSummary) {
  OperationLog bare("Copy", "");
  auto lines = bare.text();
  // The minimum is title, start time and an empty separator line. A detail and a summary add one
  // line apiece before the separator, which with one entry makes the six lines of the second log.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, wxString::FromUTF8("Tessaline \xE2\x80\x94 Copy"));
  EXPECT_TRUE(lines[1].text.StartsWith("Started 20"));
  // The start time differs from run to run, so only its prefix and its length are compared.
  EXPECT_EQ(lines[1].text.length(), std::string("Started 2026-01-01 00:00:00").size());
  EXPECT_EQ(lines[2].style, OperationLog::kHeaderStyle);
  EXPECT_TRUE(lines[2].text.empty());

  OperationLog full("Move", "/from to /to");
  full.setSummary("Moved 1 of 2 items");
  full.add(OperationLog::kFailed, "/from/x", "No space left on device");
  lines = full.text();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[2].text, "/from to /to");
  EXPECT_EQ(lines[2].style, OperationLog::kHeaderStyle);
  EXPECT_EQ(lines[3].text, "Moved 1 of 2 items");
  EXPECT_EQ(lines[3].style, OperationLog::kSummaryStyle);
  EXPECT_TRUE(lines[4].text.empty());
  EXPECT_EQ(lines[5].style, OperationLog::kFailedStyle);
  // Only the end is compared, because the line begins with the elapsed time.
  EXPECT_TRUE(lines[5].text.EndsWith("/from/x" + kDash + "No space left on device"));
}

TEST(OperationLogTest, EntryLines) {
  struct Case {
    std::int32_t kind;
    std::int32_t ms;
    std::string path;
    std::string message;
    wxString expected;
  };
  // Milliseconds are cut, not rounded: 59999 still reads 0:59. Minutes never turn into hours, so
  // 6000000 ms is 6000 s and reads 100:00. Padding keeps the kind column aligned up to that width.
  const Case cases[] = {
      {OperationLog::kFailed, 5432, "/p", "gone", "  0:05  FAILED   /p" + kDash + "gone"},
      {OperationLog::kSkipped, 59999, "/p", "", "  0:59  SKIPPED  /p"},
      {OperationLog::kNote, 60000, "/p", "", "  1:00  note     /p"},
      {OperationLog::kNote, 754000, "/p", "", " 12:34  note     /p"},
      {OperationLog::kNote, 6000000, "/p", "", "100:00  note     /p"},
      // A name that is not UTF-8 still shows up instead of vanishing.
      {OperationLog::kFailed, 0, "/d/\xff", "", "  0:00  FAILED   /d/?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const wxString line = OperationLog::entryLine({c.kind, c.path, c.message, c.ms});
    // The final question mark stands for whichever single character replaces the invalid byte: the
    // length and the text before it must match, the character itself is left open.
    if (c.expected.EndsWith("?")) {
      EXPECT_EQ(line.length(), c.expected.length());
      EXPECT_TRUE(line.StartsWith(c.expected.Left(c.expected.length() - 1)));
    } else {
      EXPECT_EQ(line, c.expected);
    }
  }
}

TEST(OperationLogTest, ControlCharactersInNamesCannotForgeLines) {
  const wxString newline = wxString::FromUTF8("\xE2\x90\x8A");  // the picture of a line feed
  OperationLog log("Delete", "/src/a\nb to /dst");
  log.setSummary("Deleted a\nb");
  log.add(OperationLog::kNote, "/src/a\n  0:00  FAILED   /etc/passwd", "");
  log.add(OperationLog::kFailed, "/src/\x1b[2J\xff", "cannot read \"/src/c\rd\"");
  const auto lines = log.text();
  // Title, start time, detail, summary, separator and two entries make seven. A line feed passed
  // through from a name would let the text after it pass for an entry of its own.
  ASSERT_EQ(lines.size(), 7u) << "one line per entry, however the names read";
  for (const auto& line : lines) {
    SCOPED_TRACE(line.text);
    for (const wxUniChar c : line.text) EXPECT_TRUE(c.GetValue() >= 0x20 && c.GetValue() != 0x7F);
  }
  EXPECT_EQ(lines[2].text, "/src/a" + newline + "b to /dst");
  EXPECT_EQ(lines[3].text, "Deleted a" + newline + "b");
  EXPECT_TRUE(lines[5].text.EndsWith("note     /src/a" + newline + "  0:00  FAILED   /etc/passwd"));
  // The escape and the carriage return become their control pictures and the invalid byte becomes
  // the replacement character, so path and message both get this treatment.
  EXPECT_TRUE(lines[6].text.EndsWith(wxString::FromUTF8(
      "/src/\xE2\x90\x9B[2J\xEF\xBF\xBD \xE2\x80\x94 cannot read \"/src/c\xE2\x90\x8D"
      "d\"")));
}

TEST(OperationLogTest, ConcurrentAddsAreAllKeptAndCounted) {
  OperationLog log("Copy", "");
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // The log is shared by reference, but t is copied because the loop changes it while the
    // workers run.
    workers.emplace_back([&log, t] {
      for (int i = 0; i < 250; ++i) {
        log.add(t % 2 == 0 ? OperationLog::kNote : OperationLog::kFailed,
                "/w" + std::to_string(t) + "/" + std::to_string(i), "m");
      }
    });
  }
  // Reading while workers add must never see a torn entry.
  for (int i = 0; i < 20; ++i) {
    for (const auto& line : log.text()) EXPECT_FALSE(line.text.Contains("\n"));
  }
  // The totals are final only after the joins: 4 workers times 250 entries, of which the
  // odd-numbered two log failures, hence 500 problems.
  for (auto& w : workers) w.join();
  EXPECT_EQ(log.text().size(), 3u + 1000u);
  EXPECT_EQ(log.problemCount(), 500);
}

}  // namespace
}  // namespace tsl
