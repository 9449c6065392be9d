#include "ui/popup_window.h"

#include "core/text.h"

#include "ui/confirm_dialog.h"
#include "ui/key_codes.h"
#include "ui/ui_fonts.h"

#include "support/gui_test.h"
#include "support/key_script.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

// Records which of its hooks the key handler called; closes are recorded and refused, so one
// window serves a whole table of keys.
class RecordingPopup : public PopupWindow {
 public:
  RecordingPopup() : PopupWindow(nullptr, "Popup", FontScope::Viewers) {
    field = new wxTextCtrl(contentPanel(), wxID_ANY);
    contentPanel()->GetSizer()->Add(field, 1, wxEXPAND);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      calls.push_back("close");
      if (event.CanVeto()) event.Veto();
    });
  }

  std::vector<std::string> calls;
  bool searchable = true;
  bool slash = true;
  bool escapeConsumed = false;
  wxTextCtrl* field = nullptr;

 protected:
  void focusContent() override { field->SetFocus(); }
  bool canSearch() const override { return searchable; }
  bool slashStartsSearch() const override { return slash; }
  void openSearch() override { calls.push_back("search"); }
  void searchAgain(bool forward) override { calls.push_back(forward ? "again+" : "again-"); }
  void applyFontScale() override { calls.push_back("font"); }
  bool handleEscape() override {
    calls.push_back("escape");
    return escapeConsumed;
  }
  bool handleOtherKey(wxKeyEvent& event) override {
    // The modifiers of a combination arrive as keys of their own first.
    if (!isModifierKey(event.GetKeyCode())) calls.push_back("other");
    return true;  // keeps typed characters out of the field
  }
};

class PopupWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    savedOffset = fontOffset(FontScope::Viewers);
    window = new RecordingPopup();
    window->applyInitialSize(20, wxDefaultSize);
    window->Show();
    window->Raise();
    window->deferFocus();
    ASSERT_TRUE(test::waitFor(
        [&] { return window->IsActive() && wxWindow::FindFocus() == window->field; }));
  }
  void TearDown() override {
    setFontOffset(FontScope::Viewers, savedOffset);
    window->Destroy();
    test::pumpEvents();
  }

  std::vector<std::string> press(int code, int modifiers = wxMOD_NONE) {
    window->calls.clear();
    wxUIActionSimulator sim;
    sim.Char(code, modifiers);
    // Every key of the table ends in exactly one recorded hook or a close.
    test::waitFor([&] { return !window->calls.empty(); }, std::chrono::seconds(5));
    test::pumpEvents();
    return window->calls;
  }

  RecordingPopup* window = nullptr;
  int savedOffset = 0;
};

using Calls = std::vector<std::string>;

TEST_F(PopupWindowTest, KeysReachTheirHooksInOrder) {
  struct Case {
    const char* what;
    bool searchable;
    bool escapeConsumed;
    int code;
    int modifiers;
    Calls calls;
  };
  const Case cases[] = {
      {"F10 closes", true, false, WXK_F10, wxMOD_NONE, {"close"}},
      {"Shift+F10 is not special", true, false, WXK_F10, wxMOD_SHIFT, {"other"}},
      {"Esc asks, then closes", true, false, WXK_ESCAPE, wxMOD_NONE, {"escape", "close"}},
      {"Ctrl+Esc too", true, false, WXK_ESCAPE, wxMOD_CONTROL, {"escape", "close"}},
      {"a consumed Esc keeps the window", true, true, WXK_ESCAPE, wxMOD_NONE, {"escape"}},
      {"F7 searches", true, false, WXK_F7, wxMOD_NONE, {"search"}},
      {"Shift+F7 searches", true, false, WXK_F7, wxMOD_SHIFT, {"search"}},
      {"Ctrl+F7 does not", true, false, WXK_F7, wxMOD_CONTROL, {"other"}},
      {"Alt+F searches", true, false, 'f', wxMOD_ALT, {"search"}},
      {"Ctrl+F does not", true, false, 'f', wxMOD_CONTROL, {"other"}},
      {"slash searches", true, false, '/', wxMOD_NONE, {"search"}},
      {"F3 searches forwards", true, false, WXK_F3, wxMOD_NONE, {"again+"}},
      {"Shift+F3 backwards", true, false, WXK_F3, wxMOD_SHIFT, {"again-"}},
      {"Ctrl+F3 is another key", true, false, WXK_F3, wxMOD_CONTROL, {"other"}},
      {"F7 without search", false, false, WXK_F7, wxMOD_NONE, {"other"}},
      {"Alt+F without search", false, false, 'f', wxMOD_ALT, {"other"}},
      {"slash without search", false, false, '/', wxMOD_NONE, {"other"}},
      {"F3 without search", false, false, WXK_F3, wxMOD_NONE, {"other"}},
      {"Ctrl+= zooms", true, false, '=', wxMOD_CONTROL, {"font"}},
      {"Ctrl+Alt+= is no zoom key", true, false, '=', wxMOD_CONTROL | wxMOD_ALT, {"other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->searchable = c.searchable;
    window->escapeConsumed = c.escapeConsumed;
    EXPECT_EQ(press(c.code, c.modifiers), c.calls);
  }
  EXPECT_TRUE(window->IsShown());
}

// F1 opens the help page that lies beside the program; a test program has none there, so the
// message box names the page that is missing where nothing at all used to happen.
TEST_F(PopupWindowTest, F1WithoutItsHelpPageSaysWhichPageIsMissing) {
  wxString message;
  test::KeyScript script({{[] { return test::focusedModal<ConfirmDialog>() != nullptr; },
                           [&] {
                             ConfirmDialog* box = test::focusedModal<ConfirmDialog>();
                             for (wxWindow* child : box->GetChildren()) {
                               if (auto* text = dynamic_cast<wxStaticText*>(child))
                                 message += text->GetLabelText();
                             }
                             box->EndModal(wxID_OK);
                           }}});
  wxUIActionSimulator sim;
  sim.Char(WXK_F1);
  ASSERT_TRUE(test::waitFor([&] { return script.done(); }));
  message.Replace("\n", " ");  // the box wraps its lines
  EXPECT_TRUE(message.Contains("share/tessaline/help.html is missing")) << message;
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(PopupWindowTest, SlashIsAnOrdinaryKeyWhenTheWindowSaysSo) {
  window->slash = false;
  EXPECT_EQ(press('/'), Calls{"other"});
}

TEST_F(PopupWindowTest, ZoomAtTheLimitIsConsumedWithoutRebuildingFonts) {
  setFontOffset(FontScope::Viewers, kMaxFontOffset);
  window->calls.clear();
  wxUIActionSimulator sim;
  sim.Char('=', wxMOD_CONTROL);
  // A key that reaches nothing shows no call; the F3 after it proves the first was handled.
  sim.Char(WXK_F3);
  ASSERT_TRUE(test::waitFor([&] { return !window->calls.empty(); }));
  EXPECT_EQ(window->calls, Calls{"again+"});
  EXPECT_EQ(fontOffset(FontScope::Viewers), kMaxFontOffset);

  EXPECT_EQ(press('-', wxMOD_ALT), Calls{"font"});
  EXPECT_EQ(fontOffset(FontScope::Viewers), kMaxFontOffset - 1);
}

TEST_F(PopupWindowTest, TheBusyTitleAppearsOnlyForALongSearch) {
  window->composeTitle("file.txt");
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Popup \u2014 file.txt"));
  // A search takes the composed title back and builds the busy title on the base title.
  window->setSearching(true);
  EXPECT_EQ(window->GetTitle(), "Popup");
  window->setSearching(true);  // no restart
  const wxString busy = "Popup" + wxString::FromUTF8(kSearchingSuffix);
  ASSERT_TRUE(test::waitFor([&] { return window->GetTitle() == busy; }));
  window->setSearching(false);
  EXPECT_EQ(window->GetTitle(), "Popup");

  // A search that ends before the delay never touches the title.
  window->SetTitle("Other");
  window->setSearching(true);
  window->setSearching(false);
  EXPECT_EQ(window->GetTitle(), "Other");
}

// A file name in a title reads as the lists show it: no raw line feed, no private-use
// characters for the bytes that are not UTF-8.
TEST_F(PopupWindowTest, TitlesShowNamesInTheListsForm) {
  window->SetTitle(wxString::FromUTF8("View \u2014 new\nline.txt"));
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("View \u2014 new\u240Aline.txt"));
  window->SetTitle(wxString::FromUTF8("View \u2014 ") + fromFileName("caf\xE9.txt"));
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("View \u2014 caf\uFFFD.txt"));
  window->composeTitle("a\tb");
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("View \u2014 caf\uFFFD.txt \u2014 a\u2409b"));
  window->composeTitle(wxString());
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("View \u2014 caf\uFFFD.txt"));
}

TEST_F(PopupWindowTest, InitialSizeFollowsTheLineHeightWhenNothingIsRemembered) {
  window->applyInitialSize(0, wxSize(0, 500));  // 0 lines count as 1, 0x500 as none
  EXPECT_EQ(window->GetMinClientSize(), wxSize(window->FromDIP(600), 12));
  window->applyInitialSize(20, wxSize(700, 400));
  EXPECT_EQ(window->GetMinClientSize(), wxSize(window->FromDIP(600), 240));
  EXPECT_EQ(window->GetClientSize(), window->FromDIP(wxSize(700, 400)));
}

// A window opens centred over its parent, as the toolkit centres windows; over the display's
// work area when the parent is off the display, its top left corner on the display.
TEST(PopupWindowPlace, OpensCentredOverItsParentOrTheDisplay) {
  class Plain : public PopupWindow {
   public:
    explicit Plain(wxWindow* parent) : PopupWindow(parent, "Plain", FontScope::Viewers) {}

   protected:
    void focusContent() override {}
  };
  auto* parent = new wxFrame(nullptr, wxID_ANY, "Parent", wxPoint(100, 80), wxSize(900, 700));
  parent->Show();
  ASSERT_TRUE(test::waitFor([&] { return parent->IsShownOnScreen(); }));
  auto* popup = new Plain(parent);
  const auto centre = [](const wxRect& rect) {
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
  };
  popup->applyInitialSize(20, wxSize(400, 300));
  const wxPoint over = centre(parent->GetScreenRect());
  EXPECT_NEAR(centre(popup->GetRect()).x, over.x, 1);
  EXPECT_NEAR(centre(popup->GetRect()).y, over.y, 1);

  parent->Move(-5000, -5000);
  test::pumpEvents();
  popup->applyInitialSize(20, wxSize(400, 300));
  const wxRect area = wxDisplay(0u).GetClientArea();
  EXPECT_TRUE(area.Contains(popup->GetRect().GetTopLeft())) << popup->GetRect().x;
  EXPECT_NEAR(centre(popup->GetRect()).x, centre(area).x, 1);
  EXPECT_NEAR(centre(popup->GetRect()).y, centre(area).y, 1);
  popup->Destroy();
  parent->Destroy();
  test::pumpEvents();
}

}  // namespace
}  // namespace tsl
