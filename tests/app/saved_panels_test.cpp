// The panels in the settings document: a snapshot written and read back, the exact texts and
// defaults of each member, the tabs that are dropped, the shared tabs of older files, and a
// session.json written by the program before sort orders were kept.
#include "app/saved_panels.h"

#include "core/text.h"
#include "model/filter_store.h"
#include "support/build_tree.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tsl {
namespace {

using json = nlohmann::json;

std::vector<wxString> savedTabNames(const std::vector<PanelTab>& tabs) {
  std::vector<wxString> names;
  for (const PanelTab& tab : tabs) names.push_back(tab.name);
  return names;
}

// Written and read back, every stored field survives for the kinds a snapshot holds; an
// archive or search-results kind is stored as local and the Attributes memory not at all.
TEST(SavedPanels, ASnapshotReadsBackAsWritten) {
  const std::vector<PanelTab> tabs = {
      {0, "Docs", wxString(), 7}, {0, "Home", "/home/ann", 0}, {0, "Both", "/srv/ä b", 3}};
  struct Case {
    SourceKind source;
    wxString path;
    Presentation presentation;
    SortKey sort;
    int activeTab;
    SourceKind readSource;
  };
  const Case cases[] = {
      {SourceKind::Local,
       "/home/ann/ünïcode dir",
       Presentation::List,
       {2, false},
       1,
       SourceKind::Local},
      {SourceKind::Local, "/srv", Presentation::Icons, {1, true}, -1, SourceKind::Local},
      {SourceKind::Local, "/srv", Presentation::Tree, {3, false}, 0, SourceKind::Local},
      {SourceKind::Local, "/srv/a.txt", Presentation::View, {0, true}, 2, SourceKind::Local},
      {SourceKind::Local, "/srv/a.txt", Presentation::PlainView, {0, true}, -1, SourceKind::Local},
      {SourceKind::Local, "/srv/a.bin", Presentation::Hex, {0, true}, -1, SourceKind::Local},
      {SourceKind::Ftp, "", Presentation::List, {0, true}, -1, SourceKind::Ftp},
      {SourceKind::Network, "", Presentation::Icons, {0, true}, -1, SourceKind::Network},
      {SourceKind::DriveList,
       "/media/usb",
       Presentation::List,
       {0, true},
       -1,
       SourceKind::DriveList},
      {SourceKind::Archive, "/srv", Presentation::List, {0, true}, -1, SourceKind::Local},
      {SourceKind::SearchResults, "/srv", Presentation::List, {0, true}, -1, SourceKind::Local},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source) * 10 + static_cast<int>(c.presentation));
    PanelSnapshot written;
    written.source = c.source;
    written.path = c.path;
    written.presentation = c.presentation;
    written.sortKey = c.sort;
    written.activeTab = c.activeTab;
    written.tabs = tabs;
    written.attributesKind = 1;
    written.attributesPaths = {"/srv/a"};
    const json object = snapshotToJson(written);
    EXPECT_FALSE(object.contains("attributes"));
    // Through the written text, as the settings file carries it.
    const PanelSnapshot read = snapshotFromJson(json::parse(object.dump()));
    PanelSnapshot expected = written;
    expected.source = c.readSource;
    expected.attributesKind = 0;
    expected.attributesPaths.clear();
    EXPECT_TRUE(sameSnapshot(read, expected)) << object.dump();
  }
}

TEST(SavedPanels, MembersAreWrittenInTheirExactForm) {
  PanelSnapshot shot;
  shot.source = SourceKind::Network;
  shot.tabs = {{0, "Filter only", wxString(), 9}, {0, "Folder only", "/tmp", 0}};
  shot.sortKey = {3, false};
  const json object = snapshotToJson(shot);
  EXPECT_EQ(object, json::parse(R"({"source": "network", "path": "", "presentation": "list",
      "activeTab": -1, "sort": "modified", "ascending": false,
      "tabs": [{"name": "Filter only", "filter": 9}, {"name": "Folder only", "path": "/tmp"}]})"));
}

// Texts compare exactly; absent members take their defaults; damaged tabs are dropped.
TEST(SavedPanels, ReadingTakesDefaultsAndExactTexts) {
  const struct {
    const char* what;
    const char* text;
    SourceKind source;
    Presentation presentation;
    SortKey sort;
    std::vector<wxString> tabs;
  } cases[] = {
      {"an empty object takes the shared tabs of an older file",
       "{}",
       SourceKind::Local,
       Presentation::List,
       {0, true},
       {"Shared"}},
      {"capitals are other texts",
       R"({"presentation": "Hex", "sort": "Size", "source": "FTP"})",
       SourceKind::Local,
       Presentation::List,
       {0, true},
       {"Shared"}},
      {"an archive source reads as local",
       R"({"source": "archive", "presentation": "plainview"})",
       SourceKind::Local,
       Presentation::PlainView,
       {0, true},
       {"Shared"}},
      {"drives and extension",
       R"({"source": "drives", "sort": "extension", "ascending": false})",
       SourceKind::DriveList,
       Presentation::List,
       {1, false},
       {"Shared"}},
      {"tabs that cannot be kept are dropped",
       R"({"tabs": [{"name": "", "path": "/a"}, {"name": "Bare"}, 5, [], {"name": "F", "filter": 7},
                    {"name": "P", "path": "/p"}, {"name": "Neg", "filter": -3}]})",
       SourceKind::Local,
       Presentation::List,
       {0, true},
       {"F", "P"}},
      {"tabs that are not an array give none",
       R"({"tabs": {"name": "X", "path": "/x"}})",
       SourceKind::Local,
       Presentation::List,
       {0, true},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelSnapshot read = snapshotFromJson(json::parse(c.text), {{0, "Shared", "/s", 0}});
    EXPECT_EQ(read.source, c.source);
    EXPECT_EQ(read.presentation, c.presentation);
    EXPECT_EQ(read.sortKey, c.sort);
    EXPECT_EQ(read.activeTab, -1);
    EXPECT_TRUE(read.path.empty());
    EXPECT_EQ(savedTabNames(read.tabs), c.tabs);
  }
  const std::vector<PanelTab> tabs = tabsFromJson(json::parse(R"([{"name": "F", "filter": 7}])"));
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].filterId, 7u);
  EXPECT_EQ(tabs[0].id, 0u);
}

// A member of the wrong type, null included, raises the JSON library's type error.
TEST(SavedPanels, AMemberOfTheWrongTypeRaises) {
  for (const char* text :
       {R"({"ascending": 1})", R"({"path": null})", R"({"source": 2})", R"({"activeTab": "1"})",
        R"({"presentation": ["list"]})", R"({"tabs": [{"name": 3, "path": "/a"}]})",
        R"({"tabs": [{"name": "A", "filter": "7"}]})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(snapshotFromJson(json::parse(text)), json::type_error);
  }
}

// Older files kept one tab list for all panels with inline rules: colouring rules join the
// global filter, the others become a saved filter the tab names.
TEST(SavedPanels, SharedTabsOfOlderFilesBecomeTabsSavedFiltersAndColourRules) {
  SavedFilterStore& store = SavedFilterStore::instance();
  store.replaceAll({});
  SavedFilter taken;
  taken.name = "Pictures";
  store.add(taken);
  GlobalFilter::instance().assign({FilterRule{"Existing", true, FilterRule::Recolour, {}, {}}});

  // Each inline rule is written as its name and action only, for this test's reader.
  const InlineRulesReader readRules = [](const json& value) {
    std::vector<FilterRule> rules;
    for (const json& rule : value) {
      FilterRule read;
      read.name = wxString::FromUTF8(rule.at("name").get<std::string>());
      read.action = rule.at("colour").get<bool>() ? FilterRule::Recolour : FilterRule::Include;
      rules.push_back(read);
    }
    return rules;
  };
  const json shared = json::parse(R"([
      {"name": "Pictures", "path": "/p", "filter": [{"name": "png", "colour": false},
                                                   {"name": "red", "colour": true}]},
      {"name": "Only colours", "filter": [{"name": "blue", "colour": true}]},
      {"name": "Plain", "path": "/plain"},
      "not an object"])");
  const std::vector<PanelTab> tabs = sharedTabsFromJson(shared, readRules);

  ASSERT_EQ(savedTabNames(tabs), (std::vector<wxString>{"Pictures", "Plain"}));
  ASSERT_EQ(store.filters.size(), 2u);
  EXPECT_EQ(store.filters[1].name, "Pictures 2");
  EXPECT_EQ(tabs[0].filterId, static_cast<std::uint64_t>(store.filters[1].id));
  EXPECT_EQ(tabs[1].filterId, 0u);
  std::vector<wxString> colours;
  for (const FilterRule& rule : GlobalFilter::instance().filter.rules) colours.push_back(rule.name);
  EXPECT_EQ(colours, (std::vector<wxString>{"Existing", "red", "blue"}));

  store.replaceAll({});
  GlobalFilter::instance().assign({});
}

// The session.json that the program wrote before it kept sort orders, with tabs, tab filters,
// three layouts' slots, a hidden panel on a folder that is gone and two placeholders.
TEST(SavedPanels, ASessionWrittenBeforeSortOrdersWereKeptStillLoads) {
  const std::filesystem::path fixture =
      tsl::test::sourceDir() / "tests" / "app" / "fixtures" / "session-before-sort.json";
  std::ifstream in(fixture);
  ASSERT_TRUE(in) << fixture;
  std::stringstream text;
  text << in.rdbuf();
  const json document = json::parse(text.str());
  const std::string home = "/tmp/tsl-session-fixture/home";
  const auto at = [&](const char* relative) { return wxString::FromUTF8(home + relative); };

  const SavedPanels saved = readSavedPanels(document, nullptr);
  EXPECT_EQ(saved.layout, kLayoutThreeLeftWide);
  EXPECT_EQ(saved.activeIndex(), 1);
  ASSERT_EQ(saved.snapshots.size(), 3u);
  const PanelSnapshot& first = saved.snapshots[0];
  EXPECT_EQ(first.path, at("/pics"));
  EXPECT_EQ(first.presentation, Presentation::List);
  EXPECT_EQ(first.sortKey, (SortKey{0, true}));
  EXPECT_EQ(first.activeTab, 1);
  EXPECT_EQ(savedTabNames(first.tabs), (std::vector<wxString>{"Alpha", "Pictures", "Only docs"}));
  EXPECT_EQ(first.tabs[1].filterId, 3u);
  EXPECT_EQ(first.tabs[2].filterId, 5u);
  EXPECT_TRUE(first.tabs[2].directory.empty());
  EXPECT_EQ(saved.snapshots[1].presentation, Presentation::Icons);

  std::vector<std::string> keys;
  for (const auto& [key, shot] : saved.slotSnapshots) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"quad-bl", "quad-br", "quad-tl", "quad-tr", "tall-l",
                                            "tall-r", "wide-t"}));
  EXPECT_EQ(saved.slotSnapshots.at("tall-r").presentation, Presentation::Tree);
  EXPECT_EQ(saved.slotSnapshots.at("tall-r").activeTab, 0);
  EXPECT_EQ(saved.slotSnapshots.at("quad-tl").path, at("/gone/deeper"));
  EXPECT_EQ(saved.slotSnapshots.at("quad-tl").presentation, Presentation::Hex);
  EXPECT_EQ(saved.slotSnapshots.at("quad-bl").source, SourceKind::Network);
  EXPECT_EQ(saved.slotSnapshots.at("wide-t").source, SourceKind::Ftp);
  EXPECT_EQ(saved.slotSnapshots.at("wide-t").tabs[0].filterId, 5u);

  // Written again, each snapshot is the old object with the sort order added.
  for (const auto& [key, shot] : saved.slotSnapshots) {
    SCOPED_TRACE(key);
    json expected = document["panelSlots"][key];
    expected["sort"] = "name";
    expected["ascending"] = true;
    EXPECT_EQ(snapshotToJson(shot), expected);
  }
}

// The folder listed ahead at start-up is the active panel's local folder; other sources show
// none of their own.
TEST(SavedPanels, TheFirstFolderIsTheActivePanelsLocalFolder) {
  const json drives = {{"panels", {{{"source", "drives"}, {"path", "/media"}}}}};
  EXPECT_EQ(firstDirectoryOf(drives), wxGetHomeDir());
  const json local = {{"panels", {{{"source", "local"}, {"path", "/media"}}}}};
  EXPECT_EQ(firstDirectoryOf(local), "/media");
  // Every snapshot in a content presentation: the first is shown as a list.
  const json content = {{"panels", {{{"presentation", "hex"}}, {{"presentation", "view"}}}}};
  const SavedPanels saved = readSavedPanels(content, nullptr);
  ASSERT_EQ(saved.snapshots.size(), 2u);
  EXPECT_EQ(saved.snapshots[0].presentation, Presentation::List);
  EXPECT_EQ(saved.snapshots[1].presentation, Presentation::View);
}

}  // namespace
}  // namespace tsl
