// The Find Files dialog driven with real keys: what each mode shows, the checks while typing,
// which groups the type boxes show, what OK compiles, and what the next dialog starts from.
#include "ops/find_files_dialog.h"

#include "core/history_list.h"
#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/ui_actions.h"
#include "ui/history_field.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>

namespace tsl {
namespace {

using test::waitFor;
using Mode = FindFilesDialog::Mode;

// Shows the dialog modally and, once its name field holds the keyboard focus, runs drive.
int showFindFilesDriven(FindFilesDialog& dialog, const std::function<void()>& drive) {
  return test::runModalDriven(
      dialog, [&] { return test::fieldHasFocus(dialog, dialog.nameField()); }, drive,
      [&] { return dialog.ShowModal(); });
}

void typeFindText(const std::string& text) {
  wxUIActionSimulator sim;
  sim.Text(text.c_str());
  test::pumpEvents();
}

bool findOkEnabled(FindFilesDialog& dialog) {
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  return ok && ok->IsEnabled();
}

class FindFilesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    FindFilesDialog::rememberedFields() = FindFilesDialog::Fields{};
    HistoryList::get(HistoryKind::FindName).assign({});
  }
};

// A names-only search typed and accepted with Enter compiles the typed mask, asks for every
// kind of entry, and is what the next dialog starts from.
TEST_F(FindFilesDialogTest, TypedMaskAndEnterGiveCriteriaForThatMask) {
  FindFilesDialog dialog(nullptr, "/tmp", Mode::FindFiles);
  const int result = showFindFilesDriven(dialog, [&] {
    typeFindText("*.txt");
    ASSERT_TRUE(waitFor([&] { return dialog.nameField()->GetValue() == "*.txt"; }));
    test::typeKey(WXK_RETURN);
  });
  ASSERT_EQ(result, wxID_OK);
  ASSERT_TRUE(dialog.criteria.nameMatch);
  EXPECT_TRUE(dialog.criteria.nameMatch("notes.txt"));
  EXPECT_FALSE(dialog.criteria.nameMatch("notes.md"));
  EXPECT_FALSE(dialog.criteria.nameExclude);
  EXPECT_TRUE(dialog.criteria.typeFile && dialog.criteria.typeDir && dialog.criteria.typeArchive);
  EXPECT_EQ(FindFilesDialog::rememberedFields().nameMatch, "*.txt");
  EXPECT_EQ(HistoryList::get(HistoryKind::FindName).entries().back(), "*.txt");
}

}  // namespace
}  // namespace tsl
