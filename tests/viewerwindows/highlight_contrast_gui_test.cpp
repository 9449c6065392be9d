// Highlighted text the viewers draw themselves (the hex view, the line pager, the table view),
// read back from the screen in the light and the dark theme: its letters stand out from their
// ground by at least 4.5:1, and the ground from the page around it.
#include "archive/member_byte_source.h"
#include "textview/hex_view.h"
#include "textview/text_pager_view.h"
#include "ui/colours.h"
#include "viewers/csv_view.h"

#include "support/gui_test.h"
#include "support/theme_variant.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tsl {
namespace {

// A window showing one kind of highlighted text, and where it is.
struct Shown {
  wxWindow* window = nullptr;
  wxRect region;
};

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
  const int x = pager.textMargin() + static_cast<int>(from * pager.charWidth());
  const int width = static_cast<int>((to - from) * pager.charWidth());
  return wxRect(x, row * pager.rowHeight(), width, pager.rowHeight());
}

void focus(wxFrame* frame, wxWindow* window) {
  window->SetFocus();
  ASSERT_TRUE(test::waitFor([&] {
    if (!frame->IsActive()) frame->Raise();
    return frame->IsActive() && wxWindow::FindFocus() == window;
  }));
}

TEST(HighlightContrast, HighlightedTextReadsInBothThemes) {
  struct Case {
    const char* what;
    std::function<Shown(wxFrame*)> show;
  };
  const std::vector<Case> cases = {
      {"the hex view's cursor",
       [](wxFrame* frame) {
         HexView* view = nullptr;
         Shown shown = hexRows(frame, view);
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
         mouse.MouseMove(centre(12));
         test::waitFor([&] { return wxGetMousePosition() == centre(12); });
         mouse.MouseDown();
         test::waitFor([&] { return view->HasCapture(); });
         mouse.MouseMove(centre(40));
         test::waitFor([&] { return wxGetMousePosition() == centre(40); });
         mouse.MouseUp();
         test::waitFor([&] { return !view->HasCapture(); });
         test::pumpEvents();
         shown.region = view->cellRect(0, 13).Union(view->cellRect(0, 38));
         return shown;
       }},
      {"the pager's status row",
       [](wxFrame* frame) {
         TextPagerView* pager = pagerLines(frame);
         return Shown{pager, pagerColumns(*pager, 0, 0, 20)};
       }},
      {"the table view's cursor cell",
       [](wxFrame* frame) {
         CsvTable table;
         table.hasHeader = true;
         table.columns = {{"first", false, 12}, {"second", false, 12}};
         table.rows = {{"MMMMMMMMMMMM", "a cell"}, {"another", "row"}};
         const ViewColours colours{wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                                   wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
                                   accentColour()};
         auto* view = new CsvView(frame, std::move(table), FontScope::Viewers, colours);
         frame->GetSizer()->Add(view, 1, wxEXPAND);
         frame->Layout();
         focus(frame, view);
         return Shown{view, view->cellRect(0, 0)};
       }},
      {"the pager's selection",
       [](wxFrame* frame) {
         TextPagerView* pager = pagerLines(frame);
         focus(frame, pager);
         test::typeKey('A', wxMOD_ALT);
         EXPECT_TRUE(test::waitFor([&] { return !pager->selectedText().empty(); }));
         return Shown{pager, pagerColumns(*pager, 1, 0, 24)};
       }},
  };
  for (const bool dark : {false, true}) {
    test::ThemeVariant theme(dark);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(dark ? "dark: " : "light: ") + c.what);
      auto* frame = new wxFrame(nullptr, wxID_ANY, "highlight", wxPoint(30, 30), wxSize(900, 400));
      frame->SetSizer(new wxBoxSizer(wxVERTICAL));
      frame->Show();
      frame->Raise();
      ASSERT_TRUE(
          test::waitFor([&] { return frame->IsShown() && frame->GetClientSize().y > 300; }));
      const Shown shown = c.show(frame);
      ASSERT_NE(shown.window, nullptr);
      const wxColour page = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
      EXPECT_EQ(dark, page.Red() + page.Green() + page.Blue() < 3 * 128) << page.GetAsString();
      test::Look look;
      // The letters are on screen once the text differs from the ground somewhere.
      test::waitFor([&] {
        look = test::lookOf(*shown.window, shown.region);
        return contrastRatio(look.text, look.ground) >= 4.5;
      });
      EXPECT_GE(contrastRatio(look.text, look.ground), 4.5)
          << "text " << look.text.GetAsString(wxC2S_HTML_SYNTAX) << " on "
          << look.ground.GetAsString(wxC2S_HTML_SYNTAX);
      EXPECT_GT(std::abs(look.ground.Red() - page.Red()) +
                    std::abs(look.ground.Green() - page.Green()) +
                    std::abs(look.ground.Blue() - page.Blue()),
                60)
          << look.ground.GetAsString(wxC2S_HTML_SYNTAX) << " on "
          << page.GetAsString(wxC2S_HTML_SYNTAX);
      frame->Hide();
      frame->Destroy();
      test::pumpEvents();
    }
  }
}

}  // namespace
}  // namespace tsl
