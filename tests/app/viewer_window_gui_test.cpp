// The file view in the program, driven with the keys a user presses: F3 and Shift+F3 open the
// cursor entry (a file, a folder, an archive member) in the viewer window and Esc closes it;
// Alt+R and Alt+G show the other panel's cursor entry and follow that cursor, holding Down
// over a large folder costing one preparation once the keys stop.
#include "app/main_frame_fixture.h"
#include "core/preferences.h"
#include "preview/file_view.h"
#include "support/size_on_screen.h"
#include "viewerwindows/viewer_window.h"
#include "views/listing_view.h"

#include <nlohmann/json.hpp>
#include <wx/display.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tsl {
namespace {

const wxString kDash = wxString::FromUTF8(" \u2014 ");

class ViewerWindowTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    richTextDefault = true;
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    // The home is shared with the cases that run after these in the same process.
    const fs::path base(toFileName(home()));
    for (const char* made : {"many", "pack", "data.zip", "large.log", "tall.txt"})
      fs::remove_all(base / made);
  }

  // The main window holds the keys, with panel's cursor on name.
  void cursorOn(Panel* panel, const wxString& name) {
    ASSERT_TRUE(test::waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive();
    }));
    const int row = panel->rowOfName(name);
    ASSERT_GE(row, 0) << name;
    panel->listingView()->setCursorIndex(row);
    ASSERT_TRUE(test::waitFor([&] { return panel->queries().cursorContent().name == name; }));
  }

  // The viewer window, once it is shown and holds the keyboard.
  ViewerWindow* shownViewer() {
    ViewerWindow* window = nullptr;
    EXPECT_TRUE(test::waitFor([&] {
      window = frame->windows().find<ViewerWindow>();
      if (window && window->IsShown() && !window->IsActive()) window->Raise();
      return window && window->IsShown() && window->IsActive();
    }));
    return window;
  }

  // Esc in the viewer window closes it.
  void closeWithEsc() {
    ASSERT_NE(shownViewer(), nullptr);
    press(WXK_ESCAPE);
    EXPECT_TRUE(test::waitFor([&] { return frame->windows().find<ViewerWindow>() == nullptr; }));
  }

  // The file view a panel shows in a content presentation.
  static FileView* fileViewOf(Panel* panel) {
    return dynamic_cast<FileView*>(panel->contentViews().shown());
  }
};

TEST_F(ViewerWindowTest, F3AndShiftF3OpenTheCursorEntryAndEscClosesTheWindow) {
  open();
  Panel* left = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*left, home()));
  struct Case {
    const char* name;
    int modifiers;
    wxString title;
    TextMode mode;
  };
  const Case cases[] = {
      {"alpha", wxMOD_NONE, "View" + kDash + "alpha", TextMode::Rich},
      {"note.txt", wxMOD_NONE, "View" + kDash + "note.txt", TextMode::Rich},
      {"note.txt", wxMOD_SHIFT, "View" + kDash + "note.txt [plain]", TextMode::Plain},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    cursorOn(left, c.name);
    press(WXK_F3, c.modifiers);
    ViewerWindow* window = shownViewer();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), c.title);
    ASSERT_NE(window->fileView(), nullptr);
    EXPECT_EQ(window->fileView()->mode(), c.mode);
    EXPECT_EQ(window->fileView()->shownPath(), home() + "/" + c.name);
    // Whatever the view shows, the window keeps its title and is never smaller than its floor.
    EXPECT_TRUE(test::waitFor([&] { return !window->fileView()->isPreparing(); }));
    EXPECT_EQ(window->GetTitle(), c.title);
    EXPECT_GE(window->GetClientSize().x, window->FromDIP(420));
    // With no size remembered yet, a folder's card gets a small window with a margin.
    if (first) {
      EXPECT_EQ(window->GetClientSize(), window->FromDIP(wxSize(560 + 64, 320 + 64)));
    }
    first = false;
    closeWithEsc();
  }

  // On the parent row nothing opens.
  cursorOn(left, "..");
  press(WXK_F3);
  test::pumpEvents();
  EXPECT_EQ(frame->windows().find<ViewerWindow>(), nullptr);
}

TEST_F(ViewerWindowTest, TheViewerIsReusedAndKeepsTheSizeTheUserGaveIt) {
  open();
  Panel* left = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*left, home()));
  cursorOn(left, "note.txt");
  press(WXK_F3);
  ViewerWindow* first = shownViewer();
  ASSERT_NE(first, nullptr);
  // The window fits itself to its content once that is built; the user comes after the fit
  // has reached the screen.
  ASSERT_TRUE(test::waitFor(
      [&] { return !first->fileView()->isPreparing() && test::sizeOnScreen(*first); }));
  test::pumpEvents();
  const wxSize userSize = first->FromDIP(wxSize(700, 450));
  first->SetClientSize(userSize);
  ASSERT_TRUE(test::waitFor(
      [&] { return first->GetClientSize() == userSize && test::sizeOnScreen(*first); }));

  // A second F3 reuses the open window and does not resize it.
  cursorOn(left, "alpha");
  press(WXK_F3);
  ASSERT_EQ(shownViewer(), first);
  EXPECT_EQ(first->GetTitle(), "View" + kDash + "alpha");
  EXPECT_EQ(first->GetClientSize(), userSize);
  closeWithEsc();

  // Closed and opened again, it comes back at that size.
  cursorOn(left, "note.txt");
  press(WXK_F3);
  ViewerWindow* again = shownViewer();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(test::waitFor([&] { return again->GetClientSize() == userSize; }))
      << again->GetClientSize().x << "x" << again->GetClientSize().y;
  closeWithEsc();
}

// A window fitted to a text keeps no minimum of lines, but shrunk by the user it keeps the room
// its text's scroll bars are laid out in: in less, the toolkit says so with a critical at
// every layout, which fails the case.
TEST_F(ViewerWindowTest, AFittedTextKeepsTheRoomOfItsScrollBars) {
  {
    std::ofstream tall(fs::path(toFileName(home())) / "tall.txt");
    for (int i = 0; i < 200; ++i) tall << "line " << i << "\n";
  }
  open();
  Panel* left = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*left, home()));
  cursorOn(left, "tall.txt");
  press(WXK_F3);
  ViewerWindow* viewer = shownViewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(test::waitFor(
      [&] { return !viewer->fileView()->isPreparing() && test::sizeOnScreen(*viewer); }));
  test::pumpEvents();
  for (const wxSize& shrunk : {wxSize(600, 1), wxSize(1, 1)}) {
    viewer->SetClientSize(shrunk);
    ASSERT_TRUE(test::waitFor([&] { return test::sizeOnScreen(*viewer); }));
    test::pumpEvents();
    EXPECT_GT(viewer->GetClientSize().GetHeight(), 1);
  }
  closeWithEsc();
}

// Archive listings and everything else each come back at the size the user last gave that
// kind; both sizes are kept in the session.
TEST_F(ViewerWindowTest, ArchivesAndFilesEachComeBackAtTheirOwnSize) {
  const fs::path base(toFileName(home()));
  const std::string zip = "cd '" + base.string() + "' && zip -q data.zip note.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  open();
  Panel* left = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*left, home()));
  // Opens name and, once the view has settled, gives the window the size in dip.
  const auto viewAndResize = [&](const wxString& name, wxSize size) -> ViewerWindow* {
    cursorOn(left, name);
    press(WXK_F3);
    ViewerWindow* window = shownViewer();
    if (!window) return nullptr;
    // A listing that ends fits the window to it, so the user's size is given after that, once
    // the fit has reached the screen: given sooner, the fit's size comes back after the user's.
    // The window may still show the last file just after the key: the wait is for this file's
    // view.
    EXPECT_TRUE(test::waitFor([&] {
      FileView* view = window->fileView();
      return view->shownName() == name && !view->isPreparing() &&
             !view->archiveListing().inProgress() && test::sizeOnScreen(*window);
    }));
    test::pumpEvents();
    if (size != wxDefaultSize) {
      window->SetClientSize(window->FromDIP(size));
      EXPECT_TRUE(test::waitFor([&] {
        return window->GetClientSize() == window->FromDIP(size) && test::sizeOnScreen(*window);
      }));
    }
    return window;
  };
  ASSERT_NE(viewAndResize("data.zip", wxSize(800, 500)), nullptr);
  ASSERT_NE(viewAndResize("note.txt", wxSize(640, 300)), nullptr);
  ViewerWindow* window = viewAndResize("data.zip", wxDefaultSize);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetClientSize(), window->FromDIP(wxSize(800, 500)));
  window = viewAndResize("note.txt", wxDefaultSize);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetClientSize(), window->FromDIP(wxSize(640, 300)));

  close();
  std::ifstream in(sessionFile());
  const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  EXPECT_EQ(saved["viewerArchive"], nlohmann::json({{"w", 800}, {"h", 500}}));
  EXPECT_EQ(saved["viewerText"], nlohmann::json({{"w", 640}, {"h", 300}}));
}

// A text too large to be measured opens, with no size remembered, at a reading height as the
// comparison window does, not at a few lines. That size was the window's choice for that file:
// the next file is fitted anew, and closing the window saves no size for later starts.
TEST_F(ViewerWindowTest, ALargeTextOpensAtAReadingHeightThatIsNotKept) {
  const fs::path base(toFileName(home()));
  {
    std::ofstream large(base / "large.log", std::ios::binary);
    const std::string line(99, 'x');
    for (int i = 0; i < 180000; ++i) large << line << '\n';  // 18 MB
  }
  open();
  Panel* left = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*left, home()));
  // Shows name and waits until its view has settled on the screen.
  const auto view = [&](const wxString& name) -> ViewerWindow* {
    cursorOn(left, name);
    press(WXK_F3);
    ViewerWindow* window = shownViewer();
    if (!window) return nullptr;
    EXPECT_TRUE(test::waitFor([&] {
      FileView* shown = window->fileView();
      return shown->shownName() == name && !shown->isPreparing() && test::sizeOnScreen(*window);
    }));
    test::pumpEvents();
    return window;
  };

  ViewerWindow* window = view("large.log");
  ASSERT_NE(window, nullptr);
  const int display = wxDisplay::GetFromWindow(window);
  const wxRect area =
      wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const wxSize large = window->GetClientSize();
  EXPECT_EQ(large.y, std::min(area.height * 9 / 10, window->FromDIP(820)))
      << large.x << "x" << large.y << " on " << area.width << "x" << area.height;
  EXPECT_LE(large.x, area.width * 9 / 10);

  window = view("note.txt");
  ASSERT_NE(window, nullptr);
  EXPECT_LT(window->GetClientSize().y, large.y) << "the large text's size was kept";
  closeWithEsc();

  close();
  std::ifstream in(sessionFile());
  const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  EXPECT_FALSE(saved.contains("viewerText")) << saved.dump();
}

TEST_F(ViewerWindowTest, F3OnAnArchiveMemberOpensTheMember) {
  const fs::path base(toFileName(home()));
  fs::create_directories(base / "pack" / "docs");
  std::ofstream(base / "pack" / "docs" / "readme.txt") << "read me";
  std::ofstream(base / "pack" / "top.txt") << "top";
  const std::string zip =
      "cd '" + (base / "pack").string() + "' && zip -qr ../data.zip docs top.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  open();
  Panel* left = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*left, home()));
  cursorOn(left, "data.zip");
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] {
    return !left->isLoading() && !left->archives().isOpening() &&
           left->archives().model() != nullptr && left->rowOfName("top.txt") >= 0;
  }));
  cursorOn(left, "top.txt");
  press(WXK_F3);
  ViewerWindow* window = shownViewer();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "View" + kDash + "top.txt");
  EXPECT_TRUE(window->fileView()->shownPath().empty());
  closeWithEsc();
}

TEST_F(ViewerWindowTest, QuickAndPlainViewsFollowTheOtherPanelsCursor) {
  open();
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*left, home()));
  ASSERT_TRUE(test::showDirectory(*right, home() + "/beta"));
  cursorOn(left, "note.txt");
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedPanel() == right; }));
  press('R', wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] { return fileViewOf(right) != nullptr; }));
  FileView* quick = fileViewOf(right);
  EXPECT_EQ(quick->mode(), TextMode::Rich);
  EXPECT_TRUE(test::waitFor([&] { return quick->shownPath() == home() + "/note.txt"; }));

  // The left cursor moves over a folder and back to the file; the quick view follows.
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedPanel() == left; }));
  for (const wxString name : {"alpha", "note.txt"}) {
    const int from = left->listingView()->cursorIndex();
    const int to = left->rowOfName(name);
    for (int step = from; step != to; step += to > from ? 1 : -1)
      press(to > from ? WXK_DOWN : WXK_UP);
    EXPECT_TRUE(test::waitFor([&] { return quick->shownPath() == home() + "/" + name; }))
        << quick->shownPath();
  }

  // Alt+G on the right panel: the plain view of the same entry.
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedPanel() == right; }));
  press('G', wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] {
    FileView* plain = fileViewOf(right);
    return plain && plain->mode() == TextMode::Plain && plain->shownPath() == home() + "/note.txt";
  }));
}

// A content view whose work can be stopped, and which counts the stops.
class BusyContentView final : public wxWindow, public ContentView {
 public:
  BusyContentView(wxWindow* parent, int* stops) : wxWindow(parent, wxID_ANY), stops_(stops) {}
  wxWindow* window() override { return this; }
  int presentationCode() const override { return static_cast<int>(Presentation::View); }
  void show(const ContentRef&) override { busy = true; }
  bool stopWork() override {
    if (!busy) return false;
    busy = false;
    ++*stops_;
    return true;
  }
  bool busy = false;

 private:
  int* stops_;
};

TEST_F(ViewerWindowTest, EscInTheMainWindowStopsTheWorkOfTheActiveContentPanel) {
  int stops = 0;
  auto views = std::make_shared<ContentViewFactory>();
  views->add(Presentation::View, [&stops](wxWindow* parent, Presentation) -> ContentView* {
    return new BusyContentView(parent, &stops);
  });
  open(views);
  Panel* right = panels().panelAt(1);
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedPanel() == right; }));
  press('R', wxMOD_ALT);
  auto* view = dynamic_cast<BusyContentView*>(right->contentViews().shown());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(test::waitFor([&] { return view->busy; }));
  press(WXK_ESCAPE);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(view->busy);
  // Nothing left to stop: Esc asks the view and goes on.
  press(WXK_ESCAPE);
  EXPECT_EQ(stops, 1);
}

// Key presses queued the way a held key sends them, before the program reads any of them.
class HeldKey {
 public:
  HeldKey() : display_(XOpenDisplay(nullptr)) {}
  ~HeldKey() {
    if (display_) XCloseDisplay(display_);
  }
  bool repeat(KeySym symbol, int times) {
    if (!display_) return false;
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    for (int i = 0; i < times; ++i) {
      XTestFakeKeyEvent(display_, code, True, CurrentTime);
      XTestFakeKeyEvent(display_, code, False, CurrentTime);
    }
    XSync(display_, False);
    return true;
  }

 private:
  Display* display_;
};

TEST_F(ViewerWindowTest, HoldingDownOverTenThousandFilesPreparesOnceWhenTheKeysStop) {
  const fs::path many = fs::path(toFileName(home())) / "many";
  fs::create_directories(many);
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.txt", i);
    std::ofstream(many / name) << "file " << i << "\n";
  }
  open();
  Panel* left = panels().panelAt(0);
  Panel* right = panels().panelAt(1);
  ASSERT_TRUE(test::showDirectory(*left, fromFileName(many.string())));
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedPanel() == right; }));
  press('R', wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] { return fileViewOf(right) != nullptr; }));
  FileView* quick = fileViewOf(right);
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedPanel() == left; }));
  cursorOn(left, "f00000.txt");
  ASSERT_TRUE(test::waitFor(
      [&] { return quick->shownPath().EndsWith("f00000.txt") && !quick->isPreparing(); }));
  const std::int64_t builtBefore = quick->builtCount();
  const std::int64_t generationBefore = quick->currentGeneration();
  const int start = left->listingView()->cursorIndex();

  HeldKey key;
  ASSERT_TRUE(key.repeat(XK_Down, kFiles - 1));
  // Every key is answered: the cursor walks to the last file. However long that takes on a
  // loaded machine, the cursor never stands still for long on the way.
  for (int at = left->listingView()->cursorIndex(); at != start + kFiles - 1;
       at = left->listingView()->cursorIndex()) {
    ASSERT_TRUE(test::waitFor([&] { return left->listingView()->cursorIndex() != at; },
                              std::chrono::seconds(30)))
        << "the cursor stopped at " << at;
  }
  ASSERT_TRUE(test::waitFor(
      [&] { return quick->shownPath().EndsWith("f09999.txt") && !quick->isPreparing(); }));
  // The view was handed at most one target per pause between keys, and built only a
  // preparation that was still the newest when it came back: the one the keys stopped on, and
  // far from one per key.
  const std::int64_t targets = quick->currentGeneration() - generationBefore;
  const std::int64_t built = quick->builtCount() - builtBefore;
  EXPECT_LE(targets, kFiles - 1);
  EXPECT_GE(built, 1);
  EXPECT_LE(built, targets);
  EXPECT_LE(built, kFiles / 4) << "a view built for nearly every key";
}

}  // namespace
}  // namespace tsl
