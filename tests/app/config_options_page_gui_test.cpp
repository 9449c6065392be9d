// The Options page of the Preferences dialog driven in the real main window: each control
// changes its preference the moment it is used, the panels follow where the preference shows
// in them, and the help lines show every piece whole.
#include "app/preferences_page_fixture.h"
#include "support/temp_dir.h"
#include "platform/launch.h"
#include "views/listing_window.h"

#include <nlohmann/json.hpp>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace tsl {
namespace {

constexpr int kOptionsPage = 1;

wxCheckBox* optionsBox(const char* label) {
  return pageControl<wxCheckBox>(pageDialogOpen(), label);
}

wxTextCtrl* optionsField(bool multiLine) {
  std::function<wxTextCtrl*(wxWindow*)> find = [&](wxWindow* root) -> wxTextCtrl* {
    for (wxWindow* child : root->GetChildren()) {
      if (auto* field = dynamic_cast<wxTextCtrl*>(child);
          field && field->IsMultiLine() == multiLine)
        return field;
      if (wxTextCtrl* found = find(child)) return found;
    }
    return nullptr;
  };
  return find(pageNotebook(pageDialogOpen())->GetPage(kOptionsPage));
}
wxTextCtrl* terminalField() { return optionsField(false); }
wxTextCtrl* collapseField() { return optionsField(true); }

bool cursorRowMarked(Panel* panel) {
  auto* rows = dynamic_cast<ListingWindow*>(panel->listingView());
  return rows && rows->isMarked(rows->cursorIndex());
}

const std::map<wxString, MeasuredSize>& measuredSizes(Panel* panel) {
  return dynamic_cast<ListingWindow*>(panel->listingView())->measured();
}

// Answers the program's file dialog as a user does: Ctrl+L, the location typed, Enter; or Esc.
// The toolkit's file dialog is not one of its top-level windows: it is caught being shown.
//
// Each step waits until the dialog shows the last one took effect: the location field has the
// focus before the location is typed (Ctrl+L hides a field that already has it, so it is
// pressed only when the field is not there), and the field holds the whole location before
// Enter. Keys sent ahead of that landed wherever the chooser was while it was busy listing
// folders, which made the answer depend on how loaded the machine was.
class FileDialogAnswer : public wxEventFilter {
 public:
  explicit FileDialogAnswer(wxString path) : path_(std::move(path)) {
    wxEvtHandler::AddFilter(this);
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
    timer_.Start(50);
  }
  ~FileDialogAnswer() override { wxEvtHandler::RemoveFilter(this); }

  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_INIT_DIALOG) {
      if (auto* dialog = dynamic_cast<wxFileDialog*>(event.GetEventObject())) dialog_ = dialog;
    } else if (event.GetEventType() == wxEVT_DESTROY && event.GetEventObject() == dialog_) {
      dialog_ = nullptr;
      if (step_ == Step::Answered) done_ = true;
    }
    return Event_Skip;
  }
  bool done() const { return done_; }
  wxString message;

 private:
  enum class Step { Shown, FieldAsked, Typed, Answered };

  // The chooser's location field while it has the keyboard focus, or null.
  GtkEntry* focusedField() const {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog_->GetHandle()));
    return focus && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
  }

  void tick() {
    if (dialog_ && std::chrono::steady_clock::now() > deadline_) {
      // A dialog that did not take the answer must not hang the program's modal loops.
      GtkEntry* field = focusedField();
      ADD_FAILURE() << "the file dialog did not take the answer (step " << static_cast<int>(step_)
                    << ", the focused field holds \""
                    << (field ? gtk_entry_get_text(field) : "(no field has the focus)") << "\")";
      dialog_->EndModal(wxID_CANCEL);
      return;
    }
    if (!dialog_ || step_ == Step::Answered || !dialog_->IsModal()) return;
    if (!gtk_window_is_active(GTK_WINDOW(dialog_->GetHandle()))) {
      dialog_->Raise();
      return;
    }
    switch (step_) {
      case Step::Shown:
        message = dialog_->GetMessage();
        if (path_.empty()) {
          step_ = Step::Answered;
          test::pressKey(WXK_ESCAPE);
        } else {
          step_ = Step::FieldAsked;
          if (!focusedField()) test::pressKey('L', wxMOD_CONTROL);
        }
        break;
      case Step::FieldAsked:
        if (GtkEntry* field = focusedField()) {
          gtk_editable_select_region(GTK_EDITABLE(field), 0, -1);
          step_ = Step::Typed;
          test::typeText(path_.utf8_str());
        }
        break;
      case Step::Typed:
        if (GtkEntry* field = focusedField();
            field && wxString::FromUTF8(gtk_entry_get_text(field)) == path_) {
          step_ = Step::Answered;
          test::pressKey(WXK_RETURN);
        }
        break;
      case Step::Answered:
        break;
    }
  }

  wxString path_;
  wxFileDialog* dialog_ = nullptr;
  std::chrono::steady_clock::time_point deadline_ =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Step step_ = Step::Shown;
  bool done_ = false;
  wxTimer timer_;
};

class OptionsPageTest : public PreferencesPageTest {
 protected:
  void TearDown() override {
    PreferencesPageTest::TearDown();
    // Later cases of the program list the same home folder.
    const fs::path base(toFileName(home()));
    fs::remove(base / "late.txt");
    fs::remove_all(base / "my tools");
  }

  Panel* left() { return panels().panelAt(0); }
  Panel* right() { return panels().panelAt(1); }

  // Marks name in panel index with Insert, as the user does.
  void markIn(int index, const wxString& name) {
    Panel* panel = panels().panelAt(index);
    frame->Raise();
    panels().focusPanel(index);
    ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedIndex() == index; }));
    panel->listingView()->setCursorIndex(panel->rowOfName(name));
    press(WXK_INSERT);
    ASSERT_TRUE(test::waitFor([&] { return !panel->queries().markedSet().fromCursor; })) << name;
  }

  // The panels re-applied their preferences since the status row was hidden behind their back.
  void hideStatusRow() { pageStatusRow(right())->Hide(); }
  bool preferencesApplied() { return pageStatusRow(right())->IsShown(); }
};

// The check boxes, radio buttons and switches that only set their preference, and those whose
// effect shows in the panels: selection mode and directory watching.
TEST_F(OptionsPageTest, EachControlSetsItsPreferenceAndThePanelsFollow) {
  selectionMode = SelectionMode::System, enterOpensInternally = false, liveUpdate = true;
  historyNewestTop = false;
  open();
  ASSERT_TRUE(test::waitFor([&] { return right()->rowOfName("note.txt") >= 0; }));
  right()->listingView()->setCursorIndex(right()->rowOfName("note.txt"));
  right()->applySelectionMode();
  ASSERT_TRUE(cursorRowMarked(right())) << "the system mode selects the cursor row";
  ASSERT_EQ(right()->diskFollower().watchedDirectory(), home());

  struct Flag {
    const char* label;
    bool* preference;
  };
  const Flag flags[] = {
      {"Case Insensitive Normal Search", &caseInsensitiveText},
      {"Case Insensitive Regex Search", &caseInsensitiveRegex},
      {"Auto-Accept Unique Completions", &autoAcceptCompletion},
      {"Include Permissions in Directory Comparison", &compareIncludePermissions},
      {"Delete to Trash", &deleteToTrash},
      {"Warn When Running With Full Privileges", &warnElevated},
      {"Show Network in Drive List", &showNetworkInDriveList},
  };
  std::vector<PageCase> cases;
  for (const Flag& flag : flags) {
    for (bool wanted : {!*flag.preference, *flag.preference}) {
      cases.push_back(
          {flag.label, [flag](ConfigDialog&) { test::clickOnly(optionsBox(flag.label)); },
           [flag, wanted] {
             return *flag.preference == wanted && optionsBox(flag.label)->GetValue() == wanted;
           }});
    }
  }
  const auto radio = [](const char* label) {
    return [label](ConfigDialog& d) { test::clickOnly(pageControl<wxRadioButton>(&d, label)); };
  };
  const auto flip = [](const char* label, bool on) {
    return [label, on](ConfigDialog& d) {
      clickSwitchSide(pageControlBeside<ToggleSwitch>(&d, label), on);
    };
  };
  const fs::path late = fs::path(toFileName(home())) / "late.txt";
  fs::remove(late);
  const std::vector<PageCase> more = {
      {"Classic", flip("Selection Mode:", true),
       [&] { return selectionMode == SelectionMode::Classic && !cursorRowMarked(right()); }},
      {"System", flip("Selection Mode:", false),
       [&] { return selectionMode == SelectionMode::System && cursorRowMarked(right()); }},
      {"Internal Viewer", radio("Internal Viewer"), [] { return enterOpensInternally; }},
      {"Registered Application", radio("Registered Application"),
       [] { return !enterOpensInternally; }},
      {"Newest first", flip("Directory History Display:", true), [] { return historyNewestTop; }},
      {"Oldest first", flip("Directory History Display:", false), [] { return !historyNewestTop; }},
      {"not watching",
       [](ConfigDialog&) { test::clickOnly(optionsBox("Watch Directories for Changes")); },
       [&] {
         return !liveUpdate && left()->diskFollower().watchedDirectory().empty() &&
                right()->diskFollower().watchedDirectory().empty();
       }},
      {"watching again",
       [&](ConfigDialog&) {
         std::ofstream(late) << "made while nobody watched";
         test::clickOnly(optionsBox("Watch Directories for Changes"));
       },
       [&] {
         return liveUpdate && right()->diskFollower().watchedDirectory() == home() &&
                left()->rowOfName("late.txt") >= 0 && right()->rowOfName("late.txt") >= 0;
       }},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  onPage(kOptionsPage, cases, [&](ConfigDialog&) {
    for (const Flag& flag : flags) {
      EXPECT_EQ(optionsBox(flag.label)->GetValue(), *flag.preference) << flag.label;
    }
    EXPECT_TRUE(pageControl<wxRadioButton>(pageDialogOpen(), "Registered Application")->GetValue());
  });

  std::ifstream in(sessionFile());
  const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.value("caseInsensitiveRegex", true), caseInsensitiveRegex);
  EXPECT_EQ(saved.value("selectionMode", ""), "system");
}

// Turning "Intelligently Optimize Workload" off makes every panel drop the totals it measured
// for marked directories; turning it on again leaves the panels as they are.
TEST_F(OptionsPageTest, WorkloadOffDropsTheMeasuredTotals) {
  optimizeWorkload = true;
  selectionMode = SelectionMode::Classic;
  open();
  markIn(0, "alpha");
  markIn(1, "beta");
  for (Panel* panel : {left(), right()}) {
    ASSERT_TRUE(test::waitFor([&] { return !measuredSizes(panel).empty(); }));
  }
  ASSERT_NE(pageSizeCell(right(), "beta"), "<DIR>");

  const auto box = [](ConfigDialog&) {
    test::clickOnly(optionsBox("Intelligently Optimize Workload"));
  };
  onPage(kOptionsPage, {{"off", box,
                         [&] {
                           return !optimizeWorkload && measuredSizes(left()).empty() &&
                                  measuredSizes(right()).empty() &&
                                  pageSizeCell(right(), "beta") == "<DIR>";
                         }},
                        {"on", box, [] { return optimizeWorkload; }}});
  EXPECT_TRUE(measuredSizes(right()).empty());
  EXPECT_EQ(right()->queries().markedSet().items.size(), 1u) << "the marks stay";
}

// The terminal field stores what it holds, untrimmed, and an emptied field names the system's
// terminal; "Choose…" puts the chosen program in the field so that it reads back whole, spaces
// and all, and Ctrl+O then starts it; a cancelled choice changes nothing.
TEST_F(OptionsPageTest, TerminalFieldAndItsChooser) {
  terminalCommand = "xterm";
  const fs::path folder = fs::path(toFileName(home())) / "my tools";
  fs::create_directories(folder);
  const fs::path program = folder / "run term";
  const fs::path started = folder / "started in";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$PWD\" > '" << started.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  const wxString chosen = fromFileName(program.string());
  open();

  std::unique_ptr<FileDialogAnswer> answer;
  wxString message;
  const std::vector<PageCase> cases = {
      {"typed", [](ConfigDialog&) { typeIntoField(terminalField(), "xterm -hold "); },
       [] { return terminalCommand == "xterm -hold "; }},
      {"emptied", [](ConfigDialog&) { typeIntoField(terminalField(), ""); },
       [] { return terminalCommand.empty() && terminalField()->GetHint() == systemTerminal(); }},
      {"chosen",
       [&](ConfigDialog& d) {
         answer = std::make_unique<FileDialogAnswer>(chosen);
         test::clickOnly(pageControl<wxButton>(&d, wxString::FromUTF8("Choose\u2026")));
       },
       [&] {
         return answer->done() && parseTerminalCommand(terminalCommand, "/d").program == chosen &&
                terminalField()->GetInsertionPoint() == terminalField()->GetLastPosition();
       }},
      {"cancelled",
       [&](ConfigDialog& d) {
         message = answer->message;
         answer = std::make_unique<FileDialogAnswer>(wxString());
         test::clickOnly(pageControl<wxButton>(&d, wxString::FromUTF8("Choose\u2026")));
       },
       [&] { return answer->done() && pageDialogUp(); }},
  };
  onPage(kOptionsPage, cases);
  EXPECT_EQ(message, "Choose a Terminal");
  EXPECT_EQ(parseTerminalCommand(terminalCommand, "/d").program, chosen)
      << "a cancelled choice changes nothing";

  MessageCatcher messages;
  frame->Raise();
  ASSERT_TRUE(test::waitFor([&] { return frame->IsActive() && focusedPanel(); }));
  press('O', wxMOD_CONTROL);
  EXPECT_TRUE(test::waitFor([&] { return fs::exists(started) || messages.count > 0; },
                            std::chrono::seconds(20)));
  EXPECT_EQ(messages.count, 0) << messages.text;
  ASSERT_TRUE(test::waitFor([&] { return !test::readFile(started.string()).empty(); }));
  EXPECT_EQ(fromFileName(test::readFile(started.string())),
            frame->terminalDirectory(focusedPanel()));
}

// The auto-collapse list follows every change of its field, keeping the first 50 non-blank
// lines trimmed; the panels take it when the field loses the focus or the box above it is used.
TEST_F(OptionsPageTest, AutoCollapseListIsCommittedAndAppliedOnFocusLoss) {
  autoCollapseGit = true;
  setAutoCollapseDirs(defaultAutoCollapseDirs());
  summaryLine = true;
  open();

  wxString sixty, padded = "\n  \n\t\n";
  std::vector<wxString> fifty;
  for (int i = 0; i < 60; ++i) {
    const wxString name = wxString::Format("d%d", i);
    sixty += name + "\n";
    if (i < 50) {
      fifty.push_back(name);
      padded += name + "\n \n";
    }
  }
  padded += "d50\n";
  struct ListCase {
    const char* name;
    wxString text;
    std::vector<wxString> stored;
  };
  const ListCase lists[] = {
      {"sixty lines", sixty, fifty},
      {"blank lines do not count", padded, fifty},
      {"padded with a carriage return", " .git \r", {".git"}},
      {"empty", "", {}},
  };
  std::vector<PageCase> cases;
  for (const ListCase& list : lists) {
    auto changes = std::make_shared<int>();
    cases.push_back({list.name,
                     [&list, changes](ConfigDialog&) {
                       *changes = autoCollapseDirsChanges();
                       collapseField()->SetValue(list.text);
                     },
                     [&list, changes] {
                       return autoCollapseDirs() == list.stored &&
                              autoCollapseDirsChanges() > *changes;
                     }});
  }
  int changesBefore = 0;
  const std::vector<PageCase> more = {
      {"typed",
       [&](ConfigDialog&) {
         hideStatusRow();
         changesBefore = autoCollapseDirsChanges();
         typeIntoField(collapseField(), "ab");
       },
       [&] {
         return autoCollapseDirs() == std::vector<wxString>{"ab"} &&
                autoCollapseDirsChanges() >= changesBefore + 2 && !preferencesApplied();
       }},
      {"focus lost", [](ConfigDialog&) { test::clickOnly(terminalField()); },
       [&] { return preferencesApplied(); }},
      {"unchecked",
       [&](ConfigDialog&) {
         hideStatusRow();
         changesBefore = autoCollapseDirsChanges();
         test::clickOnly(optionsBox("Auto-Collapse the Following Directories:"));
       },
       [&] {
         return !autoCollapseGit && !collapseField()->IsEnabled() &&
                collapseField()->GetValue() == "ab" && autoCollapseDirsChanges() == changesBefore &&
                autoCollapseDirs() == std::vector<wxString>{"ab"} && preferencesApplied();
       }},
      {"checked",
       [](ConfigDialog&) {
         test::clickOnly(optionsBox("Auto-Collapse the Following Directories:"));
       },
       [] { return autoCollapseGit && collapseField()->IsEnabled(); }},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  onPage(kOptionsPage, cases);
  EXPECT_EQ(autoCollapseDirs(), std::vector<wxString>{"ab"});
}

// The help lines under the terminal field and the list show each piece whole, the fixed-width
// pieces included: a label narrower than its text is cut off on the right.
TEST_F(OptionsPageTest, HelpLinesShowEveryPieceWhole) {
  open();
  std::vector<wxString> cut;
  int pieces = 0;
  onPage(kOptionsPage, {}, [&](ConfigDialog& dialog) {
    std::function<void(wxWindow*)> visit = [&](wxWindow* window) {
      for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
          ++pieces;
          if (label->GetSize().x < label->GetTextExtent(label->GetLabel()).x)
            cut.push_back(label->GetLabel());
        }
        visit(child);
      }
    };
    visit(pageNotebook(&dialog)->GetPage(kOptionsPage));
  });
  EXPECT_GE(pieces, 12);
  EXPECT_TRUE(cut.empty()) << cut.front();
}

}  // namespace
}  // namespace tsl
