// The real program, driven by keys alone: with the cursor on a file that a mask does not match,
// "+", the mask and Enter mark the matching files, and F5 copies those and nothing else, in the
// file list and the icon grid, in both selection modes.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with the headers
// above.
#include "app/program_on_folders.h"

namespace select_mask_program_test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The popups of a listing (the mask's among them) are windows the window manager never sees;
// the test's server shows no others of that kind.
class PopupCounter {
 public:
  PopupCounter() : display_(XOpenDisplay(nullptr)) {}
  ~PopupCounter() {
    if (display_) XCloseDisplay(display_);
  }
  PopupCounter(const PopupCounter&) = delete;
  PopupCounter& operator=(const PopupCounter&) = delete;

  int shown() {
    if (!display_) return -1;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    int popups = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &rootReturn, &parent, &children, &count))
      return -1;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable && attributes.override_redirect)
        ++popups;
    }
    if (children) XFree(children);
    return popups;
  }

 private:
  Display* display_;
};

TEST(SelectMaskProgram, F5AfterAMaskCopiesOnlyTheMatchingFiles) {
  struct Case {
    const char* what;
    const char* presentation;
    const char* selectionMode;
    KeySym toSecondEntry;  // from the first row to the one after it
  };
  const Case cases[] = {
      {"file list, system mode", "list", "system", XK_Down},
      {"file list, classic mode", "list", "classic", XK_Down},
      {"icon grid, system mode", "icons", "system", XK_Right},
      {"icon grid, classic mode", "icons", "classic", XK_Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tsl::test::TempDir logs;
    tsl::test::TempDir files;
    const fs::path src = files.makeDir("src");
    const fs::path dst = files.makeDir("dst");
    // hello.c comes first: copied by mistake, it would be there before the .txt files are.
    for (const char* name : {"hello.c", "m.txt", "n.txt", "o.txt"})
      std::ofstream(src / name) << name;
    const nlohmann::json session = {
        {"selectionMode", c.selectionMode},
        {"panels",
         nlohmann::json::array(
             {{{"source", "local"}, {"path", src.string()}, {"presentation", c.presentation}},
              {{"source", "local"}, {"path", dst.string()}}})}};
    tsl::test::ProgramOnFolders app(logs, src, dst, session);
    ASSERT_TRUE(app.start()) << app.program->log();
    PopupCounter popups;
    const int before = popups.shown();
    ASSERT_GE(before, 0);

    // The cursor on hello.c, the row after "..".
    ASSERT_TRUE(app.keys(app.main, {{XK_Home}, {c.toSecondEntry}}));
    ASSERT_TRUE(app.keys(app.main, {{XK_KP_Add}}));
    ASSERT_TRUE(tsl::test::pollFor([&] { return popups.shown() > before; }));
    ASSERT_TRUE(app.type(app.main, "*.txt"));
    ASSERT_TRUE(app.keys(app.main, {{XK_Return}}));
    ASSERT_TRUE(tsl::test::pollFor([&] { return popups.shown() == before; }))
        << "the mask was not taken";

    const Window copy = app.opens(app.main, {{XK_F5}});
    ASSERT_NE(copy, 0u) << app.program->log();
    ASSERT_TRUE(app.closes(copy, {{XK_Return}}));
    const std::set<std::string> matched{"m.txt", "n.txt", "o.txt"};
    EXPECT_TRUE(tsl::test::pollFor([&] {
      std::set<std::string> names = namesIn(dst);
      names.erase("hello.c");
      return names == matched;
    })) << app.program->log();
    EXPECT_EQ(namesIn(dst), matched);
    ASSERT_TRUE(app.endsCleanly());
  }
}

}  // namespace
}  // namespace select_mask_program_test
