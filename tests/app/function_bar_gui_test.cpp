// The function-key bar with the main window's chips, over stand-in panels and an owner window
// that records the key presses a click delivers.
#include "ui/function_bar.h"

#include "app/command_table.h"
#include "core/operation_state.h"
#include "core/preferences.h"
#include "panel/panel_source.h"

#include "support/gui_test.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace tsl {
namespace {

class FakePanel : public FunctionBarPanel {
 public:
  int presentationValue = kPresentationList;
  int source = kSourceLocal;
  wxColour colour;
  bool copy = true, remove = true, actionable = true, cursor = true, view = true, edit = true;
  Cursor item{true, false, false};  // a file

  int presentation() const override { return presentationValue; }
  int sourceKind() const override { return source; }
  bool opensFiles() const override { return kindSource().opensFiles(); }
  bool opensFilesOnlyInside() const override { return kindSource().opensFilesOnlyInside(); }
  bool listsDirectory() const override { return kindSource().listsDirectory(); }
  const PanelSource& kindSource() const { return panelSource(static_cast<SourceKind>(source)); }
  wxColour identityColour() const override { return colour; }
  bool canCopy() const override { return copy; }
  bool canRemoveEntries() const override { return remove; }
  bool hasActionableEntries() const override { return actionable; }
  bool hasCursorEntry() const override { return cursor; }
  bool canViewCursorEntry() const override { return view; }
  bool canEditCursorEntry() const override { return edit; }
  Cursor focusedItem() const override { return item; }
};

class FakeManager : public FunctionBarPanels {
 public:
  FakePanel* active = nullptr;
  FakePanel* beside[3] = {nullptr, nullptr, nullptr};
  FakePanel* tree = nullptr;
  FakePanel* counterpart = nullptr;
  FakePanel* listing = nullptr;

  FunctionBarPanel* activePanel() const override { return active; }
  FunctionBarPanel* otherTreePanel() const override { return tree; }
  FunctionBarPanel* panelBesideActive(int direction) const override {
    return active && direction >= 0 && direction < 3 ? beside[direction] : nullptr;
  }
  FunctionBarPanel* destinationPanel(bool shift, bool ctrl, bool alt, bool* ok) const override {
    const int flags = int(shift) + int(ctrl) + int(alt);
    if (ok) *ok = flags <= 1;
    if (flags == 0) return active;
    if (flags > 1) return nullptr;
    return panelBesideActive(shift ? 0 : ctrl ? 1 : 2);
  }
  FunctionBarPanel* counterpartPanel() const override { return counterpart; }
  FunctionBarPanel* listingCounterpart() const override { return listing; }
  void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }
  // What the real panels do when their cursor, marks, rows or view change.
  void changed() const {
    if (onChange) onChange();
  }
  std::function<void()> onChange;
};

// The main window's stand-in: it records the key presses its key handler receives.
class OwnerWindow : public wxFrame {
 public:
  explicit OwnerWindow(FunctionBarPanels* panels)
      : wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(1500, 400)) {
    // Two places the keyboard can be, as in two panels.
    areas[0] = new wxPanel(this);
    areas[1] = new wxPanel(this);
    bar = new FunctionBar(this, panels, functionBarRows());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(areas[0], 1, wxEXPAND);
    sizer->Add(areas[1], 1, wxEXPAND);
    sizer->Add(bar, 0, wxEXPAND);
    SetSizer(sizer);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      bar->keyPressed();
      keys.push_back({event.GetKeyCode(), event.GetModifiers(), event.GetEventObject() == this});
    });
  }
  struct Key {
    int code;
    int modifiers;
    bool fromThisWindow;
  };
  FunctionBar* bar;
  wxPanel* areas[2] = {nullptr, nullptr};
  std::vector<Key> keys;
};

class FunctionBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    left.colour = wxColour(30, 90, 138);
    right.colour = wxColour(154, 100, 0);
    below.colour = wxColour(20, 140, 60);
    manager.active = &left;
    manager.beside[0] = &right;
    manager.beside[1] = &below;
    manager.counterpart = &right;
    manager.listing = &right;
    owner = new OwnerWindow(&manager);
    // Wide enough for twelve chips in this font.
    FunctionBar* bar = owner->bar;
    wideWidth = 12 * (bar->minimumLabelWidth() + bar->GetTextExtent("F12").GetWidth() +
                      2 * bar->FromDIP(6) + bar->FromDIP(5)) +
                24;
    owner->SetClientSize(wideWidth, 300);
    owner->Show();
    owner->Layout();
    owner->Raise();
    ASSERT_TRUE(test::waitFor([&] { return owner->bar->IsShownOnScreen() && owner->IsActive(); }))
        << "modifier keys count only while the owner is active";
    owner->bar->setKeyStateReader([this](wxKeyCode key) { return held.count(key) > 0; });
  }
  void TearDown() override {
    // The bar reads this fixture's keys and panels for as long as it lives, and Destroy leaves
    // the frame to the next idle time, when the next case's fixture may stand here instead.
    owner->Destroy();
    EXPECT_TRUE(test::waitFor([&] { return !wxTheApp->IsScheduledForDestruction(owner); }));
    richTextDefault = true;
    enterOpensInternally = false;
    functionBarMode = FunctionBarMode::Classic;
    runningOperationCount() = 0;
  }

  // The chips with these modifier keys held (while the owner is active).
  std::vector<ChipBar::Chip> chipsWith(std::set<wxKeyCode> keys) {
    held = std::move(keys);
    return owner->bar->chips();
  }

  // The chips, and the first one's label, as the bar last painted them: only a repaint changes
  // what the user sees.
  void recordPaints() {
    owner->bar->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
      ++paints;
      painted = owner->bar->chips();
      if (!painted.empty()) paintedFirst = painted.front().label.utf8_string();
      event.Skip();
    });
    owner->bar->Refresh();
  }
  bool paintedFirstBecomes(const std::string& label) {
    return test::waitFor([&] { return paintedFirst == label; });
  }
  bool pollStops() {
    return test::waitFor([&] { return !owner->bar->polling(); });
  }

  FakePanel left, right, below;
  FakeManager manager;
  OwnerWindow* owner = nullptr;
  std::set<wxKeyCode> held;
  int wideWidth = 0;
  int paints = 0;
  std::vector<ChipBar::Chip> painted;
  std::string paintedFirst;
};

// One line per chip: caption, label when active, "-" when dimmed, "(off)" when not enabled,
// and the swatch's panel.
std::string describe(const std::vector<ChipBar::Chip>& chips,
                     const std::map<unsigned long, std::string>& names) {
  std::string text;
  for (const ChipBar::Chip& chip : chips) {
    text += chip.key.utf8_string() + ":";
    if (!chip.active) {
      text += "- ";
      continue;
    }
    text += chip.label.utf8_string();
    if (!chip.enabled) text += "(off)";
    if (chip.swatch.IsOk()) text += "@" + names.at(chip.swatch.GetRGB());
    text += " ";
  }
  return text;
}

TEST_F(FunctionBarTest, LabelsFollowTheModifiersHeld) {
  ASSERT_EQ(owner->bar->chipCount(), 12);
  manager.tree = &below;
  below.presentationValue = kPresentationTree;
  left.item = {true, true, false};  // a directory under the cursor
  left.edit = false;
  const std::map<unsigned long, std::string> names{
      {left.colour.GetRGB(), "L"}, {right.colour.GetRGB(), "R"}, {below.colour.GetRGB(), "B"}};

  EXPECT_EQ(describe(chipsWith({}), names),
            "F1:Help F2:Rename… F3:View F4:Edit…(off) F5:Copy…@R F6:Move…@R F7:MkDir…@L "
            "F8:Delete…@L F9:Prefs… ⏎:ChDir…@L F11:Attrs…@L F12:Compare ");
  EXPECT_EQ(describe(chipsWith({WXK_SHIFT}), names),
            "F1:About… F2:New File… F3:Glance F4:- F5:Link… F6:Rename… F7:MkDir…@R "
            "F8:Delete…@R F9:- ⏎:ChDir@R F11:Attrs…@R F12:Diff ");
  EXPECT_EQ(describe(chipsWith({WXK_CONTROL}), names),
            "F1:- F2:- F3:- F4:- F5:Copy…@B F6:Move…@B F7:MkDir…@B F8:Delete…@B F9:- "
            "⏎:Reveal@B F11:Attrs…@B F12:- ");
  EXPECT_EQ(describe(chipsWith({WXK_ALT}), names),
            "F1:- F2:- F3:Hex View(off) F4:- F5:- F6:- F7:- F8:- F9:- ⏎:- F11:- F12:- ")
      << "there is no panel beside the active one in direction 2";
  EXPECT_EQ(describe(chipsWith({WXK_SHIFT, WXK_CONTROL}), names),
            "F1:- F2:- F3:- F4:- F5:- F6:- F7:- F8:- F9:- ⏎:ChDir@B F11:- F12:- ")
      << "Shift+Ctrl: only Enter, changing the tree beside to the directory";
}

TEST_F(FunctionBarTest, EnterLabelFollowsTheCursorAndTheSource) {
  struct Case {
    const char* what;
    std::set<wxKeyCode> keys;
    FunctionBarPanel::Cursor item;
    int source;
    bool internally;
    const char* label;  // empty: no label
  };
  const FunctionBarPanel::Cursor up{true, true, true}, dir{true, true, false},
      file{true, false, false}, none{false, false, false};
  const Case cases[] = {
      {"parent row", {}, up, kSourceLocal, false, "Up"},
      {"directory", {}, dir, kSourceLocal, false, "ChDir…"},
      {"file", {}, file, kSourceLocal, false, "Open"},
      {"file, opened inside", {}, file, kSourceLocal, true, "View"},
      {"archive member", {}, file, kSourceArchive, false, ""},
      {"archive member, opened inside", {}, file, kSourceArchive, true, "View"},
      {"search result", {}, file, kSourceSearchResults, true, "Open"},
      {"no cursor", {}, none, kSourceLocal, false, ""},
      {"Shift on a file", {WXK_SHIFT}, file, kSourceLocal, false, "View"},
      {"Shift on a file, opened inside", {WXK_SHIFT}, file, kSourceLocal, true, "Open"},
      {"Shift on a member, opened inside", {WXK_SHIFT}, file, kSourceArchive, true, ""},
      {"Shift on a directory", {WXK_SHIFT}, dir, kSourceLocal, false, "ChDir"},
      {"Shift in an archive", {WXK_SHIFT}, dir, kSourceArchive, false, ""},
      {"Alt", {WXK_ALT}, dir, kSourceLocal, false, ""},
      {"Ctrl without a tree", {WXK_CONTROL}, dir, kSourceLocal, false, ""},
      {"everything", {WXK_SHIFT, WXK_CONTROL, WXK_ALT}, dir, kSourceLocal, false, ""},
  };
  for (const Case& c : cases) {
    left.item = c.item;
    left.source = c.source;
    enterOpensInternally = c.internally;
    const ChipBar::Chip enter = chipsWith(c.keys)[9];
    EXPECT_EQ(enter.label.utf8_string(), c.label) << c.what;
    EXPECT_EQ(enter.active, *c.label != 0) << c.what;
    EXPECT_TRUE(enter.keyRightAligned);
  }
}

TEST_F(FunctionBarTest, ViewLabelsFollowTheRichTextPreference) {
  richTextDefault = false;
  EXPECT_EQ(chipsWith({})[2].label, "Glance");
  EXPECT_EQ(chipsWith({WXK_SHIFT})[2].label, "View");
  EXPECT_EQ(chipsWith({WXK_ALT})[2].label, "Hex View");
  left.view = false;
  EXPECT_FALSE(chipsWith({})[2].enabled);
  EXPECT_TRUE(chipsWith({WXK_ALT})[2].enabled) << "Hex View follows canEdit";
}

TEST_F(FunctionBarTest, ARunningOperationDisablesCopyMoveDeleteAndAttributes) {
  runningOperationCount() = 1;
  auto plain = chipsWith({});
  for (int i : {4, 5, 7, 10}) {
    EXPECT_TRUE(plain[i].active) << i;
    EXPECT_FALSE(plain[i].enabled) << i;
  }
  EXPECT_TRUE(plain[6].enabled) << "MkDir stays";
  auto shifted = chipsWith({WXK_SHIFT});
  EXPECT_TRUE(shifted[4].enabled && shifted[5].enabled) << "Link and Rename stay";
  EXPECT_FALSE(shifted[4].swatch.IsOk());
  left.cursor = false;
  shifted = chipsWith({WXK_SHIFT});
  EXPECT_FALSE(shifted[4].enabled || shifted[5].enabled);
}

TEST_F(FunctionBarTest, MissingPanelsDimTheChipsThatNeedThem) {
  FunctionBar bare(owner, nullptr, functionBarRows());
  const auto chips = bare.chips();
  ASSERT_EQ(chips.size(), 12u);
  for (int i : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11}) EXPECT_FALSE(chips[i].active) << i;
  EXPECT_TRUE(chips[0].active && chips[8].active) << "Help and Prefs need no panel";
  EXPECT_EQ(FunctionBar::instance(), &bare);
}

TEST_F(FunctionBarTest, KeysHeldForAnotherWindowAreIgnored) {
  wxFrame other(nullptr, wxID_ANY, "other");
  FunctionBar hidden(&other, &manager, functionBarRows());
  hidden.setKeyStateReader([](wxKeyCode) { return true; });
  EXPECT_EQ(hidden.computeState().modifiers, 0u) << "its window is not active";
}

TEST_F(FunctionBarTest, AClickSendsTheKeyItStandsForToTheWindow) {
  FunctionBar* bar = owner->bar;
  ASSERT_EQ(bar->chipCount(), 12);
  const auto click = [&](int index, bool shift) {
    const int w = bar->GetClientSize().GetWidth();
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.SetPosition(wxPoint(w * index / 12 + w / 24, bar->GetClientSize().GetHeight() / 2));
      event.SetShiftDown(shift);
      bar->GetEventHandler()->ProcessEvent(event);
    }
  };
  click(4, false);
  click(9, false);
  click(10, true);
  click(11, false);
  ASSERT_EQ(owner->keys.size(), 4u);
  EXPECT_EQ(owner->keys[0].code, WXK_F5);
  EXPECT_EQ(owner->keys[0].modifiers, wxMOD_NONE);
  EXPECT_TRUE(owner->keys[0].fromThisWindow);
  EXPECT_EQ(owner->keys[1].code, WXK_RETURN);
  EXPECT_EQ(owner->keys[2].code, WXK_F11);
  EXPECT_EQ(owner->keys[2].modifiers, wxMOD_SHIFT);
  EXPECT_EQ(owner->keys[3].code, WXK_F12);

  runningOperationCount() = 1;
  click(4, false);
  EXPECT_EQ(owner->keys.size(), 4u) << "a disabled chip sends nothing";
}

TEST_F(FunctionBarTest, ARealMouseClickReachesTheKeyHandler) {
  FunctionBar* bar = owner->bar;
  const wxRect rect = bar->GetScreenRect();
  wxUIActionSimulator sim;
  sim.MouseMove(rect.x + rect.width * 6 / 12 + rect.width / 24, rect.y + rect.height / 2);
  ASSERT_TRUE(test::waitFor([&] { return bar->hoveredChip() == 6; }));
  sim.MouseClick();
  ASSERT_TRUE(test::waitFor([&] { return !owner->keys.empty(); }));
  EXPECT_EQ(owner->keys[0].code, WXK_F7);
}

// An idle bar reads nothing on a timer: each change reaches it as a notice, a focus change or a
// key, and the bar repaints for it.
TEST_F(FunctionBarTest, TheBarRepaintsWhenThePanelsChangeWithNoKeyHeld) {
  recordPaints();
  ASSERT_TRUE(test::waitFor([&] { return paints > 0; })) << "the first look catches up";
  ASSERT_TRUE(pollStops()) << "with no key held nothing needs polling";
  left.item = {true, true, true};  // the cursor moves to ".."
  manager.changed();
  EXPECT_TRUE(test::waitFor([&] { return painted.size() > 9 && painted[9].label == "Up"; }));
  EXPECT_FALSE(owner->bar->polling());

  // The panels make the panel that takes the focus the active one, and say nothing of it: the
  // chips acting on the active panel take its colour.
  manager.active = &right;
  wxWindow* next = wxWindow::FindFocus() == owner->areas[0] ? owner->areas[1] : owner->areas[0];
  next->SetFocus();
  EXPECT_TRUE(test::waitFor([&] {
    return painted.size() > 6 && painted[6].swatch == right.colour;
  })) << "F7 makes the folder in the active panel";

  // An operation ends with no event the bar hears: it keeps looking while one runs.
  const auto copyEnabled = [&](bool enabled) {
    return test::waitFor([&] { return painted.size() > 4 && painted[4].enabled == enabled; });
  };
  ASSERT_TRUE(copyEnabled(true));
  runningOperationCount() = 1;
  manager.changed();
  ASSERT_TRUE(copyEnabled(false));
  EXPECT_TRUE(owner->bar->polling());
  runningOperationCount() = 0;
  EXPECT_TRUE(copyEnabled(true));
  EXPECT_TRUE(pollStops());
}

// A real Shift key reaches the bar through the window's key handler; the state it reads is
// this fixture's, so the test does not depend on the server's keyboard map.
TEST_F(FunctionBarTest, LabelsFollowAModifierPressedAndReleasedAndThenThePollStops) {
  recordPaints();
  ASSERT_TRUE(paintedFirstBecomes("Help"));
  ASSERT_TRUE(pollStops());
  wxUIActionSimulator sim;
  held = {WXK_SHIFT};
  sim.KeyDown(WXK_SHIFT);
  EXPECT_TRUE(paintedFirstBecomes("About…"));
  EXPECT_TRUE(owner->bar->polling()) << "only a poll sees the key released";
  held.clear();
  sim.KeyUp(WXK_SHIFT);
  EXPECT_TRUE(paintedFirstBecomes("Help"));
  EXPECT_TRUE(pollStops());
}

// Keys pressed or released while another window has the keyboard send this window nothing.
TEST_F(FunctionBarTest, ModifiersChangedInAnotherWindowShowOnReturn) {
  recordPaints();
  ASSERT_TRUE(paintedFirstBecomes("Help"));
  held = {WXK_SHIFT};
  owner->bar->keyPressed();
  ASSERT_TRUE(paintedFirstBecomes("About…"));

  auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(0, 0), wxSize(200, 100));
  const std::unique_ptr<wxFrame, void (*)(wxFrame*)> closer(other,
                                                            [](wxFrame* f) { f->Destroy(); });
  other->Show();
  other->Raise();
  ASSERT_TRUE(test::waitFor([&] { return other->IsActive() && !owner->IsActive(); }));
  held.clear();  // released over the other window
  EXPECT_TRUE(paintedFirstBecomes("Help")) << "keys of another window are not the bar's";
  EXPECT_TRUE(pollStops());
  held = {WXK_SHIFT};  // and pressed again there, still held on return
  owner->Raise();
  EXPECT_TRUE(test::waitFor([&] { return owner->IsActive(); }));
  EXPECT_TRUE(paintedFirstBecomes("About…"));
  held.clear();
  EXPECT_TRUE(paintedFirstBecomes("Help"));
  EXPECT_TRUE(pollStops());
}

// A context menu has the keyboard while it is open: Shift pressed over it shows on the bar once
// it closes, with no key after, and its release is seen too.
TEST_F(FunctionBarTest, AModifierPressedOverAContextMenuShowsWhenItCloses) {
  recordPaints();
  ASSERT_TRUE(paintedFirstBecomes("Help"));
  ASSERT_TRUE(pollStops());
  wxMenu menu;
  menu.Append(wxID_ANY, "item");
  wxWindow* area = owner->areas[0];
  bool opened = false;
  menu.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    event.Skip();
    if (opened) return;
    opened = true;
    // Inside the menu's own loop: the key goes to the open menu, not to the window.
    area->CallAfter([this] {
      held = {WXK_SHIFT};
      wxUIActionSimulator().Char(WXK_ESCAPE);
    });
  });
  area->PopupMenu(&menu);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(paintedFirstBecomes("About…"));
  held.clear();
  EXPECT_TRUE(paintedFirstBecomes("Help"));
  EXPECT_TRUE(pollStops());
}

TEST_F(FunctionBarTest, WidthDecidesVisibilityAndChipCount) {
  FunctionBar* bar = owner->bar;
  const int needed = bar->neededWidth();
  EXPECT_GT(needed, 10 * bar->minimumLabelWidth());
  EXPECT_LT(bar->shortestWidth(), needed);
  owner->SetClientSize(bar->shortestWidth() - 20, 300);
  EXPECT_TRUE(test::waitFor([&] { return !bar->IsShown(); })) << "too narrow hides the bar";
  owner->SetClientSize(bar->shortestWidth(), 300);
  EXPECT_TRUE(test::waitFor([&] { return bar->IsShown(); })) << "a few letters a chip show";
  owner->SetClientSize(needed, 300);
  EXPECT_TRUE(test::waitFor([&] { return bar->IsShown(); }));
  EXPECT_EQ(bar->chipCount(), 10) << "room for ten chips, not twelve";
  EXPECT_EQ(bar->chips().size(), 10u);
  owner->SetClientSize(wideWidth, 300);
  EXPECT_TRUE(test::waitFor([&] { return bar->chipCount() == 12; }));

  functionBarMode = FunctionBarMode::Off;
  FunctionBar::refreshFromPreferences();
  EXPECT_FALSE(bar->IsShown());
  functionBarMode = FunctionBarMode::Modern;
  FunctionBar::refreshFromPreferences();
  EXPECT_TRUE(bar->IsShown());
}

// The window is sized from the estimate before the bar exists: it must never fall short of what
// the bar then needs (the window would widen on screen), nor run far past it (a needlessly wide
// window), whatever size the window's own font has.
TEST_F(FunctionBarTest, EstimatedWidthCoversTheNeedWithASmallMargin) {
  const int needed = owner->bar->neededWidth();
  std::printf("interface font %d pt\n",
              wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize());
  for (const int points : {8, 10, 11, 32}) {
    wxFrame window(nullptr, wxID_ANY, "estimate");
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(points);
    window.SetFont(font);
    const int estimate = FunctionBar::estimatedNeededWidth(&window);
    EXPECT_GE(estimate, needed) << points << " pt";
    EXPECT_LE(estimate, needed * 112 / 100) << points << " pt";
    std::printf("window font %d pt: estimate %d, needed %d (%+.1f%%)\n", points, estimate, needed,
                100.0 * (estimate - needed) / needed);
  }
}

}  // namespace
}  // namespace tsl
