#include "textview/hex_search_dialog.h"

#include "core/byte_source.h"
#include "core/history_list.h"
#include "textview/hex_view.h"
#include "ui/clipboard.h"
#include "ui/history_field.h"

#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/ui_actions.h"
#include "textview/controls_inside.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::controlsInside;
using test::KeyScript;
using test::pressKey;
using test::typeText;

class SearchDialogBytes final : public ByteSource {
 public:
  explicit SearchDialogBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool sizeKnown() const override { return true; }
  bool randomAccess() const override { return true; }
  std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t length) override {
    if (!buffer || offset < 0 || offset >= size()) return 0;
    const std::int64_t n = std::min(length, size() - offset);
    std::copy_n(bytes_.data() + offset, n, static_cast<char*>(buffer));
    return n;
  }
  const std::uint8_t* data() const override {
    return reinterpret_cast<const std::uint8_t*>(bytes_.data());
  }
  bool backingFileShrank() const override { return false; }
  wxString name() const override { return "bytes"; }

 private:
  std::string bytes_;
};

HexSearchDialog* hexSearchDialog() { return test::focusedModal<HexSearchDialog>(); }

// The line shown, with the dialog up and focused.
bool lineIs(const char* utf8) {
  HexSearchDialog* dialog = hexSearchDialog();
  return dialog && dialog->patternField()->GetValue() == wxString::FromUTF8(utf8);
}

wxString modeShown() { return hexSearchDialog()->modeLabel()->GetLabel(); }

// The look around the cursor colours the line once it comes back.
bool lineColourIs(const wxColour& colour) {
  HexSearchDialog* dialog = hexSearchDialog();
  return dialog && dialog->patternField()->GetForegroundColour() == colour;
}

const wxColour kAmberLine(255, 212, 0);
const wxColour kRedLine(255, 90, 90);

// A hex view over a small file: "MZ" and "PE" at 100, "café" in UTF-8 at 160.
class HexSearchDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string bytes(256, '\0');
    bytes.replace(100, 4, "MZPE");
    bytes.replace(160, 5, "caf\xc3\xa9");
    frame = new wxFrame(nullptr, wxID_ANY, "hex", wxPoint(40, 40), wxSize(700, 400));
    view = new HexView(frame, FontScope::Hex);
    view->setSource(std::make_unique<SearchDialogBytes>(bytes), "bytes");
    frame->Show();
    ASSERT_TRUE(test::waitFor([&] { return view->pageRows() > 4; }));
    HistoryList::get(HistoryKind::HexSearch).assign({});
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  wxFrame* frame = nullptr;
  HexView* view = nullptr;
};

// Typed keys become spaced bytes and text mode; Enter finds the bytes from the cursor and
// closes the dialog; the history keeps the compact pattern.
TEST_F(HexSearchDialogTest, TypedPatternIsShownAndFound) {
  wxString insideQuotes, afterQuotes;
  {
    KeyScript script({
        {[] { return hexSearchDialog() != nullptr && controlsInside(hexSearchDialog()); },
         [] { typeText("4d 5a \"PE"); }},
        {[] { return lineIs("4d 5a \"PE"); },
         [&] {
           insideQuotes = modeShown();
           typeText("\"");
         }},
        {[] { return lineIs("4d 5a \"PE\""); },
         [&] {
           afterQuotes = modeShown();
           pressKey(WXK_RETURN);
         }},
    });
    HexSearchDialog dialog(frame, view);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  }
  EXPECT_EQ(insideQuotes, "text mode");
  EXPECT_EQ(afterQuotes, "");
  // Found at once, or in the background when Enter came before the look.
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == 100; }));
  EXPECT_EQ(view->cursorLength(), 4);
  EXPECT_EQ(HistoryList::get(HistoryKind::HexSearch).entries(),
            std::vector<wxString>{"4d5a\"PE\""});
}

// The line turns amber when the bytes lie only behind the cursor and red when they are
// nowhere; Enter on bytes that are nowhere keeps the dialog open; Shift+Enter searches back.
TEST_F(HexSearchDialogTest, ColoursTheLineByWhereTheBytesAreAndSearchesBackwards) {
  view->setCursor(200, false, 1);
  wxColour behind, nowhere, restored;
  bool behindBold = false;
  {
    KeyScript script({
        {[] { return hexSearchDialog() != nullptr; }, [] { typeText("4d5a"); }},
        {[] { return lineIs("4d 5a") && lineColourIs(kAmberLine); },
         [&] {
           HistoryField* field = hexSearchDialog()->patternField();
           behind = field->GetForegroundColour();
           behindBold = field->GetFont().GetWeight() == wxFONTWEIGHT_BOLD;
           typeText("ff");
         }},
        {[] { return lineIs("4d 5a ff") && lineColourIs(kRedLine); },
         [&] {
           nowhere = hexSearchDialog()->patternField()->GetForegroundColour();
           pressKey(WXK_RETURN);
           pressKey(WXK_BACK);
         }},
        // Had Enter closed the dialog, Backspace would not have reached the line.
        {[] { return lineIs("4d 5a f"); }, [&] { pressKey(WXK_BACK); }},
        {[] { return lineIs("4d 5a") && lineColourIs(kAmberLine); },
         [&] {
           restored = hexSearchDialog()->patternField()->GetForegroundColour();
           pressKey(WXK_RETURN, wxMOD_SHIFT);
         }},
    });
    HexSearchDialog dialog(frame, view);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  }
  EXPECT_EQ(behind, kAmberLine);
  EXPECT_TRUE(behindBold);
  EXPECT_EQ(nowhere, kRedLine);
  EXPECT_EQ(restored, kAmberLine);
  EXPECT_EQ(view->cursor(), 100);
}

// Keys edit the cells, not the text: a pending space goes first on Backspace, a quote after
// half a byte is refused, arrows step over the spacing. A pasted "café" is its UTF-8 bytes.
TEST_F(HexSearchDialogTest, KeysEditCellsAndPastedTextIsUtf8) {
  ASSERT_TRUE(copyTextToClipboard(wxString::FromUTF8("\"caf\xc3\xa9\"")));
  {
    KeyScript script({
        {[] { return hexSearchDialog() != nullptr; }, [] { typeText("4d "); }},
        {[] { return lineIs("4d "); },
         [] {
           pressKey(WXK_BACK);
           typeText("4\"");
           pressKey(WXK_LEFT);
           pressKey(WXK_LEFT);
           typeText("0");
         }},
        {[] { return lineIs("40 d4"); },
         [] {
           EXPECT_EQ(hexSearchDialog()->patternField()->GetInsertionPoint(), 3);
           pressKey(WXK_END);
           pressKey(WXK_BACK);
           pressKey(WXK_BACK);
           pressKey(WXK_BACK);
           pressKey(WXK_BACK);
           pressKey('V', wxMOD_CONTROL);
         }},
        {[] { return lineIs("\"caf\xc3\xa9\""); }, [] { pressKey(WXK_RETURN); }},
    });
    HexSearchDialog dialog(frame, view);
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  }
  ASSERT_TRUE(test::waitFor([&] { return view->cursor() == 160; }));
  EXPECT_EQ(view->cursorLength(), 5);
}

// A click puts the caret on the cell boundary nearest to where the toolkit put the insertion
// point: past the text, after the last cell.
TEST_F(HexSearchDialogTest, AClickMovesTheCaretBetweenCells) {
  test::PointerBack pointerBack;
  {
    KeyScript script({
        {[] { return hexSearchDialog() != nullptr; },
         [] {
           typeText("4d5a");
           pressKey(WXK_HOME);
         }},
        {[] { return lineIs("4d 5a") && hexSearchDialog()->pattern().caret() == 0; },
         [] { test::clickOnly(hexSearchDialog()->patternField()); }},
        {[] { return hexSearchDialog()->pattern().caret() == 4; }, [] { typeText("0"); }},
        {[] { return lineIs("4d 5a 0"); }, [] { pressKey(WXK_ESCAPE); }},
    });
    HexSearchDialog dialog(frame, view);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  }
}

// A later opening shows the newest pattern selected, so a key replaces it; Esc empties the
// line and cancels without touching the history.
TEST_F(HexSearchDialogTest, RecalledPatternIsReplacedAndEscCancels) {
  HistoryList& history = HistoryList::get(HistoryKind::HexSearch);
  history.firstUse();
  history.assign({"4d5a\"PE\""});
  wxString lineAfterEsc = "unset";
  {
    KeyScript script({
        {[] {
           HexSearchDialog* dialog = hexSearchDialog();
           long from = 0, to = 0;
           if (dialog) dialog->patternField()->GetSelection(&from, &to);
           return dialog && lineIs("4d 5a \"PE\"") && from == 0 && to == 10;
         },
         [] { typeText("7"); }},
        {[] { return lineIs("7"); }, [] { pressKey(WXK_ESCAPE); }},
    });
    HexSearchDialog dialog(frame, view);
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    lineAfterEsc = dialog.patternField()->GetValue();
  }
  EXPECT_EQ(lineAfterEsc, "");
  EXPECT_EQ(history.entries(), std::vector<wxString>{"4d5a\"PE\""});
  EXPECT_EQ(view->cursor(), -1);
}

}  // namespace
}  // namespace tsl
