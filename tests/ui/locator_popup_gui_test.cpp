/*
 * Drives a LocatorPopup in a real window and checks its query text, caret, candidate order, size
 * and the result it reports. LocatorOwner opens the popup over a focused text field with a first
 * character and either a source of directories or a list of tree nodes. Characters then go
 * straight to the popup, while other keys go through the frame's char hook and the key router, as
 * they would in a running program. The popup ends by calling the result callback, which clears the
 * owner's pointer, so the popup may be read only until a result has arrived.
 */
#include "ui/locator_popup.h"

#include "core/preferences.h"
#include "support/gui_test.h"
#include "support/temp_dir.h"
#include "ui/popup_keys.h"
#include "ui/settled_owner.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <map>
#include <tuple>

namespace tsl {
namespace {

// Directories of an archive-like tree: "/"-separated paths below an empty root.
class FakeSource : public LocatorSource {
 public:
  // Keyed by path without a leading slash, with "" for the root. Entries keep the order given
  // here, so any sorting seen in a test is the popup's work.
  std::map<wxString, std::vector<LocatorEntry>> directories;
  int listings = 0;

  // Reports success even for a directory the map lacks; such a path fails only in listDirectory.
  // One leading slash is dropped, so "/src" becomes "src".
  wxString resolveDirectory(const wxString& directory, bool, bool& ok) override {
    ok = true;
    wxString path = directory;
    if (path.StartsWith("/")) path.Remove(0, 1);
    return path;
  }
  // Counts failed listings too. The list returned is never null: an unknown directory gives an
  // empty one with ok false.
  LocatorEntries listDirectory(const wxString& directory, bool dirsOnly, bool& ok) override {
    ++listings;
    auto entries = std::make_shared<std::vector<LocatorEntry>>();
    auto found = directories.find(directory);
    ok = found != directories.end();
    if (ok) {
      for (const LocatorEntry& entry : found->second)
        if (entry.isDirectory || !dirsOnly) entries->push_back(entry);
    }
    return entries;
  }
  bool isLocal() const override { return false; }
};

// Files and directories are mixed, and b.cpp stands before a.cpp, so that the expected orders
// can't come about by accident. "docs" has no listing of its own, so entering it would fail.
std::unique_ptr<FakeSource> archiveTree() {
  auto source = std::make_unique<FakeSource>();
  source->directories[""] = {
      {"setup.py", false}, {"src", true}, {"docs", true}, {"ab", true}, {"ac", false}};
  source->directories["src"] = {{"main.cpp", false}, {"ui", true}};
  source->directories["src/ui"] = {{"b.cpp", false}, {"a.cpp", false}};
  source->directories["ab"] = {{"x", false}};
  return source;
}

using Result = std::tuple<bool, wxString, wxString>;

// Stands in for the main window: opens the locator over a panel (a focused field), offers it
// every key first and finishes the way the main window does.
class LocatorOwner {
 public:
  // The popup gets its first character before it is placed and shown. It must not finish during
  // that step, because the constructor goes on using the pointer.
  LocatorOwner(wxUniChar first, std::unique_ptr<LocatorSource> source, bool dirsOnly = false,
               std::vector<LocatorNode> nodes = {}, bool namesOnly = false) {
    frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(30, 30), wxSize(900, 600));
    panel = new wxTextCtrl(frame, wxID_ANY);
    // Keys the router declines are recorded in passedOn, as are all keys that arrive once the
    // popup has finished and the pointer is null.
    frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (popup && router.forward(event, operationsOf(*popup))) return;
      passedOn.push_back(event.GetKeyCode());
    });
    test::showSettled(frame, panel);
    // Taken before the move below empties the pointer. The cast gives null for a null or local
    // source, so fake is usable only in tests that pass a FakeSource.
    auto* source_ = dynamic_cast<FakeSource*>(source.get());
    fake = source_;
    popup = new LocatorPopup(panel, std::move(source), dirsOnly, nodes, namesOnly,
                             wxColour(60, 166, 196),
                             [this](bool accepted, const wxString& dir, const wxString& name) {
                               results.emplace_back(accepted, dir, name);
                               // The callback can be running inside the popup's own code, so
                               // destruction waits for a later turn of the event loop. The pointer
                               // is cleared at once to keep further keys away, hence the local
                               // copy for the deferred call.
                               LocatorPopup* done = popup;
                               popup = nullptr;
                               done->CallAfter([done] { done->Destroy(); });
                             });
    popup->startQuery(first);
    popup->popupAt(panel);
    test::waitFor([&] { return popup->IsShownOnScreen(); });
  }
  // The frame's handler captures this object. Pumping events lets the deferred deletion happen
  // while the members still exist.
  ~LocatorOwner() {
    frame->Destroy();
    test::pumpEvents();
  }

  // Needs an open popup for every character, so a character that finishes the popup has to be the
  // last one in the text.
  void type(const wxString& text) {
    for (wxUniChar c : text) popup->typeCharacter(c);
  }
  std::vector<wxString> labels() const {
    std::vector<wxString> out;
    for (const auto& candidate : popup->candidates()) out.push_back(candidate.label);
    return out;
  }
  // The event is processed before this returns, so a test can check the outcome on its next line.
  void key(int code, long raw = 0) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.m_rawCode = raw;
    event.SetEventObject(panel);
    frame->GetEventHandler()->ProcessEvent(event);
  }

  wxFrame* frame;
  wxTextCtrl* panel;
  LocatorPopup* popup = nullptr;
  FakeSource* fake = nullptr;
  PopupKeyRouter router;
  // Stays empty while the popup is open; each entry holds accepted, directory and name.
  std::vector<Result> results;
  std::vector<int> passedOn;
};

using Labels = std::vector<wxString>;

TEST(LocatorPopupTest, PathModeFiltersOrdersAndDescendsIntoASingleDirectory) {
  // "s" may stand anywhere in a name: src and setup.py begin with it, docs only contains it.
  // Grouping comes before the quality of the match, so docs still precedes setup.py.
  LocatorOwner owner('s', archiveTree());
  LocatorPopup& p = *owner.popup;
  EXPECT_EQ(owner.labels(), (Labels{"src", "docs", "setup.py"}))
      << "directories first, then names beginning with the text";
  EXPECT_TRUE(p.queryValid());

  // "sr" fits src alone, so its contents are listed already. The caret stays at 2, behind the
  // typed part, and "c/" is what completes it.
  owner.type("r");
  EXPECT_EQ(p.query(), "src/");
  EXPECT_EQ(p.caret(), 2);
  EXPECT_EQ(p.completion(), "c/");
  EXPECT_EQ(p.resolvedDirectory(), "src");
  EXPECT_EQ(owner.labels(), (Labels{"ui", "main.cpp"}));

  const int listings = owner.fake->listings;
  // The capital C matches the completion's "c", so case does not count and the candidates stay as
  // they are.
  owner.type("C");
  EXPECT_EQ(p.caret(), 3) << "typing the completion's next character only moves the caret";
  EXPECT_EQ(owner.labels(), (Labels{"ui", "main.cpp"}));
  owner.type("/");
  EXPECT_EQ(std::make_pair(p.query(), p.caret()), std::make_pair(wxString("src/"), 4));
  owner.type("m");
  EXPECT_EQ(owner.fake->listings, listings) << "typing within a directory lists nothing again";
  EXPECT_EQ(p.query(), "src/main.cpp") << "a single file is offered as the completion";
  EXPECT_EQ(p.caret(), 5);

  owner.key(WXK_BACK);
  EXPECT_EQ(std::make_pair(p.query(), p.caret()), std::make_pair(wxString("src/"), 4))
      << "one Backspace removes the completion and the last typed character";
  // The rows are ui and main.cpp, so Down highlights a file and the "/" that follows has no
  // directory to take.
  owner.key(WXK_DOWN);
  EXPECT_EQ(p.selected(), 1);
  owner.type("/");
  EXPECT_EQ(p.query(), "src/") << "no directory highlighted and already a /: a beep";
  owner.key(WXK_UP);
  owner.type("/");
  EXPECT_EQ(p.query(), "src/ui/") << "/ takes the highlighted directory";
  EXPECT_EQ(owner.labels(), (Labels{"a.cpp", "b.cpp"}));
  owner.key(WXK_NUMPAD_ENTER);
  ASSERT_EQ(owner.results.size(), 1u);
  EXPECT_EQ(owner.results[0], Result(true, "src/ui", "a.cpp"));
}

TEST(LocatorPopupTest, AFullyTypedDirectoryLeavesOnlyTheSlashToComplete) {
  LocatorOwner owner('a', archiveTree());
  LocatorPopup& p = *owner.popup;
  EXPECT_EQ(owner.labels(), (Labels{"ab", "ac"}));
  // The caret is at 2 and the name is complete, so only the slash is left over as the completion.
  owner.type("b");
  EXPECT_EQ(std::make_pair(p.query(), p.completion()),
            std::make_pair(wxString("ab/"), wxString("/")));
  // The "x" differs from the pending "/", yet the slash is kept and "x" is looked up inside ab.
  owner.type("x");
  EXPECT_EQ(p.query(), "ab/x");
  EXPECT_EQ(owner.labels(), (Labels{"x"}));

  // End and Right take the completion; Backspace down to nothing dismisses.
  LocatorOwner again('a', archiveTree());
  again.type("b");
  again.key(WXK_RIGHT);
  EXPECT_EQ(again.popup->caret(), 3);
  // Right turned the slash into typed text, which makes three characters to delete. Dismissal
  // reports false with an empty directory and name.
  for (int i = 0; i < 3; ++i) again.key(WXK_BACK);
  ASSERT_EQ(again.results.size(), 1u);
  EXPECT_EQ(again.results[0], Result(false, "", ""));
}

TEST(LocatorPopupTest, NothingToListGivesARedQueryAndEnterOnlyBeeps) {
  {
    LocatorOwner owner('q', archiveTree());
    owner.type("/");
    EXPECT_FALSE(owner.popup->queryValid()) << "the directory q does not exist";
    EXPECT_TRUE(owner.popup->candidates().empty());
    owner.key(WXK_RETURN);
    EXPECT_TRUE(owner.results.empty());
    EXPECT_TRUE(owner.popup->IsShown());
  }
  {
    // A tree that hands over no nodes ends up in path mode without a source.
    LocatorOwner owner('x', nullptr, true);
    EXPECT_TRUE(owner.popup->candidates().empty());
    EXPECT_EQ(owner.popup->visibleRows(), 0);
    EXPECT_EQ(owner.popup->GetClientSize().y, 2 * owner.popup->listTop() + owner.popup->rowHeight())
        << "no rows and no separator: the query line under the top margin";
    // F5 has two effects: the popup finishes with a result, and the key still reaches the owner.
    owner.key(WXK_F5);
    EXPECT_EQ(owner.passedOn, std::vector<int>{WXK_F5});
    ASSERT_EQ(owner.results.size(), 1u);
  }
}

TEST(LocatorPopupTest, NamesOnlyModeFiltersTheLocalDirectory) {
  test::TempDir dir;
  dir.writeFile("Alpha.txt");
  dir.writeFile("beta.txt");
  dir.makeDir("alps");
  const wxString base = wxString::FromUTF8(dir.path());
  {
    LocatorOwner owner('a', std::make_unique<LocalLocatorSource>(base), false, {}, true);
    EXPECT_EQ(owner.labels(), (Labels{"alps", "Alpha.txt", "beta.txt"}));
    owner.type("/");
    EXPECT_TRUE(owner.popup->candidates().empty()) << "/ is an ordinary character here";
    EXPECT_TRUE(owner.popup->queryValid());
    // Back at "a", the further "lph" makes "alph". That drops alps at its fourth letter and leaves
    // Alpha.txt, whose own spelling replaces the typed lower-case letter in the query.
    owner.key(WXK_BACK);
    owner.type("lph");
    EXPECT_EQ(owner.popup->query(), "Alpha.txt");
    EXPECT_EQ(owner.popup->completion(), "a.txt");
    owner.key(WXK_RETURN);
    ASSERT_EQ(owner.results.size(), 1u);
    EXPECT_EQ(owner.results[0], Result(true, base, "Alpha.txt"));
  }
  {
    // A global switch, so it is turned off again before the ASSERT, which could leave the test
    // early. "b" already fits beta.txt alone, but the file is taken only with the next character.
    autoAcceptCompletion = true;
    LocatorOwner owner('b', std::make_unique<LocalLocatorSource>(base), false, {}, true);
    owner.type("e");
    autoAcceptCompletion = false;
    ASSERT_EQ(owner.results.size(), 1u) << "a single file is taken at once";
    EXPECT_EQ(owner.results[0], Result(true, base, "beta.txt"));
  }
}

TEST(LocatorPopupTest, TreeModeMatchesNodesByNameOrPath) {
  // Two nodes are named ui, so their labels need the parent: /data/docs/ui is shown as docs/ui.
  const std::vector<LocatorNode> nodes = {
      {"data", "/data"},        {"src", "/data/src"},   {"ui", "/data/src/ui"},
      {"build", "/data/build"}, {"docs", "/data/docs"}, {"ui", "/data/docs/ui"},
  };
  LocatorOwner owner('/', nullptr, true, nodes);
  EXPECT_EQ(owner.labels(), (Labels{"build", "data", "docs", "src", "docs/ui", "src/ui"}))
      << "a lone / lists every node, shallowest first";
  // After a slash the text must begin a path component: "/s" finds src and src/ui but not docs,
  // where the s stands at the end.
  owner.type("s");
  EXPECT_EQ(owner.labels(), (Labels{"src", "src/ui"}));
  owner.key(WXK_BACK);
  owner.key(WXK_BACK);
  ASSERT_EQ(owner.results.size(), 1u);

  LocatorOwner byName('u', nullptr, true, nodes);
  // build is found because it contains "ui", but it comes after the two nodes whose whole name is
  // ui.
  byName.type("i");
  EXPECT_EQ(byName.labels(), (Labels{"docs/ui", "src/ui", "build"}))
      << "a node named as typed comes first";
  // Row 1 is src/ui. The result splits its path /data/src/ui into parent directory and name.
  byName.key(WXK_DOWN);
  byName.key(WXK_RETURN);
  ASSERT_EQ(byName.results.size(), 1u);
  EXPECT_EQ(byName.results[0], Result(true, "/data/src", "ui"));

  LocatorOwner root('d', nullptr, true, {{"/", "/"}, {"dev", "/dev"}});
  EXPECT_EQ(root.labels(), (Labels{"dev"})) << "below the root /, paths lose their leading /";
  root.key(WXK_RETURN);
  EXPECT_EQ(root.results.at(0), Result(true, "/", "dev"));
}

TEST(LocatorPopupTest, SizeScrollWheelAndMouse) {
  auto source = std::make_unique<FakeSource>();
  for (int i = 0; i < 25; ++i)
    source->directories[""].push_back({wxString::Format("file%02d", i), false});
  LocatorOwner owner('f', std::move(source));
  LocatorPopup& p = *owner.popup;
  // Ten rows at most, fewer if they are tall: at 100% scaling a row height of 20 allows 250 / 20 =
  // 12, cut to 10, while 30 allows 8.
  EXPECT_EQ(p.visibleRows(), std::min(10, p.FromDIP(250) / p.rowHeight()));
  EXPECT_GT(p.scrollbarWidth(), 0);
  // Names such as file00 have six characters, so the minimum width decides here.
  EXPECT_EQ(p.GetClientSize().x, 12 * p.charWidth() + p.scrollbarWidth() + 2 * p.textLeft())
      << "never narrower than twelve characters";
  const wxRect anchor = owner.panel->GetScreenRect();
  EXPECT_EQ(p.GetScreenRect().GetRight(), anchor.GetRight() - p.FromDIP(16));

  // Small wheel movements add up to a whole step; the highlight moves, not just the view.
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.m_wheelDelta = 120;
  wheel.m_wheelRotation = -40;
  // Two events add up to -80, short of a step of 120. The third completes it and moves the
  // highlight from 0 to 1.
  for (int i = 0; i < 2; ++i) p.GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(p.selected(), 0);
  p.GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(p.selected(), 1);
  // Ten steps at once, from row 1 to row 11. The view scrolls just far enough to make that the
  // last visible row, so with ten rows it starts at 2.
  wheel.m_wheelRotation = -1200;
  p.GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(p.selected(), 11);
  EXPECT_EQ(p.firstVisible(), 11 - p.visibleRows() + 1);

  // The pointer resting where it was when the popup opened changes nothing.
  wxMouseEvent still(wxEVT_MOTION);
  still.SetPosition(p.ScreenToClient(wxGetMousePosition()));
  p.GetEventHandler()->ProcessEvent(still);
  EXPECT_EQ(p.selected(), 11);

  // A real pointer moved onto the second visible row highlights it; a click takes it.
  const wxPoint row(p.GetClientSize().x / 3, p.listTop() + p.rowHeight() * 3 / 2);
  wxUIActionSimulator sim;
  sim.MouseMove(p.ClientToScreen(row));
  ASSERT_TRUE(test::waitFor([&] { return p.selected() == p.firstVisible() + 1; }));
  // Read before the click, since the popup is destroyed soon after it reports the result.
  const wxString expected = p.candidates()[std::size_t(p.selected())].label;
  sim.MouseClick();
  ASSERT_TRUE(test::waitFor([&] { return owner.results.size() == 1; }));
  EXPECT_EQ(owner.results[0], Result(true, "", expected));
}

}  // namespace
}  // namespace tsl
