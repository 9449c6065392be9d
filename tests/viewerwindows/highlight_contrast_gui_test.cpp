// Highlighted text read back from the screen in the light and the dark theme: what the viewers
// draw themselves (the hex view, the line pager, the table view), the chosen rows of the
// listings with and without the keyboard, the filter editor's chosen rule and the toggle
// switch's chosen label. Its letters stand out from their ground by at least 4.5:1, and the
// ground from the page around it.
#include "archive/member_byte_source.h"
#include "core/preferences.h"
#include "filters/filter_dialog.h"
#include "model/drive_list_model.h"
#include "model/local_file_system_model.h"
#include "textview/hex_view.h"
#include "textview/text_pager_view.h"
#include "ui/colours.h"
#include "ui/dialog_metrics.h"
#include "ui/toggle_switch.h"
#include "viewers/csv_view.h"
#include "views/drive_list_view.h"
#include "views/file_list_view.h"
#include "views/tree_view.h"

#include "support/gui_test.h"
#include "support/screen_pixels.h"
#include "support/temp_dir.h"
#include "support/theme_variant.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/imagpng.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::Look;
using test::lookOf;

// A window showing one kind of highlighted text, and where it is.
struct Shown {
  // The window whose pixels are read; a case may return a child of the frame or a panel deep
  // inside a dialog.
  wxWindow* window = nullptr;
  // In the window's client pixels. hexRows() leaves it empty, and the cases that call it set the
  // cells to measure afterwards.
  wxRect region;
};

// Builds a hex view over 256 bytes and hands it back through `view` as well, since the cases still
// have to move its cursor or drag in it. It returns only after the wait for the first row's text,
// because the view fills its rows after setSource() has returned.
Shown hexRows(wxFrame* frame, HexView*& view) {
  view = new HexView(frame, FontScope::Hex);
  frame->GetSizer()->Add(view, 1, wxEXPAND);
  frame->Layout();
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>('A' + i % 26);
  view->setSource(std::make_unique<MemoryByteSource>(bytes), "letters");
  EXPECT_TRUE(test::waitFor([&] { return !view->rowText(0).empty() && view->pageRows() > 4; }));
  return {view, {}};
}

// The first argument of setLines() becomes the status row, row 0 on screen, so the first of the
// lines is row 1.
TextPagerView* pagerLines(wxFrame* frame) {
  auto* pager = new TextPagerView(frame, FontScope::Viewers);
  frame->GetSizer()->Add(pager, 1, wxEXPAND);
  frame->Layout();
  pager->setLines("archive.zip: 3 members, 12 KiB",
                  {"MMMMMMMMMMMMMMMMMMMMMMMM", "a second line", "a third line"});
  return pager;
}

// Columns from..to (exclusive) of a row, in the pager's client pixels.
wxRect pagerColumns(const TextPagerView& pager, int row, int from, int to) {
  // The product is cut to whole pixels, not the character width, so a fractional width does not
  // add up to a drift: at 7.5 pixels, 20 columns make 150 pixels and not 140.
  const int x = pager.textMargin() + static_cast<int>(from * pager.charWidth());
  const int width = static_cast<int>((to - from) * pager.charWidth());
  // Rows are counted from the top of the client area with no regard to scrolling, so this holds
  // only while the pager stands at its top.
  return wxRect(x, row * pager.rowHeight(), width, pager.rowHeight());
}

// Gives the window the keyboard and waits until it has it. The frame is raised again at each poll,
// as activation is up to the window manager. A failed ASSERT leaves only this function: the test
// is marked as failed, but the calling case runs on.
void focus(wxFrame* frame, wxWindow* window) {
  window->SetFocus();
  ASSERT_TRUE(test::waitFor([&] {
    if (!frame->IsActive()) frame->Raise();
    return frame->IsActive() && wxWindow::FindFocus() == window;
  }));
}

// The frame as the screen shows it, kept for a person to look at (scripts/highlight-shots).
void saveShot(wxWindow& frame, const std::string& what, bool dark) {
  // wxImage can write a PNG only once the handler is registered; the lookup keeps later shots from
  // adding another one. wxImage owns the handler from then on.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  std::string name = what;
  // Case names hold spaces and apostrophes: "the hex view's mark" becomes "the-hex-view-s-mark".
  // The cast is needed because isalnum() is undefined for negative values.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  // The variable must be set, since a std::string cannot be made from a null pointer; the caller
  // asks for it before calling.
  const std::string path = std::string(std::getenv("TSL_HIGHLIGHT_SHOTS")) + "/" +
                           (dark ? "dark-" : "light-") + name + ".png";
  test::screenPixels(frame).SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

struct Case {
  // Names the case in failure messages and, with the theme in front, the picture's file, so two
  // cases with the same name would write to the same file.
  std::string what;
  // Fills the frame, brings the view into the state to measure and tells where to look. It runs
  // once per theme, each time with a new frame, so whatever it captures must last until both
  // passes are over.
  std::function<Shown(wxFrame*)> show;
  // A list without the keyboard tints its marked rows only faintly with its panel's colour, so
  // that the list with the keyboard stands out: only their text is measured.
  bool groundStandsOut = true;
};

// Each case in a frame of its own, in the light theme and then the dark one.
void expectReadableInBothThemes(const std::vector<Case>& cases) {
  for (const bool dark : {false, true}) {
    // Made before the frames of its pass and kept until the last of them is done, so views that
    // read system colours while being built get this theme's.
    test::ThemeVariant theme(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(dark ? "dark: " : "light: ") + c.what);
      auto* frame = new wxFrame(nullptr, wxID_ANY, "highlight", wxPoint(30, 30), wxSize(900, 400));
      frame->SetSizer(new wxBoxSizer(wxVERTICAL));
      frame->Show();
      frame->Raise();
      // The frame asks for a height of 400; waiting for a client area above 300 lets the case lay
      // out its view in a real size, not the one a frame has before it is mapped.
      ASSERT_TRUE(
          test::waitFor([&] { return frame->IsShown() && frame->GetClientSize().y > 300; }));
      const Shown shown = c.show(frame);
      ASSERT_NE(shown.window, nullptr);
      const wxColour page = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
      // Proves that the theme took effect before its colours are judged: a white page adds up to
      // 765 and counts as light, and anything below 384 counts as dark.
      EXPECT_EQ(dark, page.Red() + page.Green() + page.Blue() < 3 * 128) << page.GetAsString();
      Look look;
      // The letters are on screen once the text differs from the ground somewhere.
      test::waitFor([&] {
        // The result of the wait is ignored on purpose: `look` keeps the last sample, so after a
        // timeout the checks below fail with the colours that were really on screen.
        look = lookOf(*shown.window, shown.region);
        return contrastRatio(look.text, look.ground) >= 4.5;
      });
      EXPECT_GE(contrastRatio(look.text, look.ground), 4.5)
          << "text " << look.text.GetAsString(wxC2S_HTML_SYNTAX) << " on "
          << look.ground.GetAsString(wxC2S_HTML_SYNTAX);
      if (c.groundStandsOut) {
        // The differences of the three channels are added up and must exceed 60: on a white page,
        // a ground of (235, 235, 235) gives exactly 60 and fails.
        EXPECT_GT(std::abs(look.ground.Red() - page.Red()) +
                      std::abs(look.ground.Green() - page.Green()) +
                      std::abs(look.ground.Blue() - page.Blue()),
                  60)
            << look.ground.GetAsString(wxC2S_HTML_SYNTAX) << " on "
            << page.GetAsString(wxC2S_HTML_SYNTAX);
      }
      // Reached also when a contrast check above has failed, as EXPECT does not stop the case, so
      // unreadable highlights are pictured too.
      if (std::getenv("TSL_HIGHLIGHT_SHOTS")) saveShot(*frame, c.what, dark);
      // The next frame opens at the same place, so this one is hidden first. Destroy() on a frame
      // only schedules the deletion, which needs the event loop to run.
      frame->Hide();
      frame->Destroy();
      test::pumpEvents();
    }
  }
}

TEST(HighlightContrast, HighlightedTextReadsInBothThemes) {
  const std::vector<Case> cases = {
      {"the hex view's cursor",
       [](wxFrame* frame) {
         HexView* view = nullptr;
         Shown shown = hexRows(frame, view);
         // Rows hold 16 bytes, so offset 16 is the first byte of row 1. That row begins
         // "0x00000010: ", which is 12 characters, so the byte's digits, 51 for 'Q', stand in
         // columns 12 and 13.
         view->goToOffset(16);
         // Its two hex digits.
         shown.region = view->cellRect(1, 12).Union(view->cellRect(1, 13));
         return shown;
       }},
      {"the hex view's mark",
       [](wxFrame* frame) {
         HexView* view = nullptr;
         Shown shown = hexRows(frame, view);
         focus(frame, view);
         wxUIActionSimulator mouse;
         const auto centre = [&](int column) {
           const wxRect cell = view->cellRect(0, column);
           return view->ClientToScreen(cell.GetPosition() +
                                       wxSize(cell.width / 2, cell.height / 2));
         };
         // Simulated mouse events arrive some time after the call, so each step waits for its
         // effect: the pointer's position, then the capture that shows the press was handled, then
         // its release. Otherwise the moves could run ahead of the press.
         mouse.MouseMove(centre(12));
         test::waitFor([&] { return wxGetMousePosition() == centre(12); });
         mouse.MouseDown();
         test::waitFor([&] { return view->HasCapture(); });
         mouse.MouseMove(centre(40));
         test::waitFor([&] { return wxGetMousePosition() == centre(40); });
         mouse.MouseUp();
         test::waitFor([&] { return !view->HasCapture(); });
         test::pumpEvents();
         // Lies within the dragged stretch, columns 12 to 40, so the cells at its two ends are not
         // measured.
         shown.region = view->cellRect(0, 13).Union(view->cellRect(0, 38));
         return shown;
       }},
      {"the pager's status row",
       [](wxFrame* frame) {
         TextPagerView* pager = pagerLines(frame);
         // The status text is 30 characters long, so the 20 columns measured are filled with text.
         return Shown{pager, pagerColumns(*pager, 0, 0, 20)};
       }},
      {"the table view's cursor cell",
       [](wxFrame* frame) {
         CsvTable table;
         table.hasHeader = true;
         table.columns = {{"first", false, 12}, {"second", false, 12}};
         table.rows = {{"MMMMMMMMMMMM", "a cell"}, {"another", "row"}};
         // Read inside the case, when the pass's theme is already in force; taken outside, both
         // passes would use the colours from the start of the test.
         const ViewColours colours{wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                                   wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                                   accentColour()};
         auto* view = new CsvView(frame, std::move(table), FontScope::Viewers, colours);
         frame->GetSizer()->Add(view, 1, wxEXPAND);
         frame->Layout();
         focus(frame, view);
         // Nothing moves the cursor here, so the case relies on a new table view starting in its
         // first cell.
         return Shown{view, view->cellRect(0, 0)};
       }},
      {"the pager's selection",
       [](wxFrame* frame) {
         TextPagerView* pager = pagerLines(frame);
         focus(frame, pager);
         // The key reaches the pager only because it was given the focus above. The selection is
         // measured on row 1, the first line below the status row.
         test::typeKey('A', wxMOD_ALT);
         EXPECT_TRUE(test::waitFor([&] { return !pager->selectedText().empty(); }));
         return Shown{pager, pagerColumns(*pager, 1, 0, 24)};
       }},
  };
  expectReadableInBothThemes(cases);
}

// The listing's models outlive the frames the cases make, which the toolkit deletes later.
struct ListingFixture {
  // Declared first and so destroyed last: the folder on disk outlives the model that was loaded
  // from it.
  test::TempDir dir;
  LocalFileSystemModel model;
  // Owns the models the drive list cases make as they run: with and without the keyboard, in two
  // themes, four in all. The views get only plain pointers to them.
  std::vector<std::unique_ptr<DriveListModel>> drives;
  ListingFixture() {
    // Files for the listing, folders for the tree, which shows only folders.
    for (const char* name :
         {"MMMMMMMMMMMMMMMMMMMMMMMM", "NNNNNNNNNNNNNNNNNNNNNNNN", "WWWWWWWWWWWWWWWWWWWWWWWW"}) {
      // Each name is a run of one wide letter, so the measured rows are well filled with ink
      // whichever name the sorting puts there.
      dir.writeFile(std::string("list/") + name + ".txt", "x");
      dir.makeDir(std::string("tree/") + name);
    }
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed load
    // is only recorded.
    EXPECT_TRUE(model.load(wxString::FromUTF8(dir.path() + "/list")));
  }
};

// The view in the frame; the keyboard on it, or on a field beside it when not focused.
void placeView(wxFrame* frame, wxWindow* view, bool focused) {
  frame->GetSizer()->Add(view, 1, wxEXPAND);
  wxWindow* other = nullptr;
  // Its sizer proportion is 0 and the view's is 1, so the field takes just its own height and the
  // view keeps the rest.
  if (!focused) {
    other = new wxTextCtrl(frame, wxID_ANY, "elsewhere");
    frame->GetSizer()->Add(other, 0, wxEXPAND);
  }
  frame->Layout();
  focus(frame, focused ? view : other);
}

TEST(HighlightContrast, ChosenRowsOfListsDialogsAndSwitchesReadInBothThemes) {
  // Must outlive `cases`' runs, as their functions hold references to it.
  ListingFixture fixture;
  std::vector<Case> cases;
  for (const bool focused : {true, false}) {
    const std::string how = focused ? " with the keyboard" : " without the keyboard";
    const auto named = [&](const std::string& what) { return what + how; };
    // The functions run long after this loop has ended, so they take `focused` by value. `named`
    // may capture by reference because it is called right here.
    cases.push_back(
        {named("the listing's cursor row"), [&fixture, focused](wxFrame* frame) {
           auto* view = new FileListView(frame, FontScope::Panels);
           view->setAccentColour(toWxColour(panelColours()[0]));
           placeView(frame, view, focused);
           view->setModel(&fixture.model);
           view->setCursorIndex(1);
           const ListColumn& name = view->columns()[0];
           // Row 1 lies one row height below the header while the list is at its top. The region
           // starts two icon widths into the name column, so that the icon is not taken for text.
           const int y = view->headerHeight() + (1 - view->topRow()) * view->rowHeight();
           return Shown{view, wxRect(name.x + 2 * view->iconPixels(), y,
                                     name.width - 2 * view->iconPixels(), view->rowHeight())};
         }});
    // One case for each panel colour, as the text must stay readable on all of them. The last
    // field of the case is `focused`, which drops the ground check for a list without the
    // keyboard.
    for (std::size_t accent = 0; accent < panelColours().size(); ++accent) {
      const std::string what = "the listing's marked row in panel colour " + std::to_string(accent);
      cases.push_back(
          {named(what),
           [&fixture, focused, accent](wxFrame* frame) {
             auto* view = new FileListView(frame, FontScope::Panels);
             view->setAccentColour(toWxColour(panelColours()[accent]));
             placeView(frame, view, focused);
             view->setModel(&fixture.model);
             view->setCursorIndex(1);
             // The mark goes on row 2 while the cursor stays on row 1, so the ground measured is
             // the mark's and not the cursor's.
             view->toggleMark(2);
             view->Refresh();
             const ListColumn& name = view->columns()[0];
             const int y = view->headerHeight() + (2 - view->topRow()) * view->rowHeight();
             return Shown{view, wxRect(name.x + 2 * view->iconPixels(), y,
                                       name.width - 2 * view->iconPixels(), view->rowHeight())};
           },
           focused});
    }
    for (const bool marked : {false, true}) {
      cases.push_back(
          {named(marked ? "the tree's marked row" : "the tree's cursor row"),
           [&fixture, focused, marked](wxFrame* frame) {
             auto* view = new TreeView(frame, FontScope::Panels);
             view->setAccentColour(toWxColour(panelColours()[0]));
             placeView(frame, view, focused);
             view->showTree(wxString::FromUTF8(fixture.dir.path() + "/tree"));
             // The tree is built in the background. More than three rows means that the three
             // folders and a row besides them are there, so rows 1 and 2 can be chosen.
             EXPECT_TRUE(test::waitFor([&] { return !view->building() && view->rowCount() > 3; }));
             view->setCursorIndex(1);
             if (marked) view->toggleMarkAt(2);
             view->Refresh();
             const int row = marked ? 2 : 1;
             // Skips the indent and icon in front of the name: with characters 8 pixels wide and
             // rows 20 high, the region starts at 88. Unlike the listing, no header height is
             // added to the row's position.
             const int x = 6 * view->charWidth() + 2 * view->rowHeight();
             return Shown{view, wxRect(x, (row - view->firstRow()) * view->rowHeight(),
                                       20 * view->charWidth(), view->rowHeight())};
           }});
    }
    cases.push_back(
        {named("the drive list's cursor row"), [&fixture, focused](wxFrame* frame) {
           auto* view = new DriveListView(frame, FontScope::Panels);
           view->setAccentColour(toWxColour(panelColours()[0]));
           placeView(frame, view, focused);
           // The shares are handed to the model directly, so the case needs no network.
           auto shares = std::make_unique<DriveListModel>(NetworkHost{"nas", "smb://nas"});
           shares->setShares(
               {{"MMMMMMMMMMMMMMMMMMMM", "smb://nas/M"}, {"WWWWWWWWWWWWWWWWWWWW", "smb://nas/W"}});
           view->setModel(shares.get());
           // Moving the unique_ptr leaves the model at the same address, so the pointer the view
           // already holds stays good.
           fixture.drives.push_back(std::move(shares));
           view->setCursor(1);
           const int x = view->FromDIP(16) + view->iconPixels() + 2;
           return Shown{view, wxRect(x, (1 - view->firstRow()) * view->rowHeight(),
                                     view->GetClientSize().x / 3, 2 * view->lineHeight())};
         }});
  }
  cases.push_back({"the filter editor's chosen rule", [](wxFrame* frame) {
                     FilterRule first;
                     first.name = "MMMMMMMMMMMMMMMM";
                     first.action = FilterRule::Include;
                     FilterRule second = first;
                     second.name = "WWWWWWWWWWWWWWWW";
                     auto* dialog = new FilterDialog(frame, wxColour(40, 90, 160), "Filter",
                                                     FilterDialog::Kind::Global, wxString(),
                                                     ListingFilter{{first, second}}, {});
                     // Shown without being modal, so the case goes on to choose the second rule
                     // and return. As a child of the frame, the dialog is destroyed with it.
                     dialog->Show();
                     dialog->selectRule(1);
                     EXPECT_TRUE(test::waitFor([&] { return dialog->IsShownOnScreen(); }));
                     const RuleRow& row = *dialog->ruleRows()[1];
                     // GetRect() is relative to the label's parent, so the pixels are read from
                     // the row's panel and not from the dialog.
                     return Shown{row.panel, row.label->GetRect()};
                   }});
  for (const bool on : {false, true}) {
    cases.push_back(
        {on ? "the toggle switch's chosen right label" : "the toggle switch's chosen left label",
         [on](wxFrame* frame) {
           auto* toggle = new ToggleSwitch(frame, "MMMMMMMM", "WWWWWWWW");
           toggle->setValue(on);
           frame->GetSizer()->Add(toggle, 0, wxALL, 20);
           frame->Layout();
           const wxSize size = toggle->GetClientSize();
           // Trims each half on all four sides, so that the switch's edge and the line between its
           // halves stay out of the measurement. In a switch 200 pixels wide with an inset of 9,
           // the right label's region starts at 109 and is 82 wide.
           const int inset = 3 * dialogLength(3, toggle);
           const int half = size.x / 2;
           return Shown{toggle, wxRect((on ? half : 0) + inset, inset, half - 2 * inset,
                                       size.y - 2 * inset)};
         }});
  }
  expectReadableInBothThemes(cases);
}

}  // namespace
}  // namespace tsl
