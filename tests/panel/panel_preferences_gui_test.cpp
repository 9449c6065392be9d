// Preferences taking effect in the panel area at once: each change reaches the panels of the
// layout and no others, the panels show the new value, and a hidden panel catches up when a
// layout shows it again.
#include "panel/panel_manager.h"

#include "core/font_zoom.h"
#include "core/format_size.h"
#include "core/preferences.h"
#include "panel/tab_strip.h"
#include "support/gui_test.h"
#include "support/panel_frame.h"
#include "support/modal_dialog.h"
#include "support/panel_wait.h"
#include "support/temp_dir.h"
#include "views/content_view.h"
#include "views/content_view_factory.h"
#include "views/file_list_view.h"
#include "views/icon_grid_view.h"
#include "views/listing_window.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::waitFor;

// Every preference these tests change, put back afterwards.
struct PrefsSaved {
  // The initializers read the globals while the fixture object is being built, which happens
  // before SetUp runs, so the values kept are those from before the test changed anything.
  int primary = primaryFontSize;
  bool individual = individualFontSizes;
  int tab = tabFontSize;
  SortMode sort = sortMode;
  SizeDisplay sizes = sizeDisplay;
  bool separator = sizeGroupSeparator;
  IconSize icons = iconSize;
  SelectionMode selection = selectionMode;
  bool live = liveUpdate;
  bool summary = summaryLine;
  int zoom = fontOffset(FontScope::Panels);
  wchar_t thousands = thousandsSeparator();
  wchar_t decimal = decimalPoint();

  // Running as a destructor, the restore also happens when a failed ASSERT ends a test early. It
  // sets the globals and asks no panel to follow, since TearDown has already destroyed the manager
  // by then.
  ~PrefsSaved() {
    primaryFontSize = primary;
    individualFontSizes = individual;
    tabFontSize = tab;
    sortMode = sort;
    sizeDisplay = sizes;
    sizeGroupSeparator = separator;
    iconSize = icons;
    selectionMode = selection;
    liveUpdate = live;
    summaryLine = summary;
    setFontOffset(FontScope::Panels, zoom);
    setLocaleSeparators(thousands, decimal);
  }
};

// A content view that counts what the panel area asks of it and reports a status on demand.
struct PrefsViewCounts {
  // The views made by the fixture's factory share one of these objects, so a count of 1 means that
  // one view in the whole panel area was asked, not one per panel.
  int toolbar = 0;
  int image = 0;
  int loads = 0;
};

// The view is its own window, so the wx parent passed to the constructor owns and deletes it. The
// counters are held by shared pointer and stay readable after the view is gone.
class PrefsContentView final : public wxWindow, public ContentView {
 public:
  PrefsContentView(wxWindow* parent, Presentation presentation,
                   std::shared_ptr<PrefsViewCounts> counts)
      : wxWindow(parent, wxID_ANY), presentation_(presentation), counts_(std::move(counts)) {}

  wxWindow* window() override { return this; }
  int presentationCode() const override { return static_cast<int>(presentation_); }
  // The content itself is ignored: tests need to know how often a load was asked for, not what was
  // loaded.
  void show(const ContentRef&) override { ++counts_->loads; }
  void setOnStatus(std::function<void(bool, const wxString&, int)> callback) override {
    onStatus_ = std::move(callback);
  }
  void applyToolbarPlacement() override { ++counts_->toolbar; }
  void refreshImage() override { ++counts_->image; }

  // Stands in for a real view's progress report by calling the callback installed through
  // setOnStatus. Without a callback it does nothing.
  void report(bool busy, const wxString& text, int percent) {
    if (onStatus_) onStatus_(busy, text, percent);
  }

 private:
  Presentation presentation_;
  std::shared_ptr<PrefsViewCounts> counts_;
  std::function<void(bool, const wxString&, int)> onStatus_;
};

// The laid-out chrome of a panel, found by what each window holds.
wxStaticText* prefsHeaderLabel(Panel* panel) {
  // Takes the first static text among the header's direct children, or null when there is none.
  for (wxWindow* child : panel->chrome().headerWindow()->GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticText*>(child)) return label;
  }
  return nullptr;
}

// Searches exactly two levels: it tests the grandchildren of the panel and returns the direct
// child that holds the match, which is the whole row rather than the control inside it. Hidden
// windows are found too, which lets tests check IsShown on the result.
wxWindow* prefsChildHolding(Panel* panel, const std::function<bool(wxWindow*)>& holds) {
  for (wxWindow* child : panel->GetChildren()) {
    // The header holds a static text of its own, so without this skip it could be taken for the
    // status row.
    if (child == panel->chrome().headerWindow()) continue;
    for (wxWindow* inner : child->GetChildren()) {
      if (holds(inner)) return child;
    }
  }
  return nullptr;
}

// The tree's row is told from the ordinary status row by its text control; the ordinary one holds
// static text.
wxWindow* prefsTreeStatusRow(Panel* panel) {
  return prefsChildHolding(panel, [](wxWindow* w) { return dynamic_cast<wxTextCtrl*>(w); });
}

wxWindow* prefsStatusRow(Panel* panel) {
  return prefsChildHolding(panel, [](wxWindow* w) { return dynamic_cast<wxStaticText*>(w); });
}

// The separator has no content to search for, so it is recognised as a childless wxPanel with this
// exact grey. A change of its colour in the panel code must be repeated here.
wxWindow* prefsSeparator(Panel* panel) {
  for (wxWindow* child : panel->GetChildren()) {
    if (dynamic_cast<wxPanel*>(child) && child->GetChildren().empty() &&
        child->GetBackgroundColour() == wxColour(128, 128, 128))
      return child;
  }
  return nullptr;
}

class PanelPreferencesTest : public ::testing::Test {
 protected:
  // Leaves a two-panel layout in front and four loaded but hidden panels behind it, the state from
  // which the tests tell "the layout" from "the others".
  void SetUp() override {
    // The mixed case makes the two sort orders differ, and the seven-digit size needs two group
    // separators when written in full.
    writeFile("Banana", 1234567);
    writeFile("apple", 10);
    writeFile("Cherry", 20);
    auto views = std::make_shared<ContentViewFactory>();
    for (const Presentation presentation :
         {Presentation::View, Presentation::PlainView, Presentation::Hex}) {
      // The init-capture copies the shared pointer out of the fixture, so the maker keeps the
      // counters alive itself and does not depend on the fixture object.
      views->add(presentation, [counts = counts](wxWindow* parent, Presentation shown) {
        return new PrefsContentView(parent, shown, counts);
      });
    }

    test::showManagerFrame("Tessaline", wxSize(1400, 900), frame, host, manager);
    manager->setContentViewFactory(views);
    manager->loadPanels();
    // Four quarters listing the folder, then two tall halves in front of them: the quarters
    // stay hidden with their listings.
    switchTo(kLayoutFourQuadrants);
    for (int i = 0; i < manager->panelCount(); ++i) showFolder(manager->panelAt(i));
    switchTo(kLayoutTwoLeftRight);
    for (int i = 0; i < manager->panelCount(); ++i) showFolder(manager->panelAt(i));
    // panelAt reaches just the panels of the current layout, so the hidden ones are gathered by
    // slot. A slot may have no panel, hence the null check.
    for (int slot = 0; slot < kSlotCount; ++slot) {
      Panel* panel = manager->slotPanel(slot);
      if (panel && !panel->IsShown()) hidden.push_back(panel);
    }
    // The tests index hidden[0] without checking, so a wrong number has to stop them here.
    ASSERT_EQ(hidden.size(), 4u);
  }

  void TearDown() override {
    // The manager goes first, while the windows it works with still exist. Destroy on a frame
    // merely schedules the deletion, and pumping events lets it happen before the next test builds
    // its own frame.
    manager.reset();
    frame->Destroy();
    test::pumpEvents();
  }

  void writeFile(const std::string& name, std::size_t size) {
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // when the helper returns.
    std::ofstream(tmp / name) << std::string(size, 'x');
  }

  wxString folder() const { return wxString::FromUTF8(tmp.path()); }

  void showFolder(Panel* panel) { ASSERT_TRUE(test::showDirectory(*panel, folder())); }

  // Lets queued work run before a test looks at the result. A flag is queued on the host window
  // and waited for; the extra pump then handles events that were posted in the meantime.
  void settle() {
    bool done = false;
    host->CallAfter([&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    test::pumpEvents();
  }

  // Panels shown again catch up with missed preferences during the switch, so the helper settles
  // before returning. A failed ASSERT in here leaves this helper, not the calling test.
  void switchTo(LayoutKind kind) {
    ASSERT_TRUE(manager->setLayout(kind));
    settle();
  }

  // Built afresh at each call because the answer depends on the layout: after switchTo the same
  // call returns other panels.
  std::vector<Panel*> shown() const {
    std::vector<Panel*> panels;
    for (int i = 0; i < manager->panelCount(); ++i) panels.push_back(manager->panelAt(i));
    return panels;
  }

  // Null when the panel shows no listing; names() then returns an empty vector.
  static ListingWindow* rows(Panel* panel) {
    return dynamic_cast<ListingWindow*>(panel->listingView());
  }

  static std::vector<wxString> names(Panel* panel) {
    std::vector<wxString> out;
    ListingWindow* list = rows(panel);
    for (int row = 0; list && row < list->count(); ++row) {
      // The parent row is left out, so the expected lists hold nothing but the files written by
      // SetUp.
      if (!list->isParentRow(row)) out.push_back(list->name(row));
    }
    return out;
  }

  // Null for other listings such as the icon grid, so the size helpers below need a panel in the
  // list presentation.
  static FileListView* list(Panel* panel) {
    return dynamic_cast<FileListView*>(panel->listingView());
  }

  // Looks the column up by kind rather than by a fixed position, and gives -1 when the list has no
  // size column.
  static int sizeColumn(Panel* panel) {
    const auto& columns = list(panel)->columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].kind == ListColumn::kSize) return static_cast<int>(i);
    }
    return -1;
  }

  static int sizeColumnWidth(Panel* panel) {
    return list(panel)->columns()[static_cast<std::size_t>(sizeColumn(panel))].width;
  }

  static wxString shownSize(Panel* panel, const wxString& name) {
    return list(panel)->cellText(panel->rowOfName(name), sizeColumn(panel));
  }

  // Declared first, so it is constructed before the other members and destroyed after them: the
  // globals are read before anything else here is set up and put back last.
  PrefsSaved saved;
  test::TempDir tmp;
  std::shared_ptr<PrefsViewCounts> counts = std::make_shared<PrefsViewCounts>();
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  std::unique_ptr<PanelManager> manager;
  // Filled once in SetUp and not updated afterwards: after a switch to the four quarters these
  // same panels are on screen, which is how the tests check that they caught up.
  std::vector<Panel*> hidden;
};

TEST_F(PanelPreferencesTest, SortModeResortsTheLayoutAndAHiddenPanelWhenItIsShownAgain) {
  // Ordered by character code, B (66) and C (67) come before a (97); ignoring case, apple moves to
  // the front.
  const std::vector<wxString> upperFirst{"Banana", "Cherry", "apple"};
  const std::vector<wxString> insensitive{"apple", "Banana", "Cherry"};
  for (Panel* panel : shown()) ASSERT_EQ(names(panel), upperFirst);

  // Assigning the global changes no panel by itself; the call on the manager is what carries the
  // new value to the layout.
  sortMode = SortMode::Insensitive;
  manager->resortPanels();
  for (Panel* panel : shown()) EXPECT_EQ(names(panel), insensitive);
  for (Panel* panel : hidden) EXPECT_EQ(names(panel), upperFirst) << "hidden panels wait";

  switchTo(kLayoutFourQuadrants);
  for (Panel* panel : shown()) EXPECT_EQ(names(panel), insensitive);
}

TEST_F(PanelPreferencesTest, FontSizesRefontHeaderStripStatusAndViewAndKeepTheFocus) {
  Panel* right = manager->panelAt(1);
  manager->focusPanel(1);
  // Focus may arrive through later events, so the test waits until it really is there; otherwise
  // the check that it survives the font change would prove nothing.
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == right->view()->window(); }));
  const int hiddenRowHeight = list(hidden[0])->rowHeight();
  const int hiddenTabPoints =
      hidden[0]->tabBar().tabStrip()->buttonAt(-1)->GetFont().GetPointSize();
  const int rowHeightBefore = list(right)->rowHeight();

  primaryFontSize = 20;
  // With individual sizes off, the tab font is derived from the primary size as well, so this one
  // change has to reach the tabs too.
  individualFontSizes = false;
  manager->applyFontScale();
  const int points = scaledPointSize(FontScope::Panels, 20);
  for (Panel* panel : shown()) {
    EXPECT_EQ(prefsHeaderLabel(panel)->GetFont().GetPointSize(), points);
    EXPECT_EQ(panel->tabBar().tabStrip()->buttonAt(-1)->GetFont().GetPointSize(),
              PanelTabBar::tabPointSize());
    for (wxWindow* label : prefsStatusRow(panel)->GetChildren())
      EXPECT_EQ(label->GetFont().GetPointSize(), points);
    EXPECT_GT(list(panel)->rowHeight(), rowHeightBefore);
  }
  EXPECT_EQ(list(hidden[0])->rowHeight(), hiddenRowHeight);
  EXPECT_EQ(hidden[0]->tabBar().tabStrip()->buttonAt(-1)->GetFont().GetPointSize(),
            hiddenTabPoints);
  // The focus is waited for because part of applying the fonts is queued and runs after
  // applyFontScale returns.
  EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == right->view()->window(); }));

  // A key that takes the focus to another panel before the queued step runs keeps it there.
  primaryFontSize = 14;
  manager->applyFontScale();
  manager->focusPanel(0);
  settle();
  EXPECT_EQ(wxWindow::FindFocus(), manager->panelAt(0)->view()->window());
  EXPECT_EQ(manager->activeIndex(), 0);

  switchTo(kLayoutFourQuadrants);
  EXPECT_GT(list(hidden[0])->rowHeight(), hiddenRowHeight);
}

TEST_F(PanelPreferencesTest, TabPointSizeFollowsTheFontPreferencesAndTheZoom) {
  struct Case {
    bool individual;
    int primary;
    int tab;
    int zoom;
    int expected;
  };
  // The columns are individual, primary, tab, zoom and expected. Without individual sizes the tab
  // is two points below the primary size: 10 gives 8 and 32 gives 30, while 6 would give 4 and is
  // raised to the minimum of 6. Zoom is added on top, so 10 - 2 + 3 = 11. With individual sizes
  // the tab value counts alone, and 6 - 6 = 0 is raised to 6 again.
  const Case cases[] = {
      {false, 10, 20, 0, 8}, {false, 8, 20, 0, 6}, {false, 6, 20, 0, 6},   {false, 32, 20, 0, 30},
      {true, 30, 14, 0, 14}, {true, 8, 14, 0, 14}, {false, 10, 20, 3, 11}, {true, 8, 6, -6, 6},
  };
  for (const Case& c : cases) {
    individualFontSizes = c.individual;
    primaryFontSize = c.primary;
    tabFontSize = c.tab;
    setFontOffset(FontScope::Panels, c.zoom);
    EXPECT_EQ(PanelTabBar::tabPointSize(), c.expected)
        << c.individual << " " << c.primary << " " << c.tab << " " << c.zoom;
  }
  // The preferences of the last case are still set, so the real tab buttons must come out at its
  // expected 6 points.
  manager->applyFontScale();
  for (Panel* panel : shown())
    EXPECT_EQ(panel->tabBar().tabStrip()->buttonAt(-1)->GetFont().GetPointSize(), 6);
}

TEST_F(PanelPreferencesTest, SizeDisplayAndGroupSeparatorChangeTheShownSizes) {
  Panel* panel = manager->panelAt(0);
  const int humanWidth = sizeColumnWidth(panel);
  const int hiddenWidth = sizeColumnWidth(hidden[0]);
  EXPECT_NE(shownSize(panel, "Banana"), "1234567");

  sizeDisplay = SizeDisplay::Machine;
  sizeGroupSeparator = false;
  manager->applyPreferences();
  EXPECT_EQ(shownSize(panel, "Banana"), "1234567");

  // Fixed separators keep the expected text independent of the locale of the machine that runs the
  // test.
  setLocaleSeparators(',', '.');
  sizeGroupSeparator = true;
  manager->applyPreferences();
  EXPECT_EQ(shownSize(panel, "Banana"), "1,234,567");
  // The column makes room for the widest grouped size; hidden panels keep their columns.
  for (Panel* p : shown()) EXPECT_GT(sizeColumnWidth(p), humanWidth);
  EXPECT_EQ(sizeColumnWidth(hidden[0]), hiddenWidth);
}

TEST_F(PanelPreferencesTest, IconSizeRescalesTheIconGrid) {
  Panel* panel = manager->panelAt(0);
  ASSERT_TRUE(panel->setPresentation(Presentation::Icons));
  // The new listing may fill later, so the test waits for rows before it takes the grid pointer.
  ASSERT_TRUE(waitFor([&] { return rows(panel) && rows(panel)->count() > 0; }));
  auto* grid = dynamic_cast<IconGridView*>(panel->listingView());
  ASSERT_NE(grid, nullptr);
  iconSize = IconSize::Small;
  manager->applyPreferences();
  const int small = grid->iconPixels();
  iconSize = IconSize::XLarge;
  manager->applyPreferences();
  // The same grid object is read before and after, so the view must rescale in place rather than
  // be replaced.
  EXPECT_GT(grid->iconPixels(), small);
}

TEST_F(PanelPreferencesTest, SummaryLineShowsOrHidesTheStatusRows) {
  Panel* listPanel = manager->panelAt(0);
  Panel* treePanel = manager->panelAt(1);
  ASSERT_TRUE(treePanel->setPresentation(Presentation::Tree));
  settle();

  summaryLine = false;
  manager->applyPreferences();
  EXPECT_FALSE(prefsStatusRow(listPanel)->IsShown());
  EXPECT_FALSE(prefsSeparator(listPanel)->IsShown());
  // The tree panel's own row stays visible without the summary, so it still needs the line that
  // separates it from the view.
  EXPECT_TRUE(prefsSeparator(treePanel)->IsShown());
  EXPECT_TRUE(prefsTreeStatusRow(treePanel)->IsShown());
  EXPECT_FALSE(prefsStatusRow(treePanel)->IsShown());
  EXPECT_TRUE(prefsStatusRow(hidden[0])->IsShown()) << "hidden panels wait";

  summaryLine = true;
  manager->applyPreferences();
  EXPECT_TRUE(prefsStatusRow(listPanel)->IsShown());
  EXPECT_TRUE(prefsSeparator(listPanel)->IsShown());
  // Turning the summary back on must not bring up the tree's row in a panel that shows a list.
  EXPECT_FALSE(prefsTreeStatusRow(listPanel)->IsShown());
}

TEST_F(PanelPreferencesTest, SelectionModeBringsTheMarksInLineOnTheLayoutOnly) {
  selectionMode = SelectionMode::System;
  std::vector<Panel*> all = shown();
  all.insert(all.end(), hidden.begin(), hidden.end());
  for (Panel* panel : all) {
    panel->listingView()->setCursorIndex(panel->rowOfName("Banana"));
    // Applied panel by panel, because the manager's call would pass over the hidden ones and leave
    // them without a mark to compare later.
    panel->applySelectionMode();
  }
  auto cursorMarked = [](Panel* panel) {
    ListingWindow* list = rows(panel);
    return list->isMarked(list->cursorIndex());
  };
  // The system mode selects the cursor row when nothing else is selected.
  for (Panel* panel : shown()) ASSERT_TRUE(cursorMarked(panel));
  ASSERT_TRUE(cursorMarked(hidden[0]));

  selectionMode = SelectionMode::Classic;
  manager->applySelectionMode();
  for (Panel* panel : shown()) EXPECT_FALSE(cursorMarked(panel));
  // The mark left from the system mode shows that the hidden panel has not been touched yet; the
  // layout switch below is what removes it.
  EXPECT_TRUE(cursorMarked(hidden[0]));
  switchTo(kLayoutFourQuadrants);
  EXPECT_FALSE(cursorMarked(hidden[0]));
}

TEST_F(PanelPreferencesTest, LiveUpdateOffStopsWatchingAndOnCatchesUpWithTheDisk) {
  for (Panel* panel : shown()) ASSERT_EQ(panel->diskFollower().watchedDirectory(), folder());

  liveUpdate = false;
  manager->rewatchPanels();
  for (Panel* panel : shown()) EXPECT_TRUE(panel->diskFollower().watchedDirectory().empty());

  // Written while no panel watches the folder, so no change notice can announce it. It can appear
  // in the rows only if watching again also compares the listing with the disk.
  writeFile("date", 1);
  liveUpdate = true;
  manager->rewatchPanels();
  for (Panel* panel : shown()) {
    EXPECT_EQ(panel->diskFollower().watchedDirectory(), folder());
    EXPECT_TRUE(waitFor([&] { return panel->rowOfName("date") >= 0; }))
        << "what changed while unwatched is listed";
  }
  // Turning live update on again must not start watchers for panels that are off screen.
  for (Panel* panel : hidden) EXPECT_TRUE(panel->diskFollower().watchedDirectory().empty());
}

TEST_F(PanelPreferencesTest, SystemColoursRecolourTheLayoutAndKeepEachPanelsAccent) {
  // A loud magenta that a system theme is unlikely to use, so a window still showing it was
  // plainly not recoloured.
  const wxColour stale(255, 0, 255);
  std::vector<Panel*> all = shown();
  all.insert(all.end(), hidden.begin(), hidden.end());
  for (Panel* panel : all) {
    prefsStatusRow(panel)->SetBackgroundColour(stale);
    panel->tabBar().tabStrip()->setColours(stale, stale, stale, 9);
  }

  manager->applySystemColours();
  const wxColour listBack = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
  for (Panel* panel : shown()) {
    EXPECT_EQ(prefsStatusRow(panel)->GetBackgroundColour(), listBack);
    // Only the header tells the active panel; every selected tab keeps its own panel's colour.
    EXPECT_EQ(panel->tabBar().tabStrip()->buttonAt(-1)->accent(), panel->identityColour());
  }
  EXPECT_FALSE(manager->panelAt(1)->isActive());
  // If the two panels had the same colour, the accent check above could not tell a panel's own
  // colour from its neighbour's.
  EXPECT_NE(manager->panelAt(0)->identityColour(), manager->panelAt(1)->identityColour());
  EXPECT_EQ(prefsStatusRow(hidden[0])->GetBackgroundColour(), stale);

  switchTo(kLayoutFourQuadrants);
  EXPECT_EQ(prefsStatusRow(hidden[0])->GetBackgroundColour(), listBack);
  EXPECT_EQ(hidden[0]->tabBar().tabStrip()->buttonAt(-1)->accent(), hidden[0]->identityColour());
}

TEST_F(PanelPreferencesTest, ContentViewHooksReachOnlyTheLayoutsContentPanels) {
  // One content panel shown, one hidden; the other shown panel lists.
  ASSERT_TRUE(hidden[0]->setPresentation(Presentation::View));
  Panel* content = manager->panelAt(1);
  ASSERT_TRUE(content->setPresentation(Presentation::PlainView));
  settle();
  // Changing the presentation may itself have loaded content, so loads counts from zero here. The
  // other two counters are not reset and must still be untouched.
  counts->loads = 0;

  manager->applyToolbarPlacement();
  EXPECT_EQ(counts->toolbar, 1);
  manager->repaintImageViews();
  EXPECT_EQ(counts->image, 1);
  manager->reloadContentPanels();
  EXPECT_TRUE(waitFor([&] { return counts->loads == 1; }));
  // The wait ends at the first load; this pump gives a surplus second load the chance to arrive
  // before the count is checked again.
  test::pumpEvents();
  EXPECT_EQ(counts->loads, 1);

  // The hidden content panel catches up with the hooks it missed once it is shown.
  switchTo(kLayoutFourQuadrants);
  // One call from the shown panel earlier plus one from the hidden panel now makes 2, so the
  // missed hook is made up for exactly once.
  EXPECT_EQ(counts->toolbar, 2);
  EXPECT_EQ(counts->image, 2);
}

TEST_F(PanelPreferencesTest, TheQuickViewTitleFollowsTheContentViewsStatus) {
  Panel* panel = manager->panelAt(1);
  ASSERT_TRUE(panel->setPresentation(Presentation::View));
  EXPECT_EQ(panel->chrome().headerText(), "(quick view)");
  auto* view = dynamic_cast<PrefsContentView*>(panel->contentViews().shown());
  ASSERT_NE(view, nullptr);

  view->report(true, "photo.jpg", 40);
  EXPECT_EQ(panel->chrome().headerText(), wxString::FromUTF8("Quick view — photo.jpg — 40%"));
  // A negative percentage means that no progress is known, so the title keeps the name and drops
  // the number.
  view->report(true, "photo.jpg", -1);
  EXPECT_EQ(panel->chrome().headerText(), wxString::FromUTF8("Quick view — photo.jpg"));
  view->report(false, "", -1);
  EXPECT_EQ(panel->chrome().headerText(), "(quick view)");

  // A new content view starts without a status.
  view->report(true, "photo.jpg", 40);
  // The old view's last report was still busy at 40%. The title must drop it, as the new view has
  // reported nothing.
  ASSERT_TRUE(panel->setPresentation(Presentation::Hex));
  EXPECT_EQ(panel->chrome().headerText(), "(quick view)");
}

TEST_F(PanelPreferencesTest, NoticeShowsReplacesAndHides) {
  Panel* panel = manager->panelAt(0);
  const int viewHeight = panel->view()->window()->GetSize().y;
  panel->chrome().showNotice("first");
  EXPECT_EQ(panel->chrome().noticeText(), "first");
  EXPECT_LT(panel->view()->window()->GetSize().y, viewHeight) << "the strip takes room";
  const int withNotice = panel->view()->window()->GetSize().y;
  panel->chrome().showNotice("second");
  EXPECT_EQ(panel->chrome().noticeText(), "second");
  // An unchanged height shows that the second notice took the place of the first instead of adding
  // another strip.
  EXPECT_EQ(panel->view()->window()->GetSize().y, withNotice);
  panel->chrome().showNotice(wxString());
  EXPECT_TRUE(panel->chrome().noticeText().empty());
  EXPECT_EQ(panel->view()->window()->GetSize().y, viewHeight);
  // Hiding a notice that is already hidden must leave the layout as it is.
  panel->chrome().showNotice(wxString());
  EXPECT_EQ(panel->view()->window()->GetSize().y, viewHeight);
}

}  // namespace
}  // namespace tsl
