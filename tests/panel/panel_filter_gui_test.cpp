// A panel's tab filter and the global filter on a real folder: the rows the panel shows and
// their colours against what the filter engine says for the same entries, the header's filter
// text, and the panel manager passing filter changes to every panel, hidden ones too.
#include "panel/panel.h"
#include "panel/panel_manager.h"

#include "core/file_entry.h"
#include "core/format_size.h"
#include "model/file_system_model.h"
#include "model/filter_compiler.h"
#include "model/filter_evaluation.h"
#include "model/filter_store.h"
#include "model/local_file_system_model.h"
#include "views/listing_window.h"

#include "support/gui_test.h"
#include "support/filter_rows.h"
#include "support/panel_frame.h"
#include "support/panel_wait.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::showDirectory;
using test::waitFor;

constexpr Rgb kRed{200, 30, 30};
constexpr Rgb kGreen{20, 160, 40};
constexpr Rgb kBlue{30, 60, 210};
constexpr Rgb kPurple{140, 40, 160};

FilterCondition nameIs(const char* mask) {
  FilterCondition c;
  c.kind = FilterCondition::Name;
  c.mask = mask;
  return c;
}

FilterRule rule(int32_t action, std::vector<FilterCondition> conditions,
                std::optional<Rgb> colour = std::nullopt, bool enabled = true) {
  FilterRule r;
  r.name = "rule";
  r.action = action;
  r.colour = colour;
  r.enabled = enabled;
  r.conditions = std::move(conditions);
  return r;
}

using test::FilterRows;

// Every name the view lists with the colour its model gives the row, the list and the model
// agreeing row by row.
FilterRows shownRows(const Panel& panel) {
  auto* view = dynamic_cast<ListingWindow*>(panel.listingView());
  EXPECT_NE(view, nullptr);
  if (!view) return {};
  EXPECT_EQ(static_cast<size_t>(view->count()), panel.model()->rowCount());
  for (int row = 0; row < view->count(); ++row)
    EXPECT_EQ(view->name(row), panel.model()->entry(static_cast<size_t>(row)).name);
  return test::shownFilterRows(panel);
}

void setModified(const std::string& path, int year) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = 5;
  when.tm_mday = 1;
  when.tm_hour = 12;
  const timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class PanelFilterTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {
    for (const char* name : {"notes.txt", "todo.txt", "old.log", "run.sh", "twin-a.dat"}) {
      ASSERT_EQ(chmod(tmp.writeFile(name, "0123456789").c_str(), 0644), 0);
    }
    ASSERT_EQ(chmod(tmp.writeFile("photo.png", std::string(5000, 'p')).c_str(), 0644), 0);
    ASSERT_EQ(chmod((tmp / "run.sh").c_str(), 0755), 0);
    setModified(tmp / "old.log", 2001);
    ASSERT_EQ(link((tmp / "twin-a.dat").c_str(), (tmp / "twin-b.dat").c_str()), 0);
    ASSERT_EQ(symlink((tmp / "notes.txt").c_str(), (tmp / "abs-link").c_str()), 0);
    ASSERT_EQ(symlink("photo.png", (tmp / "rel-link").c_str()), 0);
    ASSERT_EQ(symlink("missing-target", (tmp / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent-tessaline/x", (tmp / "abs-dangling").c_str()), 0);
    tmp.makeDir("sub");
    PanelFrameTest::SetUp();
    ASSERT_TRUE(showDirectory(*panel, dir()));
  }

  void TearDown() override {
    SavedFilterStore::instance().replaceAll({});
    GlobalFilter::instance().assign({});
    PanelFrameTest::TearDown();
  }

  // Saves the rules as a filter, puts it on a tab of its own and chooses that tab.
  std::int64_t showThroughTab(const ListingFilter& filter) {
    const std::int64_t id = SavedFilterStore::instance().add(SavedFilter{0, "case", filter});
    EXPECT_GT(id, 0);
    panel->tabBar().tabs().add(PanelTab{.id = 0,
                                        .name = "case",
                                        .directory = wxString(),
                                        .filterId = static_cast<std::uint64_t>(id)});
    panel->tabBar().selectTab(static_cast<int>(panel->tabBar().tabs().size()) - 1);
    return id;
  }

  void setGlobal(const ListingFilter& filter) {
    GlobalFilter::instance().assign(filter.rules);
    // No panel manager listens here: the panel is told as the manager would tell it.
    panel->filters().refreshGlobalFilter();
  }
};

TEST_F(PanelFilterTest, TheShownRowsAndColoursAreTheEnginesForEveryCase) {
  FilterCondition png;
  png.kind = FilterCondition::FileType;
  png.types = {"image/png"};
  FilterCondition overOneK;
  overOneK.kind = FilterCondition::Size;
  overOneK.sizeMode = FilterCondition::Over;
  overOneK.sizeFrom = "1K";
  FilterCondition before2010;
  before2010.kind = FilterCondition::Modified;
  before2010.dateMode = FilterCondition::Under;
  before2010.dateTo = "2010-01-01";
  FilterCondition ownerRuns;
  ownerRuns.kind = FilterCondition::Permissions;
  ownerRuns.permHas = 0100;
  FilterCondition twoNames;
  twoNames.kind = FilterCondition::HardLinks;
  twoNames.linkMode = FilterCondition::Over;
  twoNames.linkMin = 2;
  FilterCondition dangling;
  dangling.kind = FilterCondition::Symlink;
  dangling.linkState = 1;
  FilterCondition validAbsolute;
  validAbsolute.kind = FilterCondition::Symlink;
  validAbsolute.linkState = 0;
  validAbsolute.absolute = true;
  FilterCondition badSize = overOneK;
  badSize.sizeFrom = "lots";

  using R = FilterRule;
  struct Case {
    const char* what;
    std::vector<FilterRule> rules;
    std::vector<const char*> hidden;    // at least these are not shown
    std::vector<const char*> coloured;  // at least these are coloured by the tab filter
    std::vector<const char*> plain;     // at least these are shown without the tab's colour
  };
  const Case cases[] = {
      {"name mask hides", {rule(R::Ignore, {nameIs("*.log")})}, {"old.log"}, {}, {"notes.txt"}},
      {"regular expression colours",
       {rule(R::Recolour, {nameIs("/^twin-")}, kRed)},
       {},
       {"twin-a.dat", "twin-b.dat"},
       {"notes.txt"}},
      {"file type", {rule(R::Ignore, {png})}, {"photo.png"}, {}, {"notes.txt", "rel-link"}},
      {"size", {rule(R::Ignore, {overOneK})}, {"photo.png"}, {}, {"notes.txt"}},
      {"date", {rule(R::Recolour, {before2010}, kGreen)}, {}, {"old.log"}, {"notes.txt"}},
      {"permissions", {rule(R::Ignore, {ownerRuns})}, {"run.sh"}, {}, {"notes.txt"}},
      {"hard links", {rule(R::Ignore, {twoNames})}, {"twin-a.dat", "twin-b.dat"}, {}, {"todo.txt"}},
      {"dangling links of either form",
       {rule(R::Ignore, {dangling})},
       {"dangling", "abs-dangling"},
       {},
       {"abs-link", "rel-link"}},
      {"valid absolute links",
       {rule(R::Recolour, {validAbsolute}, kBlue)},
       {},
       {"abs-link"},
       {"rel-link"}},
      {"the first rule that holds decides",
       {rule(R::Recolour, {nameIs("notes.txt")}, kRed), rule(R::Ignore, {nameIs("*.txt")}),
        rule(R::Ignore, {overOneK})},
       {"todo.txt", "photo.png"},
       {"notes.txt"},
       {"old.log"}},
      {"a disabled rule is left out",
       {rule(R::Ignore, {nameIs("*")}, std::nullopt, false),
        rule(R::Recolour, {nameIs("*.log")}, kRed)},
       {},
       {"old.log"},
       {"notes.txt", "photo.png"}},
      {"a rule that does not compile leaves the panel unfiltered",
       {rule(R::Ignore, {nameIs("*.log")}), rule(R::Ignore, {badSize})},
       {},
       {},
       {"old.log", "photo.png"}},
      {"all rules disabled is no filter",
       {rule(R::Ignore, {nameIs("*")}, std::nullopt, false)},
       {},
       {},
       {"notes.txt", "old.log"}},
  };
  // Each case also under a global filter, which colours what the tab filter left uncoloured.
  const ListingFilter globals[] = {
      {},
      {{rule(R::Recolour, {nameIs("*.sh")}, kPurple), rule(R::Recolour, {nameIs("*")}, kBlue)}}};

  for (const ListingFilter& global : globals) {
    setGlobal(global);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + std::string(global.rules.empty() ? "" : ", with a global filter"));
      const ListingFilter local{c.rules};
      showThroughTab(local);
      const FilterRows shown = shownRows(*panel);
      EXPECT_EQ(shown, test::engineFilterRows(dir(), local, global));

      // The engine itself is held to what the folder was made for.
      for (const char* name : c.hidden) EXPECT_EQ(shown.count(name), 0u) << name;
      for (const char* name : c.coloured) {
        ASSERT_EQ(shown.count(name), 1u) << name;
        EXPECT_TRUE(shown.at(name).has_value()) << name;
      }
      for (const char* name : c.plain) {
        ASSERT_EQ(shown.count(name), 1u) << name;
        if (global.rules.empty()) {
          EXPECT_FALSE(shown.at(name).has_value()) << name;
        }
      }
      // Folders and the parent row are never hidden, and never coloured.
      ASSERT_EQ(shown.count("sub"), 1u);
      ASSERT_EQ(shown.count(".."), 1u);
      EXPECT_FALSE(shown.at("sub").has_value());
      EXPECT_FALSE(shown.at("..").has_value());
    }
  }
}

TEST_F(PanelFilterTest, ChangingTheActiveTabsFilterRefiltersAtOnceAndAllDropsIt) {
  const std::int64_t id = showThroughTab({{rule(FilterRule::Ignore, {nameIs("*.txt")})}});
  EXPECT_EQ(panel->rowOfName("notes.txt"), -1);

  // A saved filter changes under the panel: its tabs are refreshed (the manager's listener
  // does this for every panel).
  SavedFilterStore& store = SavedFilterStore::instance();
  store.replaceAt(static_cast<size_t>(store.indexOf(id)),
                  SavedFilter{id, "case", {{rule(FilterRule::Ignore, {nameIs("*.log")})}}});
  panel->tabBar().refreshTabs();
  EXPECT_GE(panel->rowOfName("notes.txt"), 0);
  EXPECT_EQ(panel->rowOfName("old.log"), -1);

  // Taking up the same rules again changes nothing.
  EXPECT_FALSE(panel->tabBar().applyTabFilter());

  panel->tabBar().selectTab(-1);
  EXPECT_GE(panel->rowOfName("old.log"), 0);
  EXPECT_EQ(panel->chrome().filterStatusText(), "");

  // A deleted filter leaves its tab unfiltered.
  panel->tabBar().selectTab(0);
  EXPECT_EQ(panel->rowOfName("old.log"), -1);
  store.removeAt(static_cast<size_t>(store.indexOf(id)));
  panel->tabBar().refreshTabs();
  EXPECT_GE(panel->rowOfName("old.log"), 0);
}

TEST_F(PanelFilterTest, TheFilterStaysWithThePanelWhenItListsAnotherFolder) {
  tmp.writeFile("sub/inner.log");
  tmp.writeFile("sub/inner.txt");
  showThroughTab({{rule(FilterRule::Ignore, {nameIs("*.log")})}});
  setGlobal({{rule(FilterRule::Recolour, {nameIs("*.txt")}, kGreen)}});
  ASSERT_TRUE(showDirectory(*panel, dir("sub")));
  EXPECT_EQ(panel->rowOfName("inner.log"), -1);
  const int txt = panel->rowOfName("inner.txt");
  ASSERT_GE(txt, 0);
  EXPECT_EQ(panel->model()->rowColour(static_cast<size_t>(txt)), kGreen);
}

TEST_F(PanelFilterTest, TypesPresentAreTheListedExtensionsInFirstSeenOrder) {
  test::TempDir other;
  other.writeFile("a.TXT");
  other.writeFile("b.txt");
  other.writeFile("c.png");
  other.writeFile("noext");
  other.makeDir("d.dir");
  ASSERT_TRUE(showDirectory(*panel, wxString::FromUTF8(other.path())));
  // Sorted by name, the folder comes first; it brings no type.
  EXPECT_EQ(panel->filters().typesPresent(), (std::vector<wxString>{"txt", "png"}));
}

// Each case fills its folder first, then shows the panel on it.
class PanelFilterStatusTest : public test::PanelFrameTest {
 protected:
  void SetUp() override {}

  void TearDown() override {
    SavedFilterStore::instance().replaceAll({});
    setLocaleSeparators(thousands_, decimal_);
    if (frame) PanelFrameTest::TearDown();
  }

  void chooseFilter(const FilterRule& only) {
    const std::int64_t id =
        SavedFilterStore::instance().add(SavedFilter{0, "status", ListingFilter{{only}}});
    panel->tabBar().tabs().add(PanelTab{
        .id = 0, .name = "status", .directory = wxString(), .filterId = std::uint64_t(id)});
    panel->tabBar().selectTab(0);
  }

  const wchar_t thousands_ = thousandsSeparator();
  const wchar_t decimal_ = decimalPoint();
};

TEST_F(PanelFilterStatusTest, TheHeaderSaysHowManyRowsTheFilterLeavesOrThatItCannotActHere) {
  // 119 files and the parent row: 120 entries, of which the filter hides 3.
  for (int i = 0; i < 116; ++i) tmp.writeFile(fmt::format("f{:03}.keep", i));
  for (int i = 0; i < 3; ++i) tmp.writeFile(fmt::format("g{}.drop", i));
  PanelFrameTest::SetUp();
  ASSERT_TRUE(showDirectory(*panel, dir()));
  EXPECT_EQ(panel->chrome().filterStatusText(), "");

  chooseFilter(rule(FilterRule::Ignore, {nameIs("*.drop")}));
  EXPECT_EQ(panel->chrome().filterStatusText(), "117 of 120");

  // A filter that hides nothing here says nothing.
  SavedFilterStore& store = SavedFilterStore::instance();
  store.replaceAt(
      0,
      SavedFilter{store.filters[0].id, "status", {{rule(FilterRule::Ignore, {nameIs("*.none")})}}});
  panel->tabBar().refreshTabs();
  EXPECT_EQ(panel->chrome().filterStatusText(), "");

  // Nor does one whose rules are all disabled.
  store.replaceAt(0, SavedFilter{store.filters[0].id,
                                 "status",
                                 {{rule(FilterRule::Ignore, {nameIs("*")}, {}, false)}}});
  panel->tabBar().refreshTabs();
  EXPECT_EQ(panel->chrome().filterStatusText(), "");

  // Where the listing does not filter, the header says so.
  store.replaceAt(
      0,
      SavedFilter{store.filters[0].id, "status", {{rule(FilterRule::Ignore, {nameIs("*.drop")})}}});
  panel->tabBar().refreshTabs();
  ASSERT_TRUE(panel->setPresentation(Presentation::Tree));
  EXPECT_EQ(panel->chrome().filterStatusText(), "filter not applied here");
  ASSERT_TRUE(panel->setPresentation(Presentation::List));
  ASSERT_TRUE(test::settled(*panel));
  EXPECT_EQ(panel->chrome().filterStatusText(), "117 of 120");

  // Inside an archive the model does not filter.
  const std::string zip = fmt::format("cd '{}' && zip -q packed.zip f000.keep g0.drop", tmp.path());
  ASSERT_EQ(std::system(zip.c_str()), 0);
  ASSERT_TRUE(test::showDirectory(*panel, dir()));
  putCursorOn("packed.zip");
  panel->openCursorEntry();
  ASSERT_TRUE(waitFor([&] {
    return panel->sourceKind() == SourceKind::Archive && !panel->archives().isOpening();
  }));
  EXPECT_EQ(panel->chrome().filterStatusText(), "filter not applied here");
}

TEST_F(PanelFilterStatusTest, LargeCountsCarryTheThousandsSeparator) {
  // 2,047 files and the parent row; the filter hides half of the 2,048 entries.
  for (int i = 0; i < 1024; ++i) tmp.writeFile(fmt::format("h{:04}.drop", i));
  for (int i = 0; i < 1023; ++i) tmp.writeFile(fmt::format("k{:04}.keep", i));
  setLocaleSeparators(',', '.');
  PanelFrameTest::SetUp();
  ASSERT_TRUE(showDirectory(*panel, dir()));
  chooseFilter(rule(FilterRule::Ignore, {nameIs("*.drop")}));
  EXPECT_EQ(panel->chrome().filterStatusText(), "1,024 of 2,048");
}

// Panels of every slot, two of them shown by the layout, each on a folder.
class PanelFilterListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.writeFile("a.txt");
    tmp.writeFile("b.log");
    test::showManagerFrame("filters", wxSize(1200, 800), frame, host, manager);
    ASSERT_TRUE(manager->setLayout(kLayoutFourQuadrants));
    for (int slot : {0, 3}) {
      Panel* panel = manager->panelForSlot(slot);
      ASSERT_NE(panel, nullptr);
      ASSERT_TRUE(showDirectory(*panel, wxString::FromUTF8(tmp.path())));
    }
    // Slot 3 goes out of sight with its folder and tabs; slot 0 stays.
    ASSERT_TRUE(manager->setLayout(kLayoutThreeBottomWide));
    ASSERT_TRUE(waitFor([&] { return manager->slotPanel(0)->IsShownOnScreen(); }));
    ASSERT_FALSE(manager->slotPanel(3)->IsShownOnScreen());
  }

  void TearDown() override {
    manager.reset();
    SavedFilterStore::instance().replaceAll({});
    GlobalFilter::instance().assign({});
    frame->Destroy();
    test::pumpEvents();
  }

  test::TempDir tmp;
  wxFrame* frame = nullptr;
  wxPanel* host = nullptr;
  std::unique_ptr<PanelManager> manager;
};

TEST_F(PanelFilterListenerTest, StoreChangesReachEveryPanelHiddenOnesToo) {
  SavedFilterStore& store = SavedFilterStore::instance();
  const std::int64_t id =
      store.add(SavedFilter{0, "logs", {{rule(FilterRule::Ignore, {nameIs("*.log")})}}});
  for (int slot : {0, 3}) {
    Panel* panel = manager->slotPanel(slot);
    panel->tabBar().tabs().add(
        PanelTab{.id = 0, .name = "logs", .directory = wxString(), .filterId = std::uint64_t(id)});
    panel->tabBar().selectTab(0);
    EXPECT_EQ(panel->rowOfName("b.log"), -1) << slot;
  }

  // Only the store is told; every panel follows.
  store.replaceAt(static_cast<size_t>(store.indexOf(id)),
                  SavedFilter{id, "logs", {{rule(FilterRule::Ignore, {nameIs("*.txt")})}}});
  for (int slot : {0, 3}) {
    const Panel* panel = manager->slotPanel(slot);
    EXPECT_GE(panel->rowOfName("b.log"), 0) << slot;
    EXPECT_EQ(panel->rowOfName("a.txt"), -1) << slot;
  }

  GlobalFilter::instance().assign({rule(FilterRule::Recolour, {nameIs("*.log")}, kRed)});
  for (int slot : {0, 3}) {
    const Panel* panel = manager->slotPanel(slot);
    const int row = panel->rowOfName("b.log");
    ASSERT_GE(row, 0) << slot;
    EXPECT_EQ(panel->model()->rowColour(static_cast<size_t>(row)), kRed) << slot;
  }

  // A manager that goes leaves the stores silent rather than calling into it.
  manager.reset();
  GlobalFilter::instance().assign({});
  store.replaceAll({});
}

}  // namespace
}  // namespace tsl
