#include "panel/elide.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

// Ten units a character, so a room of 100 holds ten characters.
int width(const wxString& text) { return static_cast<int>(text.length()) * 10; }

TEST(ElideFromStart, KeepsTheEndOfWhatDoesNotFit) {
  const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6");
  const wxString tail = "tail-end";
  struct Case {
    wxString line;
    int room;
    wxString expected;
  };
  const Case cases[] = {
      {"short", 100, "short"},
      {"0123456789", 100, "0123456789"},              // exactly fits
      {"0123456789AB", 100, ellipsis + "3456789AB"},  // ellipsis and nine characters
      // However narrow the room, the last eight characters stay.
      {wxString('x', 192) + tail, 30, ellipsis + tail},
      {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(elideFromStart(c.line, c.room, width), c.expected) << c.line;
}

}  // namespace
}  // namespace tsl
