// The filter editor driven with real keys and clicks: the name and what OK takes, the rules'
// rows (add, move, delete, enable, select) and the selected rule's visibility and colour, for
// a saved filter and for the global one.
#include "filters/filter_dialog.h"

#include "core/preferences.h"
#include "filters/colour_swatch.h"
#include "support/gui_test.h"
#include "support/key_script.h"
#include "support/modal_dialog.h"
#include "support/ui_actions.h"
#include "ui/colours.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog_header.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

namespace tsl {
namespace {

using test::focusedModal;
using test::KeyScript;
using test::waitFor;

const wxColour kEditorHeaderColour(46, 125, 50);

FilterRule editorRule(const char* name, int32_t action, bool enabled = true,
                      std::vector<FilterCondition> conditions = {}) {
  FilterRule rule;
  rule.name = name;
  rule.action = action;
  rule.enabled = enabled;
  rule.conditions = std::move(conditions);
  return rule;
}

FilterCondition editorMask(const char* mask) {
  FilterCondition condition;
  condition.kind = FilterCondition::Name;
  condition.mask = mask;
  return condition;
}

ListingFilter editorThreeRules() {
  return ListingFilter{{editorRule("Sources", FilterRule::Include, true, {editorMask("*.cpp")}),
                        editorRule("Objects", FilterRule::Ignore, true, {editorMask("*.o")}),
                        editorRule("Notes", FilterRule::Include, true, {editorMask("*.txt")})}};
}

std::string editorRgb(const wxColour& c) {
  return fmt::format("({}, {}, {})", c.Red(), c.Green(), c.Blue());
}

std::string editorRgb(const std::optional<Rgb>& c) {
  return c ? fmt::format("({}, {}, {})", c->r, c->g, c->b) : "none";
}

bool editorOkEnabled(FilterDialog& d) { return d.FindWindow(wxID_OK)->IsEnabled(); }

std::vector<std::string> editorLabels(FilterDialog& d) {
  std::vector<std::string> labels;
  for (const auto& row : d.ruleRows()) labels.push_back(row->label->GetLabelText().utf8_string());
  return labels;
}

std::vector<std::string> editorRuleNames(const std::vector<FilterRule>& rules) {
  std::vector<std::string> names;
  for (const FilterRule& rule : rules) names.push_back(rule.name.utf8_string());
  return names;
}

DialogHeader* editorHeader(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* header = dynamic_cast<DialogHeader*>(child)) return header;
    if (DialogHeader* below = editorHeader(child)) return below;
  }
  return nullptr;
}

// A rule row's selection shows in its background.
bool editorRowPainted(FilterDialog& d, std::size_t row) {
  return d.ruleRows()[row]->panel->GetBackgroundColour() ==
         wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
}

// The state of the right-hand pane with no rule selected.
void expectNoRuleShown(FilterDialog& d) {
  EXPECT_EQ(d.selectedRule(), -1);
  EXPECT_FALSE(d.visibilityChoice()->IsEnabled());
  EXPECT_FALSE(d.colourSwatch()->IsShown());
  EXPECT_FALSE(d.addConditionButton()->IsEnabled());
  EXPECT_TRUE(d.conditionRows().empty());
}

bool editorReady(FilterDialog& d) { return test::dialogHasFocus(d); }

void editorPointerOnto(wxWindow* window) {
  const wxRect rect = window->GetScreenRect();
  if (rect.Contains(wxGetMousePosition())) return;
  wxUIActionSimulator sim;
  sim.MouseMove(rect.GetPosition() + rect.GetSize() / 2);
}

// The editor is active again after a prompt over it closed: the tests' X server has no window
// manager to hand the focus back, so the editor asks for it.
bool editorBack(FilterDialog& d) {
  if (!d.IsActive()) {
    editorPointerOnto(&d);
    d.Raise();
  }
  return test::dialogHasFocus(d);
}

// A dialog of type T opened over the editor, once it holds the keyboard focus; until then it is
// asked to take it, with the pointer over it (without a window manager the keys follow it).
template <class T>
T* editorNestedModal() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<T*>(window);
    if (dialog && dialog->IsModal() && !dialog->IsActive()) editorPointerOnto(dialog);
  }
  return focusedModal<T>();
}

// Clicks a button and waits until its queued action has changed what changed() watches.
void clickAndWait(wxWindow* button, const std::function<bool()>& changed) {
  test::clickOn(button);
  EXPECT_TRUE(waitFor(changed));
}

// Answers the add-rule prompt: typed text and then the key that ends it.
void answerRulePrompt(FilterDialog& d, const char* text, int endKey) {
  KeyScript script({{[] { return editorNestedModal<wxTextEntryDialog>() != nullptr; },
                     [&] {
                       if (*text) test::typeText(text);
                       test::pressKey(endKey);
                     }}});
  test::clickOnly(d.addRuleButton());
  ASSERT_TRUE(waitFor([&] { return script.done() && editorBack(d); }));
  test::pumpEvents();
}

class FilterDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    individualFontSizes = false;
    dialogFontSize = kDefaultPrimaryFontSize - 1;
  }
};

// A new saved filter opens on its proposed name, selected, with nothing wrong: OK takes the name
// at once. A blank name blocks OK with its message until a character is typed; the name comes
// back trimmed.
TEST_F(FilterDialogTest, LocalNameDecidesOk) {
  FilterDialog dialog(nullptr, kEditorHeaderColour, "Panel local filter", FilterDialog::Kind::Local,
                      "Filter", ListingFilter{}, {});
  EXPECT_EQ(dialog.GetTitle(), "Panel local filter") << "the band names the window too";
  ASSERT_NE(editorHeader(&dialog), nullptr);
  EXPECT_EQ(editorHeader(&dialog)->titleLabel()->GetLabelText(), "Panel local filter");
  long from = 0, to = 0;
  dialog.nameField()->GetSelection(&from, &to);
  EXPECT_EQ(std::pair(from, to), std::pair(0L, 6L));
  EXPECT_EQ(dialog.statusText()->GetLabelText(), "");
  EXPECT_TRUE(editorOkEnabled(dialog));
  expectNoRuleShown(dialog);
  const int result = test::showModalDriven<FilterDialog>(
      dialog, [&] { return test::fieldHasFocus(dialog, dialog.nameField()); },
      [](FilterDialog& d) {
        for (const char* blank : {"", "   "}) {
          SCOPED_TRACE(std::string("name '") + blank + "'");
          d.nameField()->SelectAll();
          test::typeKey(WXK_BACK);
          if (*blank) test::typeText(blank);
          ASSERT_TRUE(waitFor([&] { return d.nameField()->GetValue() == blank; }));
          EXPECT_EQ(d.statusText()->GetLabelText(), "Give the filter a name.");
          EXPECT_FALSE(editorOkEnabled(d));
          test::typeKey(WXK_RETURN);
          EXPECT_TRUE(d.IsModal());
        }
        test::typeText("Mine ");
        ASSERT_TRUE(waitFor([&] { return editorOkEnabled(d); }));
        EXPECT_EQ(d.statusText()->GetLabelText(), "");
        test::clickOnly(d.FindWindow(wxID_OK));
      });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog.resultName, "Mine");
  EXPECT_TRUE(dialog.rules.empty());
}

// The global filter only colours: its title is the caption, there is no name, the visibility
// reads "Colour" and cannot be changed, every new rule colours with the default colour and the
// swatch shows whenever a rule is selected. Its rows show the names alone.
TEST_F(FilterDialogTest, GlobalKindOnlyColours) {
  ListingFilter filter{{editorRule("Archives", FilterRule::Recolour)}};
  filter.rules[0].colour = Rgb{10, 20, 30};
  FilterDialog dialog(nullptr, wxColour(), "Global filters (colour only)",
                      FilterDialog::Kind::Global, "ignored", filter, {});
  EXPECT_EQ(dialog.GetTitle(), "Global filters (colour only)");
  EXPECT_EQ(dialog.nameField(), nullptr);
  EXPECT_EQ(editorHeader(&dialog), nullptr);
  const int result = test::showModalDriven<FilterDialog>(
      dialog, [&] { return editorReady(dialog); },
      [](FilterDialog& d) {
        EXPECT_EQ(d.selectedRule(), 0);
        EXPECT_EQ(d.visibilityChoice()->GetStringSelection(), "Colour");
        EXPECT_FALSE(d.visibilityChoice()->IsEnabled());
        EXPECT_TRUE(d.colourSwatch()->IsShown());
        EXPECT_EQ(editorRgb(d.colourSwatch()->colour()), "(10, 20, 30)");
        answerRulePrompt(d, "Logs", WXK_RETURN);
        ASSERT_EQ(d.rules.size(), 2u);
        EXPECT_EQ(d.selectedRule(), 1);
        EXPECT_EQ(d.rules[1].action, FilterRule::Recolour);
        EXPECT_EQ(editorRgb(d.rules[1].colour), "(192, 64, 64)");
        EXPECT_TRUE(d.colourSwatch()->IsShown());
        EXPECT_EQ(editorRgb(d.colourSwatch()->colour()), "(192, 64, 64)");
        EXPECT_EQ(d.visibilityChoice()->GetStringSelection(), "Colour");
        EXPECT_EQ(editorLabels(d), (std::vector<std::string>{"Archives", "Logs"}));
        test::clickOnly(d.FindWindow(wxID_OK));
      });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(dialog.resultName, "");
  EXPECT_EQ(editorRuleNames(dialog.rules), (std::vector<std::string>{"Archives", "Logs"}));
}

// The prompt follows the dialog font size, text and all; a blank name or Esc adds nothing; a
// name is trimmed, its rule shows and selects, and an ampersand in it is shown as typed.
TEST_F(FilterDialogTest, AddRulePrompt) {
  individualFontSizes = true;
  dialogFontSize = 15;
  FilterDialog dialog(nullptr, kEditorHeaderColour, "Panel local filter", FilterDialog::Kind::Local,
                      "Filter", ListingFilter{}, {});
  int promptFont = 0;
  std::vector<int> promptTextFonts;
  KeyScript script({
      {[] { return editorNestedModal<wxTextEntryDialog>() != nullptr; },
       [&] {
         wxTextEntryDialog* prompt = focusedModal<wxTextEntryDialog>();
         promptFont = prompt->GetFont().GetPointSize();
         for (wxWindow* child : prompt->GetChildren())
           if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxTextCtrl*>(child))
             promptTextFonts.push_back(child->GetFont().GetPointSize());
         test::typeText("   ");
         test::pressKey(WXK_RETURN);
       }},
  });
  const int result = test::showModalDriven<FilterDialog>(
      dialog, [&] { return editorReady(dialog); },
      [&](FilterDialog& d) {
        test::clickOnly(d.addRuleButton());
        ASSERT_TRUE(waitFor([&] { return script.done() && editorBack(d); }));
        test::pumpEvents();
        EXPECT_TRUE(d.rules.empty()) << "a blank name adds nothing";
        EXPECT_EQ(d.statusText()->GetLabelText(), "");
        answerRulePrompt(d, "Pictures", WXK_ESCAPE);
        EXPECT_TRUE(d.rules.empty()) << "Esc adds nothing";
        answerRulePrompt(d, "  Big & small ", WXK_RETURN);
        ASSERT_EQ(d.rules.size(), 1u);
        EXPECT_EQ(d.rules[0].name, "Big & small");
        EXPECT_TRUE(d.rules[0].enabled);
        EXPECT_EQ(d.rules[0].action, FilterRule::Include);
        EXPECT_FALSE(d.rules[0].colour);
        EXPECT_EQ(editorLabels(d), (std::vector<std::string>{"Show  Big & small"}));
        EXPECT_EQ(d.selectedRule(), 0);
        EXPECT_TRUE(editorRowPainted(d, 0));
        EXPECT_TRUE(d.visibilityChoice()->IsEnabled());
        EXPECT_FALSE(d.colourSwatch()->IsShown());
        EXPECT_TRUE(d.addConditionButton()->IsEnabled());
        d.EndModal(wxID_OK);
      });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(promptFont, 15);
  ASSERT_FALSE(promptTextFonts.empty());
  for (int size : promptTextFonts) EXPECT_EQ(size, 15);
}

// The visibility choice, worked with the keyboard: "Colour" gives a rule without colour the
// default one and shows the swatch; "Show" hides the swatch and keeps the colour; "Hide"
// relabels the row. A colour confirmed in the swatch lands in the rule.
TEST_F(FilterDialogTest, VisibilityAndColour) {
  FilterDialog dialog(nullptr, kEditorHeaderColour, "Panel local filter", FilterDialog::Kind::Local,
                      "Filter", ListingFilter{{editorRule("Logs", FilterRule::Include)}}, {});
  const int result = test::showModalDriven<FilterDialog>(
      dialog, [&] { return editorReady(dialog); },
      [](FilterDialog& d) {
        EXPECT_EQ(d.visibilityChoice()->GetStringSelection(), "Show");
        EXPECT_FALSE(d.colourSwatch()->IsShown());
        d.visibilityChoice()->SetFocus();
        ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.visibilityChoice(); }));
        test::typeKey(WXK_DOWN);
        ASSERT_TRUE(waitFor([&] { return d.rules[0].action == FilterRule::Recolour; }));
        EXPECT_EQ(editorRgb(d.rules[0].colour), "(192, 64, 64)");
        EXPECT_TRUE(d.colourSwatch()->IsShown());
        EXPECT_EQ(editorLabels(d), (std::vector<std::string>{"Colour  Logs"}));
        EXPECT_EQ(d.selectedRule(), 0);

        // The swatch's own pick is tested with the swatch; here only what the editor does with
        // a confirmed colour.
        d.colourSwatch()->setColour(wxColour(192, 64, 200));
        d.colourSwatch()->onChange();
        EXPECT_EQ(editorRgb(d.rules[0].colour), "(192, 64, 200)");

        d.visibilityChoice()->SetFocus();
        ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.visibilityChoice(); }));
        test::typeKey(WXK_UP);
        ASSERT_TRUE(waitFor([&] { return d.rules[0].action == FilterRule::Include; }));
        EXPECT_FALSE(d.colourSwatch()->IsShown());
        EXPECT_EQ(editorRgb(d.rules[0].colour), "(192, 64, 200)") << "the colour stays in the rule";

        d.visibilityChoice()->SetFocus();
        ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == d.visibilityChoice(); }));
        test::typeKey(WXK_END);
        ASSERT_TRUE(waitFor([&] { return d.rules[0].action == FilterRule::Ignore; }));
        EXPECT_EQ(editorLabels(d), (std::vector<std::string>{"Hide  Logs"}));
        EXPECT_FALSE(d.colourSwatch()->IsShown());
        test::clickOnly(d.FindWindow(wxID_OK));
      });
  EXPECT_EQ(result, wxID_OK);
  ASSERT_EQ(dialog.rules.size(), 1u);
  EXPECT_EQ(dialog.rules[0].action, FilterRule::Ignore);
  EXPECT_EQ(editorRgb(dialog.rules[0].colour), "(192, 64, 200)");
}

// A condition the compiler refuses blocks OK with the compiler's message only while its rule is
// enabled; the enable box re-checks at once and keeps the selection. A new condition starts
// incomplete and blocks OK too. OK refused while blocked only beeps.
TEST_F(FilterDialogTest, EnabledRulesDecideValidation) {
  ListingFilter filter{{editorRule("Sources", FilterRule::Include, true, {editorMask("*.cpp")}),
                        editorRule("Broken", FilterRule::Include, true, {editorMask("")})}};
  FilterDialog dialog(nullptr, kEditorHeaderColour, "Panel local filter", FilterDialog::Kind::Local,
                      "Filter", filter, {});
  const int result = test::showModalDriven<FilterDialog>(
      dialog, [&] { return editorReady(dialog); },
      [](FilterDialog& d) {
        EXPECT_EQ(d.statusText()->GetLabelText(), "Rule 1 of \"Broken\" has no file mask");
        EXPECT_FALSE(editorOkEnabled(d));
        test::clickOn(d.ruleRows()[1]->enableBox);
        ASSERT_TRUE(waitFor([&] { return !d.rules[1].enabled; }));
        EXPECT_TRUE(editorOkEnabled(d));
        EXPECT_EQ(d.statusText()->GetLabelText(), "");
        EXPECT_EQ(d.selectedRule(), 0) << "the enable box does not select";

        EXPECT_EQ(d.conditionRows().size(), 1u);
        clickAndWait(d.addConditionButton(), [&] { return d.rules[0].conditions.size() == 2; });
        EXPECT_EQ(d.conditionRows().size(), 2u);
        EXPECT_EQ(d.statusText()->GetLabelText(), "Rule 2 of \"Sources\" has no file mask");
        EXPECT_FALSE(editorOkEnabled(d));
        const auto refusals = refusedActionCount();
        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
        press.SetEventObject(d.FindWindow(wxID_OK));
        d.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(press);
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(refusedActionCount(), refusals + 1);

        test::clickOn(d.ruleRows()[0]->enableBox);
        ASSERT_TRUE(waitFor([&] { return editorOkEnabled(d); }));
        test::clickOn(d.ruleRows()[1]->enableBox);
        ASSERT_TRUE(waitFor([&] { return !editorOkEnabled(d); }));
        EXPECT_EQ(d.statusText()->GetLabelText(), "Rule 1 of \"Broken\" has no file mask");
        d.EndModal(wxID_CANCEL);
      });
  EXPECT_EQ(result, wxID_CANCEL);
}

// Clicks on a row's label or on its empty part select its rule; its enable box and buttons do
// not. The arrows move a rule, which stays selected; the first and last rows' outer arrows are
// disabled, a lone rule's both.
TEST_F(FilterDialogTest, SelectAndMoveRules) {
  FilterDialog dialog(nullptr, kEditorHeaderColour, "Panel local filter", FilterDialog::Kind::Local,
                      "Filter", editorThreeRules(), {});
  const int result = test::showModalDriven<FilterDialog>(
      dialog, [&] { return editorReady(dialog); },
      [](FilterDialog& d) {
        test::PointerBack pointerBack;
        EXPECT_EQ(d.selectedRule(), 0);
        EXPECT_TRUE(editorRowPainted(d, 0));
        EXPECT_EQ(editorLabels(d),
                  (std::vector<std::string>{"Show  Sources", "Hide  Objects", "Show  Notes"}));
        const auto arrows = [&] {
          std::string states;
          for (const auto& row : d.ruleRows())
            states += std::string(row->upButton->IsEnabled() ? "U" : "u") +
                      (row->downButton->IsEnabled() ? "D" : "d") + " ";
          return states;
        };
        EXPECT_EQ(arrows(), "uD UD Ud ");

        test::clickOn(d.ruleRows()[2]->label);
        ASSERT_TRUE(waitFor([&] { return d.selectedRule() == 2; }));
        EXPECT_TRUE(editorRowPainted(d, 2));
        EXPECT_FALSE(editorRowPainted(d, 0));
        EXPECT_EQ(d.visibilityChoice()->GetStringSelection(), "Show");

        // The label is only as high as its text: just above it lies the row itself.
        wxPanel* row1 = d.ruleRows()[1]->panel;
        const wxRect label1 = d.ruleRows()[1]->label->GetRect();
        ASSERT_GT(label1.GetTop(), 0);
        wxUIActionSimulator sim;
        sim.MouseMove(row1->ClientToScreen(wxPoint(label1.GetLeft() + 4, label1.GetTop() / 2)));
        test::pumpEvents();
        sim.MouseClick();
        ASSERT_TRUE(waitFor([&] { return d.selectedRule() == 1; }));
        EXPECT_EQ(d.visibilityChoice()->GetStringSelection(), "Hide");

        test::clickOn(d.ruleRows()[0]->enableBox);
        ASSERT_TRUE(waitFor([&] { return !d.rules[0].enabled; }));
        EXPECT_EQ(d.selectedRule(), 1);

        clickAndWait(d.ruleRows()[2]->upButton, [&] { return d.rules[1].name == "Notes"; });
        EXPECT_EQ(editorRuleNames(d.rules),
                  (std::vector<std::string>{"Sources", "Notes", "Objects"}));
        EXPECT_EQ(d.selectedRule(), 1) << "the moved rule stays selected";
        EXPECT_TRUE(editorRowPainted(d, 1));
        EXPECT_EQ(editorLabels(d),
                  (std::vector<std::string>{"Show  Sources", "Show  Notes", "Hide  Objects"}));

        clickAndWait(d.ruleRows()[0]->downButton, [&] { return d.rules[0].name == "Notes"; });
        EXPECT_EQ(d.selectedRule(), 1);
        EXPECT_FALSE(d.rules[1].enabled) << "the whole rule moves";
        EXPECT_FALSE(d.ruleRows()[1]->enableBox->GetValue());
        EXPECT_EQ(arrows(), "uD UD Ud ");
        test::clickOnly(d.FindWindow(wxID_OK));
      });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(editorRuleNames(dialog.rules),
            (std::vector<std::string>{"Notes", "Sources", "Objects"}));

  FilterDialog lone(nullptr, kEditorHeaderColour, "Panel local filter", FilterDialog::Kind::Local,
                    "Filter", ListingFilter{{editorRule("Only", FilterRule::Include)}}, {});
  EXPECT_FALSE(lone.ruleRows()[0]->upButton->IsEnabled());
  EXPECT_FALSE(lone.ruleRows()[0]->downButton->IsEnabled());
}

// Deleting asks first: Enter and Esc keep the rule ("Cancel" is the default and the Esc
// answer); "Delete" removes it and selects the rule that took its place, or the new last one,
// or none once the list is empty. Cancel afterwards leaves the caller's filter as it was.
TEST_F(FilterDialogTest, DeleteRulesAfterTheQuestion) {
  const ListingFilter original = editorThreeRules();
  FilterDialog dialog(nullptr, kEditorHeaderColour, "Panel local filter", FilterDialog::Kind::Local,
                      "Filter", original, {});
  const int result = test::showModalDriven<FilterDialog>(
      dialog, [&] { return editorReady(dialog); },
      [](FilterDialog& d) {
        const auto deleteAnswering = [&](std::size_t row, int key) {
          wxString question;
          KeyScript script({{[] { return editorNestedModal<ConfirmDialog>() != nullptr; },
                             [&] {
                               question = test::labelText(focusedModal<ConfirmDialog>());
                               test::pressKey(key);
                             }}});
          test::clickOnly(d.ruleRows()[row]->deleteButton);
          // The next steps click: the editor needs to be active again, not to hold the focus.
          EXPECT_TRUE(waitFor([&] { return script.done() && editorBack(d); }));
          test::pumpEvents();
          return question;
        };
        for (int key : {WXK_RETURN, WXK_ESCAPE}) {
          SCOPED_TRACE(key);
          EXPECT_EQ(deleteAnswering(1, key), "Delete the rule \"Objects\"?");
          EXPECT_EQ(d.rules.size(), 3u);
        }
        EXPECT_EQ(d.ruleRows()[1]->deleteButton->GetToolTipText(), "Delete this rule");

        struct Step {
          std::size_t row;
          std::vector<std::string> left;
          int selected;
        };
        const Step steps[] = {
            {0, {"Objects", "Notes"}, 0},  // the next rule takes its place
            {1, {"Objects"}, 0},           // the last goes: the new last is selected
            {0, {}, -1},
        };
        for (const Step& step : steps) {
          SCOPED_TRACE(step.left.size());
          deleteAnswering(step.row, 'D');
          ASSERT_TRUE(waitFor([&] { return editorRuleNames(d.rules) == step.left; }));
          EXPECT_EQ(d.selectedRule(), step.selected);
          EXPECT_EQ(d.ruleRows().size(), step.left.size());
        }
        expectNoRuleShown(d);
        test::clickOnly(d.FindWindow(wxID_CANCEL));
      });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(original.rules == editorThreeRules().rules);
}

}  // namespace
}  // namespace tsl
