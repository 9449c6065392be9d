#include "core/format_size.h"
#include "imageio/image_handlers.h"
#include "preview/file_view.h"

#include "file_view_frame.h"
#include "preview/info_card.h"
#include "support/gui_test.h"
#include "support/ui_actions.h"
#include "support/temp_dir.h"
#include "viewers/icon_bytes.h"
#include "viewers/icon_sheet.h"
#include "viewers/image_view.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <string>

namespace tsl {
namespace {

class FileViewImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerImageHandlers(); }
  void SetUp() override {
    imageInfoShown = false;
    // A panel's quick view: it keeps the last picture shown while the next one is read.
    view = test::openFileViewFrame(frame, "pictures", FontScope::Panels, TextMode::Rich,
                                   wxSize(640, 400));
    ASSERT_TRUE(view->IsShownOnScreen());
  }
  void TearDown() override {
    frame->Destroy();
    test::pumpEvents();
  }

  std::string picture(const std::string& name, int width, int height) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 90, 140, 200);
    const std::string path = dir / name;
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    return path;
  }
  // Shows the file and waits for what it builds.
  wxWindow* showFile(const std::string& path) {
    const std::int64_t built = view->builtCount();
    view->showPath(wxString::FromUTF8(path));
    if (!test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)))
      return nullptr;
    test::pumpEvents();
    return view->contentWindow();
  }

  wxFrame* frame = nullptr;
  FileView* view = nullptr;
  test::TempDir dir;
};

TEST_F(FileViewImageTest, PicturesShareOnePictureViewAndIconFilesShowASheet) {
  auto* first = dynamic_cast<ImageView*>(showFile(picture("first.png", 120, 80)));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->imageSize(), wxSize(120, 80));
  EXPECT_EQ(view->preferredViewSize(), wxSize(120, 80));
  EXPECT_TRUE(view->isImageLike());
  // The information panel reads the file the view was given.
  EXPECT_EQ(first->informationRows().front().second, "PNG");

  // The next picture reuses the window and starts again in the automatic zoom.
  first->fitToWindow();
  auto* second = dynamic_cast<ImageView*>(showFile(picture("second.png", 50, 40)));
  ASSERT_EQ(second, first);
  EXPECT_EQ(first->imageSize(), wxSize(50, 40));
  EXPECT_FALSE(first->isZoomChosen());
  EXPECT_DOUBLE_EQ(first->zoomFactor(), 1.0);

  // A member's picture, held in memory, is described from its bytes, not from its shown path.
  const std::string memberPath = picture("member.png", 30, 20);
  const std::string bytes = test::readFile(memberPath);
  const std::int64_t built = view->builtCount();
  view->showMemberBytes(bytes, "member.png", "/nowhere/archive.zip/member.png");
  ASSERT_TRUE(test::waitFor([&] { return view->builtCount() > built; }, std::chrono::seconds(60)));
  ASSERT_EQ(view->contentWindow(), first);
  EXPECT_EQ(first->imageSize(), wxSize(30, 20));
  wxString sizeRow;
  for (const auto& [label, value] : first->informationRows())
    if (label == "File size") sizeRow = value;
  EXPECT_EQ(sizeRow, formatByteSize(static_cast<std::int64_t>(bytes.size())));

  const std::string icons = dir.writeFile(
      "icons.ico",
      test::iconFile({{.width = 32, .height = 32}, {.width = 16, .height = 16, .png = true}}));
  auto* sheet = dynamic_cast<IconSheet*>(showFile(icons));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->sheetImages().size(), 2u);
  EXPECT_EQ(view->preferredViewSize(), sheet->preferred());
  EXPECT_TRUE(view->isImageLike());
}

// "0" in the quick view shows the file's own pixels one to one: the whole picture is asked for
// on the worker and replaces the reduced copy. A copy asked for the picture before, coming after
// the view moved on to another of the same size, is dropped.
TEST_F(FileViewImageTest, ActualSizeBringsTheWholePictureAndACopyForTheLastOneIsDropped) {
  // One-pixel stripes: a reduced copy of them is an even grey.
  wxImage striped(2000, 2000);
  unsigned char* data = striped.GetData();
  for (int i = 0; i < 2000 * 2000; ++i, data += 3) data[0] = data[1] = data[2] = i % 2 ? 0 : 255;
  const std::string stripes = dir / "stripes.png";
  ASSERT_TRUE(striped.SaveFile(wxString::FromUTF8(stripes), wxBITMAP_TYPE_PNG));
  const std::string plain = picture("plain.png", 2000, 2000);

  auto* image = dynamic_cast<ImageView*>(showFile(stripes));
  ASSERT_NE(image, nullptr);
  EXPECT_LE(image->shownImage().GetWidth(), 640);
  EXPECT_EQ(image->imageSize(), wxSize(2000, 2000));
  EXPECT_EQ(view->preferredViewSize(), wxSize(2000, 2000));
  // The user's first click gives the view the keyboard.
  image->SetFocus();
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == image; }));
  test::typeKey('0');
  ASSERT_DOUBLE_EQ(image->zoomFactor(), 1.0);
  EXPECT_EQ(image->GetVirtualSize(), wxSize(2000, 2000));

  // On at once, while the whole of the stripes is being decoded.
  ASSERT_EQ(showFile(plain), image);
  const auto showsPlain = [&] {
    const wxImage& held = image->shownImage();
    return held.GetRed(0, 0) == 90 && held.GetGreen(0, 0) == 140 && held.GetBlue(0, 0) == 200;
  };
  EXPECT_LE(image->shownImage().GetWidth(), 640);
  EXPECT_TRUE(showsPlain());

  test::typeKey('0');
  ASSERT_TRUE(test::waitFor([&] { return image->shownImage().GetWidth() == 2000; },
                            std::chrono::seconds(60)));
  EXPECT_TRUE(showsPlain());
  EXPECT_DOUBLE_EQ(image->zoomFactor(), 1.0);
  EXPECT_EQ(image->shownImage().GetSize(), wxSize(2000, 2000));
}

TEST_F(FileViewImageTest, IconFileWithoutALoadableImageSaysSo) {
  const std::string broken = dir.writeFile("broken.ico", test::iconFile({{.broken = true}}));
  auto* card = dynamic_cast<CenteredCard*>(showFile(broken));
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->lines().size(), 1u);
  EXPECT_EQ(card->lines()[0][0].text, "Cannot load image");
}

}  // namespace
}  // namespace tsl
