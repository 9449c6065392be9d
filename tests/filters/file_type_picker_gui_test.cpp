// The file-type picker driven with real keys and clicks: what it lists at first, for a typed
// extension or part of a type, and for the extensions in the panels; which ticks it hands back.
#include "filters/file_type_picker.h"

#include "model/mime_table.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::focusedModal;
using test::KeyScript;
using test::waitFor;
using Types = std::vector<wxString>;

bool typePickerReady() {
  FileTypesDialog* dialog = focusedModal<FileTypesDialog>();
  return dialog && wxWindow::FindFocus() == dialog->searchField();
}
FileTypesDialog& openTypePicker() { return *focusedModal<FileTypesDialog>(); }

Types typePickerRows(const FileTypesDialog& dialog) {
  Types rows;
  for (unsigned i = 0; i < dialog.listBox()->GetCount(); ++i)
    rows.push_back(dialog.listBox()->GetString(i));
  return rows;
}

Types typePickerTicked(const FileTypesDialog& dialog) {
  Types ticked;
  for (unsigned i = 0; i < dialog.listBox()->GetCount(); ++i)
    if (dialog.listBox()->IsChecked(i)) ticked.push_back(dialog.listBox()->GetString(i));
  return ticked;
}

int typePickerRow(const FileTypesDialog& dialog, const wxString& type) {
  return dialog.listBox()->FindString(type, true);
}

// Replaces the search text by typing it, as a user would after selecting what is there.
void typePickerSearch(FileTypesDialog& dialog, const char* text) {
  dialog.searchField()->SetFocus();
  dialog.searchField()->SelectAll();
  test::typeKey(WXK_BACK);
  wxUIActionSimulator sim;
  sim.Text(text);
  test::pumpEvents();
  waitFor([&] { return dialog.searchField()->GetValue() == wxString::FromUTF8(text); },
          std::chrono::seconds(5));
}

// Clicks the check box at the start of a row and waits until its mark has turned.
void typePickerTick(FileTypesDialog& dialog, const wxString& type) {
  wxCheckListBox* list = dialog.listBox();
  const int row = typePickerRow(dialog, type);
  ASSERT_NE(row, wxNOT_FOUND) << type;
  list->EnsureVisible(row);
  test::pumpEvents();
  const bool before = list->IsChecked(row);
  // The toolkit gives no row rectangle here: find the row's band by hit tests down the list.
  const int x = list->GetItemHeight() / 2;
  int first = -1;
  int last = -1;
  for (int y = 0; y < list->GetClientSize().y; ++y) {
    if (list->HitTest(wxPoint(x, y)) != row) continue;
    if (first < 0) first = y;
    last = y;
  }
  ASSERT_GE(first, 0) << type;
  wxUIActionSimulator sim;
  sim.MouseMove(list->ClientToScreen(wxPoint(x, (first + last) / 2)));
  test::pumpEvents();
  sim.MouseClick();
  EXPECT_TRUE(waitFor([&] { return list->IsChecked(row) != before; }, std::chrono::seconds(5)))
      << type;
}

// At first every known type is listed, the chosen ones on top in the table's order and ticked,
// the others below in the table's order; Esc then hands back nothing.
TEST(FileTypesDialogTest, OpensOnAllTypesWithTheChosenOnTop) {
  const Types all = mimeTable().allTypes;
  ASSERT_GT(all.size(), 100u);
  Types chosen{"text/markdown", "image/png"};
  Types expected{"image/png", "text/markdown"};
  for (const wxString& type : all)
    if (type != "image/png" && type != "text/markdown") expected.push_back(type);
  Types rows;
  Types ticked;
  KeyScript script({
      {typePickerReady,
       [&] {
         FileTypesDialog& dialog = openTypePicker();
         rows = typePickerRows(dialog);
         ticked = typePickerTicked(dialog);
         EXPECT_EQ(dialog.GetTitle(), "File Types");
         EXPECT_TRUE(dialog.searchField()->IsEmpty());
         test::pressKey(WXK_ESCAPE);
       }},
  });
  EXPECT_FALSE(FileTypesDialog::pick(nullptr, chosen, {}));
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(ticked, (Types{"image/png", "text/markdown"}));
  EXPECT_EQ(chosen, (Types{"text/markdown", "image/png"}));
}

// A typed extension lists its own types first, then the other types whose names contain the
// text; the text is trimmed and read without regard to case.
TEST(FileTypesDialogTest, SearchListsTheExtensionsTypesThenTypesContainingTheText) {
  struct Case {
    const char* typed;
    Types rows;
  };
  const Case cases[] = {
      {"wav", {"audio/wav", "audio/wave", "audio/x-wav", "application/x-shockwave-flash"}},
      {"png", {"image/png", "image/apng"}},
      {" MarkDown ", {"text/markdown", "text/x-markdown"}},
      {"x-mark", {"text/x-markdown"}},
      {"nothing-of-the-kind", {}},
  };
  Types chosen{"image/png"};
  std::vector<Types> seen;
  std::vector<Types> ticked;
  KeyScript script({
      {typePickerReady,
       [&] {
         FileTypesDialog& dialog = openTypePicker();
         for (const Case& c : cases) {
           typePickerSearch(dialog, c.typed);
           seen.push_back(typePickerRows(dialog));
           ticked.push_back(typePickerTicked(dialog));
         }
         test::pressKey(WXK_ESCAPE);
       }},
  });
  EXPECT_FALSE(FileTypesDialog::pick(nullptr, chosen, {}));
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].typed);
    EXPECT_EQ(seen[i], cases[i].rows);
    // The chosen type keeps its mark wherever it is listed.
    const bool listed =
        std::find(cases[i].rows.begin(), cases[i].rows.end(), "image/png") != cases[i].rows.end();
    EXPECT_EQ(ticked[i], listed ? Types{"image/png"} : Types{});
  }
}

// Ticks survive every change of the list: a type ticked and then searched away, a chosen type
// that the table does not know (never listed) and one unticked come back as chosen, sorted by
// character codes (upper case before lower case), when OK is clicked.
TEST(FileTypesDialogTest, OkHandsBackEveryTickSortedAlsoTypesNoLongerShown) {
  Types chosen{"text/markdown", "Vendor/Own-Type", "image/png"};
  Types unknownShown;
  KeyScript script({
      {typePickerReady,
       [&] {
         FileTypesDialog& dialog = openTypePicker();
         EXPECT_EQ(typePickerRow(dialog, "Vendor/Own-Type"), wxNOT_FOUND);
         typePickerSearch(dialog, "wav");
         typePickerTick(dialog, "audio/x-wav");
         typePickerSearch(dialog, "png");
         typePickerTick(dialog, "image/png");  // unticks it
         typePickerTick(dialog, "image/apng");
         typePickerSearch(dialog, "own-type");
         unknownShown = typePickerRows(dialog);
         test::clickOnly(dialog.FindWindow(wxID_OK));
       }},
  });
  ASSERT_TRUE(FileTypesDialog::pick(nullptr, chosen, {}));
  EXPECT_TRUE(unknownShown.empty());
  EXPECT_EQ(chosen, (Types{"Vendor/Own-Type", "audio/x-wav", "image/apng", "text/markdown"}));
}

// Cancel, Esc and closing the window leave the caller's list as it was, even after ticks.
TEST(FileTypesDialogTest, CancelEscAndCloseHandBackNothing) {
  enum class Leave { CancelButton, EscKey, CloseWindow };
  for (Leave leave : {Leave::CancelButton, Leave::EscKey, Leave::CloseWindow}) {
    SCOPED_TRACE(static_cast<int>(leave));
    Types chosen{"image/png"};
    KeyScript script({
        {typePickerReady,
         [&] {
           FileTypesDialog& dialog = openTypePicker();
           typePickerSearch(dialog, "wav");
           typePickerTick(dialog, "audio/wav");
           if (leave == Leave::CancelButton) {
             test::clickOnly(dialog.FindWindow(wxID_CANCEL));
           } else if (leave == Leave::EscKey) {
             dialog.searchField()->SetFocus();
             test::pressKey(WXK_ESCAPE);
           } else {
             dialog.Close();
           }
         }},
    });
    EXPECT_FALSE(FileTypesDialog::pick(nullptr, chosen, {}));
    EXPECT_EQ(chosen, Types{"image/png"});
  }
}

// "Detect" lists the types of the extensions in the panels, sorted and once each, and empties
// the search field; typing again goes back to the search; a tick made there is handed back.
TEST(FileTypesDialogTest, DetectListsTheTypesOfTheExtensionsPresent) {
  const Types present{"wav", "png", "unknown-ext", "wav", "md"};
  Types chosen;
  Types detectedRows;
  Types afterTyping;
  wxString fieldAfterDetect = "untouched";
  KeyScript script({
      {typePickerReady,
       [&] {
         FileTypesDialog& dialog = openTypePicker();
         EXPECT_TRUE(dialog.detectButton()->IsEnabled());
         typePickerSearch(dialog, "xml");
         test::clickOn(dialog.detectButton());
         waitFor([&] { return dialog.listBox()->GetCount() < 10; }, std::chrono::seconds(5));
         fieldAfterDetect = dialog.searchField()->GetValue();
         detectedRows = typePickerRows(dialog);
         typePickerTick(dialog, "audio/wave");
         typePickerSearch(dialog, "png");
         afterTyping = typePickerRows(dialog);
         dialog.searchField()->SetFocus();
         test::pressKey(WXK_RETURN);
       }},
  });
  ASSERT_TRUE(FileTypesDialog::pick(nullptr, chosen, present));
  EXPECT_EQ(fieldAfterDetect, "");
  EXPECT_EQ(detectedRows,
            (Types{"audio/wav", "audio/wave", "audio/x-wav", "image/png", "text/markdown"}));
  EXPECT_EQ(afterTyping, (Types{"image/png", "image/apng"}));
  EXPECT_EQ(chosen, Types{"audio/wave"});
}

// Without an extension the table knows, there is nothing to detect and the button stays off.
TEST(FileTypesDialogTest, DetectIsOffWithoutKnownExtensions) {
  for (const Types& present : {Types{}, Types{"unknown-ext", "another-one"}}) {
    SCOPED_TRACE(present.size());
    Types chosen;
    bool enabled = true;
    KeyScript script({
        {typePickerReady,
         [&] {
           enabled = openTypePicker().detectButton()->IsEnabled();
           test::pressKey(WXK_ESCAPE);
         }},
    });
    EXPECT_FALSE(FileTypesDialog::pick(nullptr, chosen, present));
    EXPECT_FALSE(enabled);
  }
}

}  // namespace
}  // namespace tsl
