#include "app/launched_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tsl {
namespace {

using json = nlohmann::json;

// The session keys of the program's window kinds.
namespace kind {
const std::string viewerText = "viewerText";
const std::string viewerArchive = "viewerArchive";
const std::string hexViewer = "viewerHex";
const std::string editor = "editor";
const std::string diff = "diff";
}  // namespace kind

LaunchedWindowSizes programSizes() { return LaunchedWindowSizes(programWindowKinds().sizeKeys()); }

// Reads the remembered sizes as start-up does, each key on its own: the keys whose value has
// the wrong type are returned, their sizes left as they were.
std::vector<std::string> readRememberedSizes(LaunchedWindowSizes& sizes, const json& document) {
  std::vector<std::string> failed;
  for (const std::string& key : sizes.keys()) {
    try {
      sizes.read(document, key);
    } catch (const json::type_error&) {
      failed.emplace_back(key);
    }
  }
  return failed;
}

// The viewer keeps one size for archive listings and one for everything else: switching kinds
// stores the open window's size under the kind it showed, never under the new one.
TEST(LaunchedWindowSizes, TheViewerRemembersEachKindsSizeFromTheWindowAsItWas) {
  LaunchedWindowSizes sizes = programSizes();
  sizes.remember(kind::viewerText, wxSize(600, 400));
  sizes.remember(kind::viewerArchive, wxSize(800, 600));

  auto start = sizes.start(kind::viewerText, kind::viewerArchive, std::nullopt);
  EXPECT_EQ(start.size, wxSize(800, 600));
  EXPECT_TRUE(start.keyChanged);

  // The user made the archive listing larger, then views a text file.
  start = sizes.start(kind::viewerArchive, kind::viewerText, wxSize(900, 650));
  EXPECT_EQ(start.size, wxSize(600, 400));
  EXPECT_TRUE(start.keyChanged);
  EXPECT_EQ(sizes.size(kind::viewerArchive), wxSize(900, 650));
  EXPECT_EQ(sizes.size(kind::viewerText), wxSize(600, 400));

  // Another text file in the open viewer keeps its size and is no change of kind.
  start = sizes.start(kind::viewerText, kind::viewerText, wxSize(610, 410));
  EXPECT_EQ(start.size, wxSize(610, 410));
  EXPECT_FALSE(start.keyChanged);
}

// Every registered kind's sizes go through the session: whatever a kind registers is written
// and read back, and no two kinds share a key.
TEST(LaunchedWindowSizes, EveryRegisteredKindsSizeIsSavedAndRestored) {
  LaunchedWindowSizes sizes = programSizes();
  const std::vector<std::string>& keys = sizes.keys();
  for (const std::string& key :
       {kind::viewerText, kind::viewerArchive, kind::hexViewer, kind::editor, kind::diff}) {
    EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << key;
  }
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size()) << "a shared key";
  int side = 300;
  for (const std::string& key : keys) {
    sizes.remember(key, wxSize(side, side + 1));
    side += 10;
  }
  json document = json::object();
  sizes.write(document);
  LaunchedWindowSizes restored = programSizes();
  EXPECT_TRUE(readRememberedSizes(restored, document).empty());
  for (const std::string& key : keys) {
    EXPECT_EQ(restored.size(key), sizes.size(key)) << key;
  }
}

TEST(LaunchedWindowSizes, SavedSizesComeBackAndOpenWindowsReportTheirsWithoutChangingThem) {
  LaunchedWindowSizes sizes = programSizes();
  sizes.remember(kind::viewerText, wxSize(640, 480));
  sizes.remember(kind::viewerArchive, wxSize(700, 500));
  sizes.remember(kind::editor, wxSize(900, 700));

  json document = json::object();
  const LaunchedWindowSizes::Live open = {{kind::viewerArchive, wxSize(720, 520)},
                                          {kind::diff, wxSize(1000, 600)}};
  sizes.write(document, open);
  EXPECT_EQ(document["viewerText"], (json{{"w", 640}, {"h", 480}}));
  EXPECT_EQ(document["viewerArchive"], (json{{"w", 720}, {"h", 520}}));
  EXPECT_EQ(document["diff"], (json{{"w", 1000}, {"h", 600}}));
  EXPECT_EQ(document["editor"], (json{{"w", 900}, {"h", 700}}));
  EXPECT_FALSE(document.contains("viewerHex")) << "nothing remembered: no key";
  EXPECT_EQ(sizes.size(kind::viewerArchive), wxSize(700, 500))
      << "a save changes no remembered size";

  LaunchedWindowSizes restored = programSizes();
  EXPECT_TRUE(readRememberedSizes(restored, document).empty());
  EXPECT_EQ(restored.size(kind::viewerText), wxSize(640, 480));
  EXPECT_EQ(restored.size(kind::viewerArchive), wxSize(720, 520));
  EXPECT_EQ(restored.size(kind::diff), wxSize(1000, 600));
  EXPECT_EQ(restored.size(kind::editor), wxSize(900, 700));
  EXPECT_EQ(restored.size(kind::hexViewer), wxDefaultSize);
}

TEST(LaunchedWindowSizes, UnusableValuesLeaveTheirSizeAndCostOnlyTheirKey) {
  const json document = {
      {"viewerText", {{"w", 0}, {"h", 400}}},  // a side that is not positive
      {"viewerArchive", {{"w", 500}}},         // a missing side reads as 0
      {"viewerHex", "300x200"},                // not an object
      {"diff", {{"w", "wide"}, {"h", 300}}},   // a side of the wrong type
      {"editor", {{"w", 820.7}, {"h", 610}}},  // a fraction is cut
  };
  LaunchedWindowSizes sizes = programSizes();
  sizes.remember(kind::viewerText, wxSize(1, 2));
  EXPECT_EQ(readRememberedSizes(sizes, document), std::vector<std::string>{"diff"});
  EXPECT_EQ(sizes.size(kind::viewerText), wxSize(1, 2));
  EXPECT_EQ(sizes.size(kind::viewerArchive), wxDefaultSize);
  EXPECT_EQ(sizes.size(kind::hexViewer), wxDefaultSize);
  EXPECT_EQ(sizes.size(kind::diff), wxDefaultSize);
  EXPECT_EQ(sizes.size(kind::editor), wxSize(820, 610));
}

}  // namespace
}  // namespace tsl
