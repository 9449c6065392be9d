// Damaged and hostile settings files at start-up: the main window still comes up, applies what
// it can in the restore's order, logs what it passed over, and its save on close keeps the
// sections it could not apply as the file had them.
#include "app/main_frame_fixture.h"
#include "core/history_list.h"
#include "model/filter_store.h"
#include "model/find_files_fields.h"
#include "panel/layout.h"
#include "support/own_mounts.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>
#include <wx/log.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tsl {
namespace {

using nlohmann::json;

// Keeps the debug records the main window writes while it lives.
class RestoreDebugLines : public wxLog {
 public:
  RestoreDebugLines() : previous_(wxLog::SetActiveTarget(this)), level_(wxLog::GetLogLevel()) {
    wxLog::SetLogLevel(wxLOG_Max);
  }
  ~RestoreDebugLines() override {
    wxLog::SetLogLevel(level_);
    wxLog::SetActiveTarget(previous_);
  }
  RestoreDebugLines(const RestoreDebugLines&) = delete;
  RestoreDebugLines& operator=(const RestoreDebugLines&) = delete;

  bool has(const std::string& text) const {
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string all() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  std::vector<std::string> lines;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
    if (level == wxLOG_Debug) lines.push_back(toUtf8(message));
  }

 private:
  wxLog* previous_;
  wxLogLevel level_;
};

json restoredPlace(const wxString& path) {
  return {{"source", "local"}, {"path", toUtf8(path)}, {"presentation", "list"}};
}

class SessionRestoreTest : public MainFrameTest {
 protected:
  // A session as a user leaves it: every section the restore applies, each with a value that
  // differs from its default.
  json wholeSession() {
    return {
        {"version", 1},
        {"warnElevated", false},
        {"window", {{"x", 40}, {"y", 30}, {"w", 1000}, {"h", 640}}},
        {"viewerText", {{"w", 700}, {"h", 500}}},
        {"editor", {{"w", 900}, {"h", 600}}},
        {"panels", {restoredPlace(home() + "/alpha"), restoredPlace(home() + "/beta")}},
        {"layout", "2LR"},
        {"active", 1},
        {"splitters", {0.3}},
        {"activeByLayout", {{"4Q", 3}}},
        {"splittersByLayout", {{"3LW", {0.4, 0.6}}}},
        {"history", {toUtf8(home() + "/alpha"), toUtf8(home() + "/beta")}},
        {"renameHistory", {"old name", "new name"}},
        {"linkHistory", {"/a/link"}},
        {"filters", json::parse(R"([{"id": 4, "name": "Texts", "rules": [{"name": "texts",
            "enabled": true, "action": "include", "rules": [{"kind": "name",
            "mask": "*.txt"}]}]}])")},
        {"colours", json::parse(R"([{"name": "logs", "enabled": true, "action": "recolour",
            "colour": "#C04000", "rules": [{"kind": "name", "mask": "*.log"}]}])")},
        {"findFiles", {{"nameMatch", "*.cpp"}, {"textInclude", "restore"}, {"typeDir", false}}},
    };
  }
  // Everything the restore may set, back at the defaults of a fresh process.
  void forgetRestoredState() {
    for (int kind = 0; kind < kHistoryKindCount; ++kind) {
      HistoryList::get(static_cast<HistoryKind>(kind)).assign({});
    }
    SavedFilterStore::instance().replaceAll({});
    GlobalFilter::instance().assign({});
    rememberedFindFields() = FindFilesFields();
  }
  std::vector<std::string> savedFilterNames() {
    std::vector<std::string> names;
    for (const SavedFilter& filter : SavedFilterStore::instance().filters) {
      names.push_back(toUtf8(filter.name));
    }
    return names;
  }

  void writeSession(const std::string& text) { std::ofstream(sessionFile()) << text; }
  json savedSession() {
    return json::parse(test::readFile(sessionFile().string()), nullptr, false);
  }
  std::vector<std::string> history(HistoryKind kind) {
    std::vector<std::string> texts;
    for (const wxString& entry : HistoryList::get(kind).entries()) texts.push_back(toUtf8(entry));
    return texts;
  }
};

// Each case damages one section of a whole session. What comes before and after the damaged
// section in the restore's order is still applied; the damaged section keeps its default and
// the file keeps its value.
TEST_F(SessionRestoreTest, ADamagedSectionCostsThatSectionOnly) {
  struct Case {
    const char* what;
    std::function<void(json&)> damage;
    // The sections that must not be applied (their keys keep their file values after a save).
    std::vector<std::string> lost;
    // Those passed over because the panels they belong with were lost.
    std::vector<std::string> skipped;
  };
  const Case cases[] = {
      {"window position of the wrong type",
       [](json& d) { d["window"]["x"] = "left"; },
       {"window"},
       {}},
      {"remembered size with a null side",
       [](json& d) { d["editor"]["h"] = nullptr; },
       {"editor"},
       {}},
      {"a panel's place is a number",
       [](json& d) { d["panels"][1]["path"] = 7; },
       {"panels"},
       {"layout", "active", "splitters", "activeByLayout", "splittersByLayout", "history",
        "renameHistory", "linkHistory", "findFiles"}},
      {"a panel's active tab is null",
       [](json& d) { d["panels"][0]["activeTab"] = nullptr; },
       {"panels"},
       {"layout", "active", "history", "renameHistory", "findFiles"}},
      {"a tab's name is an object",
       [](json& d) {
         d["panels"][0]["tabs"] = json::array({{{"name", {{"x", 1}}}, {"path", "/"}}});
       },
       {"panels"},
       {"history", "findFiles"}},
      {"a saved filter's name is a number",
       [](json& d) { d["filters"][0]["name"] = 5; },
       {"filters"},
       {}},
      {"a colour rule's flag is text",
       [](json& d) { d["colours"][0]["enabled"] = "yes"; },
       {"colours"},
       {}},
      {"a Find Files flag is null",
       [](json& d) { d["findFiles"]["typeDir"] = nullptr; },
       {"findFiles"},
       {}},
      {"the active index is text", [](json& d) { d["active"] = "1"; }, {"active"}, {}},
      {"the layout is a number", [](json& d) { d["layout"] = 6; }, {"layout"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetRestoredState();
    json document = wholeSession();
    c.damage(document);
    writeSession(document.dump(2));
    {
      RestoreDebugLines log;
      open();
      EXPECT_TRUE(log.has("session ignored: ")) << log.all();
      const bool panelsLost = !c.skipped.empty();
      if (!c.skipped.empty()) {
        EXPECT_TRUE(log.has("session not restored: ")) << log.all();
        for (const std::string& key : c.skipped) {
          EXPECT_TRUE(log.has(key)) << key << "\n" << log.all();
        }
      }
      const json state = frame->session().capture();
      const auto restored = [&](const char* key) {
        return std::find(c.lost.begin(), c.lost.end(), key) == c.lost.end() &&
               std::find(c.skipped.begin(), c.skipped.end(), key) == c.skipped.end();
      };
      // The sections before the panels.
      if (restored("viewerText")) {
        EXPECT_EQ(state["viewerText"], document["viewerText"]);
      }
      if (restored("editor")) {
        EXPECT_EQ(state["editor"], document["editor"]);
      } else {
        EXPECT_FALSE(state.contains("editor"));
      }
      // Saved filters and colour rules come before the panels.
      if (restored("filters")) {
        EXPECT_EQ(savedFilterNames(), std::vector<std::string>{"Texts"});
        EXPECT_EQ(SavedFilterStore::instance().filters.front().id, 4);
      } else {
        EXPECT_TRUE(savedFilterNames().empty());
      }
      EXPECT_EQ(GlobalFilter::instance().filter.rules.size(), restored("colours") ? 1u : 0u);
      // The Find Files fields come last; a damaged member keeps those read before it.
      if (restored("findFiles")) {
        EXPECT_EQ(toUtf8(rememberedFindFields().nameMatch), "*.cpp");
        EXPECT_FALSE(rememberedFindFields().typeDir);
      } else {
        EXPECT_TRUE(rememberedFindFields().typeDir);
      }
      // The panels and what belongs with them.
      if (panelsLost) {
        EXPECT_EQ(panels().panelAt(0)->modelPath(), home());
        EXPECT_EQ(panels().activeIndex(), 0);
        EXPECT_EQ(history(HistoryKind::Rename), std::vector<std::string>());
      } else {
        EXPECT_EQ(panels().panelAt(0)->modelPath(), home() + "/alpha");
        EXPECT_EQ(panels().panelAt(1)->modelPath(), home() + "/beta");
        EXPECT_EQ(history(HistoryKind::Rename), (std::vector<std::string>{"old name", "new name"}));
        EXPECT_EQ(state["activeByLayout"]["4Q"], 3);
        EXPECT_EQ(state["splittersByLayout"]["3LW"], document["splittersByLayout"]["3LW"]);
        EXPECT_EQ(state["active"], restored("active") ? 1 : 0);
      }
      close();
    }
    // Nothing the restore did not apply is lost on disk. The window's geometry and its panels
    // are the exception: what the window shows replaces them as soon as it differs from what
    // the damaged value gave.
    const json saved = savedSession();
    ASSERT_TRUE(saved.is_object());
    for (const std::string& key : c.lost) {
      if (key != "window" && key != "panels") {
        EXPECT_EQ(saved[key], document[key]) << key;
      }
    }
    for (const std::string& key : c.skipped) EXPECT_EQ(saved[key], document[key]) << key;
    EXPECT_EQ(saved["renameHistory"], document["renameHistory"]);
    EXPECT_EQ(saved["linkHistory"], document["linkHistory"]);
  }
}

// Files that are damaged as a whole, and sections that are hostile rather than mistaken.
TEST_F(SessionRestoreTest, HostileFilesStartTheWindowAndKeepWhatTheUserHad) {
  const std::string whole = wholeSession().dump(2);
  json bigHistory = wholeSession();
  bigHistory["renameHistory"] = json::array();
  for (int i = 0; i < 100000; ++i) bigHistory["renameHistory"].push_back(std::to_string(i));
  json bigPanels = wholeSession();
  for (int i = 0; i < 20000; ++i) bigPanels["panels"].push_back(restoredPlace(home()));
  json bigTabs = wholeSession();
  bigTabs["panels"][0]["tabs"] = json::array();
  for (int i = 0; i < 100000; ++i) {
    bigTabs["panels"][0]["tabs"].push_back({{"name", std::to_string(i)}, {"path", toUtf8(home())}});
  }
  json bigSplitters = wholeSession();
  bigSplitters["splitters"] = std::vector<double>(100000, 0.5);
  json gone = wholeSession();
  gone["panels"][1]["path"] = toUtf8(home() + "/beta/gone/deeper");
  json badBytes = wholeSession();
  badBytes["renameHistory"] = {"caf__", "new name"};
  badBytes["filters"][0]["name"] = "Texts__";
  std::string badBytesText = badBytes.dump();
  badBytesText.replace(badBytesText.find("caf__"), 5, "caf\xe9\xff");
  badBytesText.replace(badBytesText.find("Texts__"), 7, "Texts\xe9");

  struct Case {
    const char* what;
    std::string text;
    bool restored;   // the panels and histories come back
    bool keptAside;  // the file is copied aside and the user told
    wxString secondPanel;
  };
  const Case cases[] = {
      {"empty file", "", false, false, home()},
      {"not JSON", "version = 1\n[panels]\n", false, true, home()},
      {"truncated", whole.substr(0, whole.size() / 2), false, true, home()},
      {"array root", "[" + whole + "]", false, true, home()},
      {"nested far too deep",
       whole.substr(0, whole.size() - 1) + ", \"deep\": " + std::string(100000, '[') +
           std::string(100000, ']') + "}",
       false, true, home()},
      {"100,000 history entries", bigHistory.dump(), true, false, home() + "/beta"},
      {"20,000 panels", bigPanels.dump(), true, false, home() + "/beta"},
      {"100,000 tabs on one panel", bigTabs.dump(), true, false, home() + "/beta"},
      {"100,000 sash fractions", bigSplitters.dump(), true, false, home() + "/beta"},
      {"a folder that no longer exists", gone.dump(), true, false, home() + "/beta"},
      {"bytes that are not UTF-8", badBytesText, true, false, home() + "/beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forgetRestoredState();
    for (const auto& entry : fs::directory_iterator(sessionFile().parent_path())) {
      if (entry.path().filename().string().rfind("session.json.broken-", 0) == 0)
        fs::remove(entry.path());
    }
    writeSession(c.text);
    MessageCatcher notices;
    open();
    // As the application does once the window is up.
    frame->session().showUnreadableNotice();
    ASSERT_TRUE(allSettled());
    EXPECT_EQ(panels().panelAt(1)->modelPath(), c.secondPanel);
    if (c.restored) {
      EXPECT_EQ(panels().activeIndex(), 1);
      EXPECT_EQ(history(HistoryKind::Rename).size(),
                std::string(c.what) == "100,000 history entries" ? 50u : 2u);
    } else {
      EXPECT_TRUE(history(HistoryKind::Rename).empty());
    }
    if (std::string(c.what) == "bytes that are not UTF-8") {
      // Each stray byte stands for the Windows-1252 character it is there.
      EXPECT_EQ(history(HistoryKind::Rename).front(), "caf\u00e9\u00ff");
      EXPECT_EQ(savedFilterNames(), std::vector<std::string>{"Texts\u00e9"});
    }
    if (std::string(c.what) == "100,000 tabs on one panel") {
      // More than anyone uses is damage: the first ones are taken, and the window starts.
      ASSERT_EQ(panels().panelAt(0)->tabBar().tabs().size(), 256u);
      EXPECT_EQ(panels().panelAt(0)->tabBar().tabs()[255].name, "255");
    }
    if (std::string(c.what) == "100,000 sash fractions") {
      // Counts that fit no layout are no fractions: the sashes stay where they were.
      const json state = frame->session().capture();
      EXPECT_EQ(state["splitters"], json::array({0.5}));
    }
    if (c.keptAside) {
      ASSERT_TRUE(test::waitFor([&] { return notices.count == 1; }));
      EXPECT_TRUE(notices.text.Contains("session.json.broken-")) << notices.text;
    }
    close();
    EXPECT_EQ(notices.count, c.keptAside ? 1 : 0);
    bool copied = false;
    for (const auto& entry : fs::directory_iterator(sessionFile().parent_path())) {
      if (entry.path().filename().string().rfind("session.json.broken-", 0) != 0) continue;
      copied = true;
      EXPECT_EQ(test::readFile(entry.path().string()), c.text);
    }
    EXPECT_EQ(copied, c.keptAside);
    const json saved = savedSession();
    ASSERT_TRUE(saved.is_object()) << test::readFile(sessionFile().string());
    if (c.restored) {
      EXPECT_EQ(saved["linkHistory"], wholeSession()["linkHistory"]);
      EXPECT_EQ(saved["layout"], "2LR");
      EXPECT_EQ(saved["editor"], wholeSession()["editor"]);
    }
  }
}

// A panel restored to a folder on a drive that is no longer mounted shows the nearest folder
// that still exists: the mount point, left empty once the drive is gone.
TEST_F(SessionRestoreTest, APanelOnAnUnmountedDriveFallsBackToTheNearestFolderLeft) {
  if (!test::kOwnMounts) GTEST_SKIP() << "needs root for a mount of its own";
  const fs::path drive = fs::path(toFileName(home())) / "drive";
  fs::create_directories(drive);
  {
    test::TestMount mount(test::TestMount::Kind::Tmpfs, drive.string(), "size=1m");
    ASSERT_TRUE(mount.mounted());
    fs::create_directories(drive / "photos" / "2024");
    json document = wholeSession();
    document["panels"][1] = restoredPlace(fromFileName((drive / "photos" / "2024").string()));
    writeSession(document.dump());
    open();
    EXPECT_EQ(panels().panelAt(1)->modelPath(), fromFileName((drive / "photos" / "2024").string()));
    close();
  }
  ASSERT_FALSE(fs::exists(drive / "photos"));
  open();
  EXPECT_EQ(panels().panelAt(1)->modelPath(), fromFileName(drive.string()));
  EXPECT_EQ(panels().panelAt(0)->modelPath(), home() + "/alpha");
  EXPECT_EQ(panels().activeIndex(), 1);
  close();
}

}  // namespace
}  // namespace tsl
