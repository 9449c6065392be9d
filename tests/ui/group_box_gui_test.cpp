/*
 * Checks that a group box sizes itself to its title or its content, whichever is wider, and that
 * its frame is drawn with a gap for the title. The layout test reads minimum sizes from the
 * sizers. The two drawing tests paint the box into a bitmap with drawGroupBox and compare single
 * pixels with the blended line colour, so the dialog is never shown.
 */
#include "ui/group_box.h"

#include "ui/colours.h"
#include "ui/dialog_metrics.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tsl {
namespace {

class GroupBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { dialog = new wxDialog(nullptr, wxID_ANY, "group"); }
  void TearDown() override {
    // Destroy only marks a top-level window for deletion; the events pumped next let the deletion
    // happen before the next test starts.
    dialog->Destroy();
    test::pumpEvents();
  }

  // Paints the box at the size given and returns the picture.
  wxImage paint(wxWindow* box, const wxString& title, wxSize size) {
    box->SetSize(size);
    wxBitmap bitmap(size, 24);
    {
      // The DC lives in its own scope because the bitmap must be released from it before the
      // pixels are converted.
      wxMemoryDC dc(bitmap);
      drawGroupBox(dc, box, title);
    }
    return bitmap.ConvertToImage();
  }

  wxDialog* dialog = nullptr;
};

TEST_F(GroupBoxTest, ContentGoesIntoTheInnerSizerAndTheBoxIsAtLeastAsWideAsItsTitle) {
  wxSizer* inner = nullptr;
  const wxString title = "A rather long title for a small box";
  wxWindow* box = makeGroupBox(dialog, title, &inner, dialog->GetFont());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(box->GetParent(), dialog);
  inner->Add(new wxStaticText(box, wxID_ANY, "x"));
  // The one-letter text is narrower than the title, so the title's width and its two lengths
  // decide the minimum.
  const int expected =
      box->GetTextExtent(title).GetWidth() + dialogLength(8, box) + dialogLength(12, box);
  EXPECT_EQ(box->GetSizer()->GetMinSize().GetWidth(), expected);

  wxSizer* other = nullptr;
  wxWindow* wide = makeGroupBox(dialog, "T", &other, dialog->GetFont());
  other->Add(new wxStaticText(wide, wxID_ANY, wxString('m', 80)));
  EXPECT_GT(wide->GetSizer()->GetMinSize().GetWidth(),
            wide->GetTextExtent(wxString('m', 80)).GetWidth())
      << "wide content decides, with its side borders";
}

TEST_F(GroupBoxTest, FrameOpensAroundTheTitle) {
  wxSizer* inner = nullptr;
  wxWindow* box = makeGroupBox(dialog, "", &inner, dialog->GetFont());
  const wxImage image = paint(box, "", wxSize(200, 100));
  const wxColour bg = box->GetBackgroundColour();
  const wxColour line = blendColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT), bg, 0.62);
  const int y = box->GetTextExtent("").GetHeight() / 2;
  const auto isLine = [&](int x, int yy) {
    return image.GetRed(x, yy) == line.Red() && image.GetGreen(x, yy) == line.Green() &&
           image.GetBlue(x, yy) == line.Blue();
  };
  // With an indent of 12 and a gap of 4 pixels, columns 8 to 15 would be open, and 7 and 16 the
  // last and first pixels of the line.
  const int indent = dialogLength(8, box), gap = dialogLength(3, box);
  // An empty title leaves a gap of 2 * gap in the top edge, starting at indent - gap.
  EXPECT_TRUE(isLine(indent - gap - 1, y));
  for (int x = indent - gap; x < indent + gap; ++x) EXPECT_FALSE(isLine(x, y)) << x;
  EXPECT_TRUE(isLine(indent + gap, y));
  EXPECT_TRUE(isLine(0, 60) && isLine(199, 60) && isLine(100, 99));
  EXPECT_FALSE(isLine(1, 60) || isLine(100, 98)) << "lines are one pixel at 100 %";
}

TEST_F(GroupBoxTest, TitleSitsInTheTopEdge) {
  wxSizer* inner = nullptr;
  const wxString title = "Options";
  wxWindow* box = makeGroupBox(dialog, title, &inner, dialog->GetFont());
  const wxImage image = paint(box, title, wxSize(300, 120));
  const wxColour bg = box->GetBackgroundColour();
  const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  const wxColour line = blendColour(text, bg, 0.62);
  const wxSize extent = box->GetTextExtent(title);
  const int y = extent.GetHeight() / 2;
  // The row above the line, y - 1, is read below and has to lie inside the image.
  ASSERT_GT(y, 0);
  const auto is = [&](const wxColour& c, int x, int yy) {
    return image.GetRed(x, yy) == c.Red() && image.GetGreen(x, yy) == c.Green() &&
           image.GetBlue(x, yy) == c.Blue();
  };
  const int indent = dialogLength(8, box), gap = dialogLength(3, box);
  EXPECT_TRUE(is(line, 0, y) && is(line, indent - gap - 1, y));
  EXPECT_TRUE(is(line, indent + gap + extent.GetWidth(), y) && is(line, 299, y));
  EXPECT_FALSE(is(line, 0, y - 1)) << "nothing above the middle of the title line";
  // One pixel that is neither background nor line colour is enough, so the smoothing of the
  // letters does not matter.
  bool titleDrawn = false;
  for (int x = indent; x < indent + extent.GetWidth(); ++x)
    for (int yy = 0; yy < extent.GetHeight(); ++yy)
      titleDrawn |= !is(bg, x, yy) && !is(line, x, yy);
  EXPECT_TRUE(titleDrawn);
}

}  // namespace
}  // namespace tsl
