/*
 * Opens ConfirmDialog modally and answers it with simulated keys, clicks and close requests, then
 * checks the index it returns, the check box state it hands back and the way its message is laid
 * out. Each test gives askDriven a callback that works on the open dialog and ends with input that
 * closes it, so the answer can be compared afterwards. The layout tests read the wrapped label
 * from inside the callback and compare it with widths measured in pixels.
 */
#include "ui/confirm_dialog.h"

#include "ui/dialog_metrics.h"

#include "support/driven_confirm.h"
#include "support/gui_test.h"
#include "support/own_screen.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace tsl {
namespace {

// Asks, and while the dialog is up runs drive as the user would.
int askDriven(const std::vector<wxString>& labels, int defaultIndex, int escapeIndex,
              const std::function<void(ConfirmDialog&)>& drive,
              const wxString& message = "Replace the file?", const wxString& checkLabel = {},
              bool* checkState = nullptr) {
  // The box exists only if checkLabel is not empty. checkState works both ways: the box starts
  // from it, and the final value comes back through it. The value that ask returns is the index of
  // the answering button, which is what the tests compare.
  return test::askDriven(
      [&] {
        return ConfirmDialog::ask(nullptr, message, labels, defaultIndex, escapeIndex, checkLabel,
                                  checkState);
      },
      drive);
}

// The simulator sends the key to whichever window has the focus and not to the dialog by name, so
// the dialog has to be up and active when this runs.
void typeKey(int code, int modifiers = wxMOD_NONE) {
  wxUIActionSimulator sim;
  sim.Char(code, modifiers);
}

// Aims at the middle of the window in screen coordinates, since the simulator moves the real
// pointer. The events are pumped between the move and the click so that the window has seen the
// pointer arrive before the button goes down.
void clickOn(wxWindow* window) {
  wxUIActionSimulator sim;
  sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
  test::pumpEvents();
  sim.MouseClick();
}

const std::vector<wxString> kReplaceCancel{"Replace", "Cancel"};

// Button 1 is both the default and the escape answer, so Enter, Esc and the close box all give 1.
// The answer 0 can only come from a key or click that really picked Replace.
TEST(ConfirmDialogTest, AnswersFromTheKeyboardAndTheMouse) {
  struct Case {
    const char* what;
    std::function<void(ConfirmDialog&)> drive;
    int answer;
  };
  const Case cases[] = {
      {"Enter presses the default", [](ConfirmDialog&) { typeKey(WXK_RETURN); }, 1},
      {"Esc", [](ConfirmDialog&) { typeKey(WXK_ESCAPE); }, 1},
      {"the close box", [](ConfirmDialog& d) { d.Close(); }, 1},
      {"a click", [](ConfirmDialog& d) { clickOn(d.buttonList()[0]); }, 0},
      {"R, a first letter", [](ConfirmDialog&) { typeKey('R'); }, 0},
      {"C", [](ConfirmDialog&) { typeKey('c'); }, 1},
      {"Right wraps, then Space",
       [](ConfirmDialog&) {
         // Button 1 is current at the start. Right steps past the end to button 0, and Space then
         // presses the button that is current, not the default.
         typeKey(WXK_RIGHT);
         typeKey(WXK_SPACE);
       },
       0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(askDriven(kReplaceCancel, 1, 1, c.drive), c.answer) << c.what;
}

// An escape index of -1 falls back to the last button, so Esc among three labels answers 2. With
// no labels there is no button to answer for, and the result is -1.
TEST(ConfirmDialogTest, OutOfRangeIndexesFallBack) {
  // Starts at a value that is no button, so a callback that never ran cannot pass for button 0.
  int current = -1;
  EXPECT_EQ(askDriven(kReplaceCancel, 5, 1,
                      [&](ConfirmDialog& d) {
                        current = d.currentButton();
                        typeKey(WXK_RETURN);
                      }),
            0);
  EXPECT_EQ(current, 0) << "default 5 of two makes the first current";
  EXPECT_EQ(askDriven({"Yes", "No", "Later"}, 0, -1, [](ConfirmDialog&) { typeKey(WXK_ESCAPE); }),
            2);
  EXPECT_EQ(askDriven({}, 0, 0, [](ConfirmDialog&) { typeKey(WXK_ESCAPE); }), -1);
}

// Three dialogs in turn: a mnemonic ticks an empty box, a box given true starts ticked, and an
// empty label makes no box and leaves the caller's variable alone.
TEST(ConfirmDialogTest, CheckBoxAnswersItsMnemonicAndTravelsOut) {
  const wxString label = "&Don't Warn About Elevated Privileges";
  bool state = false;
  bool stillOpen = false;
  EXPECT_EQ(askDriven(
                {"OK"}, 0, 0,
                [&](ConfirmDialog& d) {
                  // The mnemonic is reported as a capital D while the key typed next is a small d,
                  // so the match has to ignore case.
                  EXPECT_EQ(d.checkMnemonic(), 'D');
                  typeKey('d');
                  // The tick arrives through the event queue and has to be waited for. IsModal
                  // then tells that the same key did not also end the dialog.
                  stillOpen = test::waitFor([&] { return d.checkBoxControl()->GetValue(); });
                  stillOpen = stillOpen && d.IsModal();
                  typeKey(WXK_RETURN);
                },
                "Running as root.", label, &state),
            0);
  EXPECT_TRUE(stillOpen) << "D ticks the box and presses no button";
  EXPECT_TRUE(state);

  state = true;
  askDriven(
      {"OK"}, 0, 0,
      [](ConfirmDialog& d) {
        EXPECT_TRUE(d.checkBoxControl()->GetValue()) << "the box starts from the state given";
        typeKey(WXK_ESCAPE);
      },
      "Running as root.", label, &state);
  EXPECT_TRUE(state);

  // Starts as true so that writing back false for a box that does not exist would be noticed.
  bool untouched = true;
  askDriven(
      {"OK"}, 0, 0,
      [](ConfirmDialog& d) {
        EXPECT_EQ(d.checkBoxControl(), nullptr);
        EXPECT_EQ(d.checkMnemonic(), 0);
        typeKey(WXK_RETURN);
      },
      "No box.", wxString(), &untouched);
  EXPECT_TRUE(untouched);
}

// The check box could take the focus too, yet four forward steps must not land on it. With two
// buttons the current index runs 0, 1, 0, 1, 0, so it ends where it began; a stop on the box would
// shift that count.
TEST(ConfirmDialogTest, TabAndArrowsStayOnTheButtons) {
  askDriven(
      {"Yes", "No"}, 0, 1,
      [](ConfirmDialog& d) {
        for (int code : {WXK_TAB, WXK_TAB, WXK_DOWN, WXK_TAB}) {
          typeKey(code);
          test::pumpEvents();
          // The cast gives null for the check box and for no focus at all, so the wait succeeds
          // only on a button.
          EXPECT_TRUE(test::waitFor([&] { return dynamic_cast<wxButton*>(wxWindow::FindFocus()); }))
              << code;
        }
        EXPECT_EQ(d.currentButton(), 0);
        typeKey(WXK_ESCAPE);
      },
      "Go on?", "&Remember", nullptr);
}

// Looks at direct children only and takes the first static text, so it relies on the message
// coming before other labels and not sitting in a nested panel. Null if there is none.
wxStaticText* messageText(ConfirmDialog& dialog) {
  for (wxWindow* child : dialog.GetChildren())
    if (auto* text = dynamic_cast<wxStaticText*>(child)) return text;
  return nullptr;
}

// Measures in pixels with the label's own font. The zero escape character turns escaping off in
// wxSplit, so a backslash in the text stays an ordinary character. An empty label gives 0.
int widestLine(wxStaticText* text) {
  int widest = 0;
  for (const wxString& line : wxSplit(text->GetLabelText(), '\n', '\0'))
    widest = std::max(widest, text->GetTextExtent(line).GetWidth());
  return widest;
}

// A line of about the given width in dialog units, made of words.
wxString lineOfWidth(wxWindow* window, int units) {
  // A word is added as long as the longer line stays below the width, so the result is narrower
  // than asked by at most about one word. Each word brings a space before it, and Mid drops the
  // first of them.
  wxString line;
  while (window->GetTextExtent(line + " word").GetWidth() < dialogLength(units, window))
    line += " word";
  return line.Mid(1);
}

TEST(ConfirmDialogTest, MessagesWrapOnlyBeyondTheirLimitAndShowAmpersands) {
  // The frame takes on the dialog's point size, so that lines built and measured here have the
  // same width as inside the dialog. With the default font, 500 and 700 units would not be what
  // the dialog sees.
  wxFrame probe(nullptr, wxID_ANY, "probe");
  wxFont font = probe.GetFont();
  font.SetPointSize(dialogPointSize());
  probe.SetFont(font);
  const wxString medium = lineOfWidth(&probe, 500);
  const wxString wide = lineOfWidth(&probe, 700);
  const int wrapAt = dialogLength(420, &probe);

  askDriven(
      {"OK"}, 0, 0,
      [&](ConfirmDialog& d) {
        EXPECT_EQ(messageText(d)->GetLabelText(), medium) << "500 units stay on one line";
        typeKey(WXK_RETURN);
      },
      medium);
  askDriven(
      {"OK"}, 0, 0,
      [&](ConfirmDialog& d) {
        wxStaticText* text = messageText(d);
        EXPECT_GT(text->GetLabelText().Freq('\n'), 0u);
        EXPECT_LE(widestLine(text), wrapAt) << "700 units wrap at 420, not at 640";
        // The lower bound catches text broken far too early. If the limit came to 420 pixels, the
        // widest line would have to be more than 315 and no more than 420.
        EXPECT_GT(widestLine(text), wrapAt * 3 / 4);
        typeKey(WXK_RETURN);
      },
      wide);
  askDriven(
      {"OK"}, 0, 0,
      [&](ConfirmDialog& d) {
        // GetLabelText leaves out mnemonic marks, so an ampersand not escaped on its way into the
        // label would be missing here.
        EXPECT_EQ(messageText(d)->GetLabelText(), "A & B");
        typeKey(WXK_RETURN);
      },
      "A & B");
}

// A name with nowhere to break (one 300-byte word) is broken where it must be: the dialog
// stays on the screen and every character of the name and the reason after it can be read.
TEST(ConfirmDialogTest, AWordWiderThanTheDialogIsBrokenSoAllOfItShows) {
  const wxString folder = "/srv/place/" + wxString('n', 300);
  const wxString message = "Could not create " + folder + "/inner\n\nFile name too long";
  askDriven(
      {"OK"}, 0, 0,
      [&](ConfirmDialog& d) {
        wxStaticText* text = messageText(d);
        wxString shown = text->GetLabelText();
        // The message brings two breaks of its own, so more than three means that wrapping added
        // at least two.
        EXPECT_GT(shown.Freq('\n'), 3u);
        // A line wider than the control would be cut off at its edge even if the dialog itself
        // fitted the screen.
        EXPECT_LE(widestLine(text), text->GetClientSize().GetWidth());
        // Breaks take the place of spaces or come between characters; none is left out.
        wxString words = message;
        for (wxString* t : {&shown, &words}) {
          t->Replace("\n", "");
          t->Replace(" ", "");
        }
        EXPECT_EQ(shown, words);
        // The client area leaves out desktop panels, so the dialog has to fit into the usable part
        // of the display.
        const wxRect screen = wxDisplay(&d).GetClientArea();
        EXPECT_TRUE(screen.Contains(d.GetScreenRect()))
            << d.GetScreenRect().x << "," << d.GetScreenRect().width << " on " << screen.width;
        typeKey(WXK_RETURN);
      },
      message);
}

// With a large desktop font on a small laptop's screen, the notice F1 gives when no browser
// opens the help page (a long name early in it, wider than the wrapping width) lies within the
// screen, and the sentence after the name wraps and shows whole.
TEST(ConfirmDialogTest, ALargeDesktopFontKeepsALongNoticeWithinTheScreenAndWhole) {
  test::TempDir config;
  std::filesystem::create_directories(config.path() + "/gtk-3.0");
  std::ofstream(config.path() + "/gtk-3.0/settings.ini") << "[Settings]\ngtk-font-name=Sans 14\n";
  const char* was = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards was serves only
  // to tell a variable that was not set from one that was empty.
  const std::string before = was ? was : "";
  // GTK looks for gtk-3.0/settings.ini below this directory when it starts, so the variable has to
  // be set before the rerun.
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  // Where this returns true, the environment is put back and the test ends. The checks further
  // down run where it returns false.
  const bool here = test::rerunOnScreen("1024x600");
  if (here) {
    if (was)
      setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    return;
  }
  // Confirms that the font from settings.ini is in use; with a smaller one the layout checks would
  // not test the case meant here.
  ASSERT_EQ(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize(), 14);
  // The quotation marks lie outside ASCII, and a plain conversion to wxString would depend on the
  // locale. The text has no breaks of its own, so those counted later come from wrapping.
  const wxString message = wxString::FromUTF8(
      "The help page /home/someone/.local/opt/tessaline-1.0/share/tessaline/help.html could not "
      "be opened: Failed to find default application for content type \u2018text/html\u2019. "
      "Open it in a web browser, or register one for web pages.");
  askDriven(
      {"OK"}, 0, 0,
      [&](ConfirmDialog& d) {
        wxStaticText* text = messageText(d);
        const wxRect screen = wxDisplay(&d).GetClientArea();
        EXPECT_TRUE(screen.Contains(d.GetScreenRect()))
            << d.GetScreenRect().x << "," << d.GetScreenRect().width << " on " << screen.width;
        EXPECT_LE(widestLine(text), text->GetClientSize().GetWidth());
        // With 1024 usable pixels, for example, the dialog has to be narrower than 768.
        EXPECT_LT(d.GetSize().x, screen.width * 3 / 4) << "a notice as wide as the screen";
        // Every line is wrapped, not only the one before the long name.
        EXPECT_GT(text->GetLabelText().Freq('\n'), 2u);
        wxString shown = text->GetLabelText();
        wxString words = message;
        for (wxString* t : {&shown, &words}) {
          t->Replace("\n", "");
          t->Replace(" ", "");
        }
        EXPECT_EQ(shown, words);
        typeKey(WXK_RETURN);
      },
      message);
}

}  // namespace
}  // namespace tsl
