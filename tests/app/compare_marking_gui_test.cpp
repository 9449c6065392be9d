// F12 in the main window marks, in the active listing and the one beside it, the entries to
// copy across; without a listing on both sides it does nothing.
#include "app/main_frame_fixture.h"
#include "support/recording_content_view.h"
#include "views/listing_view.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace tsl {
namespace {

// Builds two sibling folders before the window opens, in which each name stands for one outcome of
// the comparison, and reads the marks back as plain name sets.
class CompareMarkingTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    const fs::path base(toFileName(home()));
    // One shared base time makes the offsets exact: were the files left with the times of their
    // writing, the pairs meant to be equally old would differ.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto put = [&](const fs::path& path, std::size_t size, std::chrono::seconds later) {
      // The temporary stream closes at the end of this statement, before the time is set; a later
      // flush would overwrite that time.
      std::ofstream(path) << std::string(size, 'x');
      fs::last_write_time(path, then + later);
    };
    const fs::path left = base / "left";
    const fs::path right = base / "right";
    fs::create_directories(left / "kind");
    fs::create_directories(right);
    put(left / "same.txt", 4, {});
    put(right / "same.txt", 4, {});
    // Time outranks size: the left file is 10 seconds newer, so it is marked although it has 1
    // byte against 100.
    put(left / "newer.txt", 1, std::chrono::seconds(10));
    put(right / "newer.txt", 100, {});
    // With equal times the size decides, and only the larger file, the right one with 20 bytes, is
    // marked.
    put(left / "big.txt", 10, {});
    put(right / "big.txt", 20, {});
    put(left / "only-left.txt", 1, {});
    put(right / "only-right.txt", 1, {});
    // Names that differ only in case are no pair, so each side's file counts as missing from the
    // other.
    put(left / "Readme", 1, {});
    put(right / "README", 1, {});
    // A file here against a folder of the same name on the left: both get marked.
    put(right / "kind", 1, {});
  }

  static std::set<std::string> marked(Panel* panel) {
    const MarkedSet set = panel->listingView()->markedSet();
    std::set<std::string> names;
    // Without marks the set holds the cursor's entry instead, which must not count as marked.
    if (set.fromCursor) return names;
    for (const MarkedItem& item : set.items) names.insert(item.name.utf8_string());
    return names;
  }

  void focusIndex(int index) {
    // Index 0 is Alt+1, index 1 is Alt+2.
    press('1' + index, wxMOD_ALT);
    ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == index; }));
  }
};

TEST_F(CompareMarkingTest, F12MarksOnEachSideWhatTheOtherLacksOrHasOlder) {
  open();
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*left, home() + "/left"));
  ASSERT_TRUE(test::showDirectory(*right, home() + "/right"));
  // Marks made before are replaced, not added to.
  right->marks().markNames({"same.txt"});
  // F12 leaves this equal pair unmarked, so its absence below proves the replacement.
  ASSERT_EQ(marked(right), std::set<std::string>{"same.txt"});

  focusIndex(0);
  press(WXK_F12);
  EXPECT_EQ(marked(left), (std::set<std::string>{"Readme", "kind", "newer.txt", "only-left.txt"}));
  EXPECT_EQ(marked(right), (std::set<std::string>{"README", "big.txt", "kind", "only-right.txt"}));

  // From the other side the same pairs come out.
  left->marks().markNames({});
  // With both sides cleared, the second result cannot be left over from the first.
  right->marks().markNames({});
  focusIndex(1);
  press(WXK_F12);
  EXPECT_EQ(marked(left), (std::set<std::string>{"Readme", "kind", "newer.txt", "only-left.txt"}));
  EXPECT_EQ(marked(right), (std::set<std::string>{"README", "big.txt", "kind", "only-right.txt"}));
}

TEST_F(CompareMarkingTest, F12DoesNothingWithoutAListingOnBothSides) {
  test::RecordingContentViews views;
  open(views.factory);
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*left, home() + "/left"));
  ASSERT_TRUE(test::showDirectory(*right, home() + "/right"));
  // This mark is the witness: a comparison that ran would replace it with other names.
  right->marks().markNames({"same.txt"});

  // The tree active.
  focusIndex(0);
  press('T', wxMOD_ALT);
  ASSERT_EQ(left->presentation(), Presentation::Tree);
  press(WXK_F12);
  EXPECT_EQ(marked(right), std::set<std::string>{"same.txt"});

  // The listing active, a quick view its only partner.
  press('R', wxMOD_ALT);
  ASSERT_EQ(left->presentation(), Presentation::View);
  focusIndex(1);
  press(WXK_F12);
  EXPECT_EQ(marked(right), std::set<std::string>{"same.txt"});
}

}  // namespace
}  // namespace tsl
