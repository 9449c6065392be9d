// Condition rows driven with real keys and clicks inside a small editor of one rule: what
// typing into each page stores, the kind switch, the file-type pick, removal and separators.
#include "filters/file_type_picker.h"
#include "filters/filter_condition_row.h"
#include "model/filter_compiler.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/ui_actions.h"
#include "ui/dialog_metrics.h"
#include "ui/perm_toggle_field.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::KeyScript;
using test::waitFor;
using C = FilterCondition;

// The editor's part that rows rely on: one rule, its condition list, rebuilt whole whenever
// the conditions change, and the compiler's verdict after every edit.
class ConditionTestHost : public wxDialog, public ConditionRowHost {
 public:
  explicit ConditionTestHost(std::vector<FilterCondition> conditions,
                             std::vector<wxString> present = {})
      : wxDialog(nullptr, wxID_ANY, "Conditions", wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE, "dialog"),
        present_(std::move(present)) {
    rule.name = "Test";
    rule.conditions = std::move(conditions);
    SetFont(GetFont().Scaled(1.0f));
    list = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition,
                                wxSize(dialogLength(520, this), dialogLength(360, this)));
    list->SetScrollRate(0, 10);
    list->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(list, 1, wxEXPAND | wxALL, 8);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);
    rebuild();
  }
  ~ConditionTestHost() override { tearDown(); }

  void rebuild() {
    tearDown();
    updating = true;
    for (std::size_t i = 0; i < rule.conditions.size(); ++i)
      if (auto row = buildConditionRow(list, *this, i, i + 1 == rule.conditions.size()))
        rows.push_back(std::move(row));
    updating = false;
    ++rebuilds;
    conditionRowResized();
  }

  ConditionRow& row(std::size_t i) { return *rows.at(i); }
  C& condition(std::size_t i) { return rule.conditions.at(i); }

  // The compiler's first message for the rule, empty when it compiles.
  wxString verdict() const {
    ListingFilter filter;
    filter.rules.push_back(rule);
    bool ok = false;
    wxString message;
    compileFilter(filter, ok, message);
    return message;
  }

  FilterRule rule;
  bool ruleSelected = true;
  bool updating = false;
  int edits = 0;
  int rebuilds = 0;
  wxScrolledWindow* list = nullptr;
  std::vector<std::unique_ptr<ConditionRow>> rows;

 private:
  void tearDown() {
    for (auto& row : rows) destroyConditionRow(list, *row);
    rows.clear();
  }

  FilterCondition* conditionAt(std::size_t index) override {
    return ruleSelected && index < rule.conditions.size() ? &rule.conditions[index] : nullptr;
  }
  bool isUpdating() const override { return updating; }
  void conditionEdited() override { ++edits; }
  void conditionsChanged() override { rebuild(); }
  void conditionRowResized() override {
    list->Layout();
    list->FitInside();
  }
  const std::vector<wxString>& extensionsPresent() const override { return present_; }
  wxWindow* hostWindow() override { return this; }
  std::vector<FilterCondition>* selectedConditions() override {
    return ruleSelected ? &rule.conditions : nullptr;
  }

  std::vector<wxString> present_;
};

C conditionOfKind(int32_t kind) {
  C c = newFilterCondition();
  c.kind = kind;
  return c;
}

// The host is modal, active and holds the focus; raised when it is not yet active, which asks
// the X server for the focus.
bool hostReady(ConditionTestHost& host) { return test::focusedModal<ConditionTestHost>() == &host; }

// Shows host modally and runs drive as the user once it holds the focus; the drive ends the
// dialog itself or leaves that to the script's time-out guard.
void driveHost(ConditionTestHost& host, const std::function<void()>& drive) {
  test::showModalDriven<ConditionTestHost>(
      host, [&] { return hostReady(host); },
      [&](ConditionTestHost& h) {
        drive();
        if (h.IsModal()) h.EndModal(wxID_CANCEL);
      });
}

void focusOn(ConditionTestHost& host, wxWindow* window) {
  window->SetFocus();
  ASSERT_TRUE(waitFor([&] { return test::fieldHasFocus(host, window); })) << "no focus";
}

// Replaces a field's text by typing: everything in it selected and overtyped (or deleted).
// shown: what the field holds afterwards when its length limit cuts the text.
void typeInto(ConditionTestHost& host, wxTextCtrl* field, const char* text,
              const char* shown = nullptr) {
  focusOn(host, field);
  field->SelectAll();
  test::typeKey(WXK_BACK);
  if (*text) test::typeText(text);
  const wxString expected = wxString::FromUTF8(shown ? shown : text);
  // The last key is in once the field shows its effect; with a cut text, once the field is
  // full and the extra keys have had their turn.
  EXPECT_TRUE(waitFor([&] { return field->GetValue() == expected; })) << text;
  test::pumpEvents();
}

// Moves a choice to position as the keyboard does: focus, then Home and Down.
void chooseIn(ConditionTestHost& host, wxChoice* choice, int position) {
  focusOn(host, choice);
  test::typeKey(WXK_HOME);
  for (int i = 0; i < position; ++i) test::typeKey(WXK_DOWN);
  EXPECT_TRUE(waitFor([&] { return choice->GetSelection() == position; })) << position;
  test::pumpEvents();
}

// Clicks the cell of letter on a toggle field.
void clickLetter(PermToggleField* field, int letter) {
  wxUIActionSimulator sim;
  const int x =
      dialogLength(4, field) + field->cellWidthInPixels() * letter + field->cellWidthInPixels() / 2;
  sim.MouseMove(field->ClientToScreen(wxPoint(x, field->GetClientSize().y / 2)));
  test::pumpEvents();
  const int before = field->getState();
  sim.MouseClick();
  EXPECT_TRUE(waitFor([&] { return field->getState() != before; })) << letter;
}

int visibleSeparators(ConditionTestHost& host) {
  int count = 0;
  for (const auto& row : host.rows)
    if (row->separator && row->separator->IsShown()) ++count;
  return count;
}

// Three rows show two lines, one under each row but the last; a condition of unknown kind
// shows the Name page and keeps its kind; the mode decides which bounds fill the fields.
TEST(ConditionRowTest, RowsShowTheirConditionsWithLinesBetween) {
  C unknown = newFilterCondition();
  unknown.kind = C::Others;
  unknown.mask = "*.txt";
  C sizeUnder = conditionOfKind(C::Size);
  sizeUnder.sizeMode = C::Under;
  sizeUnder.sizeTo = "10K";
  sizeUnder.sizeFrom = "2K";  // left over from an earlier edit
  C mixed = conditionOfKind(C::Permissions);
  mixed.permHas = 0500;
  mixed.permLacks = 01002;
  mixed.dateMode = C::Over;
  mixed.dateFrom = "2024-01-01";
  mixed.dateTo = "2025-01-01";
  mixed.linkMode = C::Between;
  mixed.linkMin = 2;
  mixed.linkMax = 7;
  mixed.linkState = 0;
  mixed.relative = true;
  mixed.types = {"image/png", "image/gif", "text/plain"};
  ConditionTestHost host({unknown, sizeUnder, mixed});
  ASSERT_EQ(host.rows.size(), 3u);
  EXPECT_EQ(visibleSeparators(host), 2);
  EXPECT_NE(host.row(0).separator, nullptr);
  EXPECT_NE(host.row(1).separator, nullptr);
  EXPECT_EQ(host.row(2).separator, nullptr);

  EXPECT_EQ(host.row(0).kindChoice->GetStringSelection(), "Name");
  EXPECT_EQ(host.row(0).pages->GetSelection(), 0);
  EXPECT_EQ(host.row(0).maskField->GetValue(), "*.txt");
  EXPECT_EQ(host.condition(0).kind, C::Others);

  EXPECT_EQ(host.row(1).kindChoice->GetStringSelection(), "File size");
  EXPECT_EQ(host.row(1).pages->GetSelection(), 2);
  EXPECT_EQ(host.row(1).smallerField->GetValue(), "10K");
  EXPECT_EQ(host.row(1).largerField->GetValue(), "");

  ConditionRow& r = host.row(2);
  EXPECT_EQ(r.kindChoice->GetStringSelection(), "Permissions");
  EXPECT_EQ(r.pages->GetSelection(), 4);
  EXPECT_EQ(r.hasToggles[0]->getState(), 0b101);
  EXPECT_EQ(r.lacksToggles[2]->getState(), 0b010);
  EXPECT_EQ(r.lacksToggles[3]->getState(), 0b100);
  EXPECT_EQ(r.afterField->GetValue(), "2024-01-01");
  EXPECT_EQ(r.beforeField->GetValue(), "");
  EXPECT_EQ(r.minField->GetValue(), "2");
  EXPECT_EQ(r.maxField->GetValue(), "7");
  EXPECT_EQ(r.linkStateChoice->GetStringSelection(), "Valid");
  EXPECT_FALSE(r.absoluteBox->GetValue());
  EXPECT_TRUE(r.relativeBox->GetValue());
  EXPECT_EQ(r.typesLabel->GetLabel(), "3 selected");
  EXPECT_EQ(host.row(0).typesLabel->GetLabel(), "");
  EXPECT_EQ(host.edits, 0) << "filling the rows is no edit";
}

// Typing into each page writes exactly its fields and mode, trimmed, and nothing else of the
// condition; the compiler then judges the result.
TEST(ConditionRowTest, TypingIntoEachPageWritesItsFieldsAndMode) {
  struct Case {
    const char* what;
    int32_t kind;
    // Fills the row's fields as the user would.
    std::function<void(ConditionTestHost&, ConditionRow&)> type;
    // What the condition must hold afterwards, starting from a new condition of the kind.
    std::function<void(C&)> expect;
    const char* verdict;
  };
  const Case cases[] = {
      {"a mask with blanks", C::Name,
       [](ConditionTestHost& h, ConditionRow& r) { typeInto(h, r.maskField, "  *.cpp "); },
       [](C& c) { c.mask = "*.cpp"; }, ""},
      {"after only", C::Modified,
       [](ConditionTestHost& h, ConditionRow& r) { typeInto(h, r.afterField, "2024-01-01"); },
       [](C& c) {
         c.dateFrom = "2024-01-01";
         c.dateMode = C::Over;
       },
       ""},
      {"before only", C::Modified,
       [](ConditionTestHost& h, ConditionRow& r) { typeInto(h, r.beforeField, "2024-01-01"); },
       [](C& c) {
         c.dateTo = "2024-01-01";
         c.dateMode = C::Under;
       },
       ""},
      {"both dates, the time cut at nineteen characters", C::Modified,
       [](ConditionTestHost& h, ConditionRow& r) {
         typeInto(h, r.afterField, "2024-01-01");
         typeInto(h, r.beforeField, "2024-02-01 10:20:30999", "2024-02-01 10:20:30");
       },
       [](C& c) {
         c.dateFrom = "2024-01-01";
         c.dateTo = "2024-02-01 10:20:30";
         c.dateMode = C::Between;
       },
       ""},
      {"before cleared with after empty", C::Modified,
       [](ConditionTestHost& h, ConditionRow& r) {
         typeInto(h, r.beforeField, "2024-01-01");
         typeInto(h, r.beforeField, "");
       },
       [](C& c) { c.dateMode = C::Over; }, "Rule 1 of \"Test\" needs a date as YYYY-MM-DD"},
      {"smaller than only", C::Size,
       [](ConditionTestHost& h, ConditionRow& r) { typeInto(h, r.smallerField, "10K"); },
       [](C& c) {
         c.sizeTo = "10K";
         c.sizeMode = C::Under;
       },
       ""},
      {"a range that ends before it starts", C::Size,
       [](ConditionTestHost& h, ConditionRow& r) {
         typeInto(h, r.smallerField, "1K");
         typeInto(h, r.largerField, " 5.5M ");
       },
       [](C& c) {
         c.sizeTo = "1K";
         c.sizeFrom = "5.5M";
         c.sizeMode = C::Between;
       },
       "Rule 1 of \"Test\" has a range that ends before it starts"},
      {"a minimum with blanks", C::HardLinks,
       [](ConditionTestHost& h, ConditionRow& r) { typeInto(h, r.minField, " 5 "); },
       [](C& c) {
         c.linkMin = 5;
         c.linkMode = C::Over;
       },
       ""},
      {"a maximum and a refused minimum", C::HardLinks,
       [](ConditionTestHost& h, ConditionRow& r) {
         typeInto(h, r.maxField, "9");
         typeInto(h, r.minField, "-3");
       },
       [](C& c) {
         c.linkMax = 9;
         c.linkMode = C::Under;
       },
       ""},
      {"both counts unreadable", C::HardLinks,
       [](ConditionTestHost& h, ConditionRow& r) {
         typeInto(h, r.minField, "abc");
         typeInto(h, r.maxField, "0");
       },
       [](C& c) { c.linkMode = C::Under; },
       "Rule 1 of \"Test\" needs a minimum or a maximum number of names"},
      {"r and x of User clicked in Has", C::Permissions,
       [](ConditionTestHost&, ConditionRow& r) {
         clickLetter(r.hasToggles[0], 0);
         clickLetter(r.hasToggles[0], 2);
       },
       [](C& c) { c.permHas = 0500; }, ""},
      {"t of Special typed in Lacks", C::Permissions,
       [](ConditionTestHost& h, ConditionRow& r) {
         focusOn(h, r.lacksToggles[3]);
         test::typeKey('t');
         EXPECT_TRUE(waitFor([&] { return r.lacksToggles[3]->getState() == 0b100; }));
       },
       [](C& c) { c.permLacks = 01000; }, ""},
      {"Valid chosen, both boxes ticked", C::Symlink,
       [](ConditionTestHost& h, ConditionRow& r) {
         chooseIn(h, r.linkStateChoice, 1);
         test::clickOn(r.absoluteBox);
         EXPECT_TRUE(waitFor([&] { return r.absoluteBox->GetValue(); }));
         focusOn(h, r.relativeBox);
         test::typeKey(WXK_SPACE);
         EXPECT_TRUE(waitFor([&] { return r.relativeBox->GetValue(); }));
       },
       [](C& c) {
         c.linkState = 0;
         c.absolute = true;
         c.relative = true;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PointerBack pointer;
    ConditionTestHost host({conditionOfKind(c.kind)});
    C stored;
    driveHost(host, [&] {
      c.type(host, host.row(0));
      stored = host.condition(0);
    });
    C expected = conditionOfKind(c.kind);
    c.expect(expected);
    EXPECT_TRUE(stored == expected)
        << "mask " << stored.mask << " dates " << stored.dateFrom << ".." << stored.dateTo
        << " mode " << stored.dateMode << " sizes " << stored.sizeFrom << ".." << stored.sizeTo
        << " mode " << stored.sizeMode << " links " << stored.linkMin << ".." << stored.linkMax
        << " mode " << stored.linkMode << " has " << stored.permHas << " lacks " << stored.permLacks
        << " state " << stored.linkState;
    EXPECT_GT(host.edits, 0);
    EXPECT_EQ(host.verdict(), wxString::FromUTF8(c.verdict));
    EXPECT_EQ(host.rebuilds, 1) << "an edit rebuilds no row";
  }
}

// Edits are ignored while the host fills its controls and once the condition is gone, but
// the kind choice still turns its page.
TEST(ConditionRowTest, EditsAreIgnoredWhileUpdatingOrWithoutTheCondition) {
  ConditionTestHost host({conditionOfKind(C::Name)});
  driveHost(host, [&] {
    ConditionRow& r = host.row(0);
    host.updating = true;
    typeInto(host, r.maskField, "*.a");
    host.updating = false;
    host.ruleSelected = false;
    typeInto(host, r.maskField, "*.b");
    chooseIn(host, r.kindChoice, 2);
    EXPECT_EQ(r.pages->GetSelection(), 2);
    host.ruleSelected = true;
  });
  EXPECT_EQ(host.edits, 0);
  EXPECT_EQ(host.condition(0), conditionOfKind(C::Name));
}

// Switching the kind keeps every value: 10K typed on the size page shows again after a detour
// through Name, and the stored upper size was never cleared.
TEST(ConditionRowTest, SwitchingTheKindKeepsEveryPagesValues) {
  ConditionTestHost host({conditionOfKind(C::Size)});
  std::vector<int> pages;
  wxString shown;
  C stored;
  driveHost(host, [&] {
    ConditionRow& r = host.row(0);
    typeInto(host, r.smallerField, "10K");
    chooseIn(host, r.kindChoice, 0);
    pages.push_back(r.pages->GetSelection());
    EXPECT_EQ(host.condition(0).kind, C::Name);
    EXPECT_EQ(host.verdict(), "Rule 1 of \"Test\" has no file mask");
    chooseIn(host, r.kindChoice, 2);
    pages.push_back(r.pages->GetSelection());
    shown = r.smallerField->GetValue();
    stored = host.condition(0);
  });
  EXPECT_EQ(pages, (std::vector<int>{0, 2}));
  EXPECT_EQ(shown, "10K");
  EXPECT_EQ(stored.kind, C::Size);
  EXPECT_EQ(stored.sizeTo, "10K");
  EXPECT_EQ(stored.sizeMode, C::Under);
  EXPECT_EQ(host.rebuilds, 1) << "a kind switch rebuilds no row";
}

// Every kind is reached through the choice, and the choice writes the kind of its position.
TEST(ConditionRowTest, TheKindChoiceWritesTheKindOfItsPosition) {
  ConditionTestHost host({conditionOfKind(C::Name)});
  std::vector<int32_t> kinds;
  std::vector<int> pages;
  driveHost(host, [&] {
    for (int position = 6; position >= 0; --position) {
      chooseIn(host, host.row(0).kindChoice, position);
      kinds.push_back(host.condition(0).kind);
      pages.push_back(host.row(0).pages->GetSelection());
    }
  });
  EXPECT_EQ(kinds, (std::vector<int32_t>{C::Symlink, C::HardLinks, C::Permissions, C::Modified,
                                         C::Size, C::FileType, C::Name}));
  EXPECT_EQ(pages, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
}

bool typePickerOpen() {
  FileTypesDialog* dialog = test::focusedModal<FileTypesDialog>();
  return dialog && wxWindow::FindFocus() == dialog->searchField();
}

// The picker opens on the condition's types with the extensions present; Cancel changes and
// rebuilds nothing; OK with three types stores them, rebuilds the rows and shows the count.
TEST(ConditionRowTest, TheFileTypePickStoresOnOkOnly) {
  C types = conditionOfKind(C::FileType);
  types.types = {"image/png"};
  ConditionTestHost host({types, conditionOfKind(C::Name)}, {"wav"});
  std::vector<wxString> listedFirst;
  int rebuildsAfterCancel = -1;
  KeyScript script({
      {[&] { return hostReady(host); }, [&] { test::clickOnly(host.row(0).typesButton); }},
      {typePickerOpen,
       [&] {
         FileTypesDialog& picker = *test::focusedModal<FileTypesDialog>();
         listedFirst.push_back(picker.listBox()->GetString(0));
         test::clickOnly(picker.FindWindow(wxID_CANCEL));
       }},
      {[&] { return hostReady(host) && !test::focusedModal<FileTypesDialog>(); },
       [&] {
         rebuildsAfterCancel = host.rebuilds;
         test::clickOnly(host.row(0).typesButton);
       }},
      {typePickerOpen,
       [&] {
         FileTypesDialog& picker = *test::focusedModal<FileTypesDialog>();
         // The panels' extensions list their types; tick two of them beside the chosen one.
         test::clickOn(picker.detectButton());
         wxCheckListBox* list = picker.listBox();
         EXPECT_TRUE(waitFor([&] { return list->FindString("audio/x-wav") != wxNOT_FOUND; }));
         for (const char* type : {"audio/wav", "audio/x-wav"}) {
           const int at = list->FindString(type);
           ASSERT_NE(at, wxNOT_FOUND) << type;
           list->Check(at, true);
         }
         test::clickOnly(picker.FindWindow(wxID_OK));
       }},
      // The rebuild destroyed the focused button: the host no longer holds the focus.
      {[&] { return host.IsModal() && host.rebuilds > rebuildsAfterCancel; },
       [&] { host.EndModal(wxID_OK); }},
  });
  host.ShowModal();
  EXPECT_EQ(listedFirst, (std::vector<wxString>{"image/png"}));
  EXPECT_EQ(rebuildsAfterCancel, 1) << "Cancel rebuilds nothing";
  EXPECT_EQ(host.condition(0).types,
            (std::vector<wxString>{"audio/wav", "audio/x-wav", "image/png"}));
  EXPECT_EQ(host.row(0).typesLabel->GetLabel(), "3 selected");
  EXPECT_EQ(host.rows.size(), 2u);
}

// "✕" on the first of two conditions leaves one row, the former second, without a line.
TEST(ConditionRowTest, RemovingTheFirstOfTwoLeavesTheSecondAlone) {
  C first = conditionOfKind(C::Name);
  first.mask = "*.first";
  C second = conditionOfKind(C::Size);
  second.sizeFrom = "1M";
  ConditionTestHost host({first, second});
  KeyScript script({
      {[&] { return hostReady(host); }, [&] { test::clickOnly(host.row(0).removeButton); }},
      {[&] { return host.IsModal() && host.rule.conditions.size() == 1; },
       [&] { host.EndModal(wxID_OK); }},
  });
  host.ShowModal();
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.condition(0), second);
  EXPECT_EQ(host.row(0).kindChoice->GetStringSelection(), "File size");
  EXPECT_EQ(host.row(0).largerField->GetValue(), "1M");
  EXPECT_EQ(host.row(0).separator, nullptr);
  EXPECT_EQ(visibleSeparators(host), 0);
}

// A pick or a removal queued for a condition that is gone by the time it runs does nothing.
TEST(ConditionRowTest, QueuedActionsCheckTheirConditionWhenTheyRun) {
  ConditionTestHost host({conditionOfKind(C::Name)});
  host.ruleSelected = false;
  removeCondition(host, 0);
  pickConditionTypes(host, 0);  // would open the picker and hang without the check
  host.ruleSelected = true;
  removeCondition(host, 1);
  EXPECT_EQ(host.rule.conditions.size(), 1u);
  EXPECT_EQ(host.rebuilds, 1);
}

}  // namespace
}  // namespace tsl
