// A session.json written by the program before sort orders were kept, opened by the main
// window: the layout, its panels with their tabs, and the hidden slots, which are written back
// as they were read because no layout showed them.
#include "app/saved_panels.h"

#include "main_frame_fixture.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tsl {
namespace {

using json = nlohmann::json;

TEST_F(MainFrameTest, ASessionWrittenBeforeSortOrdersWereKeptOpensAsItWasLeft) {
  const fs::path fixture =
      tsl::test::sourceDir() / "tests" / "app" / "fixtures" / "session-before-sort.json";
  std::ifstream in(fixture);
  ASSERT_TRUE(in) << fixture;
  std::stringstream read;
  read << in.rdbuf();
  std::string text = read.str();
  const std::string base = toUtf8(home());
  for (std::size_t at = text.find("/tmp/tsl-session-fixture/home"); at != std::string::npos;
       at = text.find("/tmp/tsl-session-fixture/home", at + base.size())) {
    text.replace(at, std::string("/tmp/tsl-session-fixture/home").size(), base);
  }
  const json document = json::parse(text);
  for (const char* name : {"gamma", "pics"}) fs::create_directories(fs::path(base) / name);
  std::ofstream(sessionFile()) << text;

  open();
  EXPECT_EQ(panels().layout(), kLayoutThreeLeftWide);
  EXPECT_EQ(panels().activeIndex(), 1);
  ASSERT_EQ(panels().panelCount(), 3);
  Panel* first = panels().panelAt(0);
  EXPECT_EQ(first->modelPath(), home() + "/pics");
  EXPECT_EQ(first->tabBar().tabs().size(), 3u);
  EXPECT_EQ(first->tabBar().activeTabIndex(), 1);
  EXPECT_EQ(panels().panelAt(1)->modelPath(), home() + "/beta");
  EXPECT_EQ(panels().panelAt(1)->presentation(), Presentation::Icons);
  EXPECT_EQ(panels().panelAt(2)->modelPath(), home() + "/alpha/inner");
  Panel* hidden = panels().slotPanel(kSlotTallRight);
  ASSERT_NE(hidden, nullptr);
  EXPECT_TRUE(hidden->holdsSnapshot());
  EXPECT_TRUE(hidden->modelPath().empty());
  close();

  std::ifstream written(sessionFile());
  const json saved = json::parse(written);
  ASSERT_EQ(saved["panels"].size(), 3u);
  EXPECT_EQ(saved["panels"][0]["path"], base + "/pics");
  EXPECT_EQ(saved["panels"][0]["activeTab"], 1);
  EXPECT_EQ(saved["panels"][0]["tabs"], document["panels"][0]["tabs"]);
  ASSERT_EQ(saved["panelSlots"].size(), document["panelSlots"].size());
  // Never shown, so never changed: the old objects with the sort order added.
  for (const char* key : {"quad-tl", "quad-bl", "tall-r", "wide-t"}) {
    SCOPED_TRACE(key);
    json expected = document["panelSlots"][key];
    expected["sort"] = "name";
    expected["ascending"] = true;
    EXPECT_EQ(saved["panelSlots"][key], expected);
  }
}

}  // namespace
}  // namespace tsl
