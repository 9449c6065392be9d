// Very long lines cut for the screen: the pieces, and the way back from the screen to the text
// that copies and searches go by.
#include "preview/prepare/display_cuts.h"

#include "core/text.h"
#include "core/utf8.h"
#include "preview/prepare/preview_preparation.h"
#include "preview/preview_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsl {
namespace {

std::string repeated(const std::string& part, std::size_t size) {
  std::string text;
  while (text.size() < size) text += part;
  text.resize(size);
  return text;
}

// Cuts only long lines, into valid pieces no longer than asked, and the screen maps back to
// the text at every position.
TEST(DisplayCuts, PiecesOfLongLinesMapBackToTheText) {
  struct Case {
    const char* what;
    std::string text;
  };
  const std::string words = repeated("ab ", 3000);
  const std::string noBreak = repeated("x", 2500);
  // Two- and three-byte characters with no place to break between them.
  const std::string wide = repeated("\xC3\xA9\xE6\x97\xA5", 2000);
  const Case cases[] = {
      {"words", words},
      {"one word", noBreak},
      {"wide characters", wide},
      {"nested brackets", repeated("{\"a\":", 2000) + repeated("}", 400)},
      {"long lines among short ones", "short\n" + words + "\n\nshort\r\n" + wide + "\nend"},
      {"a long last line ending in a feed", "a\n" + noBreak + "\n"},
  };
  constexpr std::int64_t kLong = 1000;
  constexpr std::int64_t kPiece = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DisplayCuts cuts = findDisplayCuts(c.text, kLong, kPiece);
    ASSERT_FALSE(cuts.empty());
    const std::string shown = withCuts(c.text, cuts);
    ASSERT_EQ(shown.size(), c.text.size() + cuts.before.size());
    EXPECT_EQ(firstInvalidUtf8(shown), shown.size());

    // Every line on screen is a short line of the text or a piece of a long one.
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at <= shown.size(); ++at) {
      if (at < shown.size() && shown[at] != '\n') continue;
      EXPECT_LE(static_cast<std::int64_t>(at - lineStart), kLong) << "line at " << lineStart;
      lineStart = at + 1;
    }
    std::size_t textLine = 0;
    for (std::size_t at = 0; at <= c.text.size(); ++at) {
      if (at < c.text.size() && c.text[at] != '\n') continue;
      const bool isLong = static_cast<std::int64_t>(at - textLine) > kLong;
      const auto inside = std::count_if(cuts.before.begin(), cuts.before.end(), [&](auto cut) {
        return cut > static_cast<std::int64_t>(textLine) && cut < static_cast<std::int64_t>(at);
      });
      EXPECT_EQ(inside > 0, isLong) << "line at " << textLine;
      textLine = at + 1;
    }

    EXPECT_EQ(cuts.textOf(shown, 0), c.text);
    for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(c.text.size()); ++offset) {
      const std::int64_t position = cuts.toDisplay(offset);
      ASSERT_EQ(shown[static_cast<std::size_t>(position)], c.text[static_cast<std::size_t>(offset)])
          << offset;
      ASSERT_EQ(cuts.toText(position), offset);
    }
    // Any stretch of the screen, cut or not at its ends, gives the text it shows.
    for (const std::int64_t from :
         std::initializer_list<std::int64_t>{0, kPiece - 1, kPiece, kPiece + 1, 777}) {
      for (std::int64_t length :
           std::initializer_list<std::int64_t>{1, kPiece, 3 * kPiece + 7, 1500}) {
        length = std::min(length, static_cast<std::int64_t>(shown.size()) - from);
        const std::string part =
            cuts.textOf(std::string_view(shown).substr(static_cast<std::size_t>(from),
                                                       static_cast<std::size_t>(length)),
                        from);
        const std::int64_t textFrom = cuts.toText(from);
        const std::int64_t textTo = cuts.toText(from + length);
        EXPECT_EQ(part, c.text.substr(static_cast<std::size_t>(textFrom),
                                      static_cast<std::size_t>(textTo - textFrom)))
            << from << "+" << length;
      }
    }
  }
  EXPECT_TRUE(findDisplayCuts("short\n" + repeated("y", 1000) + "\nlines", kLong, kPiece).empty());
}

// A row ends after a space or a mark where the piece's second half has one, as a wrap would.
TEST(DisplayCuts, RowsBreakAfterSpacesAndMarks) {
  const std::string text = repeated("word, another ", 5000);
  const DisplayCuts cuts = findDisplayCuts(text, 1000, 40);
  for (const std::int64_t cut : cuts.before) {
    const char before = text[static_cast<std::size_t>(cut - 1)];
    EXPECT_TRUE(before == ' ' || before == ',') << cut;
  }
}

// The preparation hands the source view a one-line text of megabytes in pieces, counting the
// pieces as lines.
TEST(DisplayCuts, TheSourceViewGetsALongLineInPieces) {
  const std::string text = repeated("ab ", 1 << 20) + "end";
  auto shown = std::make_shared<std::string>();
  PreviewRequest request = requestForMemberBytes(text, "one.txt", "a.zip/one.txt", false, false);
  request.loader = std::make_unique<test::CollectingLoader>(shown);
  const auto result = preparePreview(request, {});
  ASSERT_TRUE(result->is<prepared::Text>());
  const prepared::Text& prepared = result->as<prepared::Text>();
  ASSERT_FALSE(prepared.cuts.empty());
  EXPECT_EQ(*shown, withCuts(text, prepared.cuts));
  EXPECT_LE(prepared.longestLine, kDisplayPieceBytes);
  std::int64_t lines = 0;
  for (const auto& entry : prepared.lineLengths) lines += entry.count;
  EXPECT_EQ(lines, static_cast<std::int64_t>(prepared.cuts.before.size()) + 1);

  // A text whose lines are all short enough is handed over as it is.
  auto plain = std::make_shared<std::string>();
  const std::string lines64k =
      repeated(repeated("z", kCutLinesAbove) + "\n", 3 * (kCutLinesAbove + 1));
  PreviewRequest shortRequest =
      requestForMemberBytes(lines64k, "lines.txt", "a.zip/lines.txt", false, false);
  shortRequest.loader = std::make_unique<test::CollectingLoader>(plain);
  const auto whole = preparePreview(shortRequest, {});
  ASSERT_TRUE(whole->is<prepared::Text>());
  EXPECT_TRUE(whole->as<prepared::Text>().cuts.empty());
  EXPECT_EQ(*plain, lines64k);
}

// The lines of a text as the view counts them: LF, CR LF and a lone CR each end one, also as the
// text's last bytes.
TEST(DisplayCuts, LineEndsAreThoseTheViewCounts) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::size_t, std::size_t>> ends;  // offset and length of each
  };
  const Case cases[] = {
      {"", {}},
      {"no end", {}},
      {"a\rb\r\nc\n\rd", {{1, 1}, {3, 2}, {6, 1}, {7, 1}}},
      {"\r", {{0, 1}}},
      {"x\r\r\n", {{1, 1}, {2, 2}}},
      {"\n\r", {{0, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const std::string_view text(c.text);
    LineEnds ends(text);
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t from = 0;;) {
      std::size_t length = 0;
      const std::size_t end = ends.next(from, length);
      if (length == 0) {
        EXPECT_EQ(end, text.size());
        break;
      }
      found.emplace_back(end, length);
      from = end + length;
    }
    EXPECT_EQ(found, c.ends);
  }
}

}  // namespace
}  // namespace tsl
