/*
 * Opens generated log files in a FileView inside a real frame and checks when the large-text view
 * takes over, and that it copes with a file that shrinks or grows while shown. Each test writes a
 * file, calls show(), which waits for the view's build count to rise, and then reads the screen
 * through the text control. Tests that type keys first give that control the focus. Loading goes
 * on after a key returns, so results are polled with waitFor before they are compared.
 */
#include "large_file_fixture.h"
#include "preview/file_view.h"

#include "file_view_frame.h"
#include "preview/info_card.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "textview/large_text_view.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tsl {
namespace {

using test::waitFor;

class FileViewLargeTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = test::openFileViewFrame(frame, "large text", FontScope::Panels, TextMode::Rich,
                                   wxDefaultSize, wxSize(800, 500));
    ASSERT_TRUE(view->IsShownOnScreen());
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  // Shows path and waits for its view: the large-text view, or a card when it has none.
  LargeTextView* show(const std::string& path) {
    // Read before showPath, so a build that finishes at once still counts as new.
    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(path));
    EXPECT_TRUE(waitFor([&] { return view->builtCount() > built; }));
    test::pumpEvents();
    return view->largeTextView();
  }
  // Needs a large-text view on show: the pointer is not checked, so call it only after show()
  // returned non-null.
  wxStyledTextCtrl* text() const { return view->largeTextView()->textControl(); }
  void focusText() {
    text()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == text(); }));
  }
  // Counts rows down from the top visible one and maps the row to its document line. The text
  // keeps its line end, which is why expected strings end in "\n".
  wxString screenLine(int fromTop) const {
    return text()->GetLine(text()->DocLineFromVisible(text()->GetFirstVisibleLine() + fromTop));
  }
  wxString lastLineOnScreen() const { return screenLine(text()->LinesOnScreen() - 1); }
  bool showsNoPreview() const {
    auto* card = dynamic_cast<CenteredCard*>(view->contentWindow());
    return card && card->lines().size() == 1 && card->lines()[0].size() == 1 &&
           card->lines()[0][0].text == "No preview available";
  }

  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
};

TEST_F(FileViewLargeTextTest, TenGigabytesShowTheirTopAndEndAndSayWhenCutShort) {
  const std::string path = test::writeSparseLog(dir, "huge.log", test::kTenGigabytes);
  LargeTextView* large = show(path);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(view->contentWindow(), static_cast<wxWindow*>(large));
  EXPECT_EQ(large->size(), test::kTenGigabytes);
  EXPECT_EQ(screenLine(0), "head line 0\n");

  focusText();
  test::typeKey(WXK_END);
  // The end of the file is on show only once no load is pending and the loaded window reaches the
  // file's size.
  ASSERT_TRUE(
      waitFor([&] { return !large->loadPending() && large->windowEnd() == large->size(); }));
  EXPECT_EQ(lastLineOnScreen(), "the very last line\n");

  // Leaves 1 MiB of the ten gigabytes, so the position on show now lies far past the end of the
  // file.
  ASSERT_EQ(::truncate(path.c_str(), 1048576), 0);
  test::typeKey(WXK_PAGEUP);
  test::typeKey(WXK_HOME);
  ASSERT_TRUE(waitFor(
      [&] { return text()->GetText() == wxString::FromUTF8(LargeTextView::kChangedOnDiskText); }));
  // Further keys must leave the notice standing.
  test::typeKey(WXK_END);
  test::typeKey(WXK_PAGEDOWN);
  EXPECT_EQ(text()->GetText(), wxString::FromUTF8(LargeTextView::kChangedOnDiskText));
}

// The file is not read to decide: its size alone sends it to the large-text view, which then
// refuses what is not text.
TEST_F(FileViewLargeTextTest, SixteenMebibytesAndMoreOpenInTheLargeTextView) {
  struct Case {
    const char* what;
    std::int64_t size;
    bool binary;
    bool large;
  };
  // The limit is 16 * 1048576 = 16777216 bytes: 16777215 stays below it, 16777216 reaches it.
  const Case cases[] = {
      {"one byte short of 16 MiB", 16 * 1048576 - 1, false, false},
      {"exactly 16 MiB", 16 * 1048576, false, true},
      {"a NUL among the first bytes", 20 * 1048576, true, false},
  };
  for (const Case& c : cases) {
    const std::string path = test::writeSparseLog(dir, "sized.log", c.size);
    if (c.binary) {
      // "r+b" overwrites the first byte in place and keeps the size; "wb" would empty the file.
      std::FILE* file = std::fopen(path.c_str(), "r+b");
      ASSERT_NE(file, nullptr);
      std::fputc(0, file);
      std::fclose(file);
    }
    LargeTextView* large = show(path);
    EXPECT_EQ(large != nullptr, c.large) << c.what;
    if (c.large) {
      EXPECT_EQ(large->size(), c.size) << c.what;
    } else if (c.binary) {
      EXPECT_TRUE(showsNoPreview()) << c.what;
    }
  }
}

TEST_F(FileViewLargeTextTest, LinesAppendedToAFollowedFileShowAtTheBottom) {
  const std::string path = test::writeSparseLog(dir, "grow.log", 17 * 1048576);
  LargeTextView* large = show(path);
  ASSERT_NE(large, nullptr);
  focusText();
  test::typeKey(WXK_END);
  ASSERT_TRUE(
      waitFor([&] { return !large->loadPending() && large->windowEnd() == large->size(); }));
  // Checked before appending, since the new lines are expected at the bottom without another key.
  ASSERT_TRUE(large->followingTail());
  {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 50; ++i) std::fputs(fmt::format("appended line {}\n", i).c_str(), file);
    // Closing flushes the buffered lines to the file; the last of the fifty is number 49.
    std::fclose(file);
  }
  // Nobody tells the view: it notices the growth itself.
  ASSERT_TRUE(
      waitFor([&] { return !large->loadPending() && lastLineOnScreen() == "appended line 49\n"; }));
  EXPECT_EQ(large->size(), static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

}  // namespace
}  // namespace tsl
