// The main window driven by real key presses under the test's X server: panel focus, layouts,
// navigation, the keyboard popups, the session written on close and restored at the next start.
#include "app/main_frame_fixture.h"
#include "app/saved_panels.h"
#include "core/history_list.h"
#include "core/preferences.h"
#include "panel/layout.h"
#include "support/recording_content_view.h"
#include "support/stalled_directory.h"
#include "support/temp_dir.h"
#include "ui/ui_fonts.h"
#include "views/listing_view.h"

#include <wx/menu.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <nlohmann/json.hpp>

namespace tsl {
namespace {

void cursorOn(Panel* panel, const wxString& name) {
  const int row = panel->rowOfName(name);
  ASSERT_GE(row, 0) << name;
  panel->listingView()->setCursorIndex(row);
}

TEST_F(MainFrameTest, KeysMoveTheFocusBetweenPanels) {
  open();
  EXPECT_EQ(focusedIndex(), 0);
  press(WXK_TAB);
  EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 1; }));
  EXPECT_EQ(panels().activeIndex(), 1);
  press(WXK_TAB, wxMOD_SHIFT);
  EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));

  press('7', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_EQ(panels().panelCount(), 4);
  for (int digit : {3, 2, 4, 1}) {
    press('0' + digit, wxMOD_ALT);
    EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == digit - 1; })) << "Alt+" << digit;
    EXPECT_EQ(panels().activeIndex(), digit - 1);
  }
  // The per-panel menus name the active panel's keys.
  const auto& items = frame->menus().panelOperationItems();
  for (const auto& [id, item] : items) {
    if (item.operation != MainFrame::PanelOperation::Copy) continue;
    const wxString label = frame->GetMenuBar()->FindItem(id)->GetItemLabel();
    EXPECT_EQ(label.EndsWith("\tF5"), item.layoutIndex == 0) << label;
  }
}

// The per-panel items name the keys that run their command on that panel: the active panel's
// the plain keys, the panel beside it the Shift keys of the commands that take their panel by
// modifier.
TEST_F(MainFrameTest, PanelMenusNameTheKeysThatReachTheirPanel) {
  open();
  ASSERT_EQ(panels().activeIndex(), 0);
  using Op = MainFrame::PanelOperation;
  std::map<std::pair<int, Op>, std::string> keys;
  for (const auto& [id, item] : frame->menus().panelOperationItems()) {
    const wxString label = frame->GetMenuBar()->FindItem(id)->GetItemLabel();
    keys[{item.layoutIndex, item.operation}] = label.AfterFirst('\t').utf8_string();
  }
  const std::pair<Op, const char*> active[] = {
      {Op::NewFile, "Shift+F2"}, {Op::Copy, "F5"},         {Op::Link, "Shift+F5"},
      {Op::Move, "F6"},          {Op::Rename, "Shift+F6"}, {Op::MakeDirectory, "F7"},
      {Op::Delete, "F8"},        {Op::Attributes, "F11"},
  };
  for (const auto& [operation, key] : active) EXPECT_EQ((keys[{0, operation}]), key);
  const std::pair<Op, const char*> beside[] = {
      {Op::Copy, ""},
      {Op::Rename, ""},
      {Op::MakeDirectory, "Shift+F7"},
      {Op::Delete, "Shift+F8"},
      {Op::Attributes, "Shift+F11"},
  };
  for (const auto& [operation, key] : beside) EXPECT_EQ((keys[{1, operation}]), key);
}

// The menu items follow the state as the window's update pass finds it: the cursor entry, the
// panel's presentation and an open keyboard popup; the swatches show the panels' colours.
TEST_F(MainFrameTest, MenuItemsFollowTheStateAndShowThePanelsColours) {
  open();
  wxMenuBar* bar = frame->GetMenuBar();
  auto enabled = [&](int id) {
    bar->UpdateMenus();
    return bar->IsEnabled(id);
  };
  auto opened = [&] {
    wxMenuEvent event(wxEVT_MENU_OPEN, 0, bar->GetMenu(0));
    frame->ProcessWindowEvent(event);
  };
  using Op = MainFrame::PanelOperation;
  auto itemOf = [&](int index, Op operation) {
    for (const auto& [id, item] : frame->menus().panelOperationItems()) {
      if (item.layoutIndex == index && item.operation == operation) return id;
    }
    return 0;
  };
  Panel* left = panels().panelAt(0);
  cursorOn(left, "..");
  EXPECT_FALSE(enabled(itemOf(0, Op::Rename)));
  EXPECT_FALSE(enabled(itemOf(0, Op::Copy)));
  EXPECT_FALSE(enabled(6582)) << "the parent row cannot be viewed";
  EXPECT_TRUE(enabled(itemOf(0, Op::MakeDirectory)));
  EXPECT_TRUE(enabled(6590)) << "the terminal opens in the panel's folder";

  cursorOn(left, "alpha");
  EXPECT_TRUE(enabled(6582));
  EXPECT_FALSE(enabled(6585)) << "a folder cannot be edited";
  cursorOn(left, "note.txt");
  for (Op operation : {Op::Rename, Op::Link, Op::Copy, Op::Move, Op::Delete, Op::Attributes}) {
    EXPECT_TRUE(enabled(itemOf(0, operation))) << int(operation);
  }
  EXPECT_TRUE(enabled(6585));
  EXPECT_TRUE(enabled(6580));

  // With a keyboard popup open every item with a rule is disabled; the layouts are not.
  press('B');
  ASSERT_NE(frame->popups().locatorPopup(), nullptr);
  for (int id : {6582, 6580, 6590, 6009, 6012, 6500, 6540, itemOf(0, Op::Copy)}) {
    EXPECT_FALSE(enabled(id)) << id;
  }
  EXPECT_TRUE(enabled(6001));
  press(WXK_ESCAPE);
  ASSERT_TRUE(test::waitFor([&] { return frame->popups().locatorPopup() == nullptr; }));

  // The right panel as a tree: it still takes folders, but nothing that needs a file list
  // applies while it is the active one.
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return panels().activeIndex() == 1; }));
  press('T', wxMOD_ALT);
  ASSERT_TRUE(
      test::waitFor([&] { return panels().panelAt(1)->presentation() == Presentation::Tree; }));
  opened();
  int changeRight = 0;
  for (int id = 6522; id <= 6538; ++id) {
    if (wxMenuItem* item = bar->FindItem(id); item && item->GetMenu() == bar->GetMenu(1)) {
      changeRight = id;
    }
  }
  ASSERT_NE(changeRight, 0);
  EXPECT_TRUE(bar->IsEnabled(changeRight));
  EXPECT_TRUE(enabled(itemOf(1, Op::MakeDirectory)));
  for (int id : {6580, 6581, 6586, 6587, 6012}) EXPECT_FALSE(enabled(id)) << id;
  EXPECT_TRUE(enabled(6011));
  EXPECT_TRUE(bar->IsChecked(6542)) << "the active panel's presentation is checked";

  // Swatches: the panel's own colour inside a black frame; Copy shows the panel it copies to.
  auto colourAt = [](wxMenuItem* item, int x, int y) {
    const wxImage image = item->GetBitmap().ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  };
  wxMenuItem* change = bar->FindItem(6522);
  EXPECT_EQ(colourAt(change, 6, 6), panels().panelColour(0));
  EXPECT_EQ(colourAt(change, 0, 0), *wxBLACK);
  EXPECT_EQ(colourAt(bar->FindItem(itemOf(0, Op::Copy)), 6, 6), panels().panelColour(1));
  EXPECT_EQ(colourAt(bar->FindItem(itemOf(0, Op::Delete)), 6, 6), panels().panelColour(0));
  EXPECT_NE(panels().panelColour(0), panels().panelColour(1));
}

// A menu opened with the keyboard shows the state as it is when it opens: no update pass runs at
// idle time, so an item disabled or enabled since the last opening must be set as it opens.
TEST_F(MainFrameTest, AMenuOpenedWithTheKeyboardShowsTheStateAsItOpens) {
  open();
  wxMenuBar* bar = frame->GetMenuBar();
  int copyLeft = 0;
  for (const auto& [id, item] : frame->menus().panelOperationItems()) {
    if (item.layoutIndex == 0 && item.operation == MainFrame::PanelOperation::Copy) copyLeft = id;
  }
  ASSERT_NE(copyLeft, 0);
  ASSERT_EQ(bar->FindItem(copyLeft)->GetMenu(), bar->GetMenu(0)) << "F10 opens this menu";
  int opened = 0;
  int closed = 0;
  frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    ++opened;
    event.Skip();
  });
  frame->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
    ++closed;
    event.Skip();
  });
  Panel* left = panels().panelAt(0);
  const std::pair<const char*, bool> steps[] = {{"..", false}, {"note.txt", true}, {"..", false}};
  for (const auto& [name, copies] : steps) {
    cursorOn(left, name);
    test::pumpEvents();
    const int openedBefore = opened;
    const int closedBefore = closed;
    press(WXK_F10);
    ASSERT_TRUE(test::waitFor([&] { return opened > openedBefore; })) << name;
    EXPECT_EQ(bar->IsEnabled(copyLeft), copies) << name;
    press(WXK_ESCAPE);
    ASSERT_TRUE(test::waitFor([&] { return closed > closedBefore; })) << name;
    ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 0; })) << name;
  }
}

// The per-panel menus stand in the bar by column, the "&Panel" menu lists the panels in layout
// order with the keys that reach them, and both follow a layout change.
TEST_F(MainFrameTest, PanelMenusFollowTheLayout) {
  open();
  wxMenuBar* bar = frame->GetMenuBar();
  auto titles = [&] {
    std::vector<std::string> all;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
      all.push_back(bar->GetMenuLabelText(i).utf8_string());
    }
    return all;
  };
  auto panelItems = [&] {
    std::vector<std::string> labels;
    for (int id = 6500; id <= 6520; ++id) {
      if (wxMenuItem* item = bar->FindItem(id))
        labels.push_back(item->GetItemLabel().utf8_string());
    }
    return labels;
  };
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"Left", "Right", "Commands", "Layout", "Panel", "Help"}));
  EXPECT_EQ(panelItems(), (std::vector<std::string>{"Left\tAlt+1", "Right\tAlt+2"}));
  wxMenu* left = bar->GetMenu(0);
  ASSERT_EQ(left->GetMenuItemCount(), 10u);
  EXPECT_EQ(left->FindItemByPosition(0)->GetItemLabelText(), "Change Directory…");
  EXPECT_TRUE(left->FindItemByPosition(1)->IsSeparator());

  press('7', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"Top Left", "Bottom Left", "Top Right", "Bottom Right",
                                      "Commands", "Layout", "Panel", "Help"}));
  EXPECT_EQ(panelItems(), (std::vector<std::string>{"Top Left\tAlt+1", "Top Right\tAlt+2",
                                                    "Bottom Left\tAlt+3", "Bottom Right\tAlt+4"}));
  press('1', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(panelItems(), (std::vector<std::string>{"Left\tAlt+1", "Right\tAlt+2"}));
  EXPECT_EQ(bar->GetMenuCount(), 6u);
}

// F3 always opens the default text mode, and the menu names it so.
TEST_F(MainFrameTest, ViewItemsNameTheDefaultTextMode) {
  open();
  wxMenuBar* bar = frame->GetMenuBar();
  const bool saved = richTextDefault;
  for (const bool rich : {false, true}) {
    richTextDefault = rich;
    frame->menus().updateViewLabels();
    EXPECT_EQ(bar->FindItem(6582)->GetItemLabel(), rich ? "View…\tF3" : "Glance…\tF3");
    EXPECT_EQ(bar->FindItem(6583)->GetItemLabel(), rich ? "Glance…\tShift+F3" : "View…\tShift+F3");
  }
  richTextDefault = saved;
}

TEST_F(MainFrameTest, LayoutKeysSwitchAllSevenLayoutsAndKeepEachLayoutsSashes) {
  open();
  const int counts[] = {2, 2, 3, 3, 3, 3, 4};
  for (int kind = kLayoutCount - 1; kind >= 0; --kind) {
    press('1' + kind, wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_EQ(panels().layout(), kind);
    EXPECT_EQ(panels().panelCount(), counts[kind]);
    // One menu per panel stands before "Commands", titled by its place.
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(int(bar->GetMenuCount()), counts[kind] + 4);
    const PanelPlaces places = panelPlaces(kind);
    EXPECT_EQ(bar->GetMenuLabelText(0), places.first.front().title);
    EXPECT_EQ(bar->GetMenuLabelText(counts[kind]), "Commands");
  }
  press('3', wxMOD_CONTROL | wxMOD_SHIFT);
  panels().setSplitterFractions(kLayoutThreeLeftWide, {0.25, 0.7});
  ASSERT_TRUE(test::waitFor([&] {
    const auto f = panels().splitterFractions();
    return f.size() == 2 && std::abs(f[0] - 0.25) < 0.02;
  }));
  press('1', wxMOD_CONTROL | wxMOD_SHIFT);
  press('3', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_TRUE(test::waitFor([&] {
    const auto f = panels().splitterFractions();
    return f.size() == 2 && std::abs(f[0] - 0.25) < 0.02 && std::abs(f[1] - 0.7) < 0.02;
  }));
}

TEST_F(MainFrameTest, ALayoutThatWouldHideABusyPanelIsRefusedWithItsReason) {
  open();
  Panel* busy = panels().panelAt(1);
  busy->jobs().run("Copying", [] { return std::make_unique<FakeJob>(); });
  MessageCatcher catcher;
  press('2', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_TRUE(test::waitFor([&] { return catcher.count == 1; }));
  EXPECT_EQ(panels().layout(), kLayoutTwoLeftRight);
  EXPECT_EQ(catcher.text, wxString::FromUTF8(busyLayoutRefusal(busy->slot())));
  EXPECT_TRUE(frame->GetMenuBar()->IsChecked(6001));
  // Without a window manager nobody hands the X focus back when the message closes.
  ASSERT_TRUE(test::waitFor([&] {
    if (!frame->IsActive()) frame->Raise();
    return frame->IsActive();
  }));
  // A layout that keeps the panel's place is allowed.
  press('4', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(panels().layout(), kLayoutThreeRightWide);
  busy->jobs().finish();
}

TEST_F(MainFrameTest, EnterBackspaceAndTheSharedHistory) {
  open();
  Panel* panel = panels().panelAt(0);
  ASSERT_EQ(panel->modelPath(), home());
  EXPECT_TRUE(panel->chrome().headerText().Contains("~") ||
              panel->chrome().headerText().Contains(home()));
  cursorOn(panel, "alpha");
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return panel->modelPath() == home() + "/alpha"; }));
  press(WXK_BACK);
  ASSERT_TRUE(test::waitFor([&] { return panel->modelPath() == home(); }));
  EXPECT_EQ(panel->queries().cursorContent().name, "alpha");
  press('P', wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] { return panel->modelPath() == home() + "/alpha"; }));
  press('N', wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] { return panel->modelPath() == home(); }));
  // The header shows the free space once it is measured.
  EXPECT_TRUE(test::waitFor([&] { return !panel->chrome().freeSpaceText().empty(); }));
}

TEST_F(MainFrameTest, EnterOnAFolderThatDoesNotAnswerKeepsTheWindowWorkingAndEscGivesItUp) {
  open();
  test::StalledDirectory stalled(home() + "/alpha");
  Panel* panel = panels().panelAt(0);
  cursorOn(panel, "alpha");
  press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return stalled.entered(); }));
  EXPECT_TRUE(panel->isLoading());
  EXPECT_EQ(panel->modelPath(), home()) << "the old listing stays until the new one comes";
  EXPECT_TRUE(panel->chrome().headerText().Contains("alpha")) << panel->chrome().headerText();

  // The window goes on meanwhile: a timer fires and a key moves the cursor.
  bool ticked = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ticked = true; });
  timer.StartOnce(1);
  EXPECT_TRUE(test::waitFor([&] { return ticked; }));
  const int row = panel->listingView()->cursorIndex();
  press(WXK_DOWN);
  EXPECT_TRUE(test::waitFor([&] { return panel->listingView()->cursorIndex() == row + 1; }));
  EXPECT_TRUE(panel->isLoading());

  press(WXK_ESCAPE);
  EXPECT_TRUE(test::waitFor([&] { return !panel->isLoading(); }));
  stalled.nudge();
  EXPECT_TRUE(test::waitFor([&] { return stalled.sawCancel(); })) << "the read was given up";
  EXPECT_EQ(panel->modelPath(), home());
  EXPECT_FALSE(panel->chrome().headerText().Contains("alpha")) << panel->chrome().headerText();
  // A given-up read never arrives, even when the file system answers after all.
  stalled.release();
  test::pumpEvents();
  EXPECT_EQ(panel->modelPath(), home());
  // Enter again reads it again.
  cursorOn(panel, "alpha");
  press(WXK_RETURN);
  EXPECT_TRUE(test::waitFor([&] { return panel->modelPath() == home() + "/alpha"; }));
}

TEST_F(MainFrameTest, TypedKeysOpenTheLocatorAndItsResultMovesTheCursor) {
  open();
  Panel* panel = panels().panelAt(0);
  press('B');
  ASSERT_NE(frame->popups().locatorPopup(), nullptr);
  press(WXK_RETURN);
  EXPECT_TRUE(test::waitFor([&] { return frame->popups().locatorPopup() == nullptr; }));
  EXPECT_TRUE(test::waitFor([&] { return panel->queries().cursorContent().name == "beta"; }));
  // A space never starts it, Ctrl+letter neither.
  press(WXK_SPACE);
  press('B', wxMOD_CONTROL);
  EXPECT_EQ(frame->popups().locatorPopup(), nullptr);
}

TEST_F(MainFrameTest, HistoryPopupTakesShiftEnterAndGoesToTheChosenEntry) {
  open();
  Panel* panel = panels().panelAt(0);
  ASSERT_TRUE(test::showDirectory(*panel, home() + "/alpha"));
  ASSERT_TRUE(test::showDirectory(*panel, home() + "/beta"));
  press('P', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_NE(frame->popups().historyPopup(), nullptr);
  // Layout keys do nothing while a popup is open.
  press('7', wxMOD_CONTROL | wxMOD_SHIFT);
  EXPECT_EQ(panels().layout(), kLayoutTwoLeftRight);
  press(WXK_RETURN);
  EXPECT_TRUE(test::waitFor([&] { return frame->popups().historyPopup() == nullptr; }));
  EXPECT_TRUE(test::waitFor([&] { return panel->modelPath() == home() + "/alpha"; }));
}

TEST_F(MainFrameTest, ClosingWritesTheSessionAndTheNextStartRestoresIt) {
  open();
  press('6', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_EQ(panels().layout(), kLayoutThreeBottomWide);
  press('3', wxMOD_ALT);
  ASSERT_TRUE(test::waitFor([&] { return panels().activeIndex() == 2; }));
  ASSERT_TRUE(test::showDirectory(*panels().panelAt(2), home() + "/alpha/inner"));
  ASSERT_TRUE(test::showDirectory(*panels().panelAt(1), home() + "/beta"));
  close();

  ASSERT_TRUE(fs::exists(sessionFile()));
  EXPECT_EQ(fs::status(sessionFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const auto saved = nlohmann::json::parse(test::readFile(sessionFile().string()));
  EXPECT_EQ(saved["layout"], "3BW");
  EXPECT_EQ(saved["active"], 2);
  EXPECT_EQ(saved["panels"].size(), 3u);
  EXPECT_EQ(saved["panelSlots"].size(), 5u);  // two of 2LR, three of 3BW
  ASSERT_TRUE(saved["history"].is_array());
  EXPECT_EQ(saved["history"].back(), toUtf8(home() + "/beta"));

  open();
  EXPECT_EQ(panels().layout(), kLayoutThreeBottomWide);
  EXPECT_EQ(panels().activeIndex(), 2);
  EXPECT_EQ(panels().panelAt(2)->modelPath(), home() + "/alpha/inner");
  EXPECT_EQ(panels().panelAt(1)->modelPath(), home() + "/beta");
  EXPECT_TRUE(test::waitFor([&] { return focusedIndex() == 2; }));
  // A save with nothing changed since the last one writes nothing.
  frame->session().save();
  const auto written = fs::last_write_time(sessionFile());
  frame->session().save();
  EXPECT_EQ(fs::last_write_time(sessionFile()), written);
}

// Hands a key press to the toolkit and has it dispatched before this returns, as when several
// keys arrive from the X server together: nothing queued runs between two such keys.
void pressNow(wxWindow* top, guint keyval, GdkModifierType state) {
  GdkWindow* window = gtk_widget_get_window(top->GetHandle());
  GdkDisplay* display = gdk_window_get_display(window);
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  // Every key has a time of its own: the toolkit drops a press that repeats the time of the
  // one before.
  static guint32 lastTime = 0;
  lastTime = std::max(lastTime + 1, static_cast<guint32>(g_get_monotonic_time() / 1000));
  event->key.time = lastTime;
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A key typed right after a presentation switch reaches the panel: the new view holds the
// focus at once, not only once a queued call has run.
TEST_F(MainFrameTest, KeysTypedRightAfterAPresentationSwitchAreNotLost) {
  open();
  Panel* panel = panels().panelAt(panels().activeIndex());
  const int offset = fontOffset(FontScope::Panels);

  pressNow(frame, GDK_KEY_i, GDK_MOD1_MASK);
  pressNow(frame, GDK_KEY_equal, GDK_CONTROL_MASK);
  EXPECT_EQ(panel->presentation(), Presentation::Icons);
  EXPECT_EQ(fontOffset(FontScope::Panels), offset + 1);
  EXPECT_EQ(focusedPanel(), panel);
  test::pumpEvents();

  pressNow(frame, GDK_KEY_f, GDK_MOD1_MASK);
  pressNow(frame, GDK_KEY_equal, GDK_CONTROL_MASK);
  EXPECT_EQ(panel->presentation(), Presentation::List);
  EXPECT_EQ(fontOffset(FontScope::Panels), offset + 2);
  EXPECT_EQ(focusedPanel(), panel);
  test::pumpEvents();
  EXPECT_EQ(focusedPanel(), panel);
}

// A quick view follows the cursor of the listing beside it. Keys that arrive together move the
// cursor many rows between two idle times, and the view loads once, for the last row only.
TEST_F(MainFrameTest, QuickViewFollowsTheOtherPanelAndLoadsOnlyTheLastOfAKeyBurst) {
  test::RecordingContentViews views;
  const std::vector<wxString>& loads = *views.loads;
  for (int i = 0; i < 12; ++i) {
    std::ofstream(fs::path(toFileName(home())) / fmt::format("row{:02}.txt", i)) << i;
  }
  open(views.factory);
  Panel* listing = panels().panelAt(0);
  Panel* quick = panels().panelAt(1);
  auto idleOnce = [&] {
    bool done = false;
    frame->CallAfter([&] { done = true; });
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    test::pumpEvents();
  };

  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return panels().activeIndex() == 1; }));
  pressNow(frame, GDK_KEY_r, GDK_MOD1_MASK);
  ASSERT_EQ(quick->presentation(), Presentation::View);
  ASSERT_NE(quick->contentViews().shown(), nullptr);
  // A new quick view shows the listing's cursor entry at once.
  ASSERT_TRUE(test::waitFor([&] { return loads.size() == 1; }));
  EXPECT_EQ(loads[0], "entry " + listing->queries().cursorContent().localPath);

  // Back in the listing, which still has its cursor where it was: nothing new to load.
  press(WXK_TAB);
  ASSERT_TRUE(test::waitFor([&] { return focusedIndex() == 0; }));
  idleOnce();
  EXPECT_EQ(loads.size(), 1u);

  const int start = listing->listingView()->cursorIndex();
  for (int i = 0; i < 10; ++i) pressNow(frame, GDK_KEY_Down, GdkModifierType(0));
  ASSERT_EQ(listing->listingView()->cursorIndex(), start + 10);
  EXPECT_EQ(loads.size(), 1u) << "nothing loads before the window idles";
  ASSERT_TRUE(test::waitFor([&] { return loads.size() == 2; }));
  idleOnce();
  EXPECT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads.back(), "entry " + listing->queries().cursorContent().localPath);
  EXPECT_NE(loads.back(), loads.front());
}

// The window shows the active panel's listing first; the other panels list once it has been
// painted.
TEST_F(MainFrameTest, OnlyTheActivePanelListsBeforeTheFirstPaint) {
  frame = new MainFrame;
  Panel* first = panels().panelAt(0);
  Panel* second = panels().panelAt(1);
  ASSERT_TRUE(test::settled(*first));
  EXPECT_FALSE(first->isDormant());
  EXPECT_EQ(first->modelPath(), home());
  EXPECT_TRUE(second->isDormant());
  EXPECT_EQ(second->modelPath(), "");
  frame->Show();
  ASSERT_TRUE(test::waitFor([&] { return !second->isDormant(); }));
  ASSERT_TRUE(test::settled(*second));
  EXPECT_EQ(second->modelPath(), home());
  EXPECT_TRUE(test::waitFor([&] { return !second->chrome().freeSpaceText().empty(); }));
}

// A panel the session gave a place lists that place alone: the home directory is never listed
// (nor recorded in the history) on the way, at the start or when a layout first shows a panel.
TEST_F(MainFrameTest, RestoredPanelsListOnlyTheirOwnPlaces) {
  const std::string alpha = toUtf8(home() + "/alpha");
  const std::string beta = toUtf8(home() + "/beta");
  const std::string inner = toUtf8(home() + "/alpha/inner");
  nlohmann::json session = {
      {"version", 1},
      {"warnElevated", false},
      {"layout", "2LR"},
      {"active", 1},
      {"history", nlohmann::json::array()},
      {"panels", {{{"source", "local"}, {"path", alpha}}, {{"source", "local"}, {"path", beta}}}},
      {"panelSlots",
       {{std::string(slotKey(kSlotTopLeft)), {{"source", "local"}, {"path", beta}}},
        {std::string(slotKey(kSlotTopRight)), {{"source", "local"}, {"path", alpha}}},
        {std::string(slotKey(kSlotWideBottom)), {{"source", "local"}, {"path", inner}}}}}};
  std::ofstream(sessionFile()) << session.dump();
  const auto& history = HistoryList::get(HistoryKind::Directories).entries();
  const auto listsHome = [&] {
    return std::find(history.begin(), history.end(), home()) != history.end();
  };

  open();
  EXPECT_EQ(panels().panelAt(0)->modelPath(), home() + "/alpha");
  EXPECT_EQ(panels().panelAt(1)->modelPath(), home() + "/beta");
  EXPECT_FALSE(listsHome());

  press('6', wxMOD_CONTROL | wxMOD_SHIFT);
  ASSERT_EQ(panels().layout(), kLayoutThreeBottomWide);
  ASSERT_TRUE(allSettled());
  EXPECT_EQ(panels().panelAt(0)->modelPath(), home() + "/beta");
  EXPECT_EQ(panels().panelAt(1)->modelPath(), home() + "/alpha");
  EXPECT_EQ(panels().panelAt(2)->modelPath(), home() + "/alpha/inner");
  EXPECT_FALSE(listsHome());
}

// The folder listed ahead at the start is the one the restored active panel shows, whichever
// of the saved snapshots gives it its place.
TEST_F(MainFrameTest, TheFolderListedAheadIsTheOneTheActivePanelShows) {
  using nlohmann::json;
  const std::string alpha = toUtf8(home() + "/alpha");
  const std::string beta = toUtf8(home() + "/beta");
  const std::string inner = toUtf8(home() + "/alpha/inner");
  const auto place = [](const std::string& path) {
    return json{{"source", "local"}, {"path", path}};
  };
  const std::string wideBottom(slotKey(kSlotWideBottom));
  const std::string secondOfTwo(slotKey(layoutSlots(kLayoutTwoLeftRight)[1]));
  struct Case {
    const char* what;
    json document;
    wxString shown;
  };
  const Case cases[] = {
      {"the active place's own snapshot",
       {{"layout", "2LR"}, {"active", 1}, {"panels", {place(alpha), place(beta)}}},
       home() + "/beta"},
      {"an active place outside the layout is the first",
       {{"layout", "2LR"}, {"active", 7}, {"panels", {place(alpha), place(beta)}}},
       home() + "/alpha"},
      {"a place beyond the saved panels takes its slot's snapshot",
       {{"layout", "3BW"},
        {"active", 2},
        {"panels", {place(alpha), place(beta)}},
        {"panelSlots", {{wideBottom, place(inner)}}}},
       home() + "/alpha/inner"},
      {"no saved panels restore no slots either",
       {{"active", 1}, {"panels", json::array()}, {"panelSlots", {{secondOfTwo, place(beta)}}}},
       home()},
      {"an unreadable active place is the first",
       {{"layout", "2LR"}, {"active", "1"}, {"panels", {place(alpha), place(beta)}}},
       home() + "/alpha"},
      {"a snapshot without a place shows the home directory",
       {{"layout", "2LR"}, {"active", 0}, {"panels", {place(""), place(beta)}}},
       home()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json document = c.document;
    document["version"] = 1;
    document["warnElevated"] = false;
    std::ofstream(sessionFile()) << document.dump();
    EXPECT_EQ(firstDirectoryOf(document), c.shown);
    open();
    EXPECT_EQ(panels().activePanel()->modelPath(), c.shown);
    frame->Destroy();
    frame = nullptr;
    test::pumpEvents();
  }
}

TEST_F(MainFrameTest, UncleanExitNoticeIsOneMessageWithOk) {
  open();
  MessageCatcher catcher;
  frame->session().showUncleanExitNotice();
  EXPECT_EQ(catcher.count, 1);
  EXPECT_EQ(catcher.text,
            "Tessaline did not exit cleanly. Please check for incomplete operations.");
}

}  // namespace
}  // namespace tsl

namespace tsl {
namespace {}  // namespace
}  // namespace tsl
