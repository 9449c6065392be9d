// The tab dialog driven with real keys and clicks: the three reasons a tab cannot be taken yet
// and the order they are told in, the folder resolved against where the panel stands, and the
// filter editor opened from it for a new or the chosen saved filter.
#include "filters/tab_dialog.h"

#include "core/history_list.h"
#include "core/text.h"
#include "filters/filter_dialog.h"
#include "model/filter_store.h"
#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/temp_dir.h"
#include "support/ui_actions.h"
#include "ui/dialog_header.h"
#include "ui/path_input.h"
#include "ui/window_helpers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::waitFor;

const wxColour kTabDialogColour(30, 90, 138);

constexpr char kNoName[] = "Give the tab a name.";
constexpr char kNowhere[] = "A tab needs somewhere to go, something to show, or both.";
constexpr char kNotThere[] = "That directory is not there.";

bool okEnabled(wxDialog& dialog) {
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  return ok && ok->IsEnabled();
}

void typeText(const std::string& text) {
  if (!text.empty()) {
    wxUIActionSimulator sim;
    sim.Text(text.c_str());
  }
  test::pumpEvents();
}

// Replaces a text field's whole text by typing, as the user does after Ctrl+A.
void retype(wxTextEntry* entry, wxWindow* window, const std::string& text) {
  window->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == window; }));
  test::typeKey('A', wxMOD_CONTROL);
  test::typeKey(WXK_BACK);
  ASSERT_TRUE(waitFor([&] { return entry->GetValue().empty(); }));
  typeText(text);
  ASSERT_TRUE(waitFor([&] { return entry->GetValue() == wxString::FromUTF8(text); })) << text;
}

// Chooses a row of the filter choice with the arrow keys, the way a keyboard user does.
void chooseFilterRow(TabDialog& dialog, int row) {
  wxChoice* choice = dialog.filterChoice();
  choice->SetFocus();
  ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == choice; }));
  while (choice->GetSelection() != row) {
    const int before = choice->GetSelection();
    test::typeKey(before < row ? WXK_DOWN : WXK_UP);
    ASSERT_TRUE(waitFor([&] { return choice->GetSelection() != before; })) << row;
  }
}

// The filter editor runs its own modal loop inside the tab dialog's: a timer finds it once it
// holds the keyboard and runs drive there, which must end it. An editor that never gets the
// keyboard is cancelled after a while, so that a failing case cannot hang the program.
class EditorDriver {
 public:
  explicit EditorDriver(std::function<void(FilterDialog&)> drive)
      : drive_(std::move(drive)), started_(std::chrono::steady_clock::now()) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* editor = dynamic_cast<FilterDialog*>(window);
        if (!editor || !editor->IsModal()) continue;
        wxWindow* focus = wxWindow::FindFocus();
        if (!focus || wxGetTopLevelParent(focus) != editor) {
          // Without a window manager the keyboard follows the pointer, still on the button.
          if (!pointed_) {
            pointed_ = true;
            wxUIActionSimulator().MouseMove(editor->GetScreenRect().GetPosition() +
                                            editor->GetSize() / 2);
          }
          if (std::chrono::steady_clock::now() - started_ < std::chrono::seconds(20)) return;
          ADD_FAILURE() << "the filter editor never got the keyboard";
          timer_.Stop();
          editor->EndModal(wxID_CANCEL);
          return;
        }
        timer_.Stop();
        ++opened;
        drive_(*editor);
        return;
      }
    });
    timer_.Start(20);
  }

  int opened = 0;

 private:
  std::function<void(FilterDialog&)> drive_;
  std::chrono::steady_clock::time_point started_;
  bool pointed_ = false;
  wxTimer timer_;
};

// The editor was driven and has gone; the pointer goes back over the tab dialog, which has the
// keyboard again.
bool backFromEditor(TabDialog& dialog, const EditorDriver& driver) {
  const auto editorOpen = [] {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* editor = dynamic_cast<FilterDialog*>(window);
      if (editor && editor->IsModal()) return true;
    }
    return false;
  };
  if (!waitFor([&] { return driver.opened == 1 && !editorOpen(); })) return false;
  wxUIActionSimulator().MouseMove(dialog.GetScreenRect().GetPosition() + dialog.GetSize() / 2);
  return waitFor([&] { return test::dialogHasFocus(dialog); });
}

// The name the editor was opened with.
wxString editorName(FilterDialog& editor) {
  return editor.nameField() ? editor.nameField()->GetValue() : editor.resultName;
}

SavedFilter savedFilter(const char* name, const char* mask) {
  SavedFilter filter;
  filter.name = name;
  FilterRule rule;
  FilterCondition condition;
  condition.mask = mask;
  rule.conditions.push_back(condition);
  filter.filter.rules.push_back(rule);
  return filter;
}

class TabDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.makeDir("base/sub");
    dir.writeFile("base/file.txt", "x");
    HistoryList::get(HistoryKind::ChangeDir).assign({});
    SavedFilterStore::instance().replaceAll({});
  }
  void TearDown() override {
    HistoryList::get(HistoryKind::ChangeDir).assign({});
    SavedFilterStore::instance().replaceAll({});
  }

  wxString path(const char* relative) const { return fromFileName(dir / relative); }

  std::unique_ptr<TabDialog> make(const PanelTab& tab, const wxString& base) {
    return std::make_unique<TabDialog>(nullptr, kTabDialogColour, "Add Tab", tab, base,
                                       std::vector<wxString>{"txt"});
  }

  // Shows the dialog and drives it once the name field holds the keyboard.
  int showDriven(TabDialog& dialog, const std::function<void()>& drive) {
    return test::runModalDriven(
        dialog, [&] { return test::fieldHasFocus(dialog, dialog.nameField()); }, drive,
        [&] { return dialog.ShowModal(); });
  }

  std::uint64_t storeId(size_t index) const {
    return static_cast<std::uint64_t>(SavedFilterStore::instance().filters.at(index).id);
  }

  test::TempDir dir;
};

// Each entry as typed, with the message it gets and whether the tab is taken. The name is
// judged first, then whether the tab leads anywhere, then the folder; Enter in the path field
// takes only a tab without a message, and a refused Enter beeps and keeps the dialog open.
TEST_F(TabDialogTest, EachEntryGetsTheFirstMessageThatAppliesAndOnlyAValidTabIsTaken) {
  SavedFilterStore::instance().add(savedFilter("Pictures", "*.png"));
  struct Case {
    const char* name;
    const char* typedPath;
    int filterRow;
    const char* base;  // relative to the test folder; null: an empty base directory
    const char* message;
    const char* directory;  // relative to the test folder; null: none
  } cases[] = {
      {"   ", "", 0, "base", kNoName, nullptr},
      {"", "missing", 1, "base", kNoName, nullptr},
      {" docs ", "", 0, "base", kNowhere, nullptr},
      {"docs", "", 1, "base", "", nullptr},
      {"docs", "file.txt", 0, "base", kNotThere, nullptr},
      {"docs", "missing", 1, "base", kNotThere, nullptr},
      {"docs", "sub", 0, nullptr, kNotThere, nullptr},
      {" my docs ", "sub", 0, "base", "", "base/sub"},
      {"docs", "../sub/./", 1, "base/sub", "", "base/sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.typedPath);
    HistoryList::get(HistoryKind::ChangeDir).assign({});
    auto dialog = make(PanelTab{}, c.base ? path(c.base) : wxString());
    wxString shown;
    bool okShown = false;
    bool stayedOpen = false;
    std::int64_t refusals = -1;
    const int result = showDriven(*dialog, [&] {
      retype(dialog->nameField(), dialog->nameField(), c.name);
      if (*c.typedPath) retype(dialog->pathField(), dialog->pathField(), c.typedPath);
      chooseFilterRow(*dialog, c.filterRow);
      shown = dialog->messageText()->GetLabel();
      okShown = okEnabled(*dialog);
      dialog->pathField()->SetFocus();
      waitFor([&] { return wxWindow::FindFocus() == dialog->pathField(); });
      const std::int64_t before = refusedActionCount();
      test::typeKey(WXK_RETURN);
      if (!*c.message) return;
      waitFor([&] { return refusedActionCount() > before; });
      refusals = refusedActionCount() - before;
      stayedOpen = dialog->IsModal();
      // A first Esc may only close the completion list.
      test::typeKey(WXK_ESCAPE);
      if (!waitFor([&] { return !dialog->IsModal(); }, std::chrono::seconds(2)))
        test::typeKey(WXK_ESCAPE);
    });
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(okShown, !*c.message);
    const std::vector<wxString>& history = HistoryList::get(HistoryKind::ChangeDir).entries();
    if (*c.message) {
      EXPECT_EQ(result, wxID_CANCEL);
      EXPECT_TRUE(stayedOpen);
      EXPECT_EQ(refusals, 1);
      EXPECT_TRUE(history.empty());
      continue;
    }
    ASSERT_EQ(result, wxID_OK);
    const PanelTab& tab = dialog->result();
    EXPECT_EQ(tab.id, 0u);
    EXPECT_EQ(tab.name, wxString(c.name).Trim(true).Trim(false));
    EXPECT_EQ(tab.filterId, c.filterRow == 0 ? 0 : storeId(0));
    if (c.directory) {
      EXPECT_EQ(tab.directory, path(c.directory));
      ASSERT_EQ(history.size(), 1u);
      EXPECT_EQ(history.back(), path(c.directory));
    } else {
      EXPECT_TRUE(tab.directory.empty());
      EXPECT_TRUE(history.empty()) << "no folder, nothing to remember";
    }
  }
}

// The dialog opens on the tab it is given: the name selected for retyping, the folder shown,
// and its filter chosen with "Edit…" enabled, or "None" with "Edit…" disabled when that filter
// has been deleted meanwhile. Enter in the name field confirms through the default button, and
// the answer never carries the id the tab had.
TEST_F(TabDialogTest, OpensOnTheGivenTabAndAGoneFilterFallsBackToNone) {
  SavedFilterStore& store = SavedFilterStore::instance();
  store.add(savedFilter("Pictures", "*.png"));
  store.add(savedFilter("Music", "*.ogg"));
  const std::uint64_t music = storeId(1);
  struct Case {
    std::uint64_t filterId;
    int row;
    bool editEnabled;
  } cases[] = {{music, 2, true}, {music + 40, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filterId);
    const PanelTab given{
        .id = 7, .name = "Sounds", .directory = path("base"), .filterId = c.filterId};
    auto dialog = make(given, path("base"));
    wxArrayString rows;
    int row = -1;
    bool editEnabled = !c.editEnabled;
    wxString selectedName;
    wxString shownPath;
    const int result = showDriven(*dialog, [&] {
      rows = dialog->filterChoice()->GetStrings();
      row = dialog->filterChoice()->GetSelection();
      editEnabled = dialog->editButton()->IsEnabled();
      waitFor([&] { return dialog->nameField()->GetStringSelection() == "Sounds"; });
      selectedName = dialog->nameField()->GetStringSelection();
      shownPath = dialog->pathField()->GetValue();
      test::typeKey(WXK_RETURN);
    });
    EXPECT_EQ(rows, wxArrayString(3, std::vector<wxString>{"None", "Pictures", "Music"}.data()));
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(editEnabled, c.editEnabled);
    EXPECT_EQ(selectedName, "Sounds");
    EXPECT_EQ(shownPath, path("base"));
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog->result().id, 0u);
    EXPECT_EQ(dialog->result().directory, path("base"));
    EXPECT_EQ(dialog->result().filterId, c.editEnabled ? music : 0);
  }
}

// "New…" proposes "Filter", or the first free "Filter n"; a confirmed editor stores the filter
// under the name it was given and chooses it, which is enough for a tab without a folder. A cancelled editor changes
// nothing, and filters made stay stored even when the tab is then cancelled.
TEST_F(TabDialogTest, NewFilterIsProposedAFreeNameStoredAndChosen) {
  test::PointerBack pointer;
  auto dialog = make(PanelTab{.name = "Mine"}, path("base"));
  std::vector<wxString> proposed;
  wxString messageBefore, messageAfter;
  int rowAfterCancel = -1;
  size_t storedAfterCancel = 99;
  int rowAfterNew = -1;
  wxString rowAfterDocs;
  bool editAfterNew = false;
  bool okAfterNew = false;
  const int result = showDriven(*dialog, [&] {
    messageBefore = dialog->messageText()->GetLabel();
    // typed: the name the user gives the filter instead of the proposed one.
    const auto runEditor = [&](bool confirm, const char* typed) {
      EditorDriver driver([&](FilterDialog& editor) {
        proposed.push_back(editorName(editor));
        if (typed) retype(editor.nameField(), editor.nameField(), typed);
        if (confirm)
          test::clickOnly(editor.FindWindow(wxID_OK));
        else
          test::typeKey(WXK_ESCAPE);
      });
      test::clickOn(dialog->newButton());
      ASSERT_TRUE(backFromEditor(*dialog, driver));
    };
    runEditor(false, nullptr);
    rowAfterCancel = dialog->filterChoice()->GetSelection();
    storedAfterCancel = SavedFilterStore::instance().filters.size();
    runEditor(true, nullptr);
    rowAfterNew = dialog->filterChoice()->GetSelection();
    editAfterNew = dialog->editButton()->IsEnabled();
    okAfterNew = okEnabled(*dialog);
    messageAfter = dialog->messageText()->GetLabel();
    runEditor(true, "Docs");
    rowAfterDocs = dialog->filterChoice()->GetStringSelection();
    test::typeKey(WXK_ESCAPE);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_EQ(messageBefore, kNowhere);
  EXPECT_EQ(proposed, (std::vector<wxString>{"Filter", "Filter", "Filter 2"}));
  EXPECT_EQ(rowAfterCancel, 0);
  EXPECT_EQ(storedAfterCancel, 0u);
  EXPECT_EQ(rowAfterNew, 1);
  EXPECT_TRUE(editAfterNew);
  EXPECT_TRUE(okAfterNew);
  EXPECT_EQ(messageAfter, "");
  const std::vector<SavedFilter>& stored = SavedFilterStore::instance().filters;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].name, "Filter");
  EXPECT_EQ(stored[1].name, "Docs");
  EXPECT_EQ(rowAfterDocs, "Docs");
  EXPECT_TRUE(stored[0].filter.rules.empty());
}

// "Edit…" opens the editor, under the panel's colour, on the chosen filter's name and rules; confirming stores the
// result under the same id, in the same place, and keeps the filter chosen under its new name.
TEST_F(TabDialogTest, EditOpensTheChosenFilterAndKeepsItsIdAndChoice) {
  test::PointerBack pointer;
  SavedFilterStore& store = SavedFilterStore::instance();
  store.add(savedFilter("Pictures", "*.png"));
  store.add(savedFilter("Music", "*.ogg"));
  const std::uint64_t music = storeId(1);
  auto dialog = make(PanelTab{.name = "Mine", .filterId = music}, path("base"));
  wxString opened;
  std::vector<FilterRule> openedRules;
  int rowAfter = -1;
  wxArrayString rowsAfter;
  wxString editorTitle;
  wxColour editorColour;
  const int result = showDriven(*dialog, [&] {
    EditorDriver driver([&](FilterDialog& editor) {
      opened = editorName(editor);
      openedRules = editor.rules;
      if (auto* header = dynamic_cast<DialogHeader*>(editor.nameField()->GetParent())) {
        editorTitle = header->titleLabel()->GetLabel();
        editorColour = header->GetBackgroundColour();
      }
      retype(editor.nameField(), editor.nameField(), "Tunes");
      test::clickOnly(editor.FindWindow(wxID_OK));
    });
    test::clickOn(dialog->editButton());
    ASSERT_TRUE(backFromEditor(*dialog, driver));
    rowAfter = dialog->filterChoice()->GetSelection();
    rowsAfter = dialog->filterChoice()->GetStrings();
    test::clickOnly(dialog->FindWindow(wxID_OK));
  });
  EXPECT_EQ(opened, "Music");
  EXPECT_EQ(editorTitle, "Panel local filter");
  EXPECT_EQ(editorColour, kTabDialogColour);
  EXPECT_EQ(openedRules, savedFilter("Music", "*.ogg").filter.rules);
  EXPECT_EQ(rowAfter, 2);
  EXPECT_EQ(rowsAfter, wxArrayString(3, std::vector<wxString>{"None", "Pictures", "Tunes"}.data()));
  ASSERT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog->result().filterId, music);
  ASSERT_EQ(store.filters.size(), 2u);
  EXPECT_EQ(static_cast<std::uint64_t>(store.filters[1].id), music);
  EXPECT_EQ(store.filters[1].name, "Tunes");
  EXPECT_EQ(store.filters[1].filter.rules, savedFilter("Music", "*.ogg").filter.rules);
}

}  // namespace
}  // namespace tsl
