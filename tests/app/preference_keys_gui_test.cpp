// Every preference key of session.json against the real main window and its Preferences dialog:
// a value written into the file before the window starts is what the dialog shows, a change
// made in the dialog with real clicks and keys is the process-wide value at once and the file's
// value after the dialog closes, and values out of range come back within it.
#include "app/config_dialog.h"
#include "app/main_frame_fixture.h"
#include "core/font_zoom.h"
#include "core/preferences.h"
#include "session/appearance.h"
#include "session/preference_section.h"
#include "support/key_script.h"
#include "support/screen_pixels.h"
#include "support/ui_actions.h"
#include "ui/colours.h"
#include "ui/toggle_switch.h"

#include <nlohmann/json.hpp>
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status, ...) would clash with the headers above. With them
// this file compiles on its own.
#include "app/x_desktop.h"
#include <X11/keysym.h>

namespace tsl {
namespace {

using nlohmann::json;

ConfigDialog* prefKeysDialog() { return test::focusedModal<ConfigDialog>(); }

json prefKeysSavedFile() {
  std::ifstream in(sessionFile());
  return json::parse(in, nullptr, false);
}

// The dialog's windows in window order, depth first: a control follows the label before it.
void prefKeysFlatten(wxWindow* window, std::vector<wxWindow*>& out) {
  out.push_back(window);
  for (wxWindow* child : window->GetChildren()) prefKeysFlatten(child, out);
}

std::vector<wxWindow*> prefKeysWindows() {
  std::vector<wxWindow*> all;
  if (ConfigDialog* dialog = prefKeysDialog()) prefKeysFlatten(dialog, all);
  return all;
}

// A check box or radio button by its label.
template <class Control>
Control* prefKeysLabelled(const char* label) {
  for (wxWindow* window : prefKeysWindows()) {
    auto* control = dynamic_cast<Control*>(window);
    if (control && control->GetLabel() == wxString::FromUTF8(label)) return control;
  }
  return nullptr;
}

// The first control of its kind after the text label naming it in the label's row: a row may
// hold two labelled controls of one kind.
template <class Control>
Control* prefKeysAfterLabel(const char* label) {
  for (wxWindow* window : prefKeysWindows()) {
    auto* text = dynamic_cast<wxStaticText*>(window);
    if (!text || text->GetLabel() != wxString::FromUTF8(label)) continue;
    wxSizer* row = text->GetContainingSizer();
    if (!row) return nullptr;
    bool afterLabel = false;
    for (wxSizerItem* item : row->GetChildren()) {
      afterLabel = afterLabel || item->GetWindow() == text;
      if (auto* control = dynamic_cast<Control*>(item->GetWindow()); afterLabel && control)
        return control;
    }
  }
  return nullptr;
}

wxTextCtrl* prefKeysTerminalField() {
  for (wxWindow* window : prefKeysWindows()) {
    auto* field = dynamic_cast<wxTextCtrl*>(window);
    if (field && !field->IsMultiLine() && !dynamic_cast<wxSpinCtrl*>(window->GetParent()))
      return field;
  }
  return nullptr;
}

wxTextCtrl* prefKeysCollapseField() {
  for (wxWindow* window : prefKeysWindows()) {
    auto* field = dynamic_cast<wxTextCtrl*>(window);
    if (field && field->IsMultiLine()) return field;
  }
  return nullptr;
}

// Selects the notebook page that holds window, as a click on its tab does.
void prefKeysShowPageOf(wxWindow* window) {
  for (wxWindow* page = window; page && page->GetParent(); page = page->GetParent()) {
    if (auto* notebook = dynamic_cast<wxNotebook*>(page->GetParent())) {
      const int index = notebook->FindPage(page);
      if (index != wxNOT_FOUND && notebook->GetSelection() != index) notebook->SetSelection(index);
      return;
    }
  }
}

// Clicks window at a fraction of its width: a switch takes the side the click lands on.
void prefKeysClickAt(wxWindow* window, double fraction) {
  wxUIActionSimulator sim;
  const wxRect rect = window->GetScreenRect();
  sim.MouseMove(rect.GetLeft() + static_cast<int>(rect.GetWidth() * fraction),
                rect.GetTop() + rect.GetHeight() / 2);
  test::pumpEvents();
  sim.MouseClick();
}

// How a row reaches its control and what the control stands for as a value of the file.
struct PrefKeysControl {
  std::function<wxWindow*()> find;
  std::function<json(wxWindow*)> shown;
  // A click at this fraction of the width changes the value; or text typed over the content.
  double clickAt = 0.5;
  const char* typed = nullptr;
};

PrefKeysControl prefKeysCheck(const char* label) {
  return {[label] { return prefKeysLabelled<wxCheckBox>(label); },
          [](wxWindow* w) { return json(static_cast<wxCheckBox*>(w)->GetValue()); }};
}

// A group of radio buttons; shows the stored text of the selected one. The row clicks target.
PrefKeysControl prefKeysRadios(std::vector<std::pair<const char*, const char*>> labelsToTexts,
                               const char* target) {
  return {[target] { return prefKeysLabelled<wxRadioButton>(target); },
          [labelsToTexts](wxWindow*) {
            json selected;
            for (const auto& [label, text] : labelsToTexts) {
              wxRadioButton* radio = prefKeysLabelled<wxRadioButton>(label);
              if (radio && radio->GetValue()) selected = selected.is_null() ? json(text) : json();
            }
            return selected;
          }};
}

// A switch whose two sides stand for off and on texts (or booleans).
PrefKeysControl prefKeysSwitch(const char* label, json off, json on, double clickAt) {
  return {[label] { return prefKeysAfterLabel<ToggleSwitch>(label); },
          [off, on](wxWindow* w) { return static_cast<ToggleSwitch*>(w)->getValue() ? on : off; },
          clickAt};
}

PrefKeysControl prefKeysSpin(const char* label, const char* typed) {
  return {[label] { return prefKeysAfterLabel<wxSpinCtrl>(label); },
          [](wxWindow* w) { return json(static_cast<wxSpinCtrl*>(w)->GetValue()); }, 0.5, typed};
}

// One preference key: the value written into the file, the control that shows it (none for the
// keys the dialog has no control for), the value a change through the control gives, the
// process-wide value, and what the file holds after the save when it differs from the change.
struct PrefKeysRow {
  const char* key;
  json stored;
  std::optional<PrefKeysControl> control;
  json changed;
  std::function<json()> inForce;
  std::optional<json> saved = std::nullopt;
};

json prefKeysText(const char* text) { return json(text); }

std::vector<PrefKeysRow> prefKeysRows() {
  using C = std::optional<PrefKeysControl>;
  const C none;
  std::vector<PrefKeysRow> rows = {
      {"fontDelta", 3, none, 3, [] { return json(fontOffset(FontScope::Panels)); }},
      {"viewerFontDelta", 2, none, 2, [] { return json(fontOffset(FontScope::Viewers)); }},
      {"hexFontDelta", -2, none, -2, [] { return json(fontOffset(FontScope::Hex)); }},
      {"primaryFontSize", 14, prefKeysSpin("Primary Font Size:", "16"), 16,
       [] { return json(primaryFontSize); }},
      {"tabFontSize", 20, prefKeysSpin("Tab Font Size:", "12"), 12,
       [] { return json(tabFontSizeInForce()); }, json(14)},
      {"dialogFontSize", 7, prefKeysSpin("Dialog Font Size:", "18"), 18,
       [] { return json(dialogFontSizeInForce()); }, json(15)},
      // Turned off after the two sizes changed: the file then holds the sizes derived from the
      // primary size, 16 less 2 and less 1.
      {"individualFontSizes", true, prefKeysCheck("Individual Font Sizes"), false,
       [] { return json(individualFontSizes); }},
      {"fullDiskAccessAdvised", true, none, true, [] { return json(); }},
      {"compactListings", false, none, false, [] { return json(compactListings); }},
      {"fixedWidthName", false, prefKeysCheck("Filename Font is Fixed Width"), true,
       [] { return json(fixedWidthName); }},
      {"summaryLine", false, prefKeysCheck("File Panel Includes Summary Line"), true,
       [] { return json(summaryLine); }},
      {"functionBarMode", "modern",
       prefKeysRadios({{"Off", "off"}, {"Classic", "classic"}, {"Modern", "modern"}}, "Off"), "off",
       [] { return json(preferenceText(functionBarMode)); }},
      // The separator can be changed only while plain byte counts show.
      {"sizeGroupSeparator", true, prefKeysCheck("Use Group Separator"), false,
       [] { return json(sizeGroupSeparator); }},
      {"sizeDisplay", "machine",
       prefKeysSwitch("File Size Display:", prefKeysText("human"), prefKeysText("machine"), 0.2),
       "human", [] { return json(preferenceText(sizeDisplay)); }},
      {"liveUpdate", false, prefKeysCheck("Watch Directories for Changes"), true,
       [] { return json(liveUpdate); }},
      {"richTextDefault", false, prefKeysSwitch("Text Display Mode:", true, false, 0.2), true,
       [] { return json(richTextDefault); }},
      {"htmlFullRender", false, prefKeysSwitch("HTML Display Mode:", true, false, 0.2), true,
       [] { return json(htmlFullRender); }},
      {"toolbarEdge", "top", prefKeysRadios({{"Top", "top"}, {"Bottom", "bottom"}}, "Bottom"),
       "bottom", [] { return json(preferenceText(toolbarEdge)); }},
      {"toolbarPlacement", "right",
       prefKeysRadios({{"Left", "left"}, {"Middle", "middle"}, {"Right", "right"}}, "Middle"),
       "middle", [] { return json(preferenceText(toolbarPlacement)); }},
      {"historyNewestTop", true, prefKeysSwitch("Directory History Display:", false, true, 0.2),
       false, [] { return json(historyNewestTop); }},
      {"autoCollapseGit", false, prefKeysCheck("Auto-Collapse the Following Directories:"), true,
       [] { return json(autoCollapseGit); }},
      {"autoAcceptCompletion", true, prefKeysCheck("Auto-Accept Unique Completions"), false,
       [] { return json(autoAcceptCompletion); }},
      {"compareIncludePermissions", true,
       prefKeysCheck("Include Permissions in Directory Comparison"), false,
       [] { return json(compareIncludePermissions); }},
      {"deleteToTrash", false, prefKeysCheck("Delete to Trash"), true,
       [] { return json(deleteToTrash); }},
      {"warnElevated", false, prefKeysCheck("Warn When Running With Full Privileges"), true,
       [] { return json(warnElevated); }},
      {"showNetworkInDriveList", false, prefKeysCheck("Show Network in Drive List"), true,
       [] { return json(showNetworkInDriveList); }},
      {"appFolderEnterLaunches", false, none, false, [] { return json(appFolderEnterLaunches); }},
      {"enterOpensInternally", true,
       prefKeysRadios({{"Registered Application", "registered"}, {"Internal Viewer", "internal"}},
                      "Registered Application"),
       false, [] { return json(enterOpensInternally); }},
      {"optimizeWorkload", false, prefKeysCheck("Intelligently Optimize Workload"), true,
       [] { return json(optimizeWorkload); }},
      {"imageInfoX", 40, none, 40, [] { return json(imageInfoX); }},
      {"imageInfoY", -5, none, -5, [] { return json(imageInfoY); }},
      {"iconSize", "xlarge",
       prefKeysRadios({{"Small", "small"},
                       {"Normal", "normal"},
                       {"Large", "large"},
                       {"Extra Large", "xlarge"}},
                      "Small"),
       "small", [] { return json(preferenceText(iconSize)); }},
      {"iconThumbnails", false, prefKeysCheck("Use Content Thumbnails in Icon View"), true,
       [] { return json(iconThumbnails); }},
      {"listThumbnails", true, prefKeysCheck("Use Content Thumbnails in File List"), false,
       [] { return json(listThumbnails); }},
      {"autoCollapseDirs", json::array({".git", "build"}),
       PrefKeysControl{prefKeysCollapseField,
                       [](wxWindow* w) {
                         json list = json::array();
                         wxString text = static_cast<wxTextCtrl*>(w)->GetValue();
                         for (const wxString& line : wxSplit(text, '\n', '\0'))
                           list.push_back(std::string(line.utf8_str()));
                         return list;
                       },
                       0.5, "node_modules"},
       json::array({"node_modules"}),
       [] {
         json list = json::array();
         for (const wxString& pattern : autoCollapseDirs())
           list.push_back(std::string(pattern.utf8_str()));
         return list;
       }},
      {"terminalCommand", "xterm -e {}",
       PrefKeysControl{prefKeysTerminalField,
                       [](wxWindow* w) {
                         return json(
                             std::string(static_cast<wxTextCtrl*>(w)->GetValue().utf8_str()));
                       },
                       0.5, "konsole --workdir {}"},
       "konsole --workdir {}", [] { return json(std::string(terminalCommand.utf8_str())); }},
      {"caseInsensitiveText", false, prefKeysCheck("Case Insensitive Normal Search"), true,
       [] { return json(caseInsensitiveText); }},
      {"caseInsensitiveRegex", true, prefKeysCheck("Case Insensitive Regex Search"), false,
       [] { return json(caseInsensitiveRegex); }},
      {"selectionMode", "classic",
       prefKeysSwitch("Selection Mode:", prefKeysText("system"), prefKeysText("classic"), 0.2),
       "system", [] { return json(preferenceText(selectionMode)); }},
      {"sortMode", "insensitive",
       prefKeysRadios({{"Case Sensitive (Upper First)", "upperFirst"},
                       {"Case Sensitive (Locale Defined)", "localeSensitive"},
                       {"Case Insensitive", "insensitive"},
                       {"Unsorted", "unsorted"}},
                      "Unsorted"),
       "unsorted", [] { return json(preferenceText(sortMode)); }},
      {"theme", "light",
       prefKeysRadios({{"System", "system"}, {"Light", "light"}, {"Dark", "dark"}}, "Dark"), "dark",
       [] { return json(preferenceText(theme)); }},
  };
  // The radio rows that stand for booleans.
  for (PrefKeysRow& row : rows) {
    if (std::string(row.key) != "enterOpensInternally") continue;
    row.control->shown = [](wxWindow*) {
      wxRadioButton* internal = prefKeysLabelled<wxRadioButton>("Internal Viewer");
      return json(internal && internal->GetValue());
    };
  }
  return rows;
}

// Every preference as a case found it, put back afterwards, with the toolkit following the
// desktop again.
class PrefKeysRestore {
 public:
  PrefKeysRestore() {
    writePreferenceSection(saved_, false);
    offsets_ = {fontOffset(FontScope::Panels), fontOffset(FontScope::Viewers),
                fontOffset(FontScope::Hex)};
  }
  ~PrefKeysRestore() {
    std::ofstream(toFileName(sessionPath())) << sessionText(saved_);
    SessionStore store(sessionPath());
    bool advised = false;
    readPreferenceSection(store, store.document(), advised);
    loadThemePreference(store);
    individualFontSizes = saved_.value("individualFontSizes", false);
    setFontOffset(FontScope::Panels, offsets_[0]);
    setFontOffset(FontScope::Viewers, offsets_[1]);
    setFontOffset(FontScope::Hex, offsets_[2]);
    imageInfoX = imageInfoY = -1;
    std::filesystem::remove(toFileName(sessionPath()));
    setAppAppearance(Theme::System);
  }

 private:
  json saved_ = json::object();
  std::array<int, 3> offsets_{};
};

// GTK takes GTK_THEME over the program's light or dark wish; the theme row needs the wish obeyed.
class PrefKeysNoGtkTheme {
 public:
  PrefKeysNoGtkTheme() {
    if (const char* was = std::getenv("GTK_THEME")) was_ = was;
    unsetenv("GTK_THEME");
  }
  ~PrefKeysNoGtkTheme() {
    if (was_) setenv("GTK_THEME", was_->c_str(), 1);
  }

 private:
  std::optional<std::string> was_;
};

class PreferenceKeysTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    restore_.emplace();
  }
  void TearDown() override {
    MainFrameTest::TearDown();
    restore_.reset();
  }

  // Writes the document as session.json and starts the main window from it, as the program's
  // start-up does: the theme first, then the window reads the rest.
  void startFrom(const json& document) {
    std::ofstream(sessionFile()) << document.dump(2);
    sessionStore().releaseDocument();
    loadThemePreference();
    open();
  }

  void withPreferences(std::vector<test::KeyScript::Step> steps) {
    test::KeyScript script(std::move(steps), std::chrono::seconds(60));
    press(WXK_F9);
    EXPECT_TRUE(test::waitFor([&] { return script.done() && !prefKeysDialog(); },
                              std::chrono::seconds(60)));
  }

 private:
  std::optional<PrefKeysRestore> restore_;
};

TEST_F(PreferenceKeysTest, TheDialogShowsTheFileAndItsChangesReachTheProcessAndTheFile) {
  PrefKeysNoGtkTheme obeyed;
  MessageCatcher messages;
  std::vector<PrefKeysRow> rows = prefKeysRows();
  json document = {{"version", 1}};
  for (const PrefKeysRow& row : rows) document[row.key] = row.stored;
  const json colours = json::array({"#FF0000", "#00FF00", "#0000FF", "#FFFF00"});
  document["panelColors"] = colours;
  startFrom(document);

  // Read at start-up: every key's value is the one in force.
  for (const PrefKeysRow& row : rows) {
    if (std::string(row.key) == "fullDiskAccessAdvised") continue;
    EXPECT_EQ(row.inForce(), row.stored) << row.key;
  }

  std::vector<test::KeyScript::Step> steps;
  std::vector<json> shown(rows.size());
  std::array<int, 4> swatchInk{};
  steps.push_back({[] { return prefKeysDialog() != nullptr; },
                   [&] {
                     for (std::size_t i = 0; i < rows.size(); ++i) {
                       if (!rows[i].control) continue;
                       wxWindow* control = rows[i].control->find();
                       shown[i] = control ? rows[i].control->shown(control) : json("no control");
                     }
                     prefKeysShowPageOf(prefKeysDialog()->colourSwatches()[0]);
                   }});
  // The swatches paint the colours read from the file.
  steps.push_back(
      {[] { return prefKeysDialog() && prefKeysDialog()->colourSwatches()[3]->IsShownOnScreen(); },
       [&] {
         for (int i = 0; i < 4; ++i) {
           const wxImage image = test::screenPixels(*prefKeysDialog()->colourSwatches()[i]);
           wxColour want;
           want.Set(wxString(colours[i].get<std::string>()));
           swatchInk[i] = test::pixelsNear(image, want, 10);
         }
       }});
  // Each change waits for the one before to be in force.
  std::function<bool()> previousDone = [] { return true; };
  for (PrefKeysRow& row : rows) {
    if (!row.control) continue;
    PrefKeysRow* r = &row;
    steps.push_back({[previousDone] { return prefKeysDialog() && previousDone(); },
                     [r] {
                       if (wxWindow* control = r->control->find()) prefKeysShowPageOf(control);
                     }});
    steps.push_back({[r] {
                       wxWindow* control = prefKeysDialog() ? r->control->find() : nullptr;
                       return control && control->IsShownOnScreen() && control->IsEnabled();
                     },
                     [r] {
                       wxWindow* control = r->control->find();
                       if (!r->control->typed) {
                         prefKeysClickAt(control, r->control->clickAt);
                         return;
                       }
                       control->SetFocus();
                     }});
    if (row.control->typed) {
      steps.push_back({[r] {
                         wxWindow* focus = wxWindow::FindFocus();
                         wxWindow* control = r->control->find();
                         return focus && control &&
                                (focus == control || focus->GetParent() == control);
                       },
                       [r] {
                         wxWindow* control = r->control->find();
                         if (auto* spin = dynamic_cast<wxSpinCtrl*>(control)) {
                           spin->SetSelection(-1, -1);
                         } else if (auto* field = dynamic_cast<wxTextCtrl*>(control)) {
                           field->SelectAll();
                         }
                         test::typeText(r->control->typed);
                       }});
    }
    previousDone = [r] { return r->inForce() == r->changed; };
  }
  steps.push_back({[previousDone] { return prefKeysDialog() && previousDone(); },
                   [] { test::pressKey(WXK_ESCAPE); }});
  withPreferences(std::move(steps));

  for (int i = 0; i < 4; ++i) EXPECT_GT(swatchInk[i], 20) << "swatch " << i << " " << colours[i];
  const json file = prefKeysSavedFile();
  ASSERT_TRUE(file.is_object());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PrefKeysRow& row = rows[i];
    SCOPED_TRACE(row.key);
    if (row.control) {
      EXPECT_EQ(shown[i], row.stored) << "shown";
      EXPECT_EQ(row.inForce(), row.saved.value_or(row.changed)) << "in force";
    }
    EXPECT_EQ(file[row.key], row.saved.value_or(row.changed)) << "in the file";
  }
  EXPECT_EQ(file["panelColors"], colours);
  EXPECT_EQ(messages.count, 0) << messages.text;
}

// Out-of-range numbers and unknown texts come back within their range: the dialog shows the
// value in force, and the file holds it once the window saves.
TEST_F(PreferenceKeysTest, ValuesOutOfRangeAreShownAndSavedWithinIt) {
  struct Clamped {
    const char* key;
    json stored;
    json inForce;
    std::function<json()> value;
    std::optional<PrefKeysControl> control = std::nullopt;
  };
  const std::vector<Clamped> rows = {
      {"fontDelta", 100, 40, [] { return json(fontOffset(FontScope::Panels)); }},
      {"viewerFontDelta", -20, -6, [] { return json(fontOffset(FontScope::Viewers)); }},
      {"hexFontDelta", 7.9, 7, [] { return json(fontOffset(FontScope::Hex)); }},
      {"primaryFontSize", 40, 32, [] { return json(primaryFontSize); },
       prefKeysSpin("Primary Font Size:", nullptr)},
      {"individualFontSizes", true, true, [] { return json(individualFontSizes); }},
      {"tabFontSize", 3, 6, [] { return json(tabFontSizeInForce()); },
       prefKeysSpin("Tab Font Size:", nullptr)},
      {"dialogFontSize", 99, 32, [] { return json(dialogFontSizeInForce()); },
       prefKeysSpin("Dialog Font Size:", nullptr)},
      {"functionBarMode", "Modern", "classic", [] { return json(preferenceText(functionBarMode)); },
       prefKeysRadios({{"Off", "off"}, {"Classic", "classic"}, {"Modern", "modern"}}, "Off")},
      {"sizeDisplay", "bytes", "human", [] { return json(preferenceText(sizeDisplay)); }},
      {"iconSize", "huge", "normal", [] { return json(preferenceText(iconSize)); },
       prefKeysRadios({{"Small", "small"},
                       {"Normal", "normal"},
                       {"Large", "large"},
                       {"Extra Large", "xlarge"}},
                      "Small")},
      {"toolbarPlacement", "centre", "left", [] { return json(preferenceText(toolbarPlacement)); }},
      {"sortMode", "", "upperFirst", [] { return json(preferenceText(sortMode)); }},
      {"theme", 5, "dark", [] { return json(preferenceText(theme)); },
       prefKeysRadios({{"System", "system"}, {"Light", "light"}, {"Dark", "dark"}}, "Dark")},
  };
  json document = {{"version", 1}, {"warnElevated", false}};
  for (const Clamped& row : rows) document[row.key] = row.stored;
  startFrom(document);
  for (const Clamped& row : rows) EXPECT_EQ(row.value(), row.inForce) << row.key;

  std::vector<json> shown(rows.size());
  withPreferences({{[] { return prefKeysDialog() != nullptr; },
                    [&] {
                      for (std::size_t i = 0; i < rows.size(); ++i) {
                        if (!rows[i].control) continue;
                        wxWindow* control = rows[i].control->find();
                        shown[i] = control ? rows[i].control->shown(control) : json();
                      }
                      test::pressKey(WXK_ESCAPE);
                    }}});
  const json file = prefKeysSavedFile();
  ASSERT_TRUE(file.is_object());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].key);
    if (rows[i].control) {
      EXPECT_EQ(shown[i], rows[i].inForce) << "shown";
    }
    // The theme of the wrong type counts as absent: the save writes the default it gave.
    EXPECT_EQ(file[rows[i].key], rows[i].inForce) << "in the file";
  }
}

// The real program, restarted: preferences changed with keys in its Preferences dialog are in
// the file after it closes, and the next start shows the dialog exactly as the first run left
// it, the file unchanged by closing it again.
json prefKeysReadFile(const std::filesystem::path& path) {
  return json::parse(test::readFile(path.string()), nullptr, /*allow_exceptions=*/false);
}

::testing::AssertionResult prefKeysEndsOnSigterm(test::Program& program) {
  program.signal(SIGTERM);
  const int status = program.wait(std::chrono::seconds(20));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << "status " << status << "\n" << program.log();
  return ::testing::AssertionSuccess();
}

// Opens the program's Preferences dialog with F9 from its main window; 0 when it does not show.
Window prefKeysOpenDialog(test::Desktop& desktop, pid_t pid, Window main) {
  desktop.focus(main);
  if (!desktop.press({XK_F9})) return 0;
  const Window dialog = desktop.newWindowOf(pid, {main});
  if (dialog) {
    desktop.focus(dialog);
    desktop.ping(dialog);
  }
  return dialog;
}

// What the dialog shows once it has stopped changing: two pictures in a row alike.
std::vector<std::uint32_t> prefKeysSettledPicture(test::Desktop& desktop, Window dialog) {
  std::vector<std::uint32_t> last;
  std::vector<std::uint32_t> now;
  test::pollFor([&] {
    desktop.ping(dialog);
    last = std::move(now);
    now = desktop.pixels(dialog);
    return !now.empty() && now == last;
  });
  return now;
}

TEST(PreferenceRestartTest, ChangesMadeWithKeysShowAgainAfterARestart) {
  test::Desktop desktop;
  ASSERT_TRUE(desktop.usable()) << "no X server with the XTEST extension";
  test::TempDir logs;
  const std::filesystem::path folder = test::dataFolder();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path session = folder / "session.json";
  // Tests run as root; the elevated-privileges warning would wait for an answer.
  std::ofstream(session) << R"({"version": 1, "warnElevated": false})";

  std::vector<std::uint32_t> firstPicture;
  {
    test::Program first(std::filesystem::path(logs.path()) / "first.log");
    ASSERT_TRUE(first.waitForLog(test::kFirstListingPainted)) << first.log();
    const Window main = desktop.newWindowOf(first.pid());
    ASSERT_NE(main, 0u);
    Window dialog = prefKeysOpenDialog(desktop, first.pid(), main);
    ASSERT_NE(dialog, 0u) << first.log();
    // The focus starts on the text presentation switch; Tab walks the Display page in order.
    const std::vector<std::vector<KeySym>> keys = {
        {XK_space},                                   // text: plain
        {XK_Tab},   {XK_Tab},   {XK_Left},            // tool bar edge: top
        {XK_Tab},   {XK_Tab},   {XK_space},           // file names: not fixed width
        {XK_Tab},   {XK_Right},                       // function bar: modern
        {XK_Tab},   {XK_Up},    {XK_Up},    {XK_Up},  // primary size: 14
        {XK_Tab},   {XK_Tab},   {XK_space},           // summary line: off
        {XK_Tab},   {XK_space},                       // sizes: machine readable
        {XK_Tab},                                     // the group separator, enabled by it
        {XK_Tab},   {XK_Down},                        // sorting: locale defined
        {XK_Tab},   {XK_Down},                        // icons: large
    };
    for (const std::vector<KeySym>& chord : keys) {
      ASSERT_TRUE(chord.size() == 1 ? desktop.press({chord[0]}) : false);
      ASSERT_TRUE(desktop.ping(dialog));
    }
    ASSERT_TRUE(desktop.press({XK_Escape}));
    ASSERT_TRUE(desktop.gone(dialog));
    dialog = prefKeysOpenDialog(desktop, first.pid(), main);
    ASSERT_NE(dialog, 0u);
    firstPicture = prefKeysSettledPicture(desktop, dialog);
    ASSERT_TRUE(desktop.press({XK_Escape}));
    ASSERT_TRUE(desktop.gone(dialog));
    ASSERT_TRUE(prefKeysEndsOnSigterm(first));
  }
  const json afterFirst = prefKeysReadFile(session);
  ASSERT_TRUE(afterFirst.is_object());
  const json expected = {
      {"richTextDefault", false},    {"toolbarEdge", "top"},          {"fixedWidthName", false},
      {"functionBarMode", "modern"}, {"primaryFontSize", 14},         {"summaryLine", false},
      {"sizeDisplay", "machine"},    {"sortMode", "localeSensitive"}, {"iconSize", "large"}};
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(afterFirst[key], value) << key;

  {
    test::Program second(std::filesystem::path(logs.path()) / "second.log");
    ASSERT_TRUE(second.waitForLog(test::kFirstListingPainted)) << second.log();
    const Window main = desktop.newWindowOf(second.pid());
    ASSERT_NE(main, 0u);
    const Window dialog = prefKeysOpenDialog(desktop, second.pid(), main);
    ASSERT_NE(dialog, 0u);
    const std::vector<std::uint32_t> secondPicture = prefKeysSettledPicture(desktop, dialog);
    ASSERT_FALSE(secondPicture.empty());
    EXPECT_TRUE(secondPicture == firstPicture) << "the dialog shows other values after the restart";
    ASSERT_TRUE(desktop.press({XK_Escape}));
    ASSERT_TRUE(desktop.gone(dialog));
    ASSERT_TRUE(prefKeysEndsOnSigterm(second));
  }
  EXPECT_EQ(prefKeysReadFile(session), afterFirst);
}

}  // namespace
}  // namespace tsl
