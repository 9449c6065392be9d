#include "textview/minimap.h"

#include "support/gui_test.h"
#include "support/screen_pixels.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <cmath>
#include <string>

namespace tsl {
namespace {

const wxColour kAccent(60, 166, 196);

// An owner as the editor and diff windows are: a frame whose only content is the pane, and
// whose size handler lets the pane decide about the map.
class MiniMapPaneTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "map", wxPoint(20, 20), wxDefaultSize);
    editor = new wxStyledTextCtrl(frame);
    std::string text;
    for (int i = 0; i < 600; ++i) text += fmt::format("line {} of the text\n", i);
    editor->SetText(text);
    frame->SetSizer(pane.create(frame, editor, kAccent));
    frame->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      event.Skip();
      pane.fitWidth(frame->GetClientSize().x);
    });
    frame->SetClientSize(frame->FromDIP(wxSize(1200, 600)));
    frame->Show();
    frame->Raise();
    ASSERT_TRUE(test::waitFor([&] {
      return editor->LinesOnScreen() > 10 && pane.minimap && pane.minimap->GetSize().y > 100 &&
             pane.minimap->zoneFirstLine() == 0;
    }));
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    test::pumpEvents();
  }

  MiniMap* map() const { return pane.minimap; }
  // The frame's width as the X server last told the toolkit.
  int serverWidth() const {
    return gdk_window_get_width(gtk_widget_get_window(frame->GetHandle()));
  }
  bool zoneMatchesEditor() const {
    return map()->zoneFirstLine() == editor->GetFirstVisibleLine() &&
           map()->zoneLastLine() == editor->GetFirstVisibleLine() + editor->LinesOnScreen() - 1;
  }
  // Where a map line is drawn, in screen coordinates, halfway across the map.
  wxPoint screenPointOfMapLine(int line) const {
    const int height = map()->TextHeight(0);
    const int y = (line - map()->GetFirstVisibleLine()) * height + height / 2;
    return map()->ClientToScreen(wxPoint(map()->GetClientSize().x / 2, y));
  }

  MiniMapPane pane;
  wxFrame* frame = nullptr;
  wxStyledTextCtrl* editor = nullptr;
};

TEST_F(MiniMapPaneTest, MapShowsTheEditorsDocumentWithoutTakingItOver) {
  ASSERT_EQ(map()->GetDocPointer(), editor->GetDocPointer());
  EXPECT_EQ(map()->GetZoom(), MiniMap::kZoom);
  EXPECT_FALSE(editor->GetUseVerticalScrollBar());

  editor->SetFocus();
  ASSERT_TRUE(test::waitFor([&] {
    if (!frame->IsActive()) frame->Raise();
    return frame->IsActive() && wxWindow::FindFocus() == editor;
  }));
  editor->DocumentStart();
  wxUIActionSimulator().Text("typed");
  ASSERT_TRUE(test::waitFor([&] { return map()->GetLine(0).StartsWith("typedline 0"); }));

  // Clicks and keys on the map never reach the document.
  const wxString before = editor->GetText();
  test::PointerBack pointerBack;
  wxUIActionSimulator mouse;
  mouse.MouseMove(screenPointOfMapLine(2));
  test::waitFor([&] { return wxGetMousePosition() == screenPointOfMapLine(2); });
  mouse.MouseDblClick();
  mouse.MouseClick(wxMOUSE_BTN_MIDDLE);
  test::pumpEvents();
  EXPECT_NE(wxWindow::FindFocus(), map());
  EXPECT_EQ(editor->GetText(), before);

  // A new document in the editor reaches the map when the owner shares it.
  editor->SetDocPointer(nullptr);
  editor->SetText("other text");
  pane.shareDocument();
  EXPECT_EQ(map()->GetText(), "other text");
}

TEST_F(MiniMapPaneTest, ZoneFollowsTheEditorAndIsPaintedInTheAccent) {
  editor->SetFirstVisibleLine(300);
  ASSERT_TRUE(test::waitFor([&] { return zoneMatchesEditor(); }));
  editor->SetFirstVisibleLine(editor->GetLineCount());
  ASSERT_TRUE(test::waitFor([&] { return zoneMatchesEditor(); }));
  EXPECT_GT(map()->zoneFirstLine(), 500);
  // The map scrolled with the editor so that its last lines show.
  const int mapLines = map()->LinesOnScreen();
  ASSERT_LT(mapLines, map()->GetLineCount());
  EXPECT_EQ(map()->GetFirstVisibleLine(), map()->GetLineCount() - mapLines);

  editor->SetFirstVisibleLine(0);
  ASSERT_TRUE(test::waitFor([&] { return zoneMatchesEditor(); }));
  // The right edge of the map carries no text: inside the zone it shows the accent at alpha
  // 80 over the background, below the zone the background alone.
  const wxImage shot = test::screenPixels(*map());
  const int height = map()->TextHeight(0);
  const int x = shot.GetWidth() - 3;
  const int inside = height * editor->LinesOnScreen() / 2;
  const int below = height * (editor->LinesOnScreen() + 4);
  ASSERT_LT(below, shot.GetHeight());
  const wxColour back = map()->StyleGetBackground(wxSTC_STYLE_DEFAULT);
  EXPECT_EQ(wxColour(shot.GetRed(x, below), shot.GetGreen(x, below), shot.GetBlue(x, below)), back);
  const auto blend = [&](int accent, int background) {
    return (accent * 80 + background * (255 - 80)) / 255.0;
  };
  EXPECT_NEAR(shot.GetRed(x, inside), blend(kAccent.Red(), back.Red()), 3);
  EXPECT_NEAR(shot.GetGreen(x, inside), blend(kAccent.Green(), back.Green()), 3);
  EXPECT_NEAR(shot.GetBlue(x, inside), blend(kAccent.Blue(), back.Blue()), 3);
}

TEST_F(MiniMapPaneTest, DraggingTheZoneWithTheMouseScrollsTheEditor) {
  test::PointerBack pointerBack;
  wxUIActionSimulator mouse;
  const wxPoint start = screenPointOfMapLine(editor->LinesOnScreen() / 2);
  mouse.MouseMove(start);
  ASSERT_TRUE(test::waitFor([&] { return wxGetMousePosition() == start; }));
  mouse.MouseDown();
  ASSERT_TRUE(test::waitFor([&] { return map()->dragging(); }));
  // Pressing on the zone itself does not move it.
  EXPECT_EQ(editor->GetFirstVisibleLine(), 0);
  const int distance = 80;
  for (int step = 1; step <= 8; ++step) {
    const wxPoint at = start + wxPoint(0, distance * step / 8);
    mouse.MouseMove(at);
    test::waitFor([&] { return wxGetMousePosition() == at; });
    test::pumpEvents();
  }
  mouse.MouseUp();
  ASSERT_TRUE(test::waitFor([&] { return !map()->dragging(); }));
  // The zone moved with the pointer: by at least a map line per editor line.
  const int moved = editor->GetFirstVisibleLine();
  EXPECT_GE(moved, distance / map()->TextHeight(0) - 1);
  EXPECT_TRUE(zoneMatchesEditor());

  // A click below the zone brings the zone's middle to the clicked line.
  const int target = map()->zoneLastLine() + 40;
  const wxPoint below = screenPointOfMapLine(target);
  mouse.MouseMove(below);
  ASSERT_TRUE(test::waitFor([&] { return wxGetMousePosition() == below; }));
  mouse.MouseClick();
  ASSERT_TRUE(test::waitFor([&] { return editor->GetFirstVisibleLine() != moved; }));
  const int middle = (map()->zoneFirstLine() + map()->zoneLastLine()) / 2;
  EXPECT_NEAR(middle, target, 2);
  EXPECT_TRUE(zoneMatchesEditor());
}

TEST_F(MiniMapPaneTest, NarrowOwnerHidesTheMapAndGivesTheScrollBarBack) {
  struct Step {
    int width;
    bool mapShown;
  };
  const Step steps[] = {{1023, false}, {1023, false}, {1024, true}, {1600, true}, {700, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.width);
    frame->SetClientSize(frame->FromDIP(wxSize(step.width, 600)));
    // The frame may report the new width before the X server has answered for it, and for the
    // widths asked before: on a busy machine such an answer, arriving after the checks, would
    // lay the frame out again for an earlier width. Once the window has the width on the
    // server's side, the editor and the map fill it between them.
    ASSERT_TRUE(test::waitFor([&] {
      const int width = frame->FromDIP(step.width);
      return serverWidth() == width && frame->GetClientSize().x == width &&
             editor->GetSize().x + (map()->IsShown() ? map()->GetSize().x : 0) == width;
    }));
    test::pumpEvents();
    EXPECT_EQ(pane.minimapShown, step.mapShown);
    EXPECT_EQ(map()->IsShown(), step.mapShown);
    EXPECT_EQ(editor->GetUseVerticalScrollBar(), !step.mapShown);
    // The editor takes the room the map leaves.
    EXPECT_EQ(editor->GetSize().x,
              frame->GetClientSize().x - (step.mapShown ? map()->GetSize().x : 0));
  }
}

TEST_F(MiniMapPaneTest, SyncStylesCopiesTheEditorsLookUpToStyle254) {
  const wxColour red(200, 10, 10), blue(10, 10, 200), green(10, 200, 10);
  for (int style : {0, 5, 32, 254}) {
    editor->StyleSetForeground(style, red);
    editor->StyleSetBackground(style, blue);
    editor->StyleSetBold(style, true);
    editor->StyleSetItalic(style, true);
  }
  editor->StyleSetForeground(255, red);
  map()->StyleSetForeground(255, green);
  pane.syncStyles();
  for (int style : {0, 5, 32, 254}) {
    SCOPED_TRACE(style);
    EXPECT_EQ(map()->StyleGetForeground(style), red);
    EXPECT_EQ(map()->StyleGetBackground(style), blue);
    EXPECT_TRUE(map()->StyleGetBold(style));
    EXPECT_TRUE(map()->StyleGetItalic(style));
  }
  EXPECT_EQ(map()->StyleGetForeground(255), green);
}

// Each line shows as marks in its runs' style colours where its text is: the first word of a
// line in one colour, the next in another, a word after a tab in a third, and nothing between
// the words, on an empty line or past a line's end.
TEST_F(MiniMapPaneTest, LinesShowAsMarksInTheirStylesColoursWhereTheirTextIs) {
  const wxColour red(220, 20, 20), blue(20, 20, 220);
  editor->SetTabWidth(8);
  editor->SetText("wordy    words\n\n\tindented\n");
  editor->StartStyling(0);
  editor->SetStyling(5, 1);   // "wordy"
  editor->SetStyling(10, 0);  // "    words" and the line break
  editor->SetStyling(1, 0);   // the empty line
  editor->SetStyling(10, 2);  // the tab, "indented" and the line break
  editor->StyleSetForeground(0, *wxBLACK);
  editor->StyleSetForeground(1, red);
  editor->StyleSetForeground(2, blue);
  pane.syncStyles();
  ASSERT_TRUE(test::waitFor([&] { return zoneMatchesEditor(); }));
  const wxImage shot = test::screenPixels(*map());
  const int height = map()->TextHeight(0);
  const double column = map()->TextWidth(wxSTC_STYLE_DEFAULT, "abcdefghijklmnopqrstuvwxyz") / 26.0;
  // Every line of so short a text is in the editor's zone, drawn over the marks.
  const auto zoned = [](const wxColour& colour) {
    const auto mix = [](int under, int accent) { return (under * 175 + accent * 80) / 255; };
    return wxColour(mix(colour.Red(), kAccent.Red()), mix(colour.Green(), kAccent.Green()),
                    mix(colour.Blue(), kAccent.Blue()));
  };
  const wxColour back = map()->StyleGetBackground(wxSTC_STYLE_DEFAULT);
  struct Spot {
    double column;
    int line;
    wxColour colour;
    const char* what;
  };
  for (const Spot& spot :
       {Spot{2.5, 0, red, "the first word"}, Spot{6.5, 0, back, "the spaces after it"},
        Spot{11.5, 0, *wxBLACK, "the second word"}, Spot{2.5, 1, back, "the empty line"},
        Spot{3.5, 2, back, "the tab"}, Spot{11.5, 2, blue, "the word after the tab"},
        Spot{30.5, 2, back, "past the line's end"}}) {
    SCOPED_TRACE(spot.what);
    const int x = static_cast<int>(spot.column * column);
    const int y = spot.line * height;
    const wxColour seen(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y));
    const wxColour expected = zoned(spot.colour);
    EXPECT_NEAR(seen.Red(), expected.Red(), 4) << seen.GetAsString().ToStdString();
    EXPECT_NEAR(seen.Green(), expected.Green(), 4) << seen.GetAsString().ToStdString();
    EXPECT_NEAR(seen.Blue(), expected.Blue(), 4) << seen.GetAsString().ToStdString();
  }
}

// The lines the map shows below the editor's are coloured by the lexer too, though the editor
// never showed them; the map's last line as well, and nothing far beyond it.
TEST_F(MiniMapPaneTest, LinesShownOnlyInTheMapAreColouredAfterItsPaint) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += fmt::format("// comment {} of the text\n", i);
  editor->SetLexer(wxSTC_LEX_CPP);
  editor->SetText(text);
  editor->SetFirstVisibleLine(0);
  const int mapLast = map()->GetFirstVisibleLine() + map()->LinesOnScreen() - 1;
  ASSERT_GT(mapLast, editor->LinesOnScreen() + 10);
  ASSERT_LT(mapLast, 2000);
  map()->Refresh();
  EXPECT_TRUE(test::waitFor([&] {
    return editor->GetStyleAt(editor->PositionFromLine(mapLast)) == wxSTC_C_COMMENTLINE;
  })) << "the map's last line shown, "
      << mapLast;
  EXPECT_LT(editor->GetEndStyled(), editor->PositionFromLine(4000));
}

TEST_F(MiniMapPaneTest, DestroyedOwnerLeavesAnEmptyPaneThatDoesNothing) {
  frame->Destroy();
  frame = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return pane.minimap == nullptr; }));
  EXPECT_EQ(pane.editor, nullptr);
  EXPECT_EQ(pane.sizer, nullptr);
  EXPECT_TRUE(pane.minimapShown);
  pane.fitWidth(100);
  pane.syncStyles();
  pane.shareDocument();
  EXPECT_TRUE(pane.minimapShown);
}

}  // namespace
}  // namespace tsl
