// The picture and font keys typed in the viewer window: zoom, fit, the information panel and
// its Escape before the Escape that closes the window.
#include "viewerwindows/viewer_window.h"

#include "imageio/image_handlers.h"
#include "preview/file_view.h"
#include "viewers/font_view.h"
#include "viewers/image_view.h"

#include "support/gui_test.h"
#include "viewer_file_views.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/weakref.h>

#include <string>

namespace tsl {
namespace {

using test::typeKey;
using test::waitFor;

// A bitmap font of one letter, small enough to write out: a bitmap strike zooms by whole steps.
constexpr const char* kBitmapFont =
    "STARTFONT 2.1\nFONT -Tiny-Hand-Medium-R-Normal--8-80-75-75-C-60-ISO10646-1\n"
    "SIZE 8 75 75\nFONTBOUNDINGBOX 6 8 0 -1\nSTARTPROPERTIES 3\nFAMILY_NAME \"Hand\"\n"
    "FONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
    "SWIDTH 750 0\nDWIDTH 6 0\nBBX 6 8 0 -1\nBITMAP\n20\n50\n88\n88\nF8\n88\n88\n00\n"
    "ENDCHAR\nENDFONT\n";

class ViewerWindowKeysTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  void TearDown() override {
    if (window) window->Destroy();
    test::pumpEvents();
    imageInfoShown = false;
    imageBackground = 1;
  }

  FileView* show(const std::string& path) {
    window = new ViewerWindow(nullptr, test::viewerFileViews());
    window->show(ContentRef::local(wxString::FromUTF8(path)), TextMode::Rich);
    FileView* view = window->fileView();
    EXPECT_TRUE(waitFor([&] { return view->builtCount() > 0 && window->IsShownOnScreen(); }));
    EXPECT_TRUE(waitFor([&] {
      wxWindow* focus = wxWindow::FindFocus();
      return focus && wxGetTopLevelParent(focus) == window;
    }));
    return view;
  }

  ImageView* showPicture() {
    const std::string path = files / "small.png";
    wxImage picture(160, 100);
    picture.SetRGB(wxRect(0, 0, 160, 100), 20, 90, 200);
    EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    FileView* view = show(path);
    ImageView* image = nullptr;
    EXPECT_TRUE(waitFor([&] {
      image = dynamic_cast<ImageView*>(view->contentWindow());
      return image != nullptr && image->GetClientSize().x >= 160;
    }));
    return image;
  }

  ViewerWindow* window = nullptr;
  test::TempDir files;
};

TEST_F(ViewerWindowKeysTest, PictureKeysZoomFitTurnAndShowTheInformation) {
  ImageView* image = showPicture();
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == image; }));
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.0);

  typeKey('+');
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.25);
  typeKey('-');
  typeKey('-');
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 0.8);
  typeKey('0');
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.0);

  // Fit enlarges the small picture to the window's room.
  typeKey('f');
  EXPECT_GT(image->zoomFactor(), 1.0);
  EXPECT_TRUE(image->isZoomChosen());

  typeKey('r');
  EXPECT_EQ(image->imageSize(), wxSize(100, 160));
  typeKey('d');
  EXPECT_EQ(imageBackground, 0);

  // The first Escape hides the panel and leaves the window open; the next closes it.
  typeKey('i');
  EXPECT_TRUE(imageInfoShown);
  typeKey('?', wxMOD_SHIFT);
  EXPECT_FALSE(imageInfoShown);
  typeKey('I', wxMOD_SHIFT);
  EXPECT_TRUE(imageInfoShown);
  wxWeakRef<ViewerWindow> weak(window);
  typeKey(WXK_ESCAPE);
  EXPECT_FALSE(imageInfoShown);
  ASSERT_TRUE(weak && window->IsShown());
  typeKey(WXK_ESCAPE);
  EXPECT_TRUE(waitFor([&] { return !weak || !weak->IsShown(); }));
  if (!weak) window = nullptr;
}

TEST_F(ViewerWindowKeysTest, PlusZoomsAFontSheet) {
  FileView* view = show(files.writeFile("hand.bdf", kBitmapFont));
  FontView* font = nullptr;
  ASSERT_TRUE(waitFor([&] {
    font = dynamic_cast<FontView*>(view->contentWindow());
    return font != nullptr;
  }));
  EXPECT_DOUBLE_EQ(font->sheetWindow()->zoomScale(), 1.0);
  typeKey('+');
  EXPECT_DOUBLE_EQ(font->sheetWindow()->zoomScale(), 2.0);
  typeKey(WXK_NUMPAD_ADD);
  EXPECT_DOUBLE_EQ(font->sheetWindow()->zoomScale(), 3.0);
  typeKey('0');
  EXPECT_DOUBLE_EQ(font->sheetWindow()->zoomScale(), 1.0);
  // The picture letters have nothing to act on and the window stays.
  typeKey('f');
  typeKey('i');
  EXPECT_FALSE(imageInfoShown);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(view->contentWindow(), font);
}

}  // namespace
}  // namespace tsl
