// The panel as the function bar reads it. This file sees the bar's interface and not the
// views', as the main window's code does.
#include "panel/panel.h"

#include "ui/function_bar_panels.h"

#include "support/gui_test.h"
#include "support/panel_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

namespace tsl {
namespace {

TEST(PanelBarFacet, ReportsPresentationSourceColourAndTheCursorRow) {
  test::TempDir tmp;
  tmp.writeFile("a.txt", "x");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bar", wxPoint(40, 40), wxSize(600, 400));
  auto* panel = new Panel(frame, nullptr, 0);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(panel, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Show();
  ASSERT_TRUE(test::showDirectory(*panel, wxString::FromUTF8(tmp.path())));
  panel->setPanelColour(wxColour(46, 125, 50));

  FunctionBarPanel* bar = panel->queries().functionBarPanel();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar, panel->queries().functionBarPanel()) << "one facet for the panel's life";
  EXPECT_EQ(bar->presentation(), kPresentationList);
  EXPECT_EQ(bar->sourceKind(), kSourceLocal);
  EXPECT_EQ(bar->identityColour(), wxColour(46, 125, 50));
  // A fresh listing has its cursor on the parent row: nothing to act on.
  const FunctionBarPanel::Cursor cursor = bar->focusedItem();
  EXPECT_TRUE(cursor.valid);
  EXPECT_TRUE(cursor.directory);
  EXPECT_TRUE(cursor.parentRow);
  EXPECT_FALSE(bar->hasCursorEntry());
  EXPECT_FALSE(bar->canCopy());

  ASSERT_TRUE(panel->setPresentation(Presentation::Icons));
  EXPECT_EQ(bar->presentation(), kPresentationIcons);
  frame->Destroy();
  test::pumpEvents();
}

}  // namespace
}  // namespace tsl
