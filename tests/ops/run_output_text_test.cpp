/*
 * Checks takeDecodedOutput on byte strings alone, with no window or running program. The call
 * returns the text that is ready and leaves undecided bytes in the caller's buffer, so the table
 * checks both results, and the second test carries one buffer through three calls.
 */
#include "ops/run_output_window.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

// Bytes a program writes become text as soon as they can: an unfinished character waits for
// the rest, anything that can never be UTF-8 becomes U+FFFD, and the end of the output takes
// whatever is left.
TEST(RunOutputDecoding, ReplacesInvalidBytesAndWaitsForUnfinishedCharacters) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    // A std::string, since a plain C string would end the NUL case after "a".
    std::string input;
    bool atEnd;
    std::string text;
    std::string left;
  };
  // An incomplete but valid start gets one mark for all its bytes: E2 82 at the end gives one.
  // Where the second byte cannot follow the first, each byte gets its own: ED A0 80 gives three.
  const Case cases[] = {
      {"plain ASCII", "abc\n", false, "abc\n", ""},
      {"a whole euro sign", "\xE2\x82\xAC", false, "\xE2\x82\xAC", ""},
      {"a four-byte character", "\xF0\x9F\x98\x80!", false, "\xF0\x9F\x98\x80!", ""},
      {"an unfinished euro sign waits", "a\xE2\x82", false, "a", "\xE2\x82"},
      {"an unfinished emoji waits", "\xF0\x9F\x98", false, "", "\xF0\x9F\x98"},
      {"at the end it is replaced", "a\xE2\x82", true, "a" + bad, ""},
      {"a byte that never starts a character", "\xFF x", false, bad + " x", ""},
      {"a lone continuation byte", "a\x80z", false, "a" + bad + "z", ""},
      {"a sequence broken by ASCII keeps the ASCII", "\xC3(", false, bad + "(", ""},
      {"an overlong slash", "\xC0\xAF", false, bad + bad, ""},
      {"a surrogate half", "\xED\xA0\x80", false, bad + bad + bad, ""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, bad + bad + bad + bad, ""},
      {"Latin-1 text", "caf\xE9 ok", false, "caf" + bad + " ok", ""},
      {"a NUL byte stays", std::string("a\0b", 3), false, std::string("a\0b", 3), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string pending = c.input;
    EXPECT_EQ(takeDecodedOutput(pending, c.atEnd), c.text);
    EXPECT_EQ(pending, c.left);
  }
}

TEST(RunOutputDecoding, ACharacterSplitAcrossReadsComesOutWhole) {
  // F0 announces four bytes and only two are here, so "x" comes out and F0 9F stay.
  std::string pending = "x\xF0\x9F";
  EXPECT_EQ(takeDecodedOutput(pending, false), "x");
  // New bytes go behind those left over; three of four still yield nothing.
  pending += "\x98";
  EXPECT_EQ(takeDecodedOutput(pending, false), "");
  pending += "\x80y";
  EXPECT_EQ(takeDecodedOutput(pending, false), "\xF0\x9F\x98\x80y");
  EXPECT_TRUE(pending.empty());
}

}  // namespace
}  // namespace tsl
