// The picture and font keys of a panel's quick view, typed in the main window: they reach the
// shown picture or font sheet before the listing's own uses of the same characters.
#include "main_frame_fixture.h"
#include "imageio/image_handlers.h"
#include "preview/file_view.h"
#include "viewers/font_view.h"
#include "viewers/image_view.h"

#include <wx/image.h>

#include <fstream>
#include <string>

namespace tsl {
namespace {

// A bitmap font of one letter, small enough to write out: a bitmap strike zooms by whole steps.
constexpr const char* kBitmapFont =
    "STARTFONT 2.1\nFONT -Tiny-Hand-Medium-R-Normal--8-80-75-75-C-60-ISO10646-1\n"
    "SIZE 8 75 75\nFONTBOUNDINGBOX 6 8 0 -1\nSTARTPROPERTIES 3\nFAMILY_NAME \"Hand\"\n"
    "FONT_ASCENT 7\nFONT_DESCENT 1\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
    "SWIDTH 750 0\nDWIDTH 6 0\nBBX 6 8 0 -1\nBITMAP\n20\n50\n88\n88\nF8\n88\n88\n00\n"
    "ENDCHAR\nENDFONT\n";

class PictureKeysTest : public MainFrameTest {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  void TearDown() override {
    MainFrameTest::TearDown();
    // The home folder is shared by the cases of one process, and so are the picture flags.
    for (const char* name : {"photo.png", "hand.bdf"}) fs::remove(base() / name);
    imageInfoShown = false;
    imageBackground = 1;
  }
  static fs::path base() { return fs::path(toFileName(home())); }

  // Puts the listing's cursor on name, moves to the panel across and turns it into the quick
  // view of that entry; the file view once it has built what it prepared.
  FileView* quickViewOf(const std::string& name) {
    open();
    Panel* listing = panels().panelAt(0);
    const int row = listing->rowOfName(wxString::FromUTF8(name));
    EXPECT_GE(row, 0);
    if (row < 0) return nullptr;
    listing->listingView()->setCursorIndex(row);
    press(WXK_TAB);
    EXPECT_TRUE(test::waitFor([&] { return panels().activeIndex() == 1; }));
    press('R', wxMOD_ALT);
    Panel* quick = panels().panelAt(1);
    EXPECT_EQ(quick->presentation(), Presentation::View);
    auto* view = dynamic_cast<FileView*>(quick->contentViews().shown());
    if (!view) {
      ADD_FAILURE() << "the quick view shows no file view";
      return nullptr;
    }
    EXPECT_TRUE(test::waitFor([&] { return view->builtCount() > 0; }));
    return view;
  }
};

TEST_F(PictureKeysTest, PictureKeysReachTheQuickViewsPicture) {
  wxImage picture(120, 80);
  picture.SetRGB(wxRect(0, 0, 120, 80), 200, 40, 40);
  ASSERT_TRUE(
      picture.SaveFile(wxString::FromUTF8((base() / "photo.png").string()), wxBITMAP_TYPE_PNG));
  FileView* view = quickViewOf("photo.png");
  ASSERT_NE(view, nullptr);
  ImageView* image = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    image = dynamic_cast<ImageView*>(view->contentWindow());
    return image != nullptr;
  }));
  ASSERT_TRUE(test::waitFor([&] { return image->zoomFactor() == 1.0; }));

  // "+" zooms the picture rather than opening the selection by names.
  press('+');
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.25);
  press('-');
  press('-');
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 0.8);
  press('0');
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.0);

  press('r');
  EXPECT_EQ(image->imageSize(), wxSize(80, 120));
  press('R', wxMOD_SHIFT);
  EXPECT_EQ(image->imageSize(), wxSize(120, 80));

  press('b');
  EXPECT_EQ(imageBackground, 2);
  press('w');
  EXPECT_EQ(imageBackground, 3);

  // The information panel: "i" shows it, the first Esc only hides it and the panel still shows
  // the picture.
  press('i');
  EXPECT_TRUE(imageInfoShown);
  press(WXK_ESCAPE);
  EXPECT_FALSE(imageInfoShown);
  EXPECT_EQ(panels().panelAt(1)->presentation(), Presentation::View);
  EXPECT_EQ(view->contentWindow(), image);
  EXPECT_EQ(wxGetTopLevelParent(wxWindow::FindFocus()), frame) << "no popup took the keys";
}

TEST_F(PictureKeysTest, ZoomKeysReachTheQuickViewsFontSheet) {
  std::ofstream(base() / "hand.bdf") << kBitmapFont;
  FileView* view = quickViewOf("hand.bdf");
  ASSERT_NE(view, nullptr);
  FontView* font = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    font = dynamic_cast<FontView*>(view->contentWindow());
    return font != nullptr;
  }));
  EXPECT_DOUBLE_EQ(font->sheetWindow()->zoomScale(), 1.0);
  press('+');
  EXPECT_DOUBLE_EQ(font->sheetWindow()->zoomScale(), 2.0);
  press('0');
  EXPECT_DOUBLE_EQ(font->sheetWindow()->zoomScale(), 1.0);
  // Letters that only a picture takes leave the font and the panel alone.
  press('i');
  EXPECT_FALSE(imageInfoShown);
  EXPECT_EQ(view->contentWindow(), font);
  EXPECT_EQ(wxGetTopLevelParent(wxWindow::FindFocus()), frame) << "no popup took the keys";
}

}  // namespace
}  // namespace tsl
