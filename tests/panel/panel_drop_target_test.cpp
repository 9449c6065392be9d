/*
 * Checks dropEffect against a table of inputs and expected drag results, and nonLocalDropMessage
 * by searching its text for fragments, so the rest of the wording is not pinned.
 */
#include "panel/panel_drop_target.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tsl {
namespace {

TEST(DropEffect, FollowsOriginKeysAndRunningOperations) {
  struct Case {
    DragOrigin origin;
    bool accepts;
    bool running;
    bool move;
    wxDragResult effect;
  };
  // Refusal and a running operation both outweigh the move flag: OtherPanel with move gives
  // wxDragMove, but wxDragNone once running is true or accepts is false.
  const Case cases[] = {
      {DragOrigin::ThisPanel, true, false, false, wxDragNone},
      {DragOrigin::ThisPanel, true, false, true, wxDragNone},
      {DragOrigin::OtherPanel, true, false, false, wxDragCopy},
      {DragOrigin::OtherPanel, true, false, true, wxDragMove},
      {DragOrigin::OtherPanel, true, true, false, wxDragNone},
      {DragOrigin::OtherPanel, true, true, true, wxDragNone},
      {DragOrigin::Outside, true, false, false, wxDragCopy},
      {DragOrigin::Outside, true, false, true, wxDragCopy},  // outside files are only copied
      {DragOrigin::Outside, true, true, false, wxDragNone},
      {DragOrigin::Outside, false, false, false, wxDragNone},
      {DragOrigin::OtherPanel, false, false, true, wxDragNone},
  };
  for (const Case& c : cases) {
    // A failure prints the four inputs run together in argument order, which identifies the table
    // row.
    EXPECT_EQ(dropEffect(c.origin, c.accepts, c.running, c.move), c.effect)
        << static_cast<int>(c.origin) << c.accepts << c.running << c.move;
  }
}

TEST(NonLocalDropMessage, ShowsTheUrisSafely) {
  const wxString one = nonLocalDropMessage({"smb://host/share/a\nb"});
  EXPECT_TRUE(one.Contains("not a local file")) << one;
  // A line break inside a URI cannot start a line of its own in the message.
  EXPECT_TRUE(one.Contains(fromUtf8("smb://host/share/a\u240Ab"))) << one;

  // Seven URIs go in and the list stops after the fifth, so the remainder reads 7 - 5 = 2.
  const wxString many = nonLocalDropMessage({"a:1", "a:2", "a:3", "a:4", "a:5", "a:6", "a:7"});
  EXPECT_TRUE(many.Contains("a:5"));
  EXPECT_FALSE(many.Contains("a:6"));
  EXPECT_TRUE(many.Contains("2 more")) << many;
}

}  // namespace
}  // namespace tsl
