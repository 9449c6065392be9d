// Drops on a panel driven through the X server as a user makes them: the pointer and the
// button moved with XTest, files dragged out of another X client (a small GTK program that
// offers them as text/uri-list) or out of the other panel; the copy dialog answered with
// Enter and the result checked on disk.
#include "app/command_fixture.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "ops/copy_dialog.h"
#include "support/temp_dir.h"
#include "ui/path_input.h"
#include "views/drag_out.h"
#include "views/file_list_view.h"
#include "views/tree_view.h"
#include "support/build_tree.h"

#include <wx/timer.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace tsl {
namespace {

// The test's own connection to the server: the pointer, the button and keys as a user works
// them, and the bells the server rings.
class Pointer {
 public:
  Pointer() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    xkb_ = XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor);
    if (xkb_) XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(display_, False);
  }
  ~Pointer() {
    if (display_) XCloseDisplay(display_);
  }
  bool usable() const { return display_ && xkb_; }

  void moveTo(wxPoint at) {
    XTestFakeMotionEvent(display_, -1, at.x, at.y, CurrentTime);
    XSync(display_, False);
  }
  void button(bool down) {
    XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void shift(bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), down ? True : False,
                      CurrentTime);
    XSync(display_, False);
  }

  // Bells rung on the server since the last call.
  int bells() {
    int rung = 0;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == xkbEvent_ &&
          reinterpret_cast<XkbEvent*>(&event)->any.xkb_type == XkbBellNotify)
        ++rung;
    }
    return rung;
  }

 private:
  Display* display_;
  bool xkb_ = false;
  int xkbEvent_ = 0;
};

// The other program: started with the URIs it offers, its window at a given place; its lines
// tell what it saw.
class DragSourceProgram {
 public:
  DragSourceProgram(wxPoint at, const std::vector<std::string>& uris) : at_(at) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv{(tsl::test::buildDir() / "tests" / "tsl_xdnd_source").string(),
                                  std::to_string(at.x), std::to_string(at.y)};
    argv.insert(argv.end(), uris.begin(), uris.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    output_ = pipeEnds[0];
    ::fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  ~DragSourceProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  bool said(const std::string& line) {
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(output_, buffer, sizeof buffer)) > 0) text_.append(buffer, got);
    return text_.find(line + "\n") != std::string::npos;
  }
  // The middle of its window, where a drag starts.
  wxPoint grip() const { return at_ + wxPoint(80, 60); }
  bool running() const { return pid_ > 0; }
  const std::string& lines() const { return text_; }

 private:
  wxPoint at_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::string text_;
};

// Steps run from a timer as their moment comes, so that they go on inside the drag loop and
// the modal dialogs the drop opens.
class Steps {
 public:
  Steps() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
    timer_.Start(20);
  }
  void then(std::function<bool()> when, std::function<void()> act) {
    steps_.push_back({std::move(when), std::move(act)});
  }
  bool done() const { return steps_.empty() && !busy_; }
  std::size_t left() const { return steps_.size(); }

 private:
  void tick() {
    if (busy_ || steps_.empty() || !steps_.front().first()) return;
    busy_ = true;
    auto act = std::move(steps_.front().second);
    steps_.pop_front();
    act();
    busy_ = false;
  }
  std::deque<std::pair<std::function<bool()>, std::function<void()>>> steps_;
  bool busy_ = false;
  wxTimer timer_;
};

// Accepts every copy dialog that comes up with Enter, as the user would, and counts them.
class CopyDialogAnswers {
 public:
  CopyDialogAnswers() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      wxWindow* focus = wxWindow::FindFocus();
      auto* dialog = focus ? dynamic_cast<CopyDialog*>(wxGetTopLevelParent(focus)) : nullptr;
      if (!dialog || !dialog->IsModal() || dialog == answered_ || focus != dialog->pathField())
        return;
      answered_ = dialog;
      // The dialog must not run inside the drag loop of a drag out of a panel.
      if (dragSourceWindow() != nullptr) ++insideDrag;
      ++count;
      wxUIActionSimulator().Char(WXK_RETURN);
    });
    timer_.Start(30);
  }
  int count = 0;
  int insideDrag = 0;

 private:
  CopyDialog* answered_ = nullptr;
  wxTimer timer_;
};

// A file URI for a path, every byte outside the plain set escaped.
std::string fileUri(const std::string& path) {
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PanelDropTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Insert marks and steps on, whatever the system's habit.
    selectionMode = SelectionMode::Classic;
    ASSERT_TRUE(pointer.usable());
    base = fs::path(toFileName(home())) / "drops";
    fs::remove_all(base);
    src = base / "src";
    dst = base / "dst";
    fs::create_directories(src);
    fs::create_directories(dst);
    open();
    // Clear of the corner where the other program's window goes.
    frame->SetSize(0, 0, 1100, 700);
    ASSERT_TRUE(test::waitFor([&] { return frame->GetSize() == wxSize(1100, 700); }));
  }
  void TearDown() override {
    pointer.button(false);
    pointer.shift(false);
    CommandTest::TearDown();
    selectionMode = SelectionMode::System;
    fs::remove_all(base);
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(src / name, std::ios::binary) << text;
  }

  void showBoth() {
    ASSERT_TRUE(test::showDirectory(*left(), path(src)));
    ASSERT_TRUE(test::showDirectory(*right(), path(dst)));
  }

  // The middle of a row of a panel's listing, on the screen.
  wxPoint rowPoint(Panel* panel, const wxString& name) {
    auto* list = dynamic_cast<FileListView*>(panel->listingView());
    const int row = panel->rowOfName(name);
    EXPECT_TRUE(list && row >= 0) << name;
    if (!list || row < 0) return {};
    return list->ClientToScreen(
        wxPoint(60, list->headerHeight() + row * list->rowHeight() + list->rowHeight() / 2));
  }
  // A point in the empty lower part of a panel's listing.
  wxPoint emptyPart(Panel* panel) {
    wxWindow* view = panel->listingView() ? panel->listingView()->window() : nullptr;
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    const wxRect rect = view->GetScreenRect();
    return wxPoint(rect.x + rect.width / 2, rect.y + rect.height * 3 / 4);
  }

  // Presses at from, drags in steps to to, lets the target panel see the pointer twice
  // (the source has then had its answer to the first), releases, and waits for the drag to
  // be over. started says when the drag has begun. Shift, when held, stays down: the drop is
  // taken after the release, and a user lets go of the key after the button too.
  void drag(wxPoint from, wxPoint to, Panel* target, std::function<bool()> started,
            bool holdShift = false) {
    Steps steps;
    int seen = 0;
    steps.then([] { return true; },
               [&] {
                 pointer.moveTo(from);
                 pointer.button(true);
               });
    steps.then([] { return true; }, [&] { pointer.moveTo(from + wxPoint(12, 12)); });
    steps.then([] { return true; }, [&] { pointer.moveTo(from + wxPoint(24, 24)); });
    steps.then(started, [&] {
      if (holdShift) pointer.shift(true);
      seen = target->drops().queries();
      pointer.moveTo(to);
    });
    steps.then([&] { return target->drops().queries() > seen; },
               [&] {
                 seen = target->drops().queries();
                 pointer.moveTo(to + wxPoint(4, 4));
               });
    // A source sends the next position only for a motion it sees after the answer to the last
    // one; the move above may have reached it while it still waited for that answer, and then
    // it sends nothing more. A hand is never that still: the pointer moves on a pixel every
    // half second until the panel is asked again.
    int waited = 0;
    steps.then(
        [&] {
          if (target->drops().queries() > seen) return true;
          if (++waited % 25 == 0) pointer.moveTo(to + wxPoint(4 + waited / 25 % 2, 4));
          return false;
        },
        [&] {
          effect = target->drops().lastEffect();
          pointer.button(false);
        });
    // Each step waits for the other program or the server to answer the last one: on a loaded
    // machine a drag took over 30 seconds.
    ASSERT_TRUE(test::waitFor([&] { return steps.done(); }, std::chrono::seconds(120)))
        << "the drag did not reach the panel: " << steps.left() << " of 6 steps left";
  }

  bool idle() {
    if (OperationState::runningCount.load() != 0) return false;
    for (int i = 0; i < panels().panelCount(); ++i) {
      if (panels().panelAt(i)->jobs().busy()) return false;
    }
    return true;
  }

  Pointer pointer;
  fs::path base, src, dst;
  wxDragResult effect = wxDragError;
  const wxPoint sourceAt{1300, 800};
};

TEST_F(PanelDropTest, FilesFromAnotherProgramAreCopiedWithTheirExactNames) {
  const std::vector<std::string> names{"with space.txt", "caf\xC3\xA9 \xC3\xBC.txt",
                                       "100% done.txt", "raw\xFF.bin"};
  std::vector<std::string> uris;
  for (const std::string& name : names) {
    write(name, "content of " + name);
    uris.push_back(fileUri((src / name).string()));
  }
  // One that is gone by the drop: only the existing ones are copied.
  uris.push_back(fileUri((src / "gone.txt").string()));
  showBoth();
  DragSourceProgram other(sourceAt, uris);
  ASSERT_TRUE(other.running());
  ASSERT_TRUE(test::waitFor([&] { return other.said("mapped"); }));

  CopyDialogAnswers answers;
  drag(other.grip(), emptyPart(right()), right(), [&] { return other.said("begin"); });
  EXPECT_EQ(effect, wxDragCopy);
  ASSERT_TRUE(test::waitFor([&] { return other.said("sent") && other.said("end"); }));
  // The other program's pointer offered a copy (GDK's copy action), never a move.
  EXPECT_TRUE(other.said("action 2")) << other.lines();
  EXPECT_FALSE(other.said("action 4")) << other.lines();
  ASSERT_TRUE(
      test::waitFor([&] { return answers.count == 1 && idle(); }, std::chrono::seconds(30)));
  for (const std::string& name : names) {
    EXPECT_EQ(contents(dst / name), "content of " + name) << name;
    EXPECT_TRUE(fs::exists(src / name)) << name;  // a copy, whatever the other program allows
  }
  EXPECT_FALSE(fs::exists(dst / "gone.txt"));
}

TEST_F(PanelDropTest, UrisThatAreNoLocalFilesAreRefusedWithAMessage) {
  write("local.txt", "here");
  showBoth();
  DragSourceProgram other(sourceAt,
                          {fileUri((src / "local.txt").string()), "smb://server/share/far.txt"});
  ASSERT_TRUE(test::waitFor([&] { return other.said("mapped"); }));

  MessageCatcher message;
  CopyDialogAnswers answers;
  drag(other.grip(), emptyPart(right()), right(), [&] { return other.said("begin"); });
  ASSERT_TRUE(test::waitFor([&] { return message.count == 1; }));
  EXPECT_TRUE(message.text.Contains("not a local file")) << message.text;
  EXPECT_TRUE(message.text.Contains("smb://server/share/far.txt")) << message.text;
  EXPECT_EQ(answers.count, 0);
  EXPECT_FALSE(fs::exists(dst / "local.txt"));
}

TEST_F(PanelDropTest, ADropWhileAnOperationRunsIsRefusedWithABell) {
  write("later.txt", "later");
  showBoth();
  DragSourceProgram other(sourceAt, {fileUri((src / "later.txt").string())});
  ASSERT_TRUE(test::waitFor([&] { return other.said("mapped"); }));
  pointer.bells();

  CopyDialogAnswers answers;
  beginOperation("copying files");
  drag(other.grip(), emptyPart(right()), right(), [&] { return other.said("begin"); });
  EXPECT_EQ(effect, wxDragNone);
  ASSERT_TRUE(test::waitFor([&] { return other.said("end"); }));
  int bells = 0;
  EXPECT_TRUE(test::waitFor([&] { return (bells += pointer.bells()) > 0; }));
  endOperation();
  test::pumpEvents();
  EXPECT_EQ(answers.count, 0);
  // The other program was told there is no drop here, so it never sent the names.
  EXPECT_FALSE(other.said("sent")) << other.lines();
  EXPECT_FALSE(other.said("action 2") || other.said("action 4")) << other.lines();
  EXPECT_FALSE(fs::exists(dst / "later.txt"));
}

TEST_F(PanelDropTest, ADropOnATreeGoesIntoTheFolderUnderItsCursor) {
  write("for tree.txt", "leaf");
  fs::create_directories(dst / "sub");
  showBoth();
  ASSERT_TRUE(right()->setPresentation(Presentation::Tree));
  auto* tree = dynamic_cast<TreeView*>(right()->listingView());
  ASSERT_NE(tree, nullptr);
  tree->showTreeAt(path(dst), path(dst / "sub"));
  ASSERT_TRUE(test::waitFor([&] { return tree->cursorEntry().path == path(dst / "sub"); }));
  ASSERT_EQ(right()->queries().destinationDirectory(), path(dst / "sub"));
  DragSourceProgram other(sourceAt, {fileUri((src / "for tree.txt").string())});
  ASSERT_TRUE(test::waitFor([&] { return other.said("mapped"); }));

  CopyDialogAnswers answers;
  drag(other.grip(), emptyPart(right()), right(), [&] { return other.said("begin"); });
  EXPECT_EQ(effect, wxDragCopy);
  ASSERT_TRUE(
      test::waitFor([&] { return answers.count == 1 && idle(); }, std::chrono::seconds(30)));
  EXPECT_EQ(contents(dst / "sub" / "for tree.txt"), "leaf");
  EXPECT_FALSE(fs::exists(dst / "for tree.txt"));
}

TEST_F(PanelDropTest, APanelShowingAnArchiveOffersNoDrop) {
  write("in.txt", "x");
  write("packed.txt", "y");
  const std::string zip = "cd '" + src.string() + "' && zip -q '" + (dst / "data.zip").string() +
                          "' packed.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  showBoth();
  activate(1);
  right()->listingView()->setCursorIndex(right()->rowOfName("data.zip"));
  test::typeKey(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] {
    return right()->archives().model() != nullptr && !right()->isLoading() &&
           !right()->archives().isOpening();
  }));
  EXPECT_FALSE(right()->drops().accepts());
  DragSourceProgram other(sourceAt, {fileUri((src / "in.txt").string())});
  ASSERT_TRUE(test::waitFor([&] { return other.said("mapped"); }));
  pointer.bells();

  CopyDialogAnswers answers;
  drag(other.grip(), emptyPart(right()), right(), [&] { return other.said("begin"); });
  EXPECT_EQ(effect, wxDragNone);
  ASSERT_TRUE(test::waitFor([&] { return other.said("end"); }));
  test::pumpEvents();
  EXPECT_FALSE(other.said("sent")) << other.lines();
  EXPECT_FALSE(other.said("action 2") || other.said("action 4")) << other.lines();
  EXPECT_EQ(answers.count, 0);
  // Only a running operation makes a refusal ring.
  EXPECT_EQ(pointer.bells(), 0);
}

TEST_F(PanelDropTest, EntriesDraggedToTheOtherPanelAreCopiedOrMovedWithShift) {
  struct Case {
    bool shift;
    wxDragResult effect;
    bool moved;
  };
  for (const Case c : {Case{false, wxDragCopy, false}, Case{true, wxDragMove, true}}) {
    SCOPED_TRACE(c.shift ? "with Shift" : "without");
    const std::string name = c.shift ? "moved file.txt" : "copied \xC3\xA9.txt";
    write(name, "payload");
    // A panel already showing the folder lists the new file again on its own; a press that
    // came while that listing replaced the rows began no drag.
    if (left()->modelPath() == path(src)) {
      ASSERT_TRUE(test::waitFor([&] {
        return left()->rowOfName(fromFileName(name)) >= 0 && !left()->diskFollower().isRelisting();
      }));
    }
    showBoth();
    activateLeft();
    mark({fromFileName(name)});

    CopyDialogAnswers answers;
    drag(
        rowPoint(left(), fromFileName(name)), emptyPart(right()), right(),
        [] { return dragSourceWindow() != nullptr; }, c.shift);
    EXPECT_EQ(effect, c.effect);
    ASSERT_TRUE(test::waitFor([&] { return answers.count == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(answers.insideDrag, 0);
    pointer.shift(false);
    ASSERT_TRUE(test::waitFor([&] { return idle(); }, std::chrono::seconds(30)));
    EXPECT_EQ(contents(dst / name), "payload");
    EXPECT_EQ(fs::exists(src / name), !c.moved);
  }
}

TEST_F(PanelDropTest, EntriesDroppedOnTheirOwnPanelStayWhereTheyAre) {
  write("stays.txt", "x");
  showBoth();
  activateLeft();
  mark({"stays.txt"});
  CopyDialogAnswers answers;
  drag(rowPoint(left(), "stays.txt"), emptyPart(left()), left(),
       [] { return dragSourceWindow() != nullptr; });
  EXPECT_EQ(effect, wxDragNone);
  ASSERT_TRUE(test::waitFor([] { return dragSourceWindow() == nullptr; }));
  // The queued hand-over would have run by now.
  test::pumpEvents();
  test::pumpEvents();
  EXPECT_EQ(answers.count, 0);
  EXPECT_EQ(fs::directory_iterator(dst), fs::directory_iterator());
}

}  // namespace
}  // namespace tsl
