/*
 * Checks the provider of file, folder, drive and tree icons, and of pictures that are fetched
 * later. iconFor returns the generic icon at first and queues a request; a drain works through the
 * queue, the result lands in the recent cache under its key, and listeners are repainted. The next
 * iconFor call then finds the picture there. All tests share one provider, so they compare the
 * queue with its earlier length or wait until it is empty, and use paths of their own to keep
 * their keys apart.
 */
#include "ui/icon_provider.h"

#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "viewers/icon_bytes.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <sys/stat.h>

#include <chrono>

namespace tsl {
namespace {

using test::TempDir;
using test::waitFor;

class IconProviderTest : public ::testing::Test {
 protected:
  // The image handlers are registered once for the whole suite; without them the PNG files could
  // not be saved.
  static void SetUpTestSuite() { wxInitAllImageHandlers(); }
  IconProvider& icons = IconProvider::instance();
};

std::string writePng(const TempDir& dir, const std::string& name, int w, int h) {
  wxImage image(w, h);
  image.SetRGB(wxRect(0, 0, w, h), 0, 128, 255);
  const std::string path = dir.path() + "/" + name;
  // A function that returns a value cannot use the ASSERT macros, so a failed save is reported but
  // does not stop the caller.
  EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  return path;
}

TEST_F(IconProviderTest, BuildsKeysAndPixelSizes) {
  // The scale goes into the key as a percentage, 1.5 as 150. An empty second part keeps its place
  // between the bars.
  EXPECT_EQ(iconCacheKey("f", "txt", 16, 1.5), "f|txt|16|150");
  EXPECT_EQ(iconCacheKey("d", "", 48, 1.0), "d||48|100");
  EXPECT_EQ(iconCacheKey("drive", "7", 32, 1.25), "drive|7|32|125");
  // The parts are path, time of change, file size, icon size and scale, so a change in one of them
  // gives another key.
  EXPECT_EQ(IconProvider::pictureKey("/a/b.png", -5, 42, 48, 2.0), "p|/a/b.png|-5|42|48|200");
  EXPECT_EQ(iconPixelSize(16, 1.5), 24);
  // The result is at least one pixel, even for a size of 0.
  EXPECT_EQ(iconPixelSize(0, 1.0), 1);
  EXPECT_TRUE(isThumbnailExtension("jpg"));
  EXPECT_FALSE(isThumbnailExtension("JPG"));  // callers pass lower case
  EXPECT_FALSE(isThumbnailExtension("txt"));
}

TEST_F(IconProviderTest, GenericIconsComeFromTheThemeOnceAtTheAskedSize) {
  const wxBitmap* text = icons.genericIcon("txt", false, 16, 1.5);
  ASSERT_TRUE(text->IsOk());
  EXPECT_EQ(text->GetSize(), wxSize(24, 24));
  // The same pointer, not just an equal picture, shows that the icon was kept from the first call.
  EXPECT_EQ(icons.genericIcon("txt", false, 16, 1.5), text);
  const wxBitmap* folder = icons.genericIcon("", true, 32, 1.0);
  ASSERT_TRUE(folder->IsOk());
  // The folder flag counts in the look-up: with the same empty extension, a file gets another
  // icon.
  EXPECT_NE(folder, icons.genericIcon("", false, 32, 1.0));
  for (bool open : {false, true}) {
    const wxBitmap* tree = icons.shellIcon(open, 16, 1.0);
    ASSERT_TRUE(tree->IsOk());
    EXPECT_EQ(tree->GetSize(), wxSize(16, 16));
  }
}

TEST_F(IconProviderTest, DrivePicturesRenderForEveryKindAndUnknownKindsDrawTheFixedDisk) {
  for (int kind = 0; kind <= 7; ++kind) {
    const wxBitmap* drive = icons.driveIcon(kind, 32, 1.0);
    ASSERT_TRUE(drive->IsOk()) << kind;
    EXPECT_EQ(drive->GetSize(), wxSize(32, 32));
  }
  // Kind 9 lies outside the range 0 to 7 and falls back to the drawing of kind 0.
  EXPECT_EQ(driveIconSvg(9), driveIconSvg(0));
  EXPECT_NE(driveIconSvg(7), driveIconSvg(0));
  const wxImage a = icons.driveIcon(9, 24, 1.0)->ConvertToImage();
  const wxImage b = icons.driveIcon(0, 24, 1.0)->ConvertToImage();
  // Compares the pixels themselves, three bytes for each of the 24 by 24.
  EXPECT_EQ(0, memcmp(a.GetData(), b.GetData(), 24 * 24 * 3));
}

TEST_F(IconProviderTest, AThumbnailArrivesLaterAndRepaintsTheListeners) {
  TempDir dir;
  const std::string path = writePng(dir, "photo.png", 60, 30);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const wxString wpath = wxString::FromUTF8(path);

  wxFrame frame(nullptr, wxID_ANY, "icons");
  int paints = 0;
  frame.Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
    // A paint handler has to create a paint DC even if it draws nothing, as on some platforms the
    // area otherwise stays invalid and is painted again and again.
    wxPaintDC dc(&frame);
    ++paints;
  });
  frame.Show();
  icons.addListener(&frame);
  icons.addListener(&frame);  // once only
  ASSERT_TRUE(waitFor([&] { return paints > 0; }));
  // The paint from showing the frame is done, so the count starts over for the repaint that the
  // thumbnail brings.
  paints = 0;

  // stat gives whole seconds, while the provider is given milliseconds.
  const std::int64_t modified = std::int64_t(st.st_mtime) * 1000;
  const wxBitmap* generic = icons.genericIcon("png", false, 48, 1.0);
  // Requests of earlier tests may still be waiting, so only the difference counts.
  const size_t queued = icons.queuedRequests();
  EXPECT_EQ(icons.iconFor(wpath, "png", false, modified, st.st_size, 48, 1.0, true), generic);
  EXPECT_EQ(icons.queuedRequests(), queued + 1);
  // The same picture is already pending and is not queued twice. No events run between these
  // calls, so the first request is still in the queue.
  EXPECT_EQ(icons.iconFor(wpath, "png", false, modified, st.st_size, 48, 1.0, true), generic);
  EXPECT_EQ(icons.queuedRequests(), queued + 1);

  const std::string key = IconProvider::pictureKey(wpath, modified, st.st_size, 48, 1.0);
  EXPECT_TRUE(icons.isPending(key));
  // Both conditions are awaited together, because the repaint may come after the picture is
  // stored.
  ASSERT_TRUE(waitFor([&] { return icons.hasRecent(key) && paints > 0; }));
  EXPECT_FALSE(icons.isPending(key));
  const wxBitmap* thumb = icons.iconFor(wpath, "png", false, modified, st.st_size, 48, 1.0, true);
  ASSERT_NE(thumb, generic);
  ASSERT_TRUE(thumb->IsOk());
  // The source is 60 by 30, but the bitmap has the full square size asked for.
  EXPECT_EQ(thumb->GetSize(), wxSize(48, 48));

  // Another time or size is another picture, fetched anew.
  icons.iconFor(wpath, "png", false, modified + 1000, st.st_size, 48, 1.0, true);
  EXPECT_TRUE(
      icons.isPending(IconProvider::pictureKey(wpath, modified + 1000, st.st_size, 48, 1.0)));
  icons.iconFor(wpath, "png", false, modified, st.st_size + 1, 48, 1.0, true);
  EXPECT_TRUE(icons.isPending(IconProvider::pictureKey(wpath, modified, st.st_size + 1, 48, 1.0)));

  // The frame is a local object, so the provider must forget it before it goes out of scope.
  icons.removeListener(&frame);
  ASSERT_TRUE(waitFor([&] { return icons.queuedRequests() == 0; }));
}

TEST_F(IconProviderTest, ThumbnailsOffAndFoldersNeverAskForAPicture) {
  TempDir dir;
  const std::string photo = writePng(dir, "off.jpg", 8, 8);
  // The folder carries a picture's extension on purpose: the folder flag has to win over the name.
  const std::string folder = dir.makeDir("album.jpg");
  const size_t queued = icons.queuedRequests();
  EXPECT_EQ(icons.iconFor(wxString::FromUTF8(photo), "jpg", false, 1, 2, 32, 1.0, false),
            icons.genericIcon("jpg", false, 32, 1.0));
  EXPECT_EQ(icons.iconFor(wxString::FromUTF8(folder), "jpg", true, 1, 0, 32, 1.0, true),
            icons.genericIcon("", true, 32, 1.0));
  EXPECT_EQ(icons.queuedRequests(), queued);
  // A file carrying its own icon is asked even with thumbnails off.
  icons.iconFor(wxString::FromUTF8(dir.path() + "/a.ico"), "ico", false, 1, 2, 32, 1.0, false);
  // Only the queueing is checked, so the icon file need not exist. Its request stays in the queue
  // for later.
  EXPECT_EQ(icons.queuedRequests(), queued + 1);
}

// An icon file is a picture of untrusted bytes: its own picture comes from the decoder on a
// worker, not from the GUI thread, and arrives later like a thumbnail; a broken one keeps the
// generic icon.
TEST_F(IconProviderTest, AnIconFilesOwnPictureArrivesFromTheDecoder) {
  TempDir dir;
  const std::string sound =
      dir.writeFile("sound.ico", test::iconFile({{.width = 32, .height = 32}}));
  const std::string broken = dir.writeFile("broken.ico", test::iconFile({{.broken = true}}));
  const wxBitmap* generic = icons.genericIcon("ico", false, 24, 1.0);
  for (const std::string& file : {sound, broken}) {
    const wxString path = wxString::FromUTF8(file);
    EXPECT_EQ(icons.iconFor(path, "ico", false, 5, 6, 24, 1.0, false), generic);
    const std::string key = IconProvider::pictureKey(path, 5, 6, 24, 1.0);
    // The broken file gets a cache entry too, which marks the attempt as finished. Without it this
    // wait would not end for that file.
    ASSERT_TRUE(waitFor([&] { return icons.hasRecent(key); }, std::chrono::seconds(60)));
  }
  const wxBitmap* own =
      icons.iconFor(wxString::FromUTF8(sound), "ico", false, 5, 6, 24, 1.0, false);
  ASSERT_NE(own, generic);
  // The centre pixel is read below, away from the edges, where scaling from 32 to 24 could mix in
  // other colours.
  const wxImage image = own->ConvertToImage();
  ASSERT_EQ(image.GetSize(), wxSize(24, 24));
  // The bitmap's pixels are stored blue, green, red.
  EXPECT_EQ(image.GetRed(12, 12), 0x20);
  EXPECT_EQ(image.GetGreen(12, 12), 0xA0);
  EXPECT_EQ(image.GetBlue(12, 12), 0x30);
  EXPECT_EQ(icons.iconFor(wxString::FromUTF8(broken), "ico", false, 5, 6, 24, 1.0, false), generic);
}

TEST_F(IconProviderTest, ALauncherShowsTheIconItNamesAfterTheDrain) {
  TempDir dir;
  const std::string launcher = dir.writeFile(
      "app.desktop", "[Desktop Entry]\nType=Application\nName=A\nExec=true\nIcon=folder\n");
  const wxString path = wxString::FromUTF8(launcher);
  const wxBitmap* generic = icons.genericIcon("desktop", false, 32, 1.0);
  // The time 7 and size 9 are not the file's own; they only have to be the same in the key and in
  // each later call.
  EXPECT_EQ(icons.iconFor(path, "desktop", false, 7, 9, 32, 1.0, true), generic);
  const std::string key = IconProvider::pictureKey(path, 7, 9, 32, 1.0);
  ASSERT_TRUE(waitFor([&] { return icons.hasRecent(key); }));
  const wxBitmap* own = icons.iconFor(path, "desktop", false, 7, 9, 32, 1.0, true);
  EXPECT_NE(own, generic);
  EXPECT_EQ(own->GetSize(), wxSize(32, 32));

  // A failed fetch is remembered as such, and the generic icon stands in for it.
  const wxString missing = wxString::FromUTF8(dir.path() + "/gone.desktop");
  icons.iconFor(missing, "desktop", false, 1, 1, 32, 1.0, true);
  const std::string missingKey = IconProvider::pictureKey(missing, 1, 1, 32, 1.0);
  ASSERT_TRUE(waitFor([&] { return icons.hasRecent(missingKey); }));
  EXPECT_EQ(icons.iconFor(missing, "desktop", false, 1, 1, 32, 1.0, true), generic);
}

TEST_F(IconProviderTest, ADrainHandlesTwelveRequestsAndQueuesItselfForTheRest) {
  // The exact counts below need an empty queue, and earlier tests may have left requests in it.
  ASSERT_TRUE(waitFor([&] { return icons.queuedRequests() == 0; }));
  // Each path differs, since equal ones would be merged into one pending request.
  for (int i = 0; i < 30; ++i)
    icons.iconFor(wxString::Format("/nonexistent/%d.desktop", i), "desktop", false, 0, 0, 16, 1.0,
                  true);
  ASSERT_EQ(icons.queuedRequests(), 30u);
  // Called directly and without pumping events, so the drain that queues itself cannot run in
  // between: 30 - 12 = 18, 18 - 12 = 6, and the last call takes the remaining 6.
  icons.drain();
  EXPECT_EQ(icons.queuedRequests(), 18u);
  icons.drain();
  EXPECT_EQ(icons.queuedRequests(), 6u);
  icons.drain();
  EXPECT_EQ(icons.queuedRequests(), 0u);
}

TEST_F(IconProviderTest, TheRecentCacheDropsTheLeastRecentlyUsedPicture) {
  const auto key = [](int i) {
    return IconProvider::pictureKey(wxString::Format("/lru/%d.png", i), 0, 0, 16, 1.0);
  };
  const wxBitmap picture(4, 4);
  // The loop includes the limit itself and so stores one picture too many, which pushes out the
  // oldest, key 0.
  for (int i = 0; i <= int(IconProvider::kRecentLimit); ++i) icons.storeRecent(key(i), picture);
  EXPECT_FALSE(icons.hasRecent(key(0)));
  EXPECT_TRUE(icons.hasRecent(key(1)));
  EXPECT_TRUE(icons.hasRecent(key(int(IconProvider::kRecentLimit))));
  EXPECT_EQ(icons.recentCount(), IconProvider::kRecentLimit);

  // A look-up moves the picture to the front: it outlives pictures stored after it.
  icons.iconFor("/lru/1.png", "png", false, 0, 0, 16, 1.0, true);
  // After the look-up of picture 1 the oldest are 2 and 3, and these two new pictures push them
  // out. Without the look-up, 1 and 2 would go.
  icons.storeRecent(key(-1), picture);
  icons.storeRecent(key(-2), picture);
  EXPECT_TRUE(icons.hasRecent(key(1)));
  EXPECT_FALSE(icons.hasRecent(key(2)));
  EXPECT_FALSE(icons.hasRecent(key(3)));
}

}  // namespace
}  // namespace tsl
