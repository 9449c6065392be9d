#include "filters/colour_dialog.h"

#include "filters/colour_dialog_driver.h"
#include "support/gui_test.h"
#include "support/ui_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::ColourDialogDriver;
using test::waitFor;

std::string colourText(const wxColour& c) {
  return fmt::format("({}, {}, {}, {})", c.Red(), c.Green(), c.Blue(), c.Alpha());
}

struct ColourDialogState {
  wxColour colour, preview;
  int red = -1, green = -1, blue = -1, slider = -1;
  double hue = -1, saturation = -1, value = -1;
};

ColourDialogState colourStateOf(const ColourDialog& d) {
  return {d.colour(),
          d.preview()->GetBackgroundColour(),
          d.redField()->GetValue(),
          d.greenField()->GetValue(),
          d.blueField()->GetValue(),
          d.slider()->GetValue(),
          d.wheel()->hue,
          d.wheel()->saturation,
          d.wheel()->value};
}

// Every control shows the current colour; the marker sits where that 8-bit colour lies.
void expectColourInStep(const ColourDialog& d, const char* where) {
  SCOPED_TRACE(where);
  const ColourDialogState s = colourStateOf(d);
  const Hsv hsv = colourToHsv(s.colour);
  EXPECT_EQ(colourText(s.preview), colourText(s.colour));
  EXPECT_EQ(s.red, s.colour.Red());
  EXPECT_EQ(s.green, s.colour.Green());
  EXPECT_EQ(s.blue, s.colour.Blue());
  EXPECT_EQ(s.slider, std::lround(hsv.value * 255));
  EXPECT_DOUBLE_EQ(s.hue, hsv.hue);
  EXPECT_DOUBLE_EQ(s.saturation, hsv.saturation);
  EXPECT_DOUBLE_EQ(s.value, hsv.value);
}

// The arithmetic both ways: channels to hue, saturation and value and back, and a point on the
// wheel to hue and saturation and back to where the marker is drawn.
TEST(ColourArithmetic, ChannelsHsvAndWheelPointsAgree) {
  struct Case {
    wxColour colour;
    double hue, saturation, value;
  };
  const Case cases[] = {
      {wxColour(255, 0, 0), 0, 1, 1},
      {wxColour(255, 255, 0), 60, 1, 1},
      {wxColour(0, 255, 0), 120, 1, 1},
      {wxColour(0, 255, 255), 180, 1, 1},
      {wxColour(0, 0, 255), 240, 1, 1},
      {wxColour(255, 0, 255), 300, 1, 1},
      {wxColour(255, 0, 128), 329.88235294117646, 1, 1},
      {wxColour(0, 0, 0), 0, 0, 0},
      {wxColour(128, 128, 128), 0, 0, 128 / 255.0},
      {wxColour(192, 64, 64), 0, 2 / 3.0, 192 / 255.0},
      {wxColour(10, 20, 30), 210, 2 / 3.0, 30 / 255.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(colourText(c.colour));
    const Hsv hsv = colourToHsv(c.colour);
    EXPECT_NEAR(hsv.hue, c.hue, 1e-9);
    EXPECT_NEAR(hsv.saturation, c.saturation, 1e-9);
    EXPECT_NEAR(hsv.value, c.value, 1e-9);
    EXPECT_EQ(colourText(colourFromHsv(hsv.hue, hsv.saturation, hsv.value)), colourText(c.colour));
  }
  // A negative hue counts from 360, a hue of 360 or more wraps, a value above 1 saturates.
  EXPECT_EQ(colourText(colourFromHsv(-120, 1, 1)), colourText(wxColour(0, 0, 255)));
  EXPECT_EQ(colourText(colourFromHsv(480, 1, 1)), colourText(wxColour(0, 255, 0)));
  EXPECT_EQ(colourText(colourFromHsv(0, 0, 1.5)), colourText(wxColour(255, 255, 255)));
  EXPECT_EQ(colourText(colourFromHsv(0, 1, 0.5)), colourText(wxColour(128, 0, 0)))
      << "127.5 rounds up";

  struct Point {
    double dx, dy, hue, saturation;
  };
  // y grows downward, so the hue runs clockwise on the screen.
  const Point points[] = {
      {50, 0, 0, 1},
      {0, 50, 90, 1},
      {-50, 0, 180, 1},
      {0, -50, 270, 1},
      {25, 25, 45, 0.7071067811865476},
      {-30, -30, 225, 0.848528137423857},
      {0, 0, 0, 0},
      {200, 0, 0, 1},
      {-100, 100, 135, 1},
      {35, -35, 315, 0.98994949366116658},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(fmt::format("({}, {})", p.dx, p.dy));
    const auto [hue, saturation] = wheelHueSaturation(p.dx, p.dy, 50);
    EXPECT_NEAR(hue, p.hue, 1e-9);
    EXPECT_NEAR(saturation, p.saturation, 1e-9);
    if (p.saturation < 1) {  // inside the circle the marker returns to the point itself
      const auto [x, y] = wheelMarkerPoint(hue, saturation, 100);
      EXPECT_NEAR(x, 50 + p.dx, 1e-9);
      EXPECT_NEAR(y, 50 + p.dy, 1e-9);
    }
  }
}

// The rendered wheel has red to the right, yellow lower right, green lower left, blue upper
// left, white in the middle, and is transparent outside the circle.
TEST(ColourWheelImage, ColoursLieWhereTheGeometrySays) {
  wxFrame frame(nullptr, wxID_ANY, "wheel");
  auto* wheel = new ColourDialog::Wheel(&frame, 100);
  wheel->value = 1.0;
  const wxImage image = wheel->renderImage(100).ConvertToImage();
  ASSERT_EQ(image.GetWidth(), std::lround(100 * wheel->GetContentScaleFactor()));
  ASSERT_TRUE(image.HasAlpha());
  const int n = image.GetWidth();
  const auto at = [&](double hue, double saturation) {
    const auto [x, y] = wheelMarkerPoint(hue, saturation, n);
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    return std::pair(wxColour(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py)),
                     image.GetAlpha(px, py));
  };
  struct Spot {
    double hue;
    wxColour near;
  };
  const Spot spots[] = {{0, wxColour(255, 0, 0)},
                        {60, wxColour(255, 255, 0)},
                        {120, wxColour(0, 255, 0)},
                        {240, wxColour(0, 0, 255)},
                        {300, wxColour(255, 0, 255)}};
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.hue);
    const auto [colour, alpha] = at(s.hue, 0.9);
    EXPECT_EQ(alpha, 255);
    EXPECT_LE(std::abs(colour.Red() - s.near.Red()) + std::abs(colour.Green() - s.near.Green()) +
                  std::abs(colour.Blue() - s.near.Blue()),
              3 * 40)
        << colourText(colour);
  }
  const auto [middle, middleAlpha] = at(0, 0);
  EXPECT_GE(std::min({middle.Red(), middle.Green(), middle.Blue()}), 240) << colourText(middle);
  EXPECT_EQ(image.GetAlpha(0, 0), 0);
  EXPECT_EQ(image.GetAlpha(n - 1, n - 1), 0);
}

// Clicks and a drag at computed points pick the colour of that point at the slider's
// brightness; the marker then settles on the picked 8-bit colour. A press outside the circle
// picks the rim in that direction; the centre picks white; a drag follows the pointer and
// lets the mouse go on release.
TEST(ColourDialogTest, TheWheelPicksByClickAndDrag) {
  struct Click {
    double hue, saturation;
    const char* expected;  // an exact colour, or empty to check against the point's arithmetic
  };
  const Click clicks[] = {
      {0, 1, ""}, {0, 0, "(255, 255, 255, 255)"}, {120, 1, ""}, {200, 0.5, ""}, {300, 0.8, ""},
  };
  wxColour colour(30, 40, 50);
  bool wheelFocused = false, releasedAfterDrag = false, cornerIsRim = false;
  wxColour dragged, corner;
  ColourDialogDriver driver([&](ColourDialog& d) {
    wheelFocused = waitFor([&] { return wxWindow::FindFocus() == d.wheel(); });
    ASSERT_EQ(d.slider()->GetValue(), 50);
    d.slider()->SetValue(255);  // full brightness for the clicks (no event: the wheel still holds)
    for (const Click& c : clicks) {
      SCOPED_TRACE(fmt::format("hue {} saturation {}", c.hue, c.saturation));
      const wxPoint pixel = test::wheelPixel(d.wheel(), c.hue, c.saturation);
      const wxColour expected = test::colourAtWheelPixel(d.wheel(), pixel, 255);
      test::clickWheelAt(d.wheel(), pixel);
      ASSERT_TRUE(waitFor([&] { return colourText(d.colour()) == colourText(expected); }))
          << colourText(d.colour()) << " instead of " << colourText(expected);
      if (*c.expected) {
        EXPECT_EQ(colourText(d.colour()), c.expected);
      }
      expectColourInStep(d, "after a click");
    }
    // The top-left corner of the window lies outside the circle: full saturation at 225 degrees.
    test::clickWheelAt(d.wheel(), wxPoint(1, 1));
    waitFor([&] { return colourToHsv(d.colour()).saturation == 1; });
    corner = d.colour();
    cornerIsRim = std::abs(colourToHsv(corner).hue - 225) < 1.5;

    wxUIActionSimulator sim;
    sim.MouseMove(d.wheel()->ClientToScreen(test::wheelPixel(d.wheel(), 0, 0)));
    test::pumpEvents();
    sim.MouseDown();
    ASSERT_TRUE(waitFor([&] { return d.wheel()->HasCapture(); })) << "a press captures the mouse";
    // Each step of the drag picks the point under the pointer.
    for (double s : {0.3, 0.6, 0.9}) {
      const wxPoint at = test::wheelPixel(d.wheel(), 240, s);
      const wxColour expected = test::colourAtWheelPixel(d.wheel(), at, 255);
      sim.MouseMove(d.wheel()->ClientToScreen(at));
      EXPECT_TRUE(waitFor([&] { return colourText(d.colour()) == colourText(expected); }))
          << "saturation " << s << ": " << colourText(d.colour()) << " instead of "
          << colourText(expected);
    }
    EXPECT_TRUE(d.wheel()->HasCapture());
    sim.MouseUp();
    releasedAfterDrag = waitFor([&] { return !d.wheel()->HasCapture(); });
    dragged = d.colour();
    expectColourInStep(d, "after the drag");
    test::clickOn(d.FindWindow(wxID_OK));
  });
  ASSERT_TRUE(ColourDialog::pick(nullptr, colour));
  EXPECT_TRUE(driver.done());
  EXPECT_TRUE(wheelFocused) << "the wheel takes the focus when the dialog opens";
  EXPECT_TRUE(cornerIsRim) << colourText(corner);
  EXPECT_TRUE(releasedAfterDrag);
  EXPECT_GT(dragged.Blue(), 200) << colourText(dragged);
  EXPECT_EQ(colourText(colour), colourText(dragged));
}

// The slider scales the picked hue; at 0 every wheel position is black and the marker returns
// to the centre, and raising it again gives greys.
TEST(ColourDialogTest, TheSliderSetsTheBrightness) {
  wxColour colour(255, 0, 0);
  std::vector<std::string> problems;
  wxColour dimmed, blackAfterClick, greyAfterRaise;
  double saturationAtBlack = -1;
  ColourDialogDriver driver([&](ColourDialog& d) {
    const double hue = d.wheel()->hue, saturation = d.wheel()->saturation;
    d.slider()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.slider(); }));
    test::typeKey(WXK_PAGEDOWN);
    ASSERT_TRUE(waitFor([&] { return d.slider()->GetValue() < 255; }));
    ASSERT_TRUE(waitFor([&] {
      return d.colour() == colourFromHsv(hue, saturation, d.slider()->GetValue() / 255.0);
    })) << colourText(d.colour())
        << " at " << d.slider()->GetValue();
    dimmed = d.colour();
    expectColourInStep(d, "dimmed");
    // To the bottom: whichever end key the toolkit maps to the minimum.
    test::typeKey(WXK_END);
    if (d.slider()->GetValue() != 0) test::typeKey(WXK_HOME);
    ASSERT_TRUE(waitFor([&] { return d.slider()->GetValue() == 0; }));
    ASSERT_TRUE(waitFor([&] { return colourText(d.colour()) == "(0, 0, 0, 255)"; }));
    test::clickWheelAt(d.wheel(), test::wheelPixel(d.wheel(), 60, 0.8));
    blackAfterClick = d.colour();
    saturationAtBlack = d.wheel()->saturation;
    d.slider()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.slider(); }));
    test::typeKey(WXK_PAGEUP);
    ASSERT_TRUE(waitFor([&] { return d.slider()->GetValue() > 0; }));
    greyAfterRaise = d.colour();
    expectColourInStep(d, "raised");
    test::clickOn(d.FindWindow(wxID_OK));
  });
  ASSERT_TRUE(ColourDialog::pick(nullptr, colour));
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(dimmed.Green(), 0);
  EXPECT_LT(dimmed.Red(), 255);
  EXPECT_EQ(colourText(blackAfterClick), "(0, 0, 0, 255)");
  EXPECT_EQ(saturationAtBlack, 0) << "the marker jumps back to the centre";
  EXPECT_GT(greyAfterRaise.Red(), 0);
  EXPECT_EQ(greyAfterRaise.Red(), greyAfterRaise.Green());
  EXPECT_EQ(greyAfterRaise.Red(), greyAfterRaise.Blue()) << "the hue is lost at black";
  EXPECT_EQ(colourText(colour), colourText(greyAfterRaise));
}

// Typed digits take effect on every keystroke in the wheel, slider and preview, while the field
// keeps its text; values above 255 count as 255.
TEST(ColourDialogTest, TypedChannelsMoveTheWheelAndPreview) {
  wxColour colour(0, 0, 0);
  struct Step {
    const char* typed;
    wxColour expected;
  };
  const Step steps[] = {{"1", wxColour(0, 1, 0)},
                        {"12", wxColour(0, 12, 0)},
                        {"128", wxColour(0, 128, 0)},
                        {"1289", wxColour(0, 255, 0)}};
  std::vector<std::string> seen, texts;
  ColourDialogDriver driver([&](ColourDialog& d) {
    d.greenField()->SetFocus();
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.greenField(); }));
    d.greenField()->SetSelection(-1, -1);
    test::typeKey(WXK_DELETE);
    wxUIActionSimulator sim;
    for (const Step& step : steps) {
      sim.Char(step.typed[std::string(step.typed).size() - 1]);
      waitFor([&] { return colourText(d.colour()) == colourText(step.expected); },
              std::chrono::seconds(3));
      seen.push_back(colourText(d.colour()));
      texts.push_back(std::string(d.greenField()->GetTextValue().utf8_str()));
      const Hsv hsv = colourToHsv(d.colour());
      EXPECT_EQ(colourText(d.preview()->GetBackgroundColour()), colourText(d.colour()));
      EXPECT_EQ(d.slider()->GetValue(), std::lround(hsv.value * 255));
      EXPECT_DOUBLE_EQ(d.wheel()->hue, hsv.hue);
      EXPECT_DOUBLE_EQ(d.wheel()->saturation, hsv.saturation);
    }
    test::clickOn(d.FindWindow(wxID_OK));
  });
  ASSERT_TRUE(ColourDialog::pick(nullptr, colour));
  EXPECT_TRUE(driver.done());
  std::vector<std::string> expected, expectedTexts;
  for (const Step& step : steps) {
    expected.push_back(colourText(step.expected));
    expectedTexts.push_back(step.typed);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(texts, expectedTexts) << "the field being typed in is never rewritten";
  EXPECT_EQ(colourText(colour), "(0, 255, 0, 255)");
}

// How the dialog opens and ends: an invalid colour opens on pure red; OK without an edit hands
// back the colour exactly, alpha included; Cancel, Escape and the close box hand back nothing.
TEST(ColourDialogTest, OpeningAndEnding) {
  enum class End { Ok, Cancel, Escape, Close };
  struct Case {
    const char* name;
    wxColour initial;
    End end;
    bool result;
    const char* after;  // the caller's colour afterwards
  };
  const Case cases[] = {
      {"ok unchanged", wxColour(10, 20, 30, 128), End::Ok, true, "(10, 20, 30, 128)"},
      {"ok on invalid", wxColour(), End::Ok, true, "(255, 0, 0, 255)"},
      {"cancel", wxColour(10, 20, 30, 128), End::Cancel, false, "(10, 20, 30, 128)"},
      {"escape", wxColour(99, 99, 99), End::Escape, false, "(99, 99, 99, 255)"},
      {"close", wxColour(1, 2, 3), End::Close, false, "(1, 2, 3, 255)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wxColour colour = c.initial;
    ColourDialogState opened;
    wxString title;
    ColourDialogDriver driver([&](ColourDialog& d) {
      opened = colourStateOf(d);
      title = d.GetTitle();
      expectColourInStep(d, "opened");
      switch (c.end) {
        case End::Ok:
          test::clickOn(d.FindWindow(wxID_OK));
          break;
        case End::Cancel:
          test::clickOn(d.FindWindow(wxID_CANCEL));
          break;
        case End::Escape:
          test::typeKey(WXK_ESCAPE);
          break;
        case End::Close:
          d.Close();
          break;
      }
    });
    EXPECT_EQ(ColourDialog::pick(nullptr, colour), c.result);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(title, "Colour");
    EXPECT_EQ(colourText(colour), c.after);
    if (!c.initial.IsOk()) {
      EXPECT_EQ(opened.red, 255);
      EXPECT_EQ(opened.green, 0);
      EXPECT_EQ(opened.blue, 0);
      EXPECT_EQ(opened.slider, 255);
      EXPECT_EQ(opened.hue, 0) << "the marker on the rim, right of the centre";
      EXPECT_EQ(opened.saturation, 1);
    }
  }
}

// setColour writes the slider and the fields without their events changing anything.
TEST(ColourDialogTest, WritingTheControlsCausesNoFurtherUpdates) {
  wxColour colour(0, 0, 0);
  ColourDialogState after;
  ColourDialogDriver driver([&](ColourDialog& d) {
    d.setColour(wxColour(200, 100, 50, 77));
    test::pumpEvents();
    after = colourStateOf(d);
    d.EndModal(wxID_OK);
  });
  ASSERT_TRUE(ColourDialog::pick(nullptr, colour));
  EXPECT_EQ(colourText(after.colour), "(200, 100, 50, 77)") << "no handler replaced it";
  EXPECT_EQ(colourText(colour), "(200, 100, 50, 77)");
}

}  // namespace
}  // namespace tsl
