#include "model/dropped_uris.h"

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

}  // namespace
}  // namespace tsl
