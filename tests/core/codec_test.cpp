/*
 * Pins down how bytes become text and go back to bytes, and how paths are compared. Most tests are
 * tables: the code under test turns a row's input into a result, which is checked against bytes
 * spelled out by hand, with SCOPED_TRACE naming the row that failed. Output strings often start as
 * "untouched", so a refused call can be seen to leave them alone. Decoding and encoding meet in
 * the round-trip test, where the encoding and mark flag returned by decodeText are passed to
 * encodeText.
 */
#include "core/codec.h"
#include "core/path_key.h"
#include "core/text.h"
#include "core/utf8.h"

#include <gtest/gtest.h>
#include <wx/strconv.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using namespace std::string_literals;

std::string utf8(const wxString& s) { return toUtf8(s); }

// "ABCDEFGH" with a zero byte after (LE) or before (BE) each letter.
std::string utf16Letters(bool bigEndian, std::size_t letters = 8) {
  // The letters wrap after Z, so 100 of them are three alphabets (78) plus A to V (22), as the
  // DecodeText table spells out.
  std::string out;
  for (std::size_t i = 0; i < letters; ++i) {
    const char c = static_cast<char>('A' + i % 26);
    // Braces select the list constructor, which gives a two-byte string that includes the zero. A
    // plain "\0" literal would end at it.
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

TEST(Utf16Detection, MarksAndZeroPatterns) {
  std::string out = "untouched";
  EXPECT_TRUE(decodeIfUtf16(utf16Letters(false), out));
  EXPECT_EQ(out, "ABCDEFGH");
  EXPECT_TRUE(decodeIfUtf16(utf16Letters(true), out));
  EXPECT_EQ(out, "ABCDEFGH");

  // Sixteen bytes without a mark were accepted above, while fifteen are refused. The sentinel is
  // set once and read after the last refusal, so none of the four calls may write to out.
  out = "untouched";
  EXPECT_FALSE(decodeIfUtf16(utf16Letters(false).substr(0, 15), out));  // too short to guess
  // These bytes also begin with the UTF-16LE mark, so the longer UTF-32 mark has to be ruled out
  // before the shorter one is believed.
  EXPECT_FALSE(decodeIfUtf16("\xFF\xFE\0\0"s, out));                    // UTF-32 mark
  EXPECT_FALSE(decodeIfUtf16("A", out));
  EXPECT_FALSE(decodeIfUtf16("plain ascii text, long enough", out));
  EXPECT_EQ(out, "untouched");

  // A mark with nothing after it is valid, empty UTF-16. Callers must go by the return value, as
  // an empty result is no sign of failure.
  EXPECT_TRUE(decodeIfUtf16("\xFE\xFF"s, out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(decodeIfUtf16("\xFF\xFE\xE9\0"s, out));
  EXPECT_EQ(out, "\xC3\xA9");
}

// The first bad byte is found wherever it lies in a long run of plain ASCII, and a character
// cut by the end of the text is bad.
TEST(Utf8Check, FindsTheFirstBadByteAfterAnyRunOfAscii) {
  // The run lengths sit on both sides of 32 and 64, where a scan that takes ASCII in blocks would
  // change its step.
  for (const std::size_t at : {0u, 1u, 7u, 31u, 32u, 33u, 63u, 64u, 100u, 4095u}) {
    // In turn: a stray continuation byte, an overlong slash, a three-byte character cut short, an
    // encoded surrogate and a byte UTF-8 never uses. The offset expected is that of the sequence's
    // first byte: E2 82 followed by 't' is reported at E2, not at the 't'.
    for (const std::string& bad : {"\x80"s, "\xC0\xAF"s, "\xE2\x82"s, "\xED\xA0\x80"s, "\xFF"s}) {
      const std::string text = std::string(at, 'a') + bad + "tail";
      EXPECT_EQ(firstInvalidUtf8(text), at) << at;
    }
    // Characters of two, three and four bytes follow the ASCII run, so valid multi-byte text is
    // also met at each offset.
    const std::string good =
        std::string(at, 'a') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + std::string(40, 'z');
    EXPECT_TRUE(isValidUtf8(good)) << at;
    EXPECT_EQ(firstInvalidUtf8(good + "\xE2\x82"), good.size()) << at;
  }
}

TEST(ConvertBytes, DropsTrailingNulsAndReportsFailure) {
  wxMBConvUTF16LE le;
  std::string out = "untouched";
  EXPECT_TRUE(convertBytes("A\0\0\0"s, le, out));
  EXPECT_EQ(out, "A");
  out = "untouched";
  EXPECT_FALSE(convertBytes("\x00\xD8"s, le, out));  // lone surrogate
  EXPECT_EQ(out, "untouched");
  // Empty input is a success and clears out, unlike the failure above, which keeps the old value.
  EXPECT_TRUE(convertBytes("", le, out));
  EXPECT_EQ(out, "");
}

TEST(DecodeText, PicksTheEncoding) {
  struct Case {
    std::string bytes;
    std::string text;
    TextEncoding encoding;
    bool hadBom;
  };
  // hadBom is true only where a mark was taken off the text, so it is false for UTF-16 recognised
  // by its zero bytes alone. In the Windows-1252 row, 0x81 has no character assigned and comes
  // through as U+0081 (C2 81), which lets it be saved again.
  const Case cases[] = {
      {"", "", TextEncoding::Utf8, false},
      {"caf\xC3\xA9", "caf\xC3\xA9", TextEncoding::Utf8, false},
      // A UTF-8 mark stays in the text so that saving writes it back.
      {"\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi", TextEncoding::Utf8, false},
      {"\xE9", "\xC3\xA9", TextEncoding::Windows1252, false},
      {"\x80\x81\x9F", "\xE2\x82\xAC\xC2\x81\xC5\xB8", TextEncoding::Windows1252, false},
      {"\xFF\xFE\x41\0"s, "A", TextEncoding::Utf16LE, true},
      {"\xFE\xFF\0\x41"s, "A", TextEncoding::Utf16BE, true},
      {"\xFE\xFF"s, "", TextEncoding::Utf16BE, true},
      {utf16Letters(false), "ABCDEFGH", TextEncoding::Utf16LE, false},
      {utf16Letters(true, 100),
       std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + "ABCDEFGHIJKLMNOPQRSTUVWXYZ" +
           "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + "ABCDEFGHIJKLMNOPQRSTUV",
       TextEncoding::Utf16BE, false},
      // A mark followed by a broken body is not UTF-16 after all.
      {"\xFF\xFE\x00\xD8"s, "\xC3\xBF\xC3\xBE\x00\xC3\x98"s, TextEncoding::Windows1252, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const DecodedText decoded = decodeText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.hadBom, c.hadBom);
    EXPECT_EQ(utf8(decoded.text), c.text);
  }
}

TEST(RepairUtf8, MapsStrayBytesThroughWindows1252) {
  std::string out = "untouched";
  // False means there was nothing to repair, not that something failed: the caller goes on with
  // its own input, since out is not filled.
  EXPECT_FALSE(repairUtf8("\xC3\xA9", out));
  EXPECT_FALSE(repairUtf8("", out));
  EXPECT_EQ(out, "untouched");

  struct Case {
    std::string in;
    std::string out;
  };
  // Valid characters are kept and only the bytes outside them are mapped. In the last row F0 9F 98
  // 80 stays as it is and FF becomes C3 BF, while the same lead bytes without the 80 are mapped
  // one at a time.
  const Case cases[] = {
      {"\xE9", "\xC3\xA9"},
      {"\x80", "\xE2\x82\xAC"},
      {"ok \xC3\xA9 \xE9!", "ok \xC3\xA9 \xC3\xA9!"},
      // An encoded surrogate: each byte on its own.
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      // Cut off by the end of the text.
      {"\xF0\x9F\x98", "\xC3\xB0\xC5\xB8\xCB\x9C"},
      // Overlong form and a value beyond U+10FFFF.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80\xFF", "\xF0\x9F\x98\x80\xC3\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    std::string repaired;
    EXPECT_TRUE(repairUtf8(c.in, repaired));
    EXPECT_EQ(repaired, c.out);
    EXPECT_FALSE(fromUtf8(repaired).empty());
  }
}

// A piece of a large text decodes as the whole text would, each character of the output
// pointing back at the first byte it came from.
TEST(DecodeTextPiece, DecodesAndMapsEveryOutputByteToItsBytes) {
  // The literal is split because 'a' is a hex digit and would be absorbed into \xFE. The explicit
  // length 4 keeps the final zero byte.
  EXPECT_EQ(streamEncoding(std::string("\xFF\xFE"
                                       "a\0",
                                       4)),
            TextEncoding::Utf16LE);
  EXPECT_EQ(streamEncoding("\xFE\xFF"), TextEncoding::Utf16BE);
  EXPECT_EQ(streamEncoding(std::string("\xFF\xFE\0\0", 4)), TextEncoding::Utf8);
  EXPECT_EQ(streamEncoding(std::string("a\0b\0c\0d\0e\0f\0g\0h\0", 16)), TextEncoding::Utf16LE);
  EXPECT_EQ(streamEncoding(std::string("\0a\0b\0c\0d\0e\0f\0g\0h", 16)), TextEncoding::Utf16BE);
  // Invalid UTF-8 still counts as Utf8 here, where decodeText would answer Windows1252.
  // decodeTextPiece maps the stray bytes itself.
  EXPECT_EQ(streamEncoding("caf\xE9 au lait"), TextEncoding::Utf8);

  struct Case {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    bool atStart;
    std::string text;
    // One entry per output byte plus a last one holding the input length; empty when output and
    // input match byte for byte. For "a\xE9\x80" the bytes of é both point to 1, the three of the
    // euro sign to 2, and the end is 3.
    std::vector<std::uint32_t> offsets;
  };
  const Case cases[] = {
      {"valid UTF-8 is kept one for one", "a\xC3\xA9", TextEncoding::Utf8, true, "a\xC3\xA9", {}},
      {"stray bytes read as Windows-1252",
       "a\xE9\x80",
       TextEncoding::Utf8,
       true,
       "a\xC3\xA9\xE2\x82\xAC",
       {0, 1, 1, 2, 2, 2, 3}},
      {"little-endian mark at the start",
       std::string("\xFF\xFEh\0\xE9\0", 6),
       TextEncoding::Utf16LE,
       true,
       "h\xC3\xA9",
       {2, 4, 4, 6}},
      {"a mark-like unit elsewhere is a character",
       std::string("\xFF\xFEh\0", 4),
       TextEncoding::Utf16LE,
       false,
       "\xEF\xBB\xBFh",
       {0, 0, 0, 2, 4}},
      {"big-endian surrogate pair",
       std::string("\xD8\x3D\xDE\x00\0\n", 6),
       TextEncoding::Utf16BE,
       false,
       "\xF0\x9F\x98\x80\n",
       {0, 0, 0, 0, 4, 6}},
      {"lone surrogate and an odd last byte",
       std::string("\x00\xD8x\0y", 5),
       TextEncoding::Utf16LE,
       false,
       "\xEF\xBF\xBDx\xEF\xBF\xBD",
       {0, 0, 0, 2, 4, 4, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leftovers in both outputs must be replaced, and offsets must be emptied even when no map is
    // needed.
    std::string text = "stale";
    std::vector<std::uint32_t> offsets{9};
    decodeTextPiece(c.bytes, c.encoding, c.atStart, text, offsets);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(offsets, c.offsets);
  }
}

TEST(EncodeText, WritesEachEncodingAndRefusesWhatItCannotHold) {
  // Split so that the '5' is not read as part of the \xAC escape.
  const wxString euro5 = fromUtf8(
      "\xE2\x82\xAC"
      "5");
  std::string out;
  // Asking for a mark has no effect in Windows-1252: the result is just 80 35.
  EXPECT_TRUE(encodeText(euro5, TextEncoding::Windows1252, true, out));
  EXPECT_EQ(out, "\x80\x35");
  EXPECT_TRUE(encodeText(wxString(wxUniChar(0x81)), TextEncoding::Windows1252, false, out));
  EXPECT_EQ(out, "\x81");

  out = "untouched";
  wxString bad;
  // Byte 0x80 means the euro sign in Windows-1252, so writing U+0080 as that byte would read back
  // as another character. It is refused, and bad receives the character at fault.
  EXPECT_FALSE(encodeText("a" + wxString(wxUniChar(0x80)) + "b", TextEncoding::Windows1252, false,
                          out, &bad));
  EXPECT_EQ(bad, wxString(wxUniChar(0x80)));
  EXPECT_FALSE(encodeText(fromUtf8("\xE2\x98\x83"), TextEncoding::Windows1252, false, out, &bad));
  EXPECT_EQ(utf8(bad), "\xE2\x98\x83");
  EXPECT_EQ(out, "untouched");

  const wxString text = fromUtf8("A\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(encodeText(text, TextEncoding::Utf16LE, true, out));
  // The character outside the BMP becomes the pair D83D DE00, each unit stored low byte first.
  EXPECT_EQ(out, "\xFF\xFE\x41\0\xE9\0\x3D\xD8\x00\xDE"s);
  EXPECT_TRUE(encodeText(text, TextEncoding::Utf16BE, false, out));
  EXPECT_EQ(out, "\0\x41\0\xE9\xD8\x3D\xDE\x00"s);
  // No mark is added for UTF-8 even on request, since decodeText leaves an existing one in the
  // text and a second would appear.
  EXPECT_TRUE(encodeText(text, TextEncoding::Utf8, true, out));
  EXPECT_EQ(out, "A\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_TRUE(encodeText(wxString(), TextEncoding::Utf16BE, true, out));
  EXPECT_EQ(out, "\xFE\xFF");

  // Text no Unicode form can hold is refused rather than saved mangled.
  out = "untouched";
  const wxString lone = "x" + wxString(wxUniChar(0xD800));
  EXPECT_FALSE(encodeText(lone, TextEncoding::Utf8, false, out, &bad));
  EXPECT_FALSE(encodeText(lone, TextEncoding::Utf16LE, false, out, &bad));
  EXPECT_EQ(out, "untouched");
}

TEST(EncodeText, DecodedTextSavesBackToTheSameBytes) {
  const std::string files[] = {
      "\xEF\xBB\xBF"
      "caf\xC3\xA9\n",
      "\xFF\xFE"
      "h\0i\0\n\0"s,
      "\xFE\xFF\0h\0i\0\n"s,
      "na\xEFve \x80 \x9D\n",
  };
  for (const std::string& bytes : files) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const DecodedText decoded = decodeText(bytes);
    std::string saved;
    // The flag from decoding decides whether the mark is written again. The last sample depends on
    // 0x9D, which has no Windows-1252 character, surviving both ways.
    ASSERT_TRUE(encodeText(decoded.text, decoded.encoding, decoded.hadBom, saved));
    EXPECT_EQ(saved, bytes);
  }
  EXPECT_STREQ(encodingName(TextEncoding::Utf16BE), "UTF-16");
  EXPECT_STREQ(encodingName(TextEncoding::Windows1252), "Windows-1252");
  // A value outside the enumeration still gets a name.
  EXPECT_STREQ(encodingName(static_cast<TextEncoding>(9)), "UTF-8");
}

TEST(PathKey, ExactAndCaseSensitive) {
  struct Case {
    const char* path;
    const char* key;
  };
  // The key is made from the text alone: trailing slashes go, except for the root's own, but "."
  // parts stay and a backslash is an ordinary character.
  for (const Case& c : {Case{"/", "/"}, Case{"//", "/"}, Case{"/home/u/", "/home/u"},
                        Case{"/home/u///", "/home/u"}, Case{"a/", "a"}, Case{"", ""},
                        Case{"C:\\Users\\", "C:\\Users\\"}, Case{"/a/./b", "/a/./b"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathKey(c.path), c.key);
  }
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  for (const Pair& p :
       {Pair{"/home/u/", "/home/u", true}, Pair{"/", "//", true}, Pair{"/Home", "/home", false},
        Pair{"/a\\b", "/a/b", false}, Pair{"/a", "/ab", false}, Pair{"/a/b", "/a/b/", true}}) {
    SCOPED_TRACE(std::string(p.a) + " vs " + p.b);
    EXPECT_EQ(samePath(p.a, p.b), p.same);
  }
  EXPECT_EQ(nativeSeparators("C:/x"), "C:/x");
  EXPECT_EQ(nativeSeparatorsIfWindowsPath("dir/x"), "dir/x");
}

}  // namespace
}  // namespace tsl
