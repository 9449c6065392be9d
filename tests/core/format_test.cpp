/*
 * Checks how numbers, sizes and permissions are turned into text, how permission input is parsed,
 * and what the debug log writes. The number tests share process-wide separators, which a fixture
 * resets after each test. Helpers stand in for the wxWidgets assert handler and log target to
 * record what reaches them, and the previous ones are put back afterwards.
 */
#include "core/format.h"
#include "core/preferences.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tsl {
namespace {

// Puts the separators back after each test, whatever it set.
class Separators : public ::testing::Test {
 protected:
  void TearDown() override {
    setLocaleSeparators(0, '.');
    sizeGroupSeparator = false;
  }
};

// Records wxWidgets assertions while it is in scope. The handler is a plain function with no
// object to write to, so the list is static and has to be cleared for each new catcher.
struct AssertCatcher {
  static inline std::vector<std::string> messages;
  static void handler(const wxString& file, int, const wxString& func, const wxString& cond,
                      const wxString& msg) {
    messages.push_back(toUtf8(file + "|" + func + "|" + cond + "|" + msg));
  }
  wxAssertHandler_t previous;
  AssertCatcher() : previous(wxSetAssertHandler(&handler)) { messages.clear(); }
  ~AssertCatcher() { wxSetAssertHandler(previous); }
};

TEST_F(Separators, CountsGroupWithTheLocaleSeparator) {
  struct Case {
    std::int64_t n;
    const char* comma;
    const char* none;
  };
  const Case cases[] = {
      {0, "0", "0"},
      {100, "100", "100"},
      {999, "999", "999"},
      {1000, "1,000", "1000"},
      {123456, "123,456", "123456"},
      {1234567, "1,234,567", "1234567"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807",
       "9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    setLocaleSeparators(',', '.');
    EXPECT_EQ(toUtf8(formatCount(c.n)), c.comma);
    // Zero stands for a locale without grouping, so the digits run together.
    setLocaleSeparators(0, '.');
    EXPECT_EQ(toUtf8(formatCount(c.n)), c.none);
  }
  // A separator outside ASCII (narrow no-break space) is inserted as itself.
  setLocaleSeparators(0x202F, ',');
  EXPECT_EQ(toUtf8(formatCount(1234567)),
            "1\xE2\x80\xAF"
            "234\xE2\x80\xAF"
            "567");
}

TEST_F(Separators, ByteSizesSwitchToUnitsAt10240) {
  setLocaleSeparators(',', '.');
  struct Case {
    std::int64_t n;
    const char* text;
  };
  // 10239 is the last size shown in bytes. 1048524 / 1024 is 1023.949 and prints as 1023.9, but
  // 1048525 / 1024 is 1023.9502, which would round to 1024.0, so it moves up to 1.0 Mb. Pb is the
  // largest unit, hence 8192.0 for the maximum.
  const Case cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {2, "2 bytes"},
      {10239, "10,239 bytes"},
      {10240, "10.0 Kb"},
      {1048524, "1023.9 Kb"},
      {1048525, "1.0 Mb"},
      {1073741824, "1.0 Gb"},
      {std::int64_t{1} << 40, "1.0 Tb"},
      {std::int64_t{1} << 50, "1.0 Pb"},
      {std::numeric_limits<std::int64_t>::max(), "8192.0 Pb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(toUtf8(formatByteSize(c.n)), c.text);
  }
  setLocaleSeparators('.', ',');
  EXPECT_EQ(toUtf8(formatByteSize(10240)), "10,0 Kb");
  EXPECT_EQ(toUtf8(formatByteSize(10239)), "10.239 bytes");
}

TEST_F(Separators, SizesInHumanAndMachineForm) {
  setLocaleSeparators(',', '.');
  EXPECT_EQ(toUtf8(formatSize(500, true)), "500");
  EXPECT_EQ(toUtf8(formatSize(10239, true)), "10,239");
  EXPECT_EQ(toUtf8(formatSize(10240, true)), "10.0 Kb");
  EXPECT_EQ(toUtf8(formatSize(123456, false)), "123456");
  // Twelve digits are still written out; the thirteenth brings on units. 1000000000000 / 2^30 is
  // 931.32.
  EXPECT_EQ(toUtf8(formatSize(999999999999, false)), "999999999999");
  // Too long for a plain cell: units whatever the preferences.
  EXPECT_EQ(toUtf8(formatSize(1000000000000, false)), "931.3 Gb");
  sizeGroupSeparator = true;
  EXPECT_EQ(toUtf8(formatSize(123456, false)), "123,456");
  EXPECT_EQ(toUtf8(formatSize(500, false)), "500");
  EXPECT_EQ(toUtf8(formatSize(1000000000000, false)), "931.3 Gb");
  // The preference only allows grouping; with no locale separator there is nothing to insert.
  setLocaleSeparators(0, '.');
  EXPECT_EQ(toUtf8(formatSize(123456, false)), "123456");
}

TEST_F(Separators, NegativeValuesAssertAndShowZero) {
  AssertCatcher catcher;
  setLocaleSeparators(',', '.');
  EXPECT_EQ(toUtf8(formatByteSize(-5)), "0 bytes");
  EXPECT_EQ(toUtf8(formatSize(-1, true)), "0");
  // The minimum has no positive counterpart in 64 bits, so it could not be shown by dropping its
  // sign.
  EXPECT_EQ(toUtf8(formatSize(std::numeric_limits<std::int64_t>::min(), false)), "0");
  EXPECT_EQ(toUtf8(formatCount(-1000)), "0");
  EXPECT_EQ(displayable(7), 7);
  // displayable(7) adds nothing, and none of the formatters reports the same value twice on its
  // way through.
  ASSERT_EQ(AssertCatcher::messages.size(), 4u);  // one report per negative value
  EXPECT_EQ(AssertCatcher::messages[0],
            "src/core/format_size|displayable|n >= 0|a negative size reached the display "
            "\xE2\x80\x94 find what computed it");
}

TEST_F(Separators, CachedFromTheCurrentLocale) {
  // Both start as commas, so the values checked below can only come from the cache being refilled.
  setLocaleSeparators(',', ',');
  // The test process runs in C.UTF-8: no grouping, '.' as decimal point.
  cacheLocaleSeparators();
  EXPECT_EQ(thousandsSeparator(), 0);
  EXPECT_EQ(decimalPoint(), L'.');
  EXPECT_EQ(toUtf8(formatCount(1234)), "1234");
}

TEST(OctalMode, PadsToThreeDigitsUnlessSpecialBitsAreSet) {
  struct Case {
    std::uint32_t mode;
    const char* text;
  };
  // Only the low twelve bits are shown: 0100644 loses its file type and prints 644. A fourth digit
  // appears when one of the special bits is set, as in 04755.
  for (const Case& c : {Case{0, "000"}, Case{5, "005"}, Case{0755, "755"}, Case{04755, "4755"},
                        Case{01777, "1777"}, Case{010755, "755"}, Case{0100644, "644"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatOctalMode(c.mode), c.text);
  }
}

TEST(PermissionSpecs, ParseOctalAndSymbolicForms) {
  struct Case {
    const char* text;
    std::uint32_t set, clear, conditional;
  };
  // Bits named by neither set nor clear are left as they are, and conditional holds those asked
  // for with X. Octal input decides all twelve bits: 644 sets 0644 and clears the rest, 07133.
  // Later clauses override earlier ones: in "+X,u+x" the owner's bit moves from conditional to
  // set, leaving 011, and "u+x,a=" ends with everything cleared.
  const Case valid[] = {
      {"", 0, 0, 0},
      {" \t\r\n", 0, 0, 0},
      {"  644\t", 0644, 07133, 0},
      {"7", 07, 07770, 0},
      {"4755", 04755, 03022, 0},
      {"u+x,g-w", 0100, 020, 0},
      {"a=r", 0444, 07333, 0},
      {"+X", 0, 0, 0111},
      {"o+s", 0, 0, 0},
      {"u+s,g+s,+t", 07000, 0, 0},
      {"go-rwx", 0, 077, 0},
      {"u=rwX", 0600, 04000, 0100},
      {"ug+r-w", 0440, 0220, 0},
      {"a-X", 0, 0111, 0},
      {"+X,u+x", 0100, 0, 011},
      {"u+x,a=", 0, 07777, 0},
      {"o=t", 01000, 07, 0},
  };
  for (const Case& c : valid) {
    SCOPED_TRACE(c.text);
    const PermissionSpec spec = parsePermissionSpec(c.text);
    EXPECT_TRUE(spec.valid);
    EXPECT_EQ(spec.setBits, c.set);
    EXPECT_EQ(spec.clearBits, c.clear);
    EXPECT_EQ(spec.conditionalBits, c.conditional);
  }
  // One bad clause rejects the whole text. The masks must be zero even when a good clause came
  // first, as in "a+r,g", so no half-parsed change is left behind.
  for (const char* text : {"12345", "8", "u", "u+q", "u+x,", ",u+x", "u+x,,g+w", "x+u", "u +x",
                           "755a", "=r w", "a+r,g"}) {
    SCOPED_TRACE(text);
    const PermissionSpec spec = parsePermissionSpec(text);
    EXPECT_FALSE(spec.valid);
    EXPECT_EQ(spec.setBits | spec.clearBits | spec.conditionalBits, 0u);
  }
}

// Collects debug records instead of printing them.
class RecordingLog : public wxLog {
 public:
  std::vector<std::string> messages;
  std::vector<std::string> files;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
    if (level != wxLOG_Debug) return;
    messages.push_back(toUtf8(msg));
    // The file name pointer may be null, which a std::string must not be built from.
    files.push_back(info.filename ? info.filename : "");
  }
};

// Counts how often it is formatted. It holds a pointer because the formatter sees it as const but
// still has to raise the test's counter.
struct CountsFormatting {
  int* count;
};

}  // namespace
}  // namespace tsl

// A specialisation of an fmt template cannot be declared inside tsl, so the namespaces are closed
// before it and opened again after.
template <>
struct fmt::formatter<tsl::CountsFormatting> : fmt::formatter<int> {
  template <typename Ctx>
  auto format(const tsl::CountsFormatting& c, Ctx& ctx) const -> decltype(ctx.out()) {
    // Prints the count after raising it, so the first use shows 1.
    return fmt::formatter<int>::format(++*c.count, ctx);
  }
};

namespace tsl {
namespace {

TEST(DebugLog, WritesOneRecordAndFormatsOnlyWhenEnabled) {
  RecordingLog log;
  // The target lives on this test's stack, so the previous one must be back in place before the
  // test returns.
  wxLog* previous = wxLog::SetActiveTarget(&log);
  const wxLogLevel previousLevel = wxLog::GetLogLevel();
  int formatted = 0;

  wxLog::SetLogLevel(wxLOG_Max);
  // The percent sign must come through unchanged: the finished message may not be read again as a
  // printf format.
  logDebug("session ignored: {} 100% {}", "bad \xC3\xA9", CountsFormatting{&formatted});
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "session ignored: bad \xC3\xA9 100% 1");
  EXPECT_EQ(log.files[0], "src/core/format");

  wxLog::SetLogLevel(wxLOG_Info);
  // Suppressed by the level here, and by the global switch in the next call. The counter staying
  // at 1 proves that the arguments were not even formatted.
  logDebug("hidden {}", CountsFormatting{&formatted});
  wxLog::SetLogLevel(wxLOG_Max);
  const bool wasEnabled = wxLog::EnableLogging(false);
  logDebug("hidden {}", CountsFormatting{&formatted});
  wxLog::EnableLogging(wasEnabled);
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(log.messages.size(), 1u);

  wxLog::SetLogLevel(previousLevel);
  wxLog::SetActiveTarget(previous);
}

}  // namespace
}  // namespace tsl
