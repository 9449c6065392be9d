/*
 * Drives a FileView in a shown window with delimited text files and checks the CsvView it builds:
 * status line, cursor keys, clipboard copies and the caps on columns and rows. A test hands its
 * file to showTable, which returns once the view has built new content, then focuses the table
 * where it needs to type. The number separators and the clipboard are shared state, so the fixture
 * fixes the separators and puts them back, and tests overwrite the clipboard before copying.
 */
#include "preview/file_view.h"

#include "core/format_size.h"
#include "support/clipboard_text.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/clipboard.h"
#include "viewers/csv_view.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <string>

namespace tsl {
namespace {

class FileViewTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLocaleSeparators(L',', L'.');
    frame = new wxFrame(nullptr, wxID_ANY, "table", wxPoint(30, 30), wxSize(640, 400));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    view = new FileView(frame, FontScope::Panels, TextMode::Rich);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Raise();
    frame->Layout();
    ASSERT_TRUE(test::waitFor([&] { return view->IsShownOnScreen(); }));
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
    setLocaleSeparators(thousands, point);
  }

  // Shows the file and waits for its table; null when something else was built.
  CsvView* showTable(const std::string& name, const std::string& content) {
    // Read before showPath, so that a build finishing during the call still counts as a new one.
    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(dir.writeFile(name, content)));
    if (!test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)))
      return nullptr;
    return dynamic_cast<CsvView*>(view->contentWindow());
  }

  void focus(wxWindow* window) {
    window->SetFocus();
    // Activation is up to the window manager and can lag, so the frame is raised again on each
    // poll until the window has the keyboard.
    ASSERT_TRUE(test::waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive() && wxWindow::FindFocus() == window;
    }));
  }

  // Member initializers run before SetUp, so these two hold the separators as they were before the
  // test changed them.
  wchar_t thousands = thousandsSeparator();
  wchar_t point = decimalPoint();
  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
};

TEST_F(FileViewTableTest, ASemicolonFileWithoutHeaderIsATableToMoveInAndCopyFrom) {
  CsvView* table = showTable("prices.csv", "1;apple;0.5\n2;pear\n3;\"fig\r\nripe\";2.25\n");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->statusText(),
            wxString::FromUTF8("3 columns \xC2\xB7 3 rows \xC2\xB7 semicolons \xC2\xB7 "
                               "no header row \xC2\xB7 1 short row"));
  EXPECT_TRUE(view->preferredViewSize().IsFullySpecified());
  focus(table);
  // From the first cell, two steps down and one right reach row 3, column 2: the quoted field,
  // whose line break belongs to the cell.
  test::typeKey(WXK_DOWN);
  test::typeKey(WXK_DOWN);
  test::typeKey(WXK_RIGHT);
  ASSERT_TRUE(copyTextToClipboard("before"));
  test::typeKey('C', wxMOD_ALT);
  EXPECT_TRUE(test::waitFor([] { return test::clipboardText() == "fig\r\nripe"; }));
  test::typeKey(WXK_UP);
  test::typeKey('C', wxMOD_CONTROL | wxMOD_SHIFT);
  // Row 2 holds two of three fields. The copied row is filled up to full width, hence the closing
  // semicolon.
  EXPECT_TRUE(test::waitFor([] { return test::clipboardText() == "2;pear;"; }));
}

TEST_F(FileViewTableTest, TabSeparatedAndPipeFilesAreTablesToo) {
  CsvView* table = showTable("people.tsv", "name\tage\nAnn\t30\nBob\t41\n");
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->table().hasHeader);
  EXPECT_EQ(table->statusText(), wxString::FromUTF8("2 columns \xC2\xB7 2 rows \xC2\xB7 tabs"));

  // The delimiter follows the content, not the name: a .tab file is split at its pipes.
  CsvView* pipes = showTable("pairs.tab", "k|v\nx|1\n");
  ASSERT_NE(pipes, nullptr);
  EXPECT_EQ(pipes->table().delimiter, '|');
}

TEST_F(FileViewTableTest, SixteenMebibytesOfCommasShowACappedTableAndSaySo) {
  // 16 << 20 is 16,777,216 commas, so one line of 16,777,217 empty fields; 16,384 columns are
  // kept, the last with index 16,383.
  CsvView* table = showTable("commas.csv", std::string(std::size_t{16} << 20, ','));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->table().columns.size(), 16384U);
  EXPECT_EQ(table->statusText(),
            wxString::FromUTF8("16384 columns \xC2\xB7 1 row \xC2\xB7 no header row \xC2\xB7 "
                               "first 16384 columns only"));
  focus(table);
  test::typeKey(WXK_END);
  EXPECT_EQ(table->cursorColumn(), 16383);
  EXPECT_LT(table->paintedEndColumn() - table->paintedFirstColumn(), 200);
}

TEST_F(FileViewTableTest, AMillionShortRowsShowTheFirstRowLimitToTheLastRow) {
  std::string text;
  for (int i = 1; i <= 1'000'000; ++i) text += std::to_string(i) + ",x\n";
  CsvView* table = showTable("long.csv", text);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->statusText().EndsWith(wxString::FromUTF8("\xC2\xB7 first 200,000 rows only")));
  focus(table);
  test::typeKey(WXK_END, wxMOD_CONTROL);
  EXPECT_EQ(table->cursorRow(), 199'999);
  EXPECT_EQ(table->topRow(), 200'000 - table->visibleRows());
  ASSERT_TRUE(copyTextToClipboard("before"));
  // Home goes back to the first column, so the copied cell is the number of the row, 200000 at
  // index 199,999, and not its x.
  test::typeKey(WXK_HOME);
  test::typeKey('C', wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([] { return test::clipboardText() == "200000"; }));
}

}  // namespace
}  // namespace tsl
