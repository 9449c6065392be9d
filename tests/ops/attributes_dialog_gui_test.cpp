/*
 * Checks the dialog that edits file permission bits through twelve three-state boxes and a
 * recursion box. Each test opens it from a small description of the selected entries and reads
 * back box states, preview text and the two masks, one of bits to set and one of bits to clear. A
 * half-checked box belongs to neither mask. The first two tests never show the dialog and change
 * boxes by sending events; the others show it modally and type keys as a user would.
 */
#include "ops/attributes_dialog.h"

#include "support/gui_test.h"
#include "support/modal_dialog.h"
#include "support/ui_actions.h"
#include "ui/window_helpers.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace tsl {
namespace {

using test::typeKey;
using test::waitFor;

const wxColour kAttributesHeaderColour(30, 90, 138);

// Box indexes in the dialog's order.
enum AttributeBox {
  // The numbering has to follow the dialog's own order, as these values are passed straight to
  // bitBox and also give the position in the text from boxStates.
  kOwnerRead,
  kOwnerWrite,
  kOwnerExecute,
  kGroupRead,
  kGroupWrite,
  kGroupExecute,
  kOthersRead,
  kOthersWrite,
  kOthersExecute,
  kSetUserId,
  kSetGroupId,
  kSticky
};

// What the dialog is opened with. The defaults describe one plain file with mode 0644; the tables
// fill the fields by position, so their order matters.
struct AttributesOpened {
  int count = 1;
  // The mode of the first entry, special bits included.
  std::uint32_t attributes = 0644;
  // Bits on which the selected entries disagree; their boxes start half-checked whatever the first
  // entry has.
  std::uint32_t mixed = 0;
  bool hasDirectories = false;
  // Recursion as last remembered; it has no effect when hasDirectories is false.
  bool recursive = false;
};

std::unique_ptr<AttributesDialog> makeAttributesDialog(const AttributesOpened& o) {
  return std::make_unique<AttributesDialog>(nullptr, kAttributesHeaderColour, o.count, o.attributes,
                                            o.mixed, o.hasDirectories, o.recursive);
}

// The three-state values of the twelve boxes as one text: '1' checked, '0' unchecked,
// '?' half-checked.
std::string boxStates(const AttributesDialog& dialog) {
  std::string states;
  // Box 0 gives the first character, so mode 0644 reads "110100100000": three characters each for
  // owner, group and others, then the three special bits.
  for (int i = 0; i < AttributesDialog::kBitCount; ++i) {
    switch (dialog.bitBox(i)->Get3StateValue()) {
      case wxCHK_CHECKED:
        states += '1';
        break;
      case wxCHK_UNCHECKED:
        states += '0';
        break;
      default:
        states += '?';
    }
  }
  return states;
}

// Puts a box into a state as a click would: the value, then the toolkit's change event.
void chooseBoxState(AttributesDialog& dialog, int index, wxCheckBoxState state) {
  wxCheckBox* box = dialog.bitBox(index);
  box->Set3StateValue(state);
  // Setting the value from code sends no event, so the dialog would not notice the change without
  // this one.
  wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
  event.SetEventObject(box);
  event.SetInt(state);
  // Handled at once, so the masks and the preview are up to date when the function returns.
  box->GetEventHandler()->ProcessEvent(event);
}

// Shows the dialog modally and, once it holds the keyboard focus, runs drive as the user.
int showAttributesDriven(AttributesDialog& dialog,
                         const std::function<void(AttributesDialog&)>& drive) {
  // Waiting for the focus matters, because keys typed earlier would go to another window or
  // nowhere.
  return test::showModalDriven<AttributesDialog>(
      dialog, [&] { return test::dialogHasFocus(dialog); }, drive);
}

// The preview is empty as soon as one box is half-checked, since no single mode can be shown then.
// For 0644 with 0022 mixed, the write boxes of group and others turn to "?", giving
// "1101?01?0000". Mode 0 also shows no preview.
TEST(AttributesDialogTest, StartsFromTheFirstEntryAndTheMixedBits) {
  struct Case {
    const char* what;
    AttributesOpened opened;
    std::string states;
    wxString result;
    wxString hint;
    wxString recursionLabel;
    bool recursionEnabled;
    bool recursionTicked;
  };
  const wxString oneHint = "A half-checked box leaves that attribute as it is.";
  const wxString manyHint = "A half-checked box leaves that attribute as it is on each file.";
  const Case cases[] = {
      {"one plain file",
       {1, 0644, 0, false, false},
       "110100100000",
       "rw-r--r-- (644)",
       oneHint,
       "No directories selected",
       false,
       false},
      {"special bits show in the preview",
       {1, 07755, 0, true, false},
       "111101101111",
       "rwsr-sr-t (7755)",
       oneHint,
       "Apply recursively (Ctrl+R)",
       true,
       false},
      {"entries that differ leave those bits half-checked and no preview",
       {2, 0644, 0022, false, false},
       "1101?01?0000",
       "",
       manyHint,
       "No directories selected",
       false,
       false},
      {"recursion remembered for a directory starts every box half-checked",
       {3, 0755, 0, true, true},
       "????????????",
       "",
       manyHint,
       "Apply recursively (Ctrl+R)",
       true,
       true},
      {"recursion asked for without a directory stays off",
       {1, 0600, 0, false, true},
       "110000000000",
       "rw------- (600)",
       oneHint,
       "No directories selected",
       false,
       false},
      {"an entry that could not be read starts all clear",
       {1, 0, 0, false, false},
       "000000000000",
       "",
       oneHint,
       "No directories selected",
       false,
       false},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so no choice carries over from the one before.
    auto dialog = makeAttributesDialog(c.opened);
    EXPECT_EQ(boxStates(*dialog), c.states) << c.what;
    EXPECT_EQ(dialog->resultLabel()->GetLabel(), c.result) << c.what;
    EXPECT_EQ(dialog->hintLabel()->GetLabel(), c.hint) << c.what;
    EXPECT_EQ(dialog->recursionBox()->GetLabel(), c.recursionLabel) << c.what;
    EXPECT_EQ(dialog->recursionBox()->IsEnabled(), c.recursionEnabled) << c.what;
    EXPECT_EQ(dialog->isRecursive(), c.recursionTicked) << c.what;
    // Opening alone must not count as a change, even with remembered recursion.
    EXPECT_FALSE(dialog->hasChanges()) << c.what;
    EXPECT_EQ(dialog->GetTitle(), "Attributes") << c.what;
  }
}

// Whether the boxes change anything: a decided bit the entries disagree on always does, a
// decided bit the first entry already has does not, and recursion counts only with a decision.
TEST(AttributesDialogTest, ReportsAChangeOnlyWhenApplyingTheBoxesChangesSomething) {
  // One box to put into a given state, applied in list order after recursion has been ticked.
  struct Choice {
    int box;
    wxCheckBoxState state;
  };
  struct Case {
    const char* what;
    AttributesOpened opened;
    bool tickRecursion;
    std::vector<Choice> choices;
    bool changes;
    // The masks expected at the end, in octal. With no half-checked box they add up to 07777: 0644
    // to set leaves 07133 to clear. They are filled even when nothing has changed, so hasChanges
    // has to be asked separately.
    std::uint32_t setBits;
    std::uint32_t clearBits;
  };
  const Case cases[] = {
      {"nothing touched", {1, 0644, 0, false, false}, false, {}, false, 0644, 07133},
      {"a bit checked that the file already has",
       {1, 0644, 0, false, false},
       false,
       {{kOwnerRead, wxCHK_CHECKED}},
       false,
       0644,
       07133},
      {"owner execute added",
       {1, 0644, 0, false, false},
       false,
       {{kOwnerExecute, wxCHK_CHECKED}},
       true,
       0744,
       07033},
      {"group read taken away",
       {1, 0644, 0, false, false},
       false,
       {{kGroupRead, wxCHK_UNCHECKED}},
       true,
       0604,
       07173},
      {"every box half-checked",
       {1, 0644, 0, false, false},
       false,
       {{kOwnerRead, wxCHK_UNDETERMINED},
        {kOwnerWrite, wxCHK_UNDETERMINED},
        {kOwnerExecute, wxCHK_UNDETERMINED},
        {kGroupRead, wxCHK_UNDETERMINED},
        {kGroupWrite, wxCHK_UNDETERMINED},
        {kGroupExecute, wxCHK_UNDETERMINED},
        {kOthersRead, wxCHK_UNDETERMINED},
        {kOthersWrite, wxCHK_UNDETERMINED},
        {kOthersExecute, wxCHK_UNDETERMINED},
        {kSetUserId, wxCHK_UNDETERMINED},
        {kSetGroupId, wxCHK_UNDETERMINED},
        {kSticky, wxCHK_UNDETERMINED}},
       false,
       0,
       0},
      {"a mixed bit decided the way the first entry already has it",
       {2, 0644, 0002, false, false},
       false,
       {{kOthersWrite, wxCHK_UNCHECKED}},
       true,
       0644,
       07133},
      {"recursion with every box left half-checked",
       {2, 0755, 0, true, false},
       true,
       {},
       false,
       0,
       0},
      {"recursion with one box decided, even one the first entry has",
       {2, 0755, 0, true, false},
       true,
       {{kOwnerRead, wxCHK_CHECKED}},
       true,
       0400,
       0},
      {"an unreadable entry: any checked box is a change",
       {1, 0, 0, false, false},
       false,
       {{kSticky, wxCHK_CHECKED}},
       true,
       01000,
       06777},
  };
  for (const Case& c : cases) {
    auto dialog = makeAttributesDialog(c.opened);
    // Recursion comes first, because ticking it turns untouched boxes half-checked; a box chosen
    // afterwards is then the only decided one. Checking owner read this way gives 0400 to set and
    // nothing to clear.
    if (c.tickRecursion) {
      dialog->recursionBox()->SetValue(true);
      // As with the other boxes, SetValue alone would leave the dialog unaware of the tick.
      wxCommandEvent event(wxEVT_CHECKBOX, dialog->recursionBox()->GetId());
      event.SetEventObject(dialog->recursionBox());
      dialog->recursionBox()->GetEventHandler()->ProcessEvent(event);
    }
    for (const Choice& choice : c.choices) chooseBoxState(*dialog, choice.box, choice.state);
    EXPECT_EQ(dialog->hasChanges(), c.changes) << c.what;
    EXPECT_EQ(dialog->setBits, c.setBits) << c.what;
    EXPECT_EQ(dialog->clearBits, c.clearBits) << c.what;
  }
}

// Space flips the focused box, the preview follows it, and Enter ends with the masks of what
// is on screen; Esc ends with Cancel.
TEST(AttributesDialogTest, SpaceTogglesAndEnterConfirmsWhileEscCancels) {
  // Mode 0644 leaves owner execute unchecked, so pressing Space there has a visible effect.
  auto dialog = makeAttributesDialog({1, 0644, 0, false, false});
  std::string before, after;
  wxString preview;
  // The lambda runs while the dialog is modal and has to close it by a key, or the call would not
  // return. Its findings are stored in outer variables and checked afterwards.
  const int result = showAttributesDriven(*dialog, [&](AttributesDialog& d) {
    before = boxStates(d);
    // Two Tabs bring the focus to the owner's execute box, the third in order.
    typeKey(WXK_TAB);
    typeKey(WXK_TAB);
    // Key events may take a moment to arrive, so Space is held back until the focus is really
    // there.
    waitFor([&] { return wxWindow::FindFocus() == d.bitBox(kOwnerExecute); },
            std::chrono::seconds(3));
    typeKey(WXK_SPACE);
    waitFor([&] { return d.bitBox(kOwnerExecute)->Get3StateValue() != wxCHK_UNCHECKED; },
            std::chrono::seconds(3));
    // Read before Enter, while the dialog is still on screen.
    after = boxStates(d);
    preview = d.resultLabel()->GetLabel();
    typeKey(WXK_RETURN);
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(before, "110100100000");
  EXPECT_NE(after, before) << "Space changed the owner's execute box";
  // Whatever state the toolkit cycled to, the masks follow what the boxes show at the end.
  std::uint32_t shownSet = 0, shownClear = 0;
  // Works out the masks again from the visible boxes, independently of the dialog's own sums. A
  // half-checked box adds to neither.
  for (int i = 0; i < AttributesDialog::kBitCount; ++i) {
    const auto state = dialog->bitBox(i)->Get3StateValue();
    if (state == wxCHK_CHECKED) shownSet |= AttributesDialog::bitMasks()[i];
    if (state == wxCHK_UNCHECKED) shownClear |= AttributesDialog::bitMasks()[i];
  }
  EXPECT_EQ(dialog->setBits, shownSet);
  EXPECT_EQ(dialog->clearBits, shownClear);
  // Unchecked goes to checked first.
  EXPECT_EQ(after, "111100100000");
  EXPECT_EQ(preview, "rwxr--r-- (744)");

  // A second dialog, because the first one has already ended with OK.
  auto cancelled = makeAttributesDialog({1, 0644, 0, false, false});
  EXPECT_EQ(showAttributesDriven(*cancelled, [](AttributesDialog&) { typeKey(WXK_ESCAPE); }),
            wxID_CANCEL);
}

// Ctrl+R flips the recursion box: untouched boxes go half-checked and come back, a box the
// user changed in between keeps its state. Without a directory it beeps; other modifiers pass.
TEST(AttributesDialogTest, CtrlRTogglesRecursionAndKeepsTheUsersOwnChoices) {
  // The entries include a directory, which is what makes the recursion box available.
  auto dialog = makeAttributesDialog({2, 0644, 0, true, false});
  std::string ticked, changedWhileTicked, unticked;
  wxString tickedPreview;
  bool passedOn = true;
  const int result = showAttributesDriven(*dialog, [&](AttributesDialog& d) {
    // Both of these must leave recursion alone; the result is noted before the plain Ctrl+R that
    // does toggle it.
    typeKey('r', wxMOD_CONTROL | wxMOD_SHIFT);
    typeKey('r', wxMOD_ALT);
    passedOn = !d.isRecursive();
    typeKey('r', wxMOD_CONTROL);
    waitFor([&] { return d.isRecursive(); }, std::chrono::seconds(3));
    ticked = boxStates(d);
    tickedPreview = d.resultLabel()->GetLabel();
    // Changed while recursion is on, so that this box, at position 7, counts as the user's own
    // choice.
    chooseBoxState(d, kOthersWrite, wxCHK_CHECKED);
    changedWhileTicked = boxStates(d);
    // The capital letter works the same way as the small one.
    typeKey('R', wxMOD_CONTROL);
    waitFor([&] { return !d.isRecursive(); }, std::chrono::seconds(3));
    unticked = boxStates(d);
    typeKey(WXK_ESCAPE);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_TRUE(passedOn) << "Ctrl+Shift+R and Alt+R leave the recursion box alone";
  EXPECT_EQ(ticked, "????????????");
  EXPECT_EQ(tickedPreview, "");
  EXPECT_EQ(changedWhileTicked, "???????1????");
  // The untouched boxes return to 0644, "110100100000", while the box for others' write stays
  // checked, which makes the eighth character 1.
  EXPECT_EQ(unticked, "110100110000");

  auto plain = makeAttributesDialog({1, 0644, 0, false, false});
  std::int64_t refusals = 0, afterCtrlR = 0;
  showAttributesDriven(*plain, [&](AttributesDialog&) {
    // The counter may already hold earlier refusals, so only the difference counts.
    refusals = refusedActionCount();
    typeKey('r', wxMOD_CONTROL);
    afterCtrlR = refusedActionCount();
    typeKey(WXK_ESCAPE);
  });
  EXPECT_EQ(afterCtrlR, refusals + 1) << "Ctrl+R without a directory beeps";
  EXPECT_FALSE(plain->isRecursive());
}

}  // namespace
}  // namespace tsl
