#include "ui/path_dialog_frame.h"

#include "core/history_list.h"
#include "core/preferences.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "ui/dialog_metrics.h"
#include "ui/path_input.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tsl {
namespace {

class PathDialogFrameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    primaryFontSize = kDefaultPrimaryFontSize;
    individualFontSizes = false;
    dialogFontSize = kDefaultPrimaryFontSize - 1;
  }
};

// The dialog takes its font size before any child exists, so the children inherit it; the
// extremes of the primary size are held within 6 and 32 points.
TEST_F(PathDialogFrameTest, TheDialogFontReachesEveryChild) {
  struct Case {
    int primary;
    bool individual;
    int points;
  };
  for (const Case& c : {Case{5, false, 6}, Case{40, false, 32}, Case{12, true, 13}}) {
    primaryFontSize = c.primary;
    individualFontSizes = c.individual;
    dialogFontSize = 13;
    wxDialog dialog;
    createPathDialog(&dialog, nullptr);
    auto* child = new wxStaticText(&dialog, wxID_ANY, "x");
    EXPECT_EQ(dialog.GetFont().GetPointSize(), c.points) << c.primary;
    EXPECT_EQ(child->GetFont().GetPointSize(), c.points) << c.primary;
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_EQ(dialog.GetTitle(), "");
    EXPECT_FALSE(dialog.HasFlag(wxRESIZE_BORDER));
  }
}

// A box fitted while hidden comes up at that size: its path field is laid out at the height the
// toolkit gives it once shown, so nothing grows a moment later (through a window manager, a
// jump the user sees). The smallest, the usual and the largest dialog fonts.
TEST_F(PathDialogFrameTest, ABoxFittedHiddenIsShownAtThatSize) {
  test::TempDir dir;
  for (const int points : {6, kDefaultPrimaryFontSize - 1, 32}) {
    individualFontSizes = true;
    dialogFontSize = points;
    wxDialog dialog;
    createPathDialog(&dialog, nullptr);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    addPathDialogHeader(&dialog, rows, "Make Directory", *wxBLUE, wxString());
    const int border = pathDialogUnits(&dialog, kPathDialogBorder);
    auto* field = new PathInput(&dialog, HistoryKind::MakeDir, PathPurpose::MakeDirectory,
                                wxString::FromUTF8(dir.path()),
                                wxSize(pathDialogUnits(&dialog, kPathFieldWidth), -1));
    rows->Add(field, 0, wxEXPAND | wxALL, border);
    rows->Add(new wxCheckBox(&dialog, wxID_ANY, "Create Required Intermediate Directories"), 0,
              wxLEFT | wxRIGHT | wxBOTTOM, border);
    addPathDialogButtons(&dialog, rows);
    finishPathDialog(&dialog, rows, true);
    field->openWith(wxString::FromUTF8(dir.path()), true, PathInput::OpenSelection::WholeText);
    const wxSize fitted = dialog.GetSize();
    const int fittedField = field->GetSize().GetHeight();

    auto* entry = static_cast<GtkWidget*>(field->GetHandle());
    bool drawn = false;
    const gulong watch = g_signal_connect(
        entry, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer seen) -> gboolean {
          *static_cast<bool*>(seen) = true;
          return FALSE;
        }),
        &drawn);
    dialog.Show();
    // Shown for good: the field drawn at no less than the height the toolkit, with the field's
    // font and theme in force, asks for it.
    ASSERT_TRUE(test::waitFor([&] {
      if (!drawn) return false;
      int asked = 0;
      gtk_widget_get_preferred_height(entry, &asked, nullptr);
      return gtk_widget_get_allocated_height(entry) >= asked;
    })) << points
        << " points";
    g_signal_handler_disconnect(entry, watch);
    test::pumpEvents();
    EXPECT_EQ(field->GetSize().GetHeight(), fittedField) << points << " points";
    EXPECT_TRUE(dialog.GetSize() == fitted)
        << points << " points: fitted " << fitted.x << "x" << fitted.y << ", shown "
        << dialog.GetSize().x << "x" << dialog.GetSize().y;
    dialog.Hide();
  }
}

TEST(PathDialogShortcutTest, OnlyCtrlAloneWithTheLetterToggles) {
  struct Case {
    int code;
    bool ctrl, shift, alt, meta;
    bool toggles;
  };
  const Case cases[] = {
      {'F', true, false, false, false, true},     {'f', true, false, false, false, true},
      {'F', true, false, false, true, true},  // Meta is not looked at
      {'F', true, true, false, false, false},     {'F', true, false, true, false, false},
      {'F', false, false, false, false, false},   {'G', true, false, false, false, false},
      {WXK_F6, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = c.code;
    event.SetControlDown(c.ctrl);
    event.SetShiftDown(c.shift);
    event.SetAltDown(c.alt);
    event.SetMetaDown(c.meta);
    EXPECT_EQ(isOptionShortcut(event, 'F'), c.toggles)
        << c.code << " ctrl " << c.ctrl << " shift " << c.shift << " alt " << c.alt;
  }
}

}  // namespace
}  // namespace tsl
