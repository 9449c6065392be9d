/*
 * Checks the merge that lets several running instances share one session file. mergeSessionJson
 * takes the file's present content, what this instance last wrote and what it holds now. A member
 * that differs from the last write replaces the one on disk; an unchanged member leaves the disk
 * value alone.
 */
#include "core/settings_merge.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

using nlohmann::json;

TEST(SettingsMergeTest, TwoInstancesKeepEachOthersChanges) {
  const json start = {{"theme", "light"}, {"layout", 1}, {"history", json::array()}};
  // Both instances started from the same file and remember it as their last write.
  json a = start;
  json b = start;
  a["theme"] = "dark";
  b["layout"] = 3;

  json disk = mergeSessionJson(start, start, a);  // A saves first
  EXPECT_EQ(disk["theme"], "dark");
  EXPECT_EQ(disk["layout"], 1);

  // B still holds the light theme, but that equals its last write, so A's dark survives. Its
  // layout went from 1 to 3 and is written.
  disk = mergeSessionJson(disk, start, b);  // then B
  EXPECT_EQ(disk, (json{{"theme", "dark"}, {"layout", 3}, {"history", json::array()}}));
}

TEST(SettingsMergeTest, Cases) {
  struct Case {
    const char* name;
    json disk;
    json last;
    json current;
    json expected;
  };
  // Comparison is by top-level member. In the garbage case "same" is unchanged and has no disk
  // value to keep, so only "k" remains. In the panels case "b" disappears because the changed
  // member is not merged inside. A removed member stays, since only members present in current are
  // considered for writing.
  const Case cases[] = {
      {"a member new since the last write is always written", json{{"k", 2}}, json::object(),
       json{{"k", 1}}, json{{"k", 1}}},
      {"a member removed here stays in the file", json{{"k", 1}, {"gone", true}},
       json{{"k", 1}, {"gone", true}}, json{{"k", 1}}, json{{"k", 1}, {"gone", true}}},
      {"a disk copy that is not an object contributes nothing", json("garbage"),
       json{{"same", 1}, {"k", 1}}, json{{"same", 1}, {"k", 2}}, json{{"k", 2}}},
      {"unreadable disk copy", json(), json(), json{{"k", 2}}, json{{"k", 2}}},
      {"nothing changed keeps the disk copy", json{{"k", 5}, {"x", 1}}, json{{"k", 1}},
       json{{"k", 1}}, json{{"k", 5}, {"x", 1}}},
      {"12 and 12.0 are equal", json{{"size", 11}}, json{{"size", 12}}, json{{"size", 12.0}},
       json{{"size", 11}}},
      {"a changed member replaces the disk one whole", json{{"panels", {{"a", 1}, {"b", 2}}}},
       json{{"panels", {{"a", 1}}}}, json{{"panels", {{"a", 9}}}}, json{{"panels", {{"a", 9}}}}},
      {"a new session that is not an object changes nothing", json{{"k", 1}}, json(),
       json::array({1, 2}), json{{"k", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mergeSessionJson(c.disk, c.last, c.current), c.expected);
  }
}

}  // namespace
}  // namespace tsl
