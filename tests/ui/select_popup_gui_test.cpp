/*
 * Drives the mask popup over a live window with simulated and hand-made key events, and checks
 * what it counts, which keys it takes and how it ends. SelectOwner fills the shared mask history,
 * opens the popup and records the outcome; keys reach its hook first, where the router consumes
 * them or lets them go on. A changed mask is counted on another thread, so the tests wait before
 * they read the matches. When the popup ends, its callback clears the owner's pointer and queues
 * the destruction, so owner.popup must not be used after that.
 */
#include "ui/select_popup.h"

#include "support/gui_test.h"
#include "ui/settled_owner.h"
#include "ui/popup_keys.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <optional>
#include <utility>

namespace tsl {
namespace {

// Stands in for the main window: it opens the popup over a "panel" (a focused field), offers
// it every key first and finishes the way the main window does.
class SelectOwner {
 public:
  // The history list is shared between owners, so each one overwrites it; without an argument a
  // test starts with no earlier masks.
  explicit SelectOwner(std::vector<wxString> masks = {},
                       SelectPopup::Mode mode = SelectPopup::Mode::Select) {
    HistoryList::get(HistoryKind::SelectMask).assign(std::move(masks));
    frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(30, 30), wxSize(900, 600));
    panel = new wxTextCtrl(frame, wxID_ANY);
    // The event is not skipped, so the field gets neither a consumed key nor one recorded in
    // passedOn. The router can end the popup during the call and still return false, which is how
    // a key both dismisses it and goes on.
    frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (popup && router.forward(event, operationsOf(*popup))) return;
      passedOn.push_back(event.GetKeyCode());
    });
    test::showSettled(frame, panel);
    popup = new SelectPopup(
        panel, mode, *wxGREEN, HistoryList::get(HistoryKind::SelectMask), [this] { return names; },
        [this](const NameMatcher& matcher) { return count(matcher); },
        [this](bool accepted, const wxString& mask, const NameMatcher& matcher) {
          results.emplace_back(accepted, mask);
          // An empty matcher gives -1, which keeps it apart from a matcher that picks out nothing.
          marked = matcher ? count(matcher) : -1;
          // The popup is still running the code that made this call, so it must not be deleted
          // here. Clearing the pointer first stops the hook from offering it more keys, and
          // CallAfter leaves the deletion to a later event.
          SelectPopup* done = popup;
          popup = nullptr;
          done->CallAfter([done] { done->Destroy(); });
        });
    popup->popupAt(frame);
    test::waitFor([&] { return popup->IsShownOnScreen(); });
  }
  ~SelectOwner() {
    // wxWidgets puts off deleting a top-level window, so events are pumped while the members its
    // callbacks use still exist.
    frame->Destroy();
    test::pumpEvents();
  }

  int count(const NameMatcher& matcher) const {
    int matches = 0;
    for (const wxString& name : names) matches += matcher(name);
    return matches;
  }
  // The mask is tried off the window's thread; its count arrives a little later.
  bool counted() const {
    // A popup that has gone also ends the wait, since there is no count left to arrive.
    return test::waitFor([&] { return !popup || !popup->counting(); });
  }
  void press(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(code, modifiers);
    test::pumpEvents();
  }
  // Handles the event before returning, so a test can read the results at once without pumping. It
  // also lets a test choose the GDK key symbol in raw; of the modifiers, just Control and Alt are
  // passed along.
  void forward(int code, wxUniChar character = 0, long raw = 0, int modifiers = 0) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = code;
    event.m_uniChar = character;
    event.m_rawCode = raw;
    event.SetControlDown(modifiers & wxMOD_CONTROL);
    event.SetAltDown(modifiers & wxMOD_ALT);
    event.SetEventObject(panel);
    frame->GetEventHandler()->ProcessEvent(event);
  }

  wxFrame* frame;
  wxTextCtrl* panel;
  SelectPopup* popup = nullptr;
  PopupKeyRouter router;
  // Three names end in .txt but two of them in capitals, so "*.TXT" gives 3 when case is ignored
  // and would give 2 otherwise.
  std::vector<wxString> names{"notes.TXT", "a.txt", "b.TXT", "report.doc"};
  std::vector<std::pair<bool, wxString>> results;
  int marked = -1;  // entries the accepted matcher picks out
  std::vector<int> passedOn;
};

TEST(SelectPopupTest, TypedKeysCountAndEnterRecordsTheMask) {
  SelectOwner owner({"older"});
  wxUIActionSimulator sim;
  sim.Text("*.TXT");
  ASSERT_TRUE(test::waitFor([&] { return owner.popup && owner.popup->mask() == "*.TXT"; }))
      << "Shift reaches the typed text";
  ASSERT_TRUE(owner.counted());
  EXPECT_EQ(owner.popup->matches(), 3) << "case is ignored";
  EXPECT_EQ(wxWindow::FindFocus(), owner.panel) << "the popup never takes the focus";
  // This leaves "*.TX", which matches nothing because a mask has to cover the whole name.
  owner.press(WXK_BACK);
  ASSERT_TRUE(owner.counted());
  EXPECT_EQ(owner.popup->matches(), 0);
  owner.press('T', wxMOD_SHIFT);
  // Enter follows the last letter without a wait for its count, so the result may arrive later.
  owner.press(WXK_RETURN);
  ASSERT_TRUE(test::waitFor([&] { return !owner.results.empty(); }));
  EXPECT_EQ(owner.results[0], std::make_pair(true, wxString("*.TXT")));
  EXPECT_EQ(owner.marked, 3) << "the matcher handed over picks out what was counted";
  EXPECT_EQ(HistoryList::get(HistoryKind::SelectMask).entries(),
            (std::vector<wxString>{"older", "*.TXT"}));
}

TEST(SelectPopupTest, EnterWithoutAMatchOnlyBeeps) {
  // A miss, an expression that does not compile, a slash alone and nothing at all.
  for (const char* mask : {"zzz", "/(", "/", ""}) {
    SelectOwner owner;
    for (wxUniChar c : wxString(mask)) owner.popup->typeCharacter(c);
    ASSERT_TRUE(owner.counted());
    // A mask that was tried and missed has a count of 0; one that could not be tried has none,
    // shown as -1.
    EXPECT_EQ(owner.popup->matches(), wxString(mask) == "zzz" ? 0 : -1) << mask;
    owner.popup->accept();
    EXPECT_TRUE(owner.results.empty()) << mask;
    EXPECT_TRUE(owner.popup->IsShown()) << mask;
    EXPECT_TRUE(HistoryList::get(HistoryKind::SelectMask).entries().empty()) << mask;
  }
  // Enter before the count is in takes effect once it is.
  SelectOwner owner;
  owner.popup->typeCharacter('a');
  owner.popup->typeCharacter('*');
  owner.popup->accept();
  ASSERT_TRUE(test::waitFor([&] { return owner.results.size() == 1; }));
  EXPECT_TRUE(owner.results[0].first);
  EXPECT_EQ(owner.marked, 1);
  EXPECT_EQ(HistoryList::get(HistoryKind::SelectMask).entries(), std::vector<wxString>{"a*"});
}

// The count runs beside the window, the newest mask winning. A name on which the expression
// reaches the match limits leaves the mask without a count, said in the popup, and Enter
// refuses it; a name it matches quickly still counts.
TEST(SelectPopupTest, AnExpressionThatReachesTheLimitsIsReportedAndNotAccepted) {
  SelectOwner owner;
  // A backtracking matcher can split 28 letters into groups in 2^27 ways before it gives up at the
  // "!", so these names reach the limits while "aaa" matches at once.
  owner.names.assign(200, wxString(28, 'a') + "!");
  owner.names.push_back("aaa");
  for (wxUniChar c : wxString("/(a+)+$")) owner.popup->typeCharacter(c);
  EXPECT_TRUE(owner.popup->counting());
  EXPECT_EQ(owner.popup->statusText(), wxString::FromUTF8("\u2026"));
  ASSERT_TRUE(owner.counted());
  EXPECT_TRUE(owner.popup->tooCostly());
  EXPECT_EQ(owner.popup->matches(), -1);
  EXPECT_EQ(owner.popup->statusText(), "too complex");
  const int wide = owner.popup->GetSize().x;
  // The mask has 7 characters and "too complex" has 11; with the 3 columns between and around them
  // that makes at least 21.
  EXPECT_GE(wide, (7 + 2 + 1 + 11) * owner.popup->charWidth()) << "the reason fits beside the mask";
  owner.popup->accept();
  EXPECT_TRUE(owner.results.empty());

  owner.names = {"aaa", "b!"};
  // Removing and retyping the last character restores the same mask and starts a new count over
  // the changed names.
  owner.popup->backspace();
  owner.popup->typeCharacter('$');
  ASSERT_TRUE(owner.counted());
  EXPECT_EQ(owner.popup->matches(), 1) << "without the costly names the mask counts again";
  EXPECT_LT(owner.popup->GetSize().x, wide);
}

TEST(SelectPopupTest, UpAndDownStepThroughEarlierMasks) {
  SelectOwner owner({"A", "B"});
  SelectPopup& p = *owner.popup;
  p.newerMask();
  EXPECT_EQ(p.mask(), "") << "Down before any Up";
  // The history runs from oldest to newest, so Up gives B, then A. Both ends hold: another Up
  // stays on A, and Down past B does not return to an empty mask.
  const std::pair<bool, const char*> steps[] = {
      {true, "B"}, {true, "A"}, {true, "A"}, {false, "B"}, {false, "B"},
  };
  for (auto [older, shown] : steps) {
    older ? p.olderMask() : p.newerMask();
    EXPECT_EQ(p.mask(), shown);
  }
  p.typeCharacter('x');
  EXPECT_EQ(p.mask(), "Bx") << "typing appends to the recalled mask";
  // Creating this owner empties the shared history, so it comes after the checks that recall A and
  // B.
  SelectOwner empty;
  empty.popup->olderMask();
  EXPECT_EQ(empty.popup->mask(), "");
}

TEST(SelectPopupTest, BackspaceOnTheLastCharacterAndEscDismiss) {
  {
    SelectOwner owner;
    owner.popup->typeCharacter('a');
    owner.popup->typeCharacter('b');
    owner.popup->backspace();
    EXPECT_TRUE(owner.results.empty());
    owner.popup->backspace();
    ASSERT_EQ(owner.results.size(), 1u);
    EXPECT_EQ(owner.results[0], std::make_pair(false, wxString()));
  }
  {
    SelectOwner owner;
    owner.popup->typeCharacter('a');
    owner.press(WXK_ESCAPE);
    ASSERT_TRUE(test::waitFor([&] { return owner.results.size() == 1; }));
    EXPECT_EQ(owner.results[0], std::make_pair(false, wxString()));
    EXPECT_TRUE(owner.passedOn.empty());
  }
  {
    SelectOwner owner;
    // The owner clears its own pointer when the popup ends, so a copy is kept. It stays valid as
    // long as no events are pumped, which is why nothing waits after accept().
    SelectPopup* popup = owner.popup;
    popup->typeCharacter('a');
    popup->typeCharacter('*');
    // With the count already in, accept() ends the popup at once instead of waiting for it.
    ASSERT_TRUE(owner.counted());
    popup->accept();
    popup->dismiss();  // before the owner's queued destruction runs
    popup->backspace();
    ASSERT_EQ(owner.results.size(), 1u) << "it ends once";
    EXPECT_TRUE(owner.results[0].first);
  }
}

TEST(SelectPopupTest, ASpaceOrKeypadZeroBeforeAnyTextDismissesAndGoesOn) {
  for (auto [code, raw] : {std::pair{int(' '), long(GDK_KEY_space)},
                           std::pair{int(WXK_NUMPAD0), long(GDK_KEY_KP_0)}}) {
    SelectOwner owner;
    owner.forward(code, 0, raw);
    EXPECT_EQ(owner.passedOn, std::vector<int>{code});
    ASSERT_EQ(owner.results.size(), 1u);
    EXPECT_FALSE(owner.results[0].first);
  }
}

TEST(SelectPopupTest, TheOwnersOtherKeysAreSwallowedTypedOrDismissIt) {
  SelectOwner owner;
  owner.forward(WXK_SHIFT);
  owner.forward(WXK_CAPITAL);
  owner.forward('A', 'A', 0, wxMOD_CONTROL);
  owner.forward(WXK_F5, 0, 0, wxMOD_ALT);
  EXPECT_EQ(owner.popup->mask(), "") << "modifiers and shortcuts are swallowed";
  // The key code is a capital for either case; the lower-case letter comes from the key symbol.
  owner.forward('A', 'A', GDK_KEY_a);
  // With text in the mask, keypad zero and space are typed, whereas before any text they would
  // dismiss the popup.
  owner.forward(WXK_NUMPAD0, '0', GDK_KEY_KP_0);
  owner.forward(' ', ' ', GDK_KEY_space);
  // An accent key followed by e gives the accent and the letter side by side, not one accented
  // letter; followed by a space it gives the bare accent and the space is used up.
  owner.forward(0, 0, GDK_KEY_dead_acute);
  owner.forward('E', 'E', GDK_KEY_e);
  owner.forward(0, 0, GDK_KEY_dead_circumflex);
  owner.forward(' ', ' ', GDK_KEY_space);
  // The literal is split because the e after \xB4 would otherwise be read as another hex digit.
  EXPECT_EQ(owner.popup->mask(), wxString::FromUTF8("a0 \xC2\xB4"
                                                    "e^"));
  EXPECT_TRUE(owner.passedOn.empty());
  EXPECT_TRUE(owner.results.empty());
  owner.forward(WXK_F5);
  EXPECT_EQ(owner.passedOn, std::vector<int>{WXK_F5}) << "a key without text goes on";
  ASSERT_EQ(owner.results.size(), 1u);
  EXPECT_FALSE(owner.results[0].first);
}

TEST(SelectPopupTest, SizeAndPlaceFollowTheAnchor) {
  // 500 / 8 gives 62 whole columns. The narrow and the zero-width anchors below still get the
  // minimum of 12.
  EXPECT_EQ(SelectPopup::maxColumns(900, 8, 500), 62);
  // Five characters take 15 columns: 15 * 8 + 2 * 6 = 132 pixels.
  EXPECT_EQ(SelectPopup::columnsFor(5, 62) * 8 + 2 * 6, 132);
  EXPECT_EQ(SelectPopup::columnsFor(60, 62), 62);
  EXPECT_EQ(SelectPopup::columnsFor(0, 62), 12);
  EXPECT_EQ(SelectPopup::maxColumns(150, 8, 500), 12);
  EXPECT_EQ(SelectPopup::maxColumns(0, 8, 500), 12);

  const wxRect large(0, 0, 4000, 3000);
  // The popup sits 16 pixels inside the lower right corner: 100 + 800 - 16 - 132 = 752 and 100 +
  // 600 - 16 - 30 = 654.
  EXPECT_EQ(cornerInsideAnchor({100, 100, 800, 600}, {132, 30}, 16, large), wxPoint(752, 654));
  // A panel partly off the screen still gets its popup inside the work area.
  EXPECT_EQ(cornerInsideAnchor({3900, -500, 800, 600}, {132, 30}, 16, large), wxPoint(3868, 54));
  EXPECT_EQ(cornerInsideAnchor({-900, 2900, 800, 600}, {132, 30}, 16, large), wxPoint(0, 2970));
  // Both popups here are wider than the work area. This one would start at 100 - 16 - 200 = -116
  // and is moved to the left edge; the next would start at 84, end past 150, and so moves to 150 -
  // 200 = -50.
  EXPECT_EQ(cornerInsideAnchor({0, 0, 100, 100}, {200, 30}, 16, {0, 0, 150, 150}), wxPoint(0, 54));
  EXPECT_EQ(cornerInsideAnchor({200, 0, 100, 100}, {200, 30}, 16, {0, 0, 150, 150}),
            wxPoint(-50, 54))
      << "past the right edge the right edge wins, even over the left";

  SelectOwner owner;
  SelectPopup& p = *owner.popup;
  const wxRect anchor = owner.frame->GetScreenRect();
  const wxRect rect = p.GetScreenRect();
  EXPECT_EQ(rect.GetRight(), anchor.GetRight() - 16);
  EXPECT_EQ(rect.GetBottom(), anchor.GetBottom() - 16);
  EXPECT_EQ(rect.width, 12 * p.charWidth() + 2 * p.padX());
  // Five characters widen the popup from 12 to 15 columns, so it has to grow to the left.
  for (int i = 0; i < 5; ++i) p.typeCharacter('x');
  EXPECT_EQ(p.GetScreenRect().width, 15 * p.charWidth() + 2 * p.padX());
  EXPECT_EQ(p.GetScreenRect().GetRight(), anchor.GetRight() - 16) << "it keeps its corner";
}

}  // namespace
}  // namespace tsl
