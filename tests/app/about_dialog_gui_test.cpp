// The About box opened with Shift+F1 in the real main window, and the Licenses dialog opened
// from it with its button.
#include "app/about_data.h"
#include "app/about_dialog.h"
#include "app/main_frame_fixture.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/ui_actions.h"
#include "ui/dialog_metrics.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <vector>

namespace tsl {
namespace {

std::vector<wxString> aboutTexts(wxWindow* dialog) {
  std::vector<wxString> texts;
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel());
    if (auto* link = dynamic_cast<wxGenericHyperlinkCtrl*>(child)) texts.push_back(link->GetURL());
    // The texts may lie in a scrolled area of their own.
    if (!child->IsTopLevel())
      for (const wxString& inner : aboutTexts(child)) texts.push_back(inner);
  }
  return texts;
}

bool holds(const std::vector<wxString>& texts, const wxString& wanted) {
  return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

wxButton* buttonLabelled(wxWindow* dialog, const wxString& label) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child); button && button->GetLabel() == label) {
      return button;
    }
  }
  return nullptr;
}

// The open modal dialog of type T, focused or not: clicks need no keyboard focus, which a
// bare X server gives a second nested dialog only now and then.
template <class T>
T* shownModal() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsModal()) return dialog;
  }
  return nullptr;
}

using AboutDialogTest = MainFrameTest;

TEST_F(AboutDialogTest, ShiftF1ShowsTheProgramAndLicensesListsEveryComponent) {
  open();
  std::vector<wxString> texts;
  wxString title;
  wxSize logoSize;
  int clientHeight = 0;
  wxString listText;
  bool listFits = false;
  wxString licensesTitle;
  test::KeyScript script(
      {{[] { return test::focusedModal<AboutDialog>() != nullptr; },
        [&] {
          AboutDialog* about = test::focusedModal<AboutDialog>();
          title = about->GetTitle();
          texts = aboutTexts(about);
          if (about->logo()) logoSize = about->logo()->GetSize();
          clientHeight = about->GetClientSize().GetHeight();
          test::clickOnly(buttonLabelled(about, "Licenses"));
        }},
       {[] { return shownModal<LicensesDialog>() != nullptr; },
        [&] {
          LicensesDialog* licenses = shownModal<LicensesDialog>();
          licensesTitle = licenses->GetTitle();
          wxTextCtrl* list = licenses->list();
          listText = list->GetValue();
          // The whole list shows: the field's bottom edge lies at or below its last line of
          // text, as the field lays the lines out in whatever fonts the machine has.
          long column = 0, lastLine = 0;
          list->PositionToXY(list->GetLastPosition(), &column, &lastLine);
          if (lastLine > 0 && list->GetLineLength(lastLine) == 0) --lastLine;
          long bottomColumn = 0, bottomLine = 0;
          const wxTextCtrlHitTestResult bottom = list->HitTest(
              wxPoint(2, list->GetClientSize().GetHeight() - 2), &bottomColumn, &bottomLine);
          listFits = bottom != wxTE_HT_UNKNOWN && bottomLine >= lastLine;
          test::clickOnly(licenses->FindWindow(wxID_OK));
        }},
       {[] { return !shownModal<LicensesDialog>() && shownModal<AboutDialog>(); },
        [] { test::clickOnly(shownModal<AboutDialog>()->FindWindow(wxID_OK)); }}},
      std::chrono::seconds(30));
  press(WXK_F1, wxMOD_SHIFT);
  ASSERT_TRUE(test::waitFor([&] { return script.done() && !shownModal<AboutDialog>(); }));

  EXPECT_EQ(title, "About Tessaline");
  EXPECT_TRUE(holds(texts, wxString::FromUTF8("Tessaline™")));
  EXPECT_TRUE(holds(texts, "Version 0.1.3"));
  EXPECT_TRUE(holds(texts, "https://tessaline.example"));
  EXPECT_TRUE(holds(texts, " for full license and donation details."));
  EXPECT_TRUE(holds(texts, " for application help."));
  // The logo fills the dialog's height at its proportions.
  EXPECT_EQ(logoSize.GetHeight(), clientHeight);
  EXPECT_GE(logoSize.GetHeight(), dialogLength(240, frame));
  EXPECT_NEAR(logoSize.GetWidth(), logoSize.GetHeight() * 140.0 / 240.0, 2.0);

  EXPECT_EQ(licensesTitle, "Licenses");
  EXPECT_EQ(listText.utf8_string(), componentListText());
  EXPECT_TRUE(listFits);
  EXPECT_TRUE(frame->IsActive() || test::waitFor([&] { return frame->IsActive(); }));
}

}  // namespace
}  // namespace tsl
