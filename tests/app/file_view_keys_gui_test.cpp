// "/" and F3 on a panel that shows a file: the search dialog over its text, and searching
// again from the last match.
#include "main_frame_fixture.h"
#include "preview/file_view.h"
#include "support/key_script.h"
#include "textview/large_text_view.h"
#include "ui/history_field.h"
#include "ui/text_search_dialog.h"
#include "views/content_view_factory.h"

#include <fcntl.h>
#include <unistd.h>
#include <wx/stc/stc.h>

#include <string>

namespace tsl {
namespace {

class FileViewKeysTest : public MainFrameTest {
 protected:
  // The home folder is shared by the cases of one process: the next one must not list this.
  void TearDown() override {
    MainFrameTest::TearDown();
    fs::remove(bigFile());
  }
  static fs::path bigFile() { return fs::path(toFileName(home())) / "big.log"; }

  std::shared_ptr<ContentViewFactory> fileViews() {
    auto views = std::make_shared<ContentViewFactory>();
    views->add(Presentation::View, [](wxWindow* parent, Presentation) -> ContentView* {
      return new FileView(parent, FontScope::Panels, TextMode::Rich);
    });
    return views;
  }

  // A file large enough for the large-text view, with two matches near its end.
  void writeLargeFile() {
    const std::string path = bigFile().string();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Text up to the hole, which a text file may not have among its first bytes.
    std::string head;
    while (head.size() < 10000) head += "a line of text at the top\n";
    const std::string tail = "where is waldo\nwaldo again\nthe end\n";
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), 20 * 1048576),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }

  std::int64_t selectionOffset(LargeTextView* large) {
    return large->windowStart() + large->textControl()->GetSelectionStart();
  }
};

TEST_F(FileViewKeysTest, SlashSearchesTheShownTextAndF3SearchesAgain) {
  writeLargeFile();
  open(fileViews());
  Panel* listing = panels().panelAt(0);
  Panel* quick = panels().panelAt(1);
  const int row = listing->rowOfName("big.log");
  ASSERT_GE(row, 0);
  listing->listingView()->setCursorIndex(row);
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return panels().activeIndex() == 1; }));
  press('R', wxMOD_ALT);
  ASSERT_EQ(quick->presentation(), Presentation::View);
  auto* view = dynamic_cast<FileView*>(quick->contentViews().shown());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(test::waitFor([&] { return view->largeTextView() != nullptr; }));
  LargeTextView* large = view->largeTextView();

  {
    test::KeyScript script({
        {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
         [] {
           test::focusedModal<TextSearchDialog>()->queryField()->ChangeValue("waldo");
           test::pressKey(WXK_RETURN);
         }},
    });
    press('/');
    ASSERT_TRUE(test::waitFor([&] { return script.done() && !view->textSearch().running(); }));
  }
  ASSERT_TRUE(test::waitFor([&] { return large->textControl()->GetSelectedText() == "waldo"; }));
  const std::int64_t first = selectionOffset(large);
  EXPECT_EQ(first, 20 * 1048576 + 9);

  press(WXK_F3);
  ASSERT_TRUE(test::waitFor([&] { return selectionOffset(large) == first + 6; }));
  press(WXK_F3);
  ASSERT_TRUE(test::waitFor([&] { return selectionOffset(large) == first; })) << "wrapped";
  press(WXK_F3, wxMOD_SHIFT);
  ASSERT_TRUE(test::waitFor([&] { return selectionOffset(large) == first + 6; }));
  EXPECT_EQ(wxGetTopLevelParent(wxWindow::FindFocus()), frame) << "no viewer window opened";
}

}  // namespace
}  // namespace tsl
