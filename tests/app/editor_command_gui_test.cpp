// F4 in the main window edits the cursor file in the one editor window: what is typed is
// written back in the file's own encoding, through the safe replacement, and neither unsaved
// work nor another program's changes nor bytes of the file are lost without the user's say.
#include "app/main_frame_fixture.h"

#include "textview/replace_dialog.h"
#include "ui/history_field.h"
#include "ui/text_search_dialog.h"
#include "viewerwindows/editor_function_bar.h"
#include "viewerwindows/editor_window.h"

#include "support/dialog_look.h"
#include "support/key_script.h"
#include "support/scroll_bar.h"
#include "support/selection_bytes.h"
#include "support/text_window.h"

#include <wx/button.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

namespace tsl {
namespace {

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Whether the text's horizontal scroll bar is placed on screen.
bool horizontalBarShown(wxWindow* text) {
  GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(text->GetHandle()));
  GtkAllocation box{};
  gtk_widget_get_allocation(bar, &box);
  return gtk_widget_get_visible(bar) && gtk_widget_get_child_visible(bar) && box.width > 1 &&
         box.height > 1;
}

// Types a character the test keyboard has no key for, the way a user with such a key would:
// a spare key code is given the character's key symbol and pressed through the X server.
class KeyboardWithSymbol {
 public:
  explicit KeyboardWithSymbol(KeySym symbol) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    int min = 0, max = 0;
    XDisplayKeycodes(display_, &min, &max);
    for (int code = max; code >= min && code_ == 0; --code) {
      int perCode = 0;
      KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(code), 1, &perCode);
      bool empty = true;
      for (int i = 0; i < perCode; ++i) empty = empty && syms[i] == NoSymbol;
      XFree(syms);
      if (empty) code_ = static_cast<KeyCode>(code);
    }
    if (code_ == 0) return;
    KeySym both[2] = {symbol, symbol};
    XChangeKeyboardMapping(display_, code_, 2, both, 1);
    XSync(display_, False);
  }
  ~KeyboardWithSymbol() {
    if (!display_) return;
    if (code_ != 0) {
      KeySym none[2] = {NoSymbol, NoSymbol};
      XChangeKeyboardMapping(display_, code_, 2, none, 1);
    }
    XCloseDisplay(display_);
  }
  bool ready() const { return display_ && code_ != 0; }
  void press() {
    XTestFakeKeyEvent(display_, code_, True, CurrentTime);
    XTestFakeKeyEvent(display_, code_, False, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  KeyCode code_ = 0;
};

class EditorCommandTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    base = fs::path(toFileName(home())) / "edit";
    fs::remove_all(base);
    fs::create_directories(base);
  }

  // F4 on name in the focused panel, and the editor once it holds the keyboard.
  void start() {
    open();
    panel = focusedPanel();
    ASSERT_TRUE(panel);
  }
  // The main window holds the keys again, with the cursor on name.
  void cursorOn(const std::string& name) {
    if (!frame->IsActive()) frame->Raise();
    ASSERT_TRUE(test::waitFor([&] {
      if (!frame->IsActive()) frame->Raise();
      return frame->IsActive() && focusedPanel() == panel;
    }));
    ASSERT_TRUE(panel->navigateTo(fromFileName(base.string()), fromFileName(name)));
    ASSERT_TRUE(test::settled(*panel));
    ASSERT_TRUE(
        test::waitFor([&] { return panel->queries().cursorContent().name == fromFileName(name); }));
  }
  EditorWindow* editFile(const std::string& name) {
    cursorOn(name);
    if (HasFatalFailure()) return nullptr;
    // A file the editor refuses is reported in a message box, which is answered here: the case
    // then fails with the message instead of waiting on the box for ever.
    MessageCatcher refusals;
    press(WXK_F4);
    EditorWindow* window = shownEditor();
    EXPECT_EQ(refusals.count, 0) << refusals.text;
    return window;
  }
  EditorWindow* shownEditor() {
    EditorWindow* window = nullptr;
    EXPECT_TRUE(test::waitFor([&] {
      window = frame->windows().find<EditorWindow>();
      return window && window->IsShown() && test::contentHasFocus(*window, window->textControl());
    }));
    return window;
  }
  void typeEacute(EditorWindow* window) {
    KeyboardWithSymbol keyboard(XK_eacute);
    ASSERT_TRUE(keyboard.ready());
    const auto count = [&] {
      const std::string text = test::shownBytes(*window->textControl());
      std::size_t n = 0;
      for (std::size_t at = text.find("\xC3\xA9"); at != std::string::npos;
           at = text.find("\xC3\xA9", at + 1))
        ++n;
      return n;
    };
    const std::size_t before = count();
    const std::string textBefore = test::shownBytes(*window->textControl());
    // The toolkit takes the new mapping from the server's notice; a press that comes before it
    // types nothing, so the key is pressed until the character arrives.
    ASSERT_TRUE(test::waitFor([&] {
      if (count() > before) return true;
      if (test::shownBytes(*window->textControl()) != textBefore) return false;
      keyboard.press();
      test::waitFor([&] { return test::shownBytes(*window->textControl()) != textBefore; },
                    std::chrono::milliseconds(300));
      return false;
    }));
    EXPECT_EQ(count(), before + 1);
  }
  void saveWithKeys() { press('S', wxMOD_CONTROL); }

  // Runs act (which raises a question), checks its text and answers it with key.
  wxString answerQuestion(const std::function<void()>& act, int key, int modifiers = 0) {
    wxString asked;
    test::KeyScript script({{[] { return test::focusedModal<ConfirmDialog>() != nullptr; },
                             [&] {
                               auto* question = test::focusedModal<ConfirmDialog>();
                               MessageCatcher reader;
                               reader.collect(question);
                               asked = reader.text;
                               drawnDefault = drawnDefaultLabel(*question);
                               test::pressKey(key, modifiers);
                             }}});
    act();
    EXPECT_TRUE(test::waitFor([&] { return script.done(); }));
    EXPECT_TRUE(test::waitFor([] { return test::focusedModal<ConfirmDialog>() == nullptr; }));
    return asked;
  }

  // The label of the question's button drawn as the one Enter presses, before any key; empty
  // when none is.
  static wxString drawnDefaultLabel(const ConfirmDialog& question) {
    const std::vector<wxButton*>& buttons = question.buttonList();
    for (wxButton* button : buttons) {
      wxButton* other = button == buttons.back() ? buttons.front() : buttons.back();
      if (test::drawnAsDefault(button, other)) return button->GetLabel();
    }
    return {};
  }

  fs::path base;
  Panel* panel = nullptr;
  wxString drawnDefault;  // of the last question answered
};

TEST_F(EditorCommandTest, TypedTextIsSavedInTheEncodingTheFileWasReadIn) {
  std::string everyHighByte;
  for (int byte = 0x80; byte <= 0xFF; ++byte) everyHighByte.push_back(static_cast<char>(byte));
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    TextEncoding encoding;
  };
  const Case cases[] = {
      {"utf16.txt",
       std::string("\xFF\xFE"
                   "a\0b\0\n\0",
                   8),
       std::string("\xFF\xFE\xE9\0"
                   "a\0b\0\n\0",
                   10),
       TextEncoding::Utf16LE},
      {"utf8.txt", "ab\n",
       "\xC3\xA9"
       "ab\n",
       TextEncoding::Utf8},
      {"cp1252.txt", "x" + everyHighByte + "\n", "\xE9x" + everyHighByte + "\n",
       TextEncoding::Windows1252},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(base / c.name, c.before);
    EditorWindow* window = editFile(c.name);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->encoding(), c.encoding);
    typeEacute(window);
    EXPECT_TRUE(window->GetTitle().EndsWith(" *"));
    EXPECT_TRUE(window->saveButton()->IsEnabled());
    saveWithKeys();
    EXPECT_TRUE(test::waitFor([&] { return fileBytes(base / c.name) == c.after; }));
    EXPECT_TRUE(test::waitFor([&] { return !window->GetTitle().EndsWith(" *"); }));
    EXPECT_FALSE(window->saveButton()->IsEnabled());
  }
}

TEST_F(EditorCommandTest, ClosingWithUnsavedChangesAsksAndEachAnswerDoesWhatItSays) {
  struct Case {
    const char* answer;
    int key;
    bool closes;
    bool saved;
  };
  const Case cases[] = {
      {"Cancel", WXK_ESCAPE, false, false},
      {"Discard", 'D', true, false},
      {"Save", WXK_RETURN, true, true},
  };
  start();
  writeBytes(base / "note.txt", "ab\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    EditorWindow* window = frame->windows().find<EditorWindow>();
    if (!window) {
      window = editFile("note.txt");
      ASSERT_TRUE(window);
      typeEacute(window);
    }
    wxWeakRef<EditorWindow> watched(window);
    const wxString asked = answerQuestion([&] { press(WXK_ESCAPE); }, c.key);
    EXPECT_EQ(asked, "Save changes to note.txt?");
    EXPECT_EQ(drawnDefault, "Save");
    EXPECT_EQ(test::waitFor([&] { return !watched; }, std::chrono::seconds(2)), c.closes);
    EXPECT_EQ(fileBytes(base / "note.txt"), c.saved ? "\xC3\xA9"
                                                      "ab\n"
                                                    : "ab\n");
    if (watched) {
      EXPECT_EQ(test::shownBytes(*watched->textControl()),
                "\xC3\xA9"
                "ab\n");
    }
  }
}

TEST_F(EditorCommandTest, QuittingWithUnsavedChangesAsksAndCancelKeepsTheProgram) {
  start();
  writeBytes(base / "note.txt", "ab\n");
  EditorWindow* window = editFile("note.txt");
  ASSERT_TRUE(window);
  typeEacute(window);
  wxWeakRef<MainFrame> main(frame);
  EXPECT_EQ(answerQuestion([&] { frame->Close(false); }, WXK_ESCAPE), "Save changes to note.txt?");
  test::pumpEvents();
  ASSERT_TRUE(main);
  EXPECT_EQ(frame->windows().find<EditorWindow>(), window);
  EXPECT_EQ(test::shownBytes(*window->textControl()),
            "\xC3\xA9"
            "ab\n");
  window->textControl()->SetSavePoint();
}

TEST_F(EditorCommandTest, AnotherFileWhileChangesAreUnsavedAsksFirst) {
  start();
  writeBytes(base / "first.txt", "one\n");
  writeBytes(base / "second.txt", "two\n");
  EditorWindow* window = editFile("first.txt");
  ASSERT_TRUE(window);
  typeEacute(window);

  // Cancel keeps the text and the file it belongs to.
  cursorOn("second.txt");
  EXPECT_EQ(answerQuestion([&] { press(WXK_F4); }, WXK_ESCAPE), "Save changes to first.txt?");
  EXPECT_EQ(test::shownBytes(*window->textControl()), "\xC3\xA9one\n");
  EXPECT_EQ(window->displayName(), "first.txt");

  // Discard takes the second file and leaves the first as it was on disk.
  cursorOn("second.txt");
  answerQuestion([&] { press(WXK_F4); }, 'D');
  ASSERT_TRUE(test::waitFor([&] { return window->displayName() == "second.txt"; }));
  EXPECT_EQ(test::shownBytes(*window->textControl()), "two\n");
  EXPECT_EQ(fileBytes(base / "first.txt"), "one\n");
}

TEST_F(EditorCommandTest, AFileChangedOnDiskIsNotOverwrittenWithoutAsking) {
  start();
  writeBytes(base / "shared.txt", "mine\n");
  EditorWindow* window = editFile("shared.txt");
  ASSERT_TRUE(window);
  typeEacute(window);
  // Another program writes the file; the same size and a later time.
  writeBytes(base / "shared.txt", "THEM\n");
  const auto later = fs::last_write_time(base / "shared.txt") + std::chrono::seconds(2);
  fs::last_write_time(base / "shared.txt", later);

  const wxString asked = answerQuestion([&] { saveWithKeys(); }, WXK_ESCAPE);
  EXPECT_TRUE(asked.Contains("changed on disk")) << asked;
  EXPECT_EQ(fileBytes(base / "shared.txt"), "THEM\n");
  EXPECT_TRUE(window->textControl()->GetModify());

  answerQuestion([&] { saveWithKeys(); }, 'O');
  EXPECT_TRUE(test::waitFor([&] { return fileBytes(base / "shared.txt") == "\xC3\xA9mine\n"; }));
  // What was just written is the editor's own: the next save does not ask.
  typeEacute(window);
  MessageCatcher catcher;
  saveWithKeys();
  EXPECT_TRUE(
      test::waitFor([&] { return fileBytes(base / "shared.txt") == "\xC3\xA9\xC3\xA9mine\n"; }));
  EXPECT_EQ(catcher.count, 0);
}

TEST_F(EditorCommandTest, BytesAfterANulAreKeptThroughEditAndSave) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"nul8.txt", std::string("ab\0cd\nrest\n", 11),
       std::string("\xC3\xA9"
                   "ab\0cd\nrest\n",
                   13)},
      {"nul16.txt",
       std::string("\xFF\xFE"
                   "a\0\0\0b\0\n\0",
                   10),
       std::string("\xFF\xFE\xE9\0"
                   "a\0\0\0b\0\n\0",
                   12)},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(base / c.name, c.before);
    EditorWindow* window = editFile(c.name);
    ASSERT_TRUE(window);
    typeEacute(window);
    saveWithKeys();
    EXPECT_TRUE(test::waitFor([&] { return fileBytes(base / c.name) == c.after; }));
  }
}

// The text goes into a document of its own that then replaces the shown one: a large UTF-8
// file (a character cut where the file is read in pieces), one with a stray byte far in (which
// makes all of it Windows-1252) and a large UTF-16 one come in whole, and a text without line
// breaks keeps the line-break mode the editor had.
TEST_F(EditorCommandTest, ALargeFileComesInWholeAndATextWithoutBreaksKeepsTheMode) {
  // Lines of 1 KiB: the editor refuses lines it cannot lay out at once.
  std::string mebibyte;
  std::string crlfMebibyte;
  for (int i = 0; i < 1024; ++i) {
    mebibyte += std::string(1023, 'a') + "\n";
    crlfMebibyte += std::string(1022, 'a') + "\r\n";
  }
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string shown;
    int eolMode;
  };
  const std::string cut = mebibyte.substr(1) + "\xE2\x82\xAC\nend\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : mebibyte) utf16 += std::string{c, '\0'};
  const Case cases[] = {
      {"cut.txt", cut, TextEncoding::Utf8, cut, wxSTC_EOL_LF},
      {"stray.txt", crlfMebibyte + crlfMebibyte + "\x80\r\n", TextEncoding::Windows1252,
       crlfMebibyte + crlfMebibyte + "\xE2\x82\xAC\r\n", wxSTC_EOL_CRLF},
      {"no-break.txt", "one line", TextEncoding::Utf8, "one line", wxSTC_EOL_CRLF},
      {"utf16.txt", utf16, TextEncoding::Utf16LE, mebibyte, wxSTC_EOL_LF},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(base / c.name, c.bytes);
    EditorWindow* window = editFile(c.name);
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitFor([&] { return window->filePath().EndsWith(c.name); }));
    EXPECT_TRUE(test::shownBytes(*window->textControl()) == c.shown);
    EXPECT_EQ(window->encoding(), c.encoding);
    EXPECT_EQ(window->textControl()->GetEOLMode(), c.eolMode);
    EXPECT_FALSE(window->isModified());
  }
}

TEST_F(EditorCommandTest, SavingReplacesTheFileSafelyThroughLinks) {
  start();
  writeBytes(base / "target.txt", "t\n");
  fs::create_symlink("target.txt", base / "link.txt");
  writeBytes(base / "linked.txt", "h\n");
  fs::create_hard_link(base / "linked.txt", base / "other-name.txt");

  // The link stays a link; the file it points to takes the text.
  EditorWindow* window = editFile("link.txt");
  ASSERT_TRUE(window);
  typeEacute(window);
  saveWithKeys();
  EXPECT_TRUE(test::waitFor([&] { return fileBytes(base / "target.txt") == "\xC3\xA9t\n"; }));
  EXPECT_TRUE(fs::is_symlink(base / "link.txt"));
  window->Close(true);
  test::pumpEvents();

  // A file with two hard links asks first; written in place, both names see the new text.
  struct stat before {};
  ASSERT_EQ(::stat((base / "linked.txt").c_str(), &before), 0);
  window = editFile("linked.txt");
  ASSERT_TRUE(window);
  typeEacute(window);
  const wxString asked = answerQuestion([&] { saveWithKeys(); }, 'P');
  EXPECT_TRUE(asked.Contains("other name")) << asked;
  EXPECT_TRUE(test::waitFor([&] { return fileBytes(base / "other-name.txt") == "\xC3\xA9h\n"; }));
  struct stat after {};
  ASSERT_EQ(::stat((base / "linked.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
}

// Root writes past permission bits, but not into a file marked immutable: as root the case
// locks the file that way too, so that it runs wherever the suite runs as root.
class ImmutableMark {
 public:
  explicit ImmutableMark(const fs::path& file) : file_(file) { set(true); }
  ~ImmutableMark() { set(false); }
  bool held() const { return held_; }

 private:
  void set(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) held_ = on;
    }
    ::close(fd);
  }
  fs::path file_;
  bool held_ = false;
};

TEST_F(EditorCommandTest, AReadOnlyFileIsNotWrittenAndTheTextStays) {
  writeBytes(base / "locked.txt", "r\n");
  fs::permissions(base / "locked.txt", fs::perms::owner_read | fs::perms::group_read);
  std::optional<ImmutableMark> immutable;
  if (::geteuid() == 0) {
    immutable.emplace(base / "locked.txt");
    if (!immutable->held())
      GTEST_SKIP() << "root may write a file without write permission, and this file system "
                      "takes no immutable mark";
  }
  start();
  EditorWindow* window = editFile("locked.txt");
  ASSERT_TRUE(window);
  typeEacute(window);
  const wxString asked = answerQuestion([&] { saveWithKeys(); }, WXK_RETURN);
  EXPECT_TRUE(asked.Contains("not writable")) << asked;
  EXPECT_EQ(fileBytes(base / "locked.txt"), "r\n");
  EXPECT_TRUE(window->textControl()->GetModify());
  window->textControl()->SetSavePoint();
}

// In a window too narrow for the map, Ctrl+End shows the last line with the scroll bar beside the
// text. The horizontal bar is there for wide lines only: a file of short lines after a file of
// wide ones in the same window shows none, and where the last line is wide the bar that comes
// with it leaves that line in view.
TEST_F(EditorCommandTest, CtrlEndShowsTheLastLineAndTheBarsStayBesideTheText) {
  constexpr int kRows = 400;
  const std::string wideLine = std::string(400, 'w') + "\n";
  std::string rows;
  for (int i = 0; i < kRows; ++i) rows += "row " + std::to_string(i) + "\n";
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += wideLine;
  writeBytes(base / "wide.txt", wide);
  writeBytes(base / "rows.txt", rows);
  writeBytes(base / "tail.txt", rows + wideLine);
  start();
  EditorWindow* window = editFile("wide.txt");
  ASSERT_TRUE(window);
  wxStyledTextCtrl* text = window->textControl();
  EXPECT_TRUE(test::waitFor([&] { return horizontalBarShown(text); })) << "lines wider";

  // The last line is the empty one after the last break.
  const auto endShown = [&] {
    const int first = text->GetFirstVisibleLine();
    return first > 0 && text->GetLineCount() <= first + text->LinesOnScreen();
  };
  struct Case {
    const char* name;
    bool wideLast;
  };
  for (const Case c : {Case{"rows.txt", false}, Case{"tail.txt", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(editFile(c.name), window);
    ASSERT_TRUE(test::waitFor([&] { return window->filePath().EndsWith(c.name); }));
    const wxSize narrow = window->FromDIP(wxSize(700, 400));
    window->SetClientSize(narrow);
    ASSERT_TRUE(test::waitFor([&] { return window->GetClientSize() == narrow; }));
    press(WXK_END, wxMOD_CONTROL);
    ASSERT_TRUE(test::waitFor(endShown))
        << text->GetFirstVisibleLine() << " + " << text->LinesOnScreen() << " rows";
    EXPECT_TRUE(test::scrollBarBesideRows(text));
    if (!c.wideLast) {
      EXPECT_FALSE(horizontalBarShown(text)) << "short lines";
      continue;
    }
    EXPECT_TRUE(test::waitFor([&] { return horizontalBarShown(text); })) << "a wide last line";
    EXPECT_TRUE(test::waitFor(endShown))
        << text->GetFirstVisibleLine() << " + " << text->LinesOnScreen() << " rows";
  }
}

TEST_F(EditorCommandTest, FunctionBarFollowsSelectionAndShiftAndClicksActAsKeys) {
  start();
  writeBytes(base / "bar.txt", "hello\n");
  EditorWindow* window = editFile("bar.txt");
  ASSERT_TRUE(window);
  EditorFunctionBar* bar = window->functionBar();
  const auto label = [&](int key) { return bar->shownChips().at(key - 1).label; };
  const auto enabled = [&](int key) { return bar->shownChips().at(key - 1).enabled; };
  ASSERT_TRUE(test::waitFor([&] { return bar->IsShown() && bar->shownChips().size() == 8; }));
  EXPECT_EQ(label(2), "Save");
  EXPECT_EQ(label(3), "");
  EXPECT_EQ(label(5), "Copy");
  EXPECT_FALSE(enabled(5));
  EXPECT_FALSE(enabled(8));

  press('A', wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] { return enabled(5) && enabled(8); }));

  wxUIActionSimulator sim;
  sim.KeyDown(WXK_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return label(5) == "Cut" && label(2).empty(); }));
  sim.KeyUp(WXK_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return label(5) == "Copy"; }));

  // A click on Delete acts as F8: the selection goes.
  const wxRect chip = bar->GetScreenRect();
  sim.MouseMove(chip.GetLeft() + chip.GetWidth() * 15 / 16, chip.GetTop() + chip.GetHeight() / 2);
  test::pumpEvents();
  sim.MouseClick();
  EXPECT_TRUE(test::waitFor([&] { return test::shownBytes(*window->textControl()).empty(); }));
  window->textControl()->SetSavePoint();
}

// The copy and cut keys give the clipboard the document's bytes, every kind of line end kept,
// and a selection made with the keys is what the primary selection pastes, a middle click in the
// editor itself included.
TEST_F(EditorCommandTest, CopyAndCutKeysGiveTheDocumentsBytesAndTheSelectionIsThePrimary) {
  start();
  const std::string text = "one\r\ntwo \xC3\xA9\rthree\nfour\n";
  writeBytes(base / "ends.txt", text);
  EditorWindow* window = editFile("ends.txt");
  ASSERT_TRUE(window);
  const auto clipboard = [] { return test::selectionBytes(GDK_SELECTION_CLIPBOARD); };
  const auto primary = [] { return test::selectionBytes(GDK_SELECTION_PRIMARY); };

  press('A', wxMOD_CONTROL);
  EXPECT_EQ(primary(), text);
  press('C', wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] { return clipboard() == text; })) << clipboard();
  EXPECT_TRUE(window->functionBar()->canPaste());

  // Shift+Right steps over a CR LF whole.
  press(WXK_HOME, wxMOD_CONTROL);
  press(WXK_END, wxMOD_SHIFT);
  press(WXK_RIGHT, wxMOD_SHIFT);
  EXPECT_EQ(primary(), "one\r\n");
  press(WXK_F5);
  EXPECT_TRUE(test::waitFor([&] { return clipboard() == "one\r\n"; })) << clipboard();

  // A middle click below the last line pastes the primary selection at the end.
  wxStyledTextCtrl* control = window->textControl();
  const wxRect area = control->GetScreenRect();
  wxUIActionSimulator sim;
  sim.MouseMove(area.GetLeft() + area.GetWidth() / 3, area.GetTop() + 8 * control->TextHeight(0));
  test::pumpEvents();
  sim.MouseClick(wxMOUSE_BTN_MIDDLE);
  const std::string pasted = text + "one\r\n";
  EXPECT_TRUE(test::waitFor([&] { return test::shownBytes(*control) == pasted; }))
      << test::shownBytes(*control);

  press(WXK_HOME, wxMOD_CONTROL);
  press(WXK_DOWN);
  press(WXK_DOWN, wxMOD_SHIFT);
  EXPECT_EQ(primary(), "two \xC3\xA9\r");
  press(WXK_INSERT, wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] { return clipboard() == "two \xC3\xA9\r"; })) << clipboard();

  press(WXK_PAGEDOWN, wxMOD_SHIFT);
  const std::string rest = pasted.substr(5);
  EXPECT_EQ(primary(), rest);
  press('X', wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] { return clipboard() == rest; })) << clipboard();
  EXPECT_EQ(test::shownBytes(*control), "one\r\n");
  EXPECT_EQ(primary(), rest) << "the text selected last, as it was";
  EXPECT_TRUE(window->isModified());
  control->SetSavePoint();
}

TEST_F(EditorCommandTest, SearchSelectsAndRepeatsAndReplaceAllIsSavedAsSedWouldWriteIt) {
  start();
  writeBytes(base / "words.txt", "one cat: two\ncat three: cat\n");
  EditorWindow* window = editFile("words.txt");
  ASSERT_TRUE(window);
  wxStyledTextCtrl* text = window->textControl();
  text->SetSelection(0, 0);

  // Enter in the search selects the first match from the caret; F3 goes on to the next.
  {
    test::KeyScript script({
        {[] { return test::focusedModal<TextSearchDialog>() != nullptr; },
         [] { test::typeText("cat"); }},
        {[] {
           auto* dialog = test::focusedModal<TextSearchDialog>();
           return dialog && dialog->queryField()->GetValue() == "cat";
         },
         [] { test::pressKey(WXK_RETURN); }},
    });
    press(WXK_F7);
    ASSERT_TRUE(test::waitFor([&] { return script.done() && text->GetSelectionStart() == 4; }));
  }
  EXPECT_EQ(text->GetSelectionEnd(), 7);
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == text; }));
  press(WXK_F3);
  EXPECT_TRUE(test::waitFor([&] { return text->GetSelectionStart() == 13; }));
  EXPECT_FALSE(window->GetTitle().EndsWith(" *"));

  // sed -E 's/(\w+):/<\1>/g' gives "one <cat> two\ncat <three> cat\n".
  {
    test::KeyScript script({
        {[] { return test::focusedModal<TextReplaceDialog>() != nullptr; },
         [] {
           test::typeText("/(\\w+):");
           test::pressKey(WXK_TAB);
         }},
        {[] {
           auto* dialog = test::focusedModal<TextReplaceDialog>();
           return dialog && wxWindow::FindFocus() == dialog->replaceField();
         },
         [] { test::typeText("<$1>"); }},
        {[] {
           auto* dialog = test::focusedModal<TextReplaceDialog>();
           return dialog && dialog->findField()->GetValue() == "/(\\w+):" &&
                  dialog->replaceField()->GetValue() == "<$1>";
         },
         [] { test::pressKey(WXK_RETURN, wxMOD_SHIFT); }},
    });
    press(WXK_F4);
    ASSERT_TRUE(test::waitFor([&] { return script.done(); }));
  }
  const std::string sedWrites = "one <cat> two\ncat <three> cat\n";
  EXPECT_TRUE(test::waitFor([&] { return test::shownBytes(*text) == sedWrites; }));
  EXPECT_TRUE(window->GetTitle().EndsWith(" *"));
  EXPECT_TRUE(window->saveButton()->IsEnabled());
  ASSERT_TRUE(test::waitFor([&] { return wxWindow::FindFocus() == text; }));

  saveWithKeys();
  EXPECT_TRUE(test::waitFor([&] { return fileBytes(base / "words.txt") == sedWrites; }));
  EXPECT_TRUE(test::waitFor([&] { return !window->GetTitle().EndsWith(" *"); }));
}

}  // namespace
}  // namespace tsl
