#include "viewers/image_view.h"

#include "core/format_size.h"
#include "core/preferences.h"
#include "support/gui_test.h"
#include "support/screen_pixels.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace tsl {
namespace {

using test::pumpEvents;
using test::typeKey;
using test::waitFor;

// A picture of one colour; with holes, its left half is fully transparent.
wxImage solidPicture(int width, int height, bool holes = false) {
  wxImage picture(width, height);
  picture.SetRGB(wxRect(0, 0, width, height), 200, 30, 30);
  if (holes) {
    picture.InitAlpha();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width / 2; ++x) picture.SetAlpha(x, y, 0);
    }
  }
  return picture;
}

wxString rowValue(ImageView& view, const char* label) {
  for (const auto& [name, value] : view.informationRows()) {
    if (name == label) return value;
  }
  return "(none)";
}

class ImageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    imageBackground = 1;
    imageInfoShown = false;
    imageInfoX = imageInfoY = -1;
    toolbarEdge = ToolbarEdge::Bottom;
    toolbarPlacement = ToolbarPlacement::Left;
    frame = new wxFrame(nullptr, wxID_ANY, "picture", wxPoint(30, 30), wxSize(480, 360));
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  void TearDown() override {
    frame->Destroy();
    pumpEvents();
    imageInfoShown = false;
    imageBackground = 1;
    imageInfoX = imageInfoY = -1;
  }

  ImageView* show(const wxImage& picture) {
    view = new ImageView(frame, picture, FontScope::Viewers);
    frame->GetSizer()->Add(view, 1, wxEXPAND);
    frame->Show();
    frame->Raise();
    frame->Layout();
    EXPECT_TRUE(waitFor([&] { return view->IsShownOnScreen() && view->GetClientSize().x > 100; }));
    view->SetFocus();
    EXPECT_TRUE(waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive() && wxWindow::FindFocus() == view;
    }));
    pumpEvents();
    return view;
  }

  double fitFor(wxSize picture) const {
    const wxSize client = view->GetClientSize();
    return std::min(static_cast<double>(client.x) / picture.x,
                    static_cast<double>(client.y) / picture.y);
  }

  void clickButton(int id) {
    const wxRect rect = view->toolbar().buttonRect(id);
    ASSERT_FALSE(rect.IsEmpty());
    wxUIActionSimulator sim;
    const wxPoint target = view->ClientToScreen(rect.GetPosition() + rect.GetSize() / 2);
    sim.MouseMove(target);
    waitFor([&] { return wxGetMousePosition() == target; }, std::chrono::seconds(2));
    pumpEvents();
    sim.MouseClick();
    pumpEvents();
    waitFor([&] { return !view->HasCapture(); }, std::chrono::seconds(2));
  }

  wxFrame* frame = nullptr;
  ImageView* view = nullptr;
};

TEST_F(ImageViewTest, SmallPictureOpensAtActualSizeCentredAndLargeOneFitted) {
  show(solidPicture(100, 50));
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
  const wxSize client = view->GetClientSize();
  EXPECT_EQ(view->pictureRect(), wxRect((client.x - 100) / 2, (client.y - 50) / 2, 100, 50));
  // The fit key enlarges a small picture to fill the window.
  typeKey('f');
  EXPECT_NEAR(view->zoomFactor(), fitFor({100, 50}), 1e-9);
  EXPECT_GT(view->zoomFactor(), 1.0);
  EXPECT_TRUE(view->isZoomChosen());

  view->replaceImage(solidPicture(2000, 1000), ExifInfo(), wxString(), std::string(), wxImage());
  EXPECT_FALSE(view->isZoomChosen());
  EXPECT_NEAR(view->zoomFactor(), fitFor({2000, 1000}), 1e-9);
  EXPECT_LT(view->zoomFactor(), 1.0);
  // Automatic mode follows the window; a chosen zoom stays put.
  frame->SetSize(wxSize(640, 480));
  ASSERT_TRUE(waitFor([&] { return std::abs(view->zoomFactor() - fitFor({2000, 1000})) < 1e-9; }));
  typeKey('0');
  frame->SetSize(wxSize(480, 360));
  pumpEvents();
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
}

// A copy reduced from the file is shown in the file's own pixels: fitted, zoomed and described
// by them. Needing more pixels than it holds, the view asks for a larger copy with room for a
// few zoom steps, then for the whole picture; a copy that comes keeps the zoom, the scroll
// position and the turn made meanwhile, and one of another picture or with fewer pixels is
// refused.
TEST_F(ImageViewTest, AReducedCopyIsShownInTheFilesOwnPixels) {
  wxImage reduced = solidPicture(300, 200);
  reduced.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, 4800);
  reduced.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, 3200);
  show(reduced);
  std::vector<int> asked;
  view->setOnSharperWanted([&](int side) { asked.push_back(side); });
  imageInfoShown = true;
  EXPECT_EQ(view->imageSize(), wxSize(4800, 3200));
  EXPECT_NEAR(view->zoomFactor(), fitFor({4800, 3200}), 1e-9);
  EXPECT_EQ(rowValue(*view, "Pixels"), wxString::FromUTF8("4800×3200"));
  EXPECT_EQ(rowValue(*view, "Aspect"), "3:2");

  typeKey('+');
  const double zoomed = view->zoomFactor();
  const int side = static_cast<int>(4800 * zoomed);
  EXPECT_EQ(asked, std::vector<int>{2 * side});
  EXPECT_EQ(view->GetVirtualSize(), wxSize(side, static_cast<int>(3200 * zoomed)));
  // The next step is within the room asked for.
  typeKey('+');
  EXPECT_EQ(asked.size(), 1u);
  typeKey('0');
  EXPECT_EQ(asked, (std::vector<int>{2 * side, 0}));
  EXPECT_EQ(rowValue(*view, "Displayed"), wxString::FromUTF8("4800×3200 (100%)"));
  EXPECT_EQ(view->GetVirtualSize(), wxSize(4800, 3200));

  view->Scroll(40, 30);
  typeKey('r');
  ASSERT_EQ(view->imageSize(), wxSize(3200, 4800));
  ASSERT_EQ(view->quarterTurns(), 1);
  const wxPoint start = view->GetViewStart();
  ASSERT_GT(start.x, 0);
  // Copies come upright, as the file is.
  wxImage larger = solidPicture(1200, 800);
  larger.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, 4800);
  larger.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, 3200);
  EXPECT_TRUE(view->takeSharperCopy(larger, 0));
  EXPECT_EQ(view->shownImage().GetSize(), wxSize(800, 1200));
  EXPECT_FALSE(view->takeSharperCopy(reduced, 0)) << "fewer pixels";
  wxImage other = solidPicture(600, 600);
  other.SetOption(wxIMAGE_OPTION_ORIGINAL_WIDTH, 6000);
  other.SetOption(wxIMAGE_OPTION_ORIGINAL_HEIGHT, 6000);
  EXPECT_FALSE(view->takeSharperCopy(other, 0)) << "another picture";
  // The whole picture, turned already as the view was when it asked.
  EXPECT_TRUE(view->takeSharperCopy(solidPicture(4800, 3200).Rotate90(), 1));
  EXPECT_EQ(view->shownImage().GetSize(), wxSize(3200, 4800));
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
  EXPECT_EQ(view->GetViewStart(), start);
  EXPECT_EQ(view->imageSize(), wxSize(3200, 4800));
  EXPECT_EQ(rowValue(*view, "Pixels"), wxString::FromUTF8("4800×3200"));
  EXPECT_EQ(asked.size(), 2u);
}

// One-pixel columns, white and black by turns: reduced sharply they are an even grey, picked a
// pixel at a time they stay black and white.
wxImage stripedPicture(int width, int height) {
  wxImage picture(width, height);
  unsigned char* data = picture.GetData();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, data += 3) data[0] = data[1] = data[2] = x % 2 ? 0 : 255;
  }
  return picture;
}

// A picture too large to reduce while painting is shown coarse at once and sharp once the
// reduction made aside comes, again after a zoom or a turn; at actual size its pixels are on
// screen one to one, also after a scroll far from where the bitmap was made. The view goes
// while a reduction is being made.
TEST_F(ImageViewTest, ALargePictureIsReducedAsideAndShownOneToOneWhereverItIsScrolled) {
  show(stripedPicture(2400, 1800));
  const auto middle = [&] {
    const wxImage shot = test::screenPixels(*view);
    return shot.GetSubImage(wxRect(shot.GetWidth() / 2 - 50, shot.GetHeight() / 2 - 30, 100, 60));
  };
  const auto grey = [&] {
    return test::pixelsNear(middle(), wxColour(128, 128, 128), 100) > 100 * 60 * 9 / 10;
  };
  const auto blackAndWhite = [&] {
    const wxImage part = middle();
    return test::pixelsNear(part, *wxBLACK, 30) > 100 * 60 * 2 / 5 &&
           test::pixelsNear(part, *wxWHITE, 30) > 100 * 60 * 2 / 5;
  };
  ASSERT_LT(view->zoomFactor(), 0.25);
  EXPECT_TRUE(waitFor(grey, std::chrono::seconds(30)));
  typeKey('+');
  ASSERT_LT(view->zoomFactor(), 0.5);
  EXPECT_TRUE(waitFor(grey, std::chrono::seconds(30)));
  typeKey('r');
  ASSERT_EQ(view->imageSize(), wxSize(1800, 2400));
  EXPECT_TRUE(waitFor(grey, std::chrono::seconds(30)));

  typeKey('0');
  ASSERT_DOUBLE_EQ(view->zoomFactor(), 1.0);
  EXPECT_TRUE(blackAndWhite());
  // To the far corner, well past the margin of the bitmap made for the middle.
  view->Scroll(10000, 10000);
  pumpEvents();
  const wxRect shown = view->pictureRect();
  ASSERT_LT(shown.y, 2 * view->GetClientSize().y - 2400);
  ASSERT_LT(shown.x, 2 * view->GetClientSize().x - 1800);
  EXPECT_TRUE(blackAndWhite());

  typeKey('f');
}

TEST_F(ImageViewTest, ZoomKeysStepTheScaleAndStopAtTheLimits) {
  show(solidPicture(300, 200));
  imageInfoShown = true;
  EXPECT_EQ(rowValue(*view, "Displayed"), wxString::FromUTF8("300×200 (100%)"));
  struct Step {
    int key;
    double zoom;
    const char* displayed;
  };
  const Step steps[] = {
      {'+', 1.25, "375×250 (125%)"},
      {'=', 1.5625, "468×312 (156%)"},
      {'-', 1.25, "375×250 (125%)"},
      {'_', 1.0, "300×200 (100%)"},
      {'-', 0.8, "240×160 (80%)"},
      {'0', 1.0, "300×200 (100%)"},
      {WXK_NUMPAD_ADD, 1.25, "375×250 (125%)"},
      {WXK_NUMPAD_SUBTRACT, 1.0, "300×200 (100%)"},
  };
  for (const Step& step : steps) {
    typeKey(step.key);
    EXPECT_NEAR(view->zoomFactor(), step.zoom, 1e-9) << step.displayed;
    EXPECT_EQ(rowValue(*view, "Displayed"), wxString::FromUTF8(step.displayed));
  }
  for (int i = 0; i < 30; ++i) typeKey('+');
  EXPECT_DOUBLE_EQ(view->zoomFactor(), ImageView::kMaxZoom);
  for (int i = 0; i < 40; ++i) typeKey('-');
  EXPECT_DOUBLE_EQ(view->zoomFactor(), ImageView::kMinZoom);
  // Zoom keys with Ctrl belong to the window's font zoom, not to the picture.
  typeKey('+', wxMOD_CONTROL);
  EXPECT_DOUBLE_EQ(view->zoomFactor(), ImageView::kMinZoom);
}

TEST_F(ImageViewTest, PictureKeysComeBeforeTheHostWindowsKeys) {
  // A host that spends every key on commands of its own, as a viewer window does with letters
  // and Escape.
  std::vector<int> hostKeys;
  frame->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (code != WXK_CONTROL && code != WXK_SHIFT) hostKeys.push_back(code);
  });
  show(solidPicture(300, 200));
  typeKey('i');
  EXPECT_TRUE(imageInfoShown);
  typeKey('+');
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.25);
  typeKey('r');
  EXPECT_EQ(view->imageSize(), wxSize(200, 300));
  typeKey('b');
  EXPECT_EQ(imageBackground, 2);
  EXPECT_TRUE(hostKeys.empty());
  // The first Escape closes the panel; the next is the host's, as are the keys the picture
  // does not take.
  typeKey(WXK_ESCAPE);
  EXPECT_FALSE(imageInfoShown);
  EXPECT_TRUE(hostKeys.empty());
  typeKey(WXK_ESCAPE);
  typeKey('x');
  typeKey('+', wxMOD_CONTROL);
  EXPECT_EQ(hostKeys, (std::vector<int>{WXK_ESCAPE, 'X', '='}));
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.25);
}

TEST_F(ImageViewTest, AltWheelZoomsOneStepPerTurnAndOtherWheelsScroll) {
  show(solidPicture(300, 200));
  struct Case {
    bool alt;
    bool ctrl;
    int rotation;
    double zoom;
  };
  const Case cases[] = {
      {true, false, 120, 1.25}, {true, false, 720, 1.5625}, {true, false, -1, 1.25},
      {true, true, 120, 1.25},  {false, false, 120, 1.25},  {true, false, 0, 1.25},
  };
  for (const Case& c : cases) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(view);
    wheel.m_altDown = c.alt;
    wheel.m_controlDown = c.ctrl;
    wheel.m_wheelRotation = c.rotation;
    wheel.m_wheelDelta = 120;
    view->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_NEAR(view->zoomFactor(), c.zoom, 1e-9) << c.alt << c.ctrl << c.rotation;
  }
}

TEST_F(ImageViewTest, InformationPanelKeepsItsMarginsInANarrowWindow) {
  show(solidPicture(300, 200));
  frame->SetClientSize(wxSize(160, 300));
  ASSERT_TRUE(waitFor([&] { return view->GetClientSize().x <= 160; }));
  typeKey('i');
  ASSERT_TRUE(waitFor([&] { return !view->informationRect().IsEmpty(); }));
  const int margin = view->FromDIP(14);
  EXPECT_EQ(view->informationRect(), wxRect(margin, margin, view->GetClientSize().x - 2 * margin,
                                            view->informationRect().height));
}

TEST_F(ImageViewTest, TurningSwapsTheSidesAndKeepsAFittedPictureFitted) {
  wxImage picture = solidPicture(1000, 400);
  picture.SetRGB(0, 0, 0, 255, 0);  // a marked top-left corner
  show(picture);
  EXPECT_NEAR(view->zoomFactor(), fitFor({1000, 400}), 1e-9);

  typeKey('r');
  EXPECT_EQ(view->imageSize(), wxSize(400, 1000));
  // Clockwise: the top-left corner goes to the top right.
  EXPECT_EQ(view->shownImage().GetGreen(399, 0), 255);
  EXPECT_NEAR(view->zoomFactor(), std::min(1.0, fitFor({400, 1000})), 1e-9);
  typeKey('R', wxMOD_SHIFT);
  EXPECT_EQ(view->imageSize(), wxSize(1000, 400));
  EXPECT_EQ(view->shownImage().GetGreen(0, 0), 255);

  // The fit command's zoom follows the turn; any other chosen zoom stays.
  typeKey('f');
  typeKey('r');
  EXPECT_NEAR(view->zoomFactor(), fitFor({400, 1000}), 1e-9);
  typeKey('0');
  typeKey('r');
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
  EXPECT_EQ(view->imageSize(), wxSize(1000, 400));
}

TEST_F(ImageViewTest, BackgroundKeysPaintTheBackdrop) {
  show(solidPicture(60, 60, true));
  // The corner far from the picture and from the tool bar.
  auto cornerNear = [&](const wxColour& colour) {
    const wxImage shot = test::screenPixels(*view);
    const wxImage corner = shot.GetSubImage(wxRect(4, 4, 40, 40));
    return test::pixelsNear(corner, colour, 30) > 1000;
  };
  struct Case {
    int key;
    int choice;
    wxColour corner;
  };
  const Case cases[] = {
      {'b', 2, *wxBLACK},
      {'W', 3, *wxWHITE},
      {'d', 0, wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)},
  };
  for (const Case& c : cases) {
    typeKey(c.key);
    EXPECT_EQ(imageBackground, c.choice);
    EXPECT_TRUE(waitFor([&] { return cornerNear(c.corner); })) << c.choice;
  }
  // The chequerboard's two greys (light or dark alike) both show, behind the picture's
  // transparent half too.
  typeKey('c');
  EXPECT_EQ(imageBackground, 1);
  const wxImage shot = test::screenPixels(*view);
  const wxRect picture = view->pictureRect();
  const wxImage hole = shot.GetSubImage(wxRect(picture.x, picture.y, 30, 60));
  const bool light = test::pixelsNear(hole, wxColour(204, 204, 204), 10) > 100 &&
                     test::pixelsNear(hole, *wxWHITE, 10) > 100;
  const bool dark = test::pixelsNear(hole, wxColour(42, 42, 42), 10) > 100 &&
                    test::pixelsNear(hole, wxColour(60, 60, 60), 10) > 100;
  EXPECT_TRUE(light || dark);

  // An opaque picture gets no chequerboard: the plain list colour stays.
  view->replaceImage(solidPicture(60, 60), ExifInfo(), wxString(), std::string(), wxImage());
  EXPECT_TRUE(
      waitFor([&] { return cornerNear(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)); }));
}

TEST_F(ImageViewTest, EnlargedPictureIsPaintedWhereItIsScrolledTo) {
  // Left half red, right half blue: the seam shows where the picture landed on screen.
  wxImage picture = solidPicture(400, 300);
  picture.SetRGB(wxRect(200, 0, 200, 300), 30, 30, 200);
  show(picture);
  for (int i = 0; i < 4; ++i) typeKey('+');
  ASSERT_GT(view->zoomFactor(), 2.0);
  view->Scroll(10, 6);
  pumpEvents();
  const wxRect shown = view->pictureRect();
  ASSERT_LT(shown.x, 0);
  const int seam = shown.x + static_cast<int>(200 * view->zoomFactor());
  ASSERT_GT(seam, 20);
  ASSERT_LT(seam, view->GetClientSize().x - 20);
  const wxImage shot = test::screenPixels(*view);
  const int y = 40;
  EXPECT_EQ(
      wxColour(shot.GetRed(seam - 8, y), shot.GetGreen(seam - 8, y), shot.GetBlue(seam - 8, y)),
      wxColour(200, 30, 30));
  EXPECT_EQ(
      wxColour(shot.GetRed(seam + 8, y), shot.GetGreen(seam + 8, y), shot.GetBlue(seam + 8, y)),
      wxColour(30, 30, 200));
}

TEST_F(ImageViewTest, InformationPanelListsThePictureAndClosesByKeyOrClick) {
  show(solidPicture(300, 200));
  typeKey('i');
  ASSERT_TRUE(imageInfoShown);
  EXPECT_EQ(rowValue(*view, "Pixels"), wxString::FromUTF8("300×200"));
  EXPECT_EQ(rowValue(*view, "Aspect"), "3:2");
  EXPECT_EQ(rowValue(*view, "Transparency"), "none");
  EXPECT_EQ(rowValue(*view, "Colour"), "24-bit RGB (as decoded)");
  // The panel is on screen: its dark box covers the top-left of the window.
  ASSERT_TRUE(waitFor([&] { return !view->informationRect().IsEmpty(); }));
  wxRect box = view->informationRect();
  const wxImage shot = test::screenPixels(*view);
  const wxImage inside = shot.GetSubImage(box.Deflate(4));
  const int area = inside.GetWidth() * inside.GetHeight();
  EXPECT_GT(test::pixelsNear(inside, *wxBLACK, 160), area / 2);
  EXPECT_LT(test::pixelsNear(inside, wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX), 30),
            area / 20);

  typeKey(WXK_ESCAPE);
  EXPECT_FALSE(imageInfoShown);
  typeKey('?', wxMOD_SHIFT);
  ASSERT_TRUE(imageInfoShown);
  pumpEvents();

  // A drag beyond the threshold moves the panel and keeps it; a click closes it.
  test::PointerBack pointerBack;
  wxUIActionSimulator sim;
  auto moveTo = [&](wxPoint client) {
    const wxPoint screen = view->ClientToScreen(client);
    sim.MouseMove(screen);
    waitFor([&] { return wxGetMousePosition() == screen; }, std::chrono::seconds(2));
    pumpEvents();
  };
  const wxPoint grab = view->informationRect().GetPosition() + wxPoint(20, 20);
  moveTo(grab);
  sim.MouseDown();
  pumpEvents();
  moveTo(grab + wxPoint(30, 25));
  sim.MouseUp();
  pumpEvents();
  EXPECT_TRUE(imageInfoShown);
  EXPECT_EQ(wxPoint(imageInfoX, imageInfoY),
            view->ToDIP(wxPoint(view->FromDIP(14) + 30, view->FromDIP(14) + 25)));
  ASSERT_TRUE(waitFor([&] { return view->informationRect().x > view->FromDIP(14); }));
  moveTo(view->informationRect().GetPosition() + wxPoint(20, 20));
  sim.MouseClick();
  EXPECT_TRUE(waitFor([&] { return !imageInfoShown; }));
}

TEST_F(ImageViewTest, InformationRowsFollowTransparencyAndFileSize) {
  show(solidPicture(10, 10));
  struct Case {
    bool alpha;
    bool mask;
    const char* transparency;
  };
  for (const Case c : {Case{false, false, "none"}, Case{false, true, "colour key"},
                       Case{true, true, "alpha channel"}}) {
    wxImage picture = solidPicture(10, 10);
    if (c.mask) picture.SetMaskColour(200, 30, 30);
    if (c.alpha) picture.InitAlpha();
    if (c.alpha && c.mask) picture.SetMaskColour(1, 2, 3);
    view->replaceImage(picture, ExifInfo(), wxString(), std::string(), wxImage());
    EXPECT_EQ(rowValue(*view, "Transparency"), c.transparency);
  }

  view->setSourcePrefix(std::string(100, 'x'), 10239);
  EXPECT_EQ(rowValue(*view, "File size"), formatByteSize(10239));
  view->setSourcePrefix(std::string(100, 'x'), 10240);
  EXPECT_EQ(rowValue(*view, "File size"),
            formatByteSize(10240) + " (" + formatCount(10240) + " bytes)");
  EXPECT_EQ(rowValue(*view, "Format"), "(none)");  // no header and no decoder type to name

  ExifInfo exif;
  exif.camera = "Camera X";
  exif.copyright = wxString(61, 'c');
  view->setExif(exif);
  EXPECT_EQ(rowValue(*view, "Camera"), "Camera X");
  EXPECT_EQ(rowValue(*view, "Copyright"), wxString(60, 'c') + wxString::FromUTF8("…"));
}

TEST_F(ImageViewTest, ToolbarButtonsDoWhatTheKeysDo) {
  show(solidPicture(300, 200));
  test::PointerBack pointerBack;
  struct Case {
    int id;
    double zoom;
    wxSize size;
  };
  const double fit = fitFor({300, 200});
  const Case cases[] = {
      {ImageView::kZoomIn, 1.25, {300, 200}},     {ImageView::kZoomIn, 1.5625, {300, 200}},
      {ImageView::kZoomOut, 1.25, {300, 200}},    {ImageView::kActualSize, 1.0, {300, 200}},
      {ImageView::kFit, fit, {300, 200}},         {ImageView::kActualSize, 1.0, {300, 200}},
      {ImageView::kRotateRight, 1.0, {200, 300}}, {ImageView::kRotateLeft, 1.0, {300, 200}},
  };
  for (const Case& c : cases) {
    clickButton(c.id);
    EXPECT_NEAR(view->zoomFactor(), c.zoom, 1e-9) << c.id;
    EXPECT_EQ(view->imageSize(), c.size) << c.id;
  }
  clickButton(ImageView::kImageInfo);
  EXPECT_TRUE(imageInfoShown);
  clickButton(ImageView::kHandTool);
  EXPECT_TRUE(view->isHandTool());
  pumpEvents();
  view->Update();
  // The two toggles are drawn checked.
  EXPECT_TRUE(view->toolbar().isChecked(ImageView::kImageInfo));
  EXPECT_TRUE(view->toolbar().isChecked(ImageView::kHandTool));
  clickButton(ImageView::kImageInfo);
  EXPECT_FALSE(imageInfoShown);
}

TEST_F(ImageViewTest, HandToolPansThePicture) {
  show(solidPicture(2000, 1500));
  typeKey('0');
  view->onToolbarAction(ImageView::kHandTool, wxRect());
  const wxPoint before = view->CalcUnscrolledPosition(wxPoint(0, 0));
  test::PointerBack pointerBack;
  wxUIActionSimulator sim;
  const wxPoint start = view->ClientToScreen(wxPoint(300, 150));
  sim.MouseMove(start);
  waitFor([&] { return wxGetMousePosition() == start; }, std::chrono::seconds(2));
  pumpEvents();
  sim.MouseDown();
  pumpEvents();
  const wxPoint end = start - wxPoint(160, 96);
  sim.MouseMove(end);
  waitFor([&] { return wxGetMousePosition() == end; }, std::chrono::seconds(2));
  pumpEvents();
  sim.MouseUp();
  pumpEvents();
  const wxPoint after = view->CalcUnscrolledPosition(wxPoint(0, 0));
  // Dragging left and up moves the picture with the hand: the view scrolls right and down.
  EXPECT_EQ(after - before, wxPoint(160, 96));

  // The pointer over the picture still shows the hand once it has moved on: the cursor the
  // view answers the toolkit with is its own.
  const wxPoint further = end + wxPoint(8, 8);
  sim.MouseMove(further);
  waitFor([&] { return wxGetMousePosition() == further; }, std::chrono::seconds(2));
  pumpEvents();
  GdkCursor* cursor = gdk_window_get_cursor(view->GTKGetDrawingWindow());
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(gdk_cursor_get_cursor_type(cursor), GDK_HAND2);
}

TEST_F(ImageViewTest, ToolbarSitsWhereThePreferencesSayAndStaysInsideWhenDragged) {
  toolbarPlacement = ToolbarPlacement::Middle;
  show(solidPicture(50, 50));
  FloatingToolbar& bar = view->toolbar();
  const wxSize full = view->GetSize();
  const int barWidth = std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, view));
  const int barHeight = std::max(0, wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, view));
  const wxSize area(full.x - barWidth, full.y - barHeight);
  EXPECT_EQ(bar.barSize(), view->FromDIP(wxSize(296, 32)));
  EXPECT_EQ(bar.position(),
            wxPoint((area.x - bar.barSize().x) / 2, area.y - view->FromDIP(12) - bar.barSize().y));

  // Dragging by the grip past the top-left corner stops at the edges; no button runs.
  const wxPoint grip = bar.position() + wxPoint(view->FromDIP(8), bar.barSize().y / 2);
  EXPECT_TRUE(bar.onMouseDown(grip));
  EXPECT_TRUE(bar.onMotion(grip - wxPoint(2000, 2000)));
  EXPECT_FALSE(bar.onMouseUp(grip) && view->zoomFactor() != 1.0);
  EXPECT_EQ(bar.position(), wxPoint(0, 0));
  view->applyToolbarPlacement();
  EXPECT_EQ(bar.position().x, (area.x - bar.barSize().x) / 2);

  // A press that leaves its button runs nothing; coming back before the release runs it.
  const wxRect zoomIn = bar.buttonRect(ImageView::kZoomIn);
  const wxPoint centre = zoomIn.GetPosition() + zoomIn.GetSize() / 2;
  EXPECT_TRUE(bar.onMouseDown(centre));
  EXPECT_TRUE(bar.onMouseUp(centre + wxPoint(0, 200)));
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
  EXPECT_TRUE(bar.onMouseDown(centre));
  bar.onMotion(centre + wxPoint(0, 200));
  EXPECT_TRUE(bar.onMouseUp(centre));
  EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.25);
}

}  // namespace
}  // namespace tsl
