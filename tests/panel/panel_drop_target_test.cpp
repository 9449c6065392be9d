#include "panel/panel_drop_target.h"

#include "core/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tsl {
namespace {

TEST(PercentDecode, TurnsEscapesIntoTheirBytes) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a%20b", "a b"},
      {"100%25", "100%"},
      {"%c3%a9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%FF%00x", std::string("\xFF\0x", 3)},  // any byte, NUL too: the caller decides
      {"%", std::nullopt},
      {"a%2", std::nullopt},
      {"%zz", std::nullopt},
      {"%%41", std::nullopt},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(percentDecode(c.text), c.bytes) << c.text;
}

TEST(LocalPathOfUri, AcceptsOnlyFilesOfThisMachine) {
  struct Case {
    std::string uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///home/u/a%20b.txt", "/home/u/a b.txt"},
      {"file:///home/u/100%25%20done", "/home/u/100% done"},
      {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},
      {"file:///tmp/raw%FEname", "/tmp/raw\xFEname"},  // not UTF-8: the bytes as they are
      {"FILE://LocalHost/tmp/x", "/tmp/x"},
      {"file://box/tmp/x", "/tmp/x"},  // this machine's own name
      {"file:/tmp/x", "/tmp/x"},
      {"file:///tmp//dir/", "/tmp/dir"},
      {"file:///tmp/unescaped name", "/tmp/unescaped name"},
      {"file://other/tmp/x", std::nullopt},  // a file on another machine
      {"smb://host/share/x", std::nullopt},
      {"http://host/x", std::nullopt},
      {"/tmp/x", std::nullopt},
      {"file:tmp/x", std::nullopt},
      {"file://localhost", std::nullopt},
      {"file:///", std::nullopt},  // the root has no name to copy under
      {"file:///tmp/a%2Fb", std::nullopt},
      {"file:///tmp/a%00b", std::nullopt},
      {"file:///tmp/../etc", std::nullopt},
      {"file:///tmp/./x", std::nullopt},
      {"file:///tmp/%2E%2E", std::nullopt},
      {"file:///tmp/x#frag", std::nullopt},
      {"file:///tmp/bad%4", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(localPathOfUri(c.uri, "box"), c.path) << c.uri;
  // Without a known host name only the local spellings count.
  EXPECT_EQ(localPathOfUri("file://box/tmp/x", ""), std::nullopt);
}

TEST(ParseUriList, SplitsLocalFilesFromTheRest) {
  const std::string list =
      "# comment from the sender\r\n"
      "file:///tmp/a%20b\r\n"
      "\r\n"
      "smb://host/share/c\r\n"
      "file:///tmp/%E2%82%AC%25\n"  // a bare LF ends a line too
      "  file:///tmp/last  ";
  const DroppedUris dropped = parseUriList(list + std::string(1, '\0') + "file:///ignored", "");
  ASSERT_EQ(dropped.paths.size(), 3u);
  EXPECT_EQ(toFileName(dropped.paths[0]), "/tmp/a b");
  EXPECT_EQ(toFileName(dropped.paths[1]), "/tmp/\xE2\x82\xAC%");
  EXPECT_EQ(toFileName(dropped.paths[2]), "/tmp/last");
  EXPECT_EQ(dropped.refused, std::vector<std::string>{"smb://host/share/c"});

  // A name that is not UTF-8 survives as the same bytes.
  const DroppedUris raw = parseUriList("file:///tmp/x%FF%FEy\r\n", "");
  ASSERT_EQ(raw.paths.size(), 1u);
  EXPECT_EQ(toFileName(raw.paths[0]), "/tmp/x\xFF\xFEy");
  EXPECT_FALSE(raw.paths[0].empty());

  EXPECT_TRUE(parseUriList("", "").paths.empty());
  EXPECT_TRUE(parseUriList("\r\n#only\r\n", "").refused.empty());
}

TEST(DropEffect, FollowsOriginKeysAndRunningOperations) {
  struct Case {
    DragOrigin origin;
    bool accepts;
    bool running;
    bool move;
    wxDragResult effect;
  };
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
    EXPECT_EQ(dropEffect(c.origin, c.accepts, c.running, c.move), c.effect)
        << static_cast<int>(c.origin) << c.accepts << c.running << c.move;
  }
}

TEST(NonLocalDropMessage, ShowsTheUrisSafely) {
  const wxString one = nonLocalDropMessage({"smb://host/share/a\nb"});
  EXPECT_TRUE(one.Contains("not a local file")) << one;
  // A line break inside a URI cannot start a line of its own in the message.
  EXPECT_TRUE(one.Contains(fromUtf8("smb://host/share/a\u240Ab"))) << one;

  const wxString many = nonLocalDropMessage({"a:1", "a:2", "a:3", "a:4", "a:5", "a:6", "a:7"});
  EXPECT_TRUE(many.Contains("a:5"));
  EXPECT_FALSE(many.Contains("a:6"));
  EXPECT_TRUE(many.Contains("2 more")) << many;
}

}  // namespace
}  // namespace tsl
