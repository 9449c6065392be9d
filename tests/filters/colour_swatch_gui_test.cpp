#include "filters/colour_swatch.h"

#include "filters/colour_dialog.h"
#include "filters/colour_dialog_driver.h"
#include "support/gui_test.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>

namespace tsl {
namespace {

using test::ColourDialogDriver;
using test::waitFor;

std::string swatchRgb(const wxColour& c) {
  return fmt::format("({}, {}, {}, {})", c.Red(), c.Green(), c.Blue(), c.Alpha());
}

class ColourSwatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "swatch", wxPoint(40, 40), wxSize(300, 200));
    panel = new wxPanel(frame);
    swatch = new ColourSwatch(panel, wxColour(192, 64, 64), wxSize(60, 40));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(swatch, 0, wxALL, 30);
    panel->SetSizer(sizer);
    swatch->onChange = [this] { ++changes; };
    frame->Show();
    ASSERT_TRUE(waitFor(
        [&] { return swatch->IsShownOnScreen() && panel->GetClientSize().GetHeight() > 100; }));
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  // Clicks the swatch and lets drive work the dialog it opens; waits until that dialog ended.
  void clickAndDrive(const std::function<void(ColourDialog&)>& drive) {
    ColourDialogDriver driver(drive);
    test::clickOnly(swatch);
    EXPECT_TRUE(waitFor([&] { return driver.done() && !test::openColourDialog(); }));
  }

  wxFrame* frame = nullptr;
  wxPanel* panel = nullptr;
  ColourSwatch* swatch = nullptr;
  int changes = 0;
};

// The dialog opens on the release over the swatch, on the swatch's colour, centred over it; a
// colour typed into it and confirmed is shown by the swatch and announced once.
TEST_F(ColourSwatchTest, AConfirmedPickIsShownAndAnnounced) {
  wxUIActionSimulator sim;
  sim.MouseMove(swatch->GetScreenRect().GetPosition() + swatch->GetSize() / 2);
  test::pumpEvents();
  sim.MouseDown();
  test::pumpEvents();
  EXPECT_EQ(test::openColourDialog(), nullptr) << "a press alone opens nothing";
  wxColour openedOn;
  bool centredOverSwatch = false;
  ColourDialogDriver driver([&](ColourDialog& d) {
    openedOn = d.colour();
    const wxPoint dialogCentre = d.GetScreenRect().GetPosition() + d.GetSize() / 2;
    const wxPoint swatchCentre = swatch->GetScreenRect().GetPosition() + swatch->GetSize() / 2;
    centredOverSwatch = std::abs(dialogCentre.x - swatchCentre.x) <= 2 ||
                        d.GetScreenPosition().x == 0;  // pushed against the screen's edge
    d.blueField()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.blueField(); }));
    d.blueField()->SetSelection(-1, -1);
    wxUIActionSimulator typing;
    typing.Text("200");
    ASSERT_TRUE(waitFor([&] { return d.colour().Blue() == 200; }));
    test::clickOn(d.FindWindow(wxID_OK));
  });
  sim.MouseUp();
  ASSERT_TRUE(waitFor([&] { return driver.done() && !test::openColourDialog(); }));
  EXPECT_EQ(swatchRgb(openedOn), "(192, 64, 64, 255)");
  EXPECT_TRUE(centredOverSwatch);
  EXPECT_EQ(swatchRgb(swatch->colour()), "(192, 64, 200, 255)");
  EXPECT_EQ(changes, 1);
}

// Cancelling changes nothing and stays silent; confirming without an edit still announces the
// confirmed colour; a pick on the wheel is shown as picked.
TEST_F(ColourSwatchTest, CancelIsSilentAndOkAlwaysAnnounces) {
  struct Case {
    const char* name;
    bool clickWheelCentre;
    int button;
    const char* colour;
    int changes;
  };
  const Case cases[] = {
      {"cancel after a pick", true, wxID_CANCEL, "(192, 64, 64, 255)", 0},
      {"ok unchanged", false, wxID_OK, "(192, 64, 64, 255)", 1},
      {"ok after a pick", true, wxID_OK, "(192, 192, 192, 255)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clickAndDrive([&](ColourDialog& d) {
      if (c.clickWheelCentre) {
        test::clickWheelAt(d.wheel(), test::wheelPixel(d.wheel(), 0, 0));
        ASSERT_TRUE(waitFor([&] { return d.colour().Green() == 192; }));  // grey at its brightness
      }
      test::clickOn(d.FindWindow(c.button));
    });
    EXPECT_EQ(swatchRgb(swatch->colour()), c.colour);
    EXPECT_EQ(changes, c.changes);
  }
}

// The owner's writes: an invalid or equal colour is ignored, a new one is shown; none of them
// is announced.
TEST_F(ColourSwatchTest, SetColourNeverAnnounces) {
  swatch->setColour(wxColour());
  EXPECT_EQ(swatchRgb(swatch->colour()), "(192, 64, 64, 255)");
  swatch->setColour(wxColour(192, 64, 64));
  swatch->setColour(wxColour(192, 64, 64, 10));
  EXPECT_EQ(swatchRgb(swatch->colour()), "(192, 64, 64, 10)") << "alpha counts";
  swatch->setColour(wxColour(1, 2, 3));
  EXPECT_EQ(swatchRgb(swatch->colour()), "(1, 2, 3, 255)");
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace tsl
