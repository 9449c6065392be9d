/*
 * Checks the byte pattern a user types or pastes as hex digits and quoted text, and the reading of
 * typed offsets. A HexPattern holds cells, one per digit, quote or quoted character; the spaced
 * text, the insertion point and the bytes searched for follow from them, so the cases edit cells
 * and compare what comes out. Typing goes key by key, with refusals and a 32-byte limit, while
 * setFromText takes a whole text without that limit. The offset cases are independent of the
 * pattern and share no state with it.
 */
#include "textview/hex_pattern.h"
#include "textview/typed_offset.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace tsl {
namespace {

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

// Ignores what type() returns, so a refused key simply leaves no trace in the pattern; cases about
// refusal call type() themselves.
HexPattern typed(const std::u32string& keys) {
  HexPattern pattern;
  for (char32_t c : keys) pattern.type(c);
  return pattern;
}

wxString shownText(const HexPattern& pattern) { return pattern.shown().text; }

TEST(HexPatternTest, TypedKeysBecomeSpacedBytes) {
  struct Case {
    std::u32string keys;
    const char* shown;  // UTF-8
    const char* bytes;
  };
  // Spacing is made from the cells, not typed: ab"c"de gets a blank on either side of the quoted
  // part. Keys that are neither hex digits nor quotes are dropped outside quotes, control
  // characters are dropped inside them, and curly quotes typed outside or closing a text become
  // straight ones.
  const Case cases[] = {
      {U"4D5A", "4d 5a", "4d5a"},
      {U"4d5a\"PE\"00", "4d 5a \"PE\" 00", "4d5a504500"},
      {U"4d5", "4d 5", "4d"},  // a half byte is never searched
      {U"4\"", "4", ""},       // a quote after half a byte is refused
      {U"4d ", "4d ", "4d"},   // a space after a whole byte at the end waits there
      {U"4d  ", "4d ", "4d"},
      {U"4 ", "4", ""},
      {U" ", "", ""},
      {U"4dgz-", "4d", "4d"},
      {U"\"a b\"", "\"a b\"", "612062"},  // blanks inside quotes are text
      {U"\u201CPE\u201D", "\"PE\"", "5045"},
      {U"\"\t\x7f\"", "\"\"", ""},
      // Quoted text is searched as UTF-8, the way text files hold it.
      {U"\"\u00e9\"", "\"\u00e9\"", "c3a9"},
      {U"\"\u20ac\U0001F600\"", "\"\u20ac\U0001F600\"", "e282acf09f9880"},
      {U"ab\"c\"de", "ab \"c\" de", "ab63de"},
  };
  for (const Case& c : cases) {
    const HexPattern pattern = typed(c.keys);
    EXPECT_EQ(shownText(pattern), wxString::FromUTF8(c.shown)) << c.shown;
    EXPECT_EQ(hexOf(pattern.bytes()), c.bytes) << c.shown;
  }
}

TEST(HexPatternTest, TypingStopsAtThirtyTwoBytesAndNeverSplitsACharacter) {
  HexPattern pattern = typed(std::u32string(63, U'1'));
  EXPECT_TRUE(pattern.type(U'2')) << "the 64th digit completes the 32nd byte";
  EXPECT_EQ(pattern.bytes().size(), 32u);
  EXPECT_FALSE(pattern.type(U'3'));
  EXPECT_TRUE(pattern.type(U'"')) << "quotes carry no bytes";
  EXPECT_FALSE(pattern.type(U'A'));

  // 62 digits make 31 bytes and the quote adds none, so one byte is left: é needs two in UTF-8 and
  // is refused whole, while A needs one and fits.
  HexPattern nearlyFull = typed(std::u32string(62, U'1') + U"\"");
  EXPECT_FALSE(nearlyFull.type(U'\u00e9')) << "two bytes would cross the limit";
  EXPECT_EQ(nearlyFull.bytes().size(), 31u);
  EXPECT_TRUE(nearlyFull.type(U'A'));
  EXPECT_EQ(nearlyFull.bytes().size(), 32u);
}

TEST(HexPatternTest, CaretEditsFollowTheCells) {
  HexPattern pattern = typed(U"4d ");
  EXPECT_EQ(pattern.shown().insertionPoint, 3) << "after the pending space";
  EXPECT_TRUE(pattern.erasePrevious()) << "the space goes first";
  EXPECT_EQ(shownText(pattern), "4d");
  EXPECT_TRUE(pattern.erasePrevious());
  EXPECT_EQ(shownText(pattern), "4");
  EXPECT_FALSE(pattern.eraseNext()) << "Delete at the end";

  // Inserting 0 after the 4 gives the cells 4 0 d 5 a, paired from the left as 40 d5 a. The caret
  // counts cells and is 2; the insertion point counts shown characters and is 3, since it stands
  // after the blank, just before the d that eraseNext then removes.
  pattern = typed(U"4d5a");
  pattern.moveCaret(1);
  pattern.type(U'0');
  EXPECT_EQ(shownText(pattern), "40 d5 a") << "digits pair afresh after an insertion";
  EXPECT_EQ(pattern.caret(), 2);
  EXPECT_EQ(pattern.shown().insertionPoint, 3);
  EXPECT_TRUE(pattern.eraseNext());
  EXPECT_EQ(shownText(pattern), "40 5a");
  // A caret past the end is brought back to the cell count, here 4.
  pattern.moveCaret(99);
  EXPECT_EQ(pattern.caret(), 4);
  pattern.moveCaret(0);
  EXPECT_FALSE(pattern.erasePrevious());

  pattern = typed(U"4d\"P");
  EXPECT_TRUE(pattern.caretInQuotes());
  pattern.moveCaret(2);
  EXPECT_FALSE(pattern.caretInQuotes()) << "before the opening quote";
  pattern.moveCaret(3);
  EXPECT_TRUE(pattern.caretInQuotes());
  EXPECT_TRUE(pattern.type(U'"')) << "a quote inside quotes always closes";
  EXPECT_FALSE(pattern.caretInQuotes());

  // The caret is already at 2, so only the dropped space changes; the result has to be true for
  // that too.
  pattern = typed(U"4d ");
  EXPECT_TRUE(pattern.moveCaret(2)) << "a shown space makes the line change";
  EXPECT_FALSE(pattern.pendingSpace());
}

// The caret positions 0 to 4 stand at characters 0, 1, 3, 4 and 5 of the shown text, because the
// one between the bytes goes after the blank. Character 2 is thus one away from both 1 and 3.
TEST(HexPatternTest, ClicksLandOnTheNearestCellBoundary) {
  const HexPattern pattern = typed(U"4d5a");  // "4d 5a"
  EXPECT_EQ(pattern.nearestCell(1), 1);       // between 4 and d
  EXPECT_EQ(pattern.nearestCell(2), 1);       // after d: as near to d as to 5, the earlier wins
  EXPECT_EQ(pattern.nearestCell(3), 2);
  EXPECT_EQ(pattern.nearestCell(5), 4);
  EXPECT_EQ(pattern.nearestCell(40), 4);
}

TEST(HexPatternTest, WholeTextsRebuildTheCellsWithoutLimit) {
  struct Case {
    const char* text;
    const char* shown;
    const char* bytes;
  };
  // Unlike typing, a whole text keeps a curly quote inside straight quotes as a character, e2809d
  // in UTF-8. Half bytes on both sides of an empty quoted text still pair into one byte, and a
  // text left unclosed counts in full.
  const Case cases[] = {
      {"4d 5a 90 00", "4d 5a 90 00", "4d5a9000"},
      {"xy4DgZ5a", "4d 5a", "4d5a"},
      {"\"caf\u00e9\u201D\"", "\"caf\u00e9\u201D\"", "636166c3a9e2809d"},
      {"4\"\"d", "4 \"\" d", "4d"},  // only a paste can put a quote after half a byte
      {"\"unclosed", "\"unclosed", "756e636c6f736564"},
  };
  for (const Case& c : cases) {
    HexPattern pattern;
    pattern.setFromText(wxString::FromUTF8(c.text));
    EXPECT_EQ(shownText(pattern), wxString::FromUTF8(c.shown)) << c.text;
    EXPECT_EQ(hexOf(pattern.bytes()), c.bytes) << c.text;
    EXPECT_EQ(pattern.caret(), static_cast<int>(pattern.cells().size()));
  }

  // 100 digits give 50 bytes, past the 32 at which typing stops.
  HexPattern pasted;
  pasted.setFromText(wxString('7', 100));
  EXPECT_EQ(pasted.bytes().size(), 50u);

  // The compact text has no spacing, yet reading it back must give the same cells, or a pattern
  // stored in that form would come back changed.
  const HexPattern original = typed(U"4d5a\"P\u00e9\"00");
  EXPECT_EQ(original.compactText(), wxString::FromUTF8("4d5a\"P\u00e9\"00"));
  HexPattern recalled;
  recalled.setFromText(original.compactText());
  EXPECT_EQ(recalled.cells(), original.cells());
}

TEST(TypedOffsetTest, ReadsDecimalAndHexAndRefusesTheRest) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* text;
    TypedOffset::Reading reading;
    std::int64_t value;
  };
  // A leading zero does not mean octal: 010 is ten. Values from 2^63 up to 2^64 - 1 are valid but
  // held at the largest signed offset; 2^64 itself, in decimal or hex, is invalid.
  const Case cases[] = {
      {"0x1F", TypedOffset::Valid, 31},
      {"0X1f", TypedOffset::Valid, 31},
      {"31", TypedOffset::Valid, 31},
      {"0x1000", TypedOffset::Valid, 4096},
      {"010", TypedOffset::Valid, 10},
      {"0", TypedOffset::Valid, 0},
      {"  42\t", TypedOffset::Valid, 42},
      {"", TypedOffset::Blank, 0},
      {"   ", TypedOffset::Blank, 0},
      {"0x", TypedOffset::Invalid, 0},
      {"0xg", TypedOffset::Invalid, 0},
      {"-5", TypedOffset::Invalid, 0},
      {"+5", TypedOffset::Invalid, 0},
      {"0x-5", TypedOffset::Invalid, 0},
      {"0x -5", TypedOffset::Invalid, 0},
      {"0x 5", TypedOffset::Invalid, 0},
      {"12 34", TypedOffset::Invalid, 0},
      {"12abc", TypedOffset::Invalid, 0},
      {"\xef\xbc\x91\xef\xbc\x92", TypedOffset::Invalid, 0},  // full-width digits
      {"18446744073709551616", TypedOffset::Invalid, 0},
      {"0x10000000000000000", TypedOffset::Invalid, 0},
      // Past the signed range: the largest offset, past every end, never a negative one.
      {"9223372036854775807", TypedOffset::Valid, kLargest},
      {"9223372036854775808", TypedOffset::Valid, kLargest},
      {"0xFFFFFFFFFFFFFFFF", TypedOffset::Valid, kLargest},
  };
  for (const Case& c : cases) {
    const TypedOffset offset = readTypedOffset(wxString::FromUTF8(c.text));
    EXPECT_EQ(offset.reading, c.reading) << c.text;
    // The value is compared for valid readings only; the zeros in the other rows are fillers.
    if (c.reading == TypedOffset::Valid) {
      EXPECT_EQ(offset.value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace tsl
