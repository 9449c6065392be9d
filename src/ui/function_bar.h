// The main window's function-key bar: F1 to F9, an Enter chip, and F11 and F12 when the
// window is wide enough. Labels follow the modifier keys held and the panels' state; a click
// on a chip delivers the key press it stands for to the main window, so the bar carries no
// command logic of its own. What each chip is comes from its owner as rows.
#pragma once

#include "ui/chip_bar.h"
#include "ui/command_rule.h"
#include "ui/function_bar_panels.h"

#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace tsl {

// One chip: the key press a click delivers and, for the modifier keys held, whether the chip is
// shown, what it says and when it can be clicked.
struct FunctionBarRow {
  // Presentation classes of a panel.
  static constexpr unsigned kListing = 1, kTree = 2, kContent = 4, kAnyClass = ~0u;
  // Modifier combinations, one bit per combination of Shift 1, Ctrl 2 and Alt 4.
  static constexpr unsigned combos(std::initializer_list<unsigned> list) {
    unsigned bits = 0;
    for (unsigned m : list) bits |= 1u << m;
    return bits;
  }

  // Which panel the chip acts on, and so whose colour it shows. Enter is the chip whose label
  // and panel follow the cursor entry.
  enum class Target : std::uint8_t { None, Copy, Operation, Enter };
  // When the chip can be clicked with one combination of the modifier keys: the rule of the
  // command its key press runs then, asked of the panel the chip acts on, and whether the
  // chip waits for a running file operation (the command itself refuses then, with a beep).
  struct Enable {
    CommandRule rule = CommandRule::Unbound;
    bool idle = false;
  };

  const char* caption = "";
  int keyCode = 0;  // sent with the modifiers of the click
  unsigned shownWith = 0;
  unsigned classes = 0;
  bool classOfTarget = false;  // the class is tested on the operation target, not the active panel
  Target target = Target::None;
  const char* label = nullptr;
  const char* shiftLabel = nullptr;  // with any Shift held, when set
  const char* altLabel = nullptr;    // with any Alt held, when set
  // label and shiftLabel trade places when the default text mode is the plain one.
  bool followsTextMode = false;
  // By modifier combination; the owner fills them from the commands the chip's key runs.
  std::array<Enable, 8> enable = {};
};

class FunctionBar : public ChipBar {
 public:
  // Modifier combinations: Shift 1, Ctrl 2, Alt 4.
  static constexpr unsigned kShift = 1, kCtrl = 2, kAlt = 4;

  struct State {
    unsigned modifiers = 0;
    FunctionBarPanel* copyTarget = nullptr;
    FunctionBarPanel* operationTarget = nullptr;
    unsigned activeClass = 0;
    unsigned targetClass = 0;
    // What the enable rules read of the active panel and of the operation target.
    CommandFacts activeFacts;
    CommandFacts targetFacts;
    const char* enterLabel = nullptr;
    FunctionBarPanel* enterPanel = nullptr;
  };

  // panels may be null: every chip that needs a panel is then dimmed.
  FunctionBar(wxWindow* parent, FunctionBarPanels* panels, std::vector<FunctionBarRow> rows);
  ~FunctionBar() override;

  // The panels the bar acts on, for a bar made before them.
  void setPanels(FunctionBarPanels* panels);

  // The bar most recently made, while it lives.
  static FunctionBar* instance();
  // Re-applies the bar mode after the Preferences dialog changed it.
  static void refreshFromPreferences();

  // The width ten chips with labels of minimum room need.
  int neededWidth();
  // neededWidth without making a bar, from window's own font alone, never below it.
  static int estimatedNeededWidth(wxWindow* window);
  int minimumLabelWidth();
  // The narrowest bar that still shows ten chips with their keys and two letters of label
  // each: below it the bar hides. The window on an 800-pixel-wide screen is wider than this,
  // so the bar stays, its labels shortened.
  int shortestWidth();
  // Shows the bar when the mode is not off and the window is wide enough, else hides it.
  void updateVisibility();

  State computeState();

  int chipCount() override;
  std::vector<Chip> chips() override;
  void activateChip(int index, wxMouseEvent& event) override;

  // Where the bar asks whether a key is held; the keyboard by default.
  void setKeyStateReader(std::function<bool(wxKeyCode)> reader);

  // The window's key handler calls this with every key press it sees: a modifier may have gone
  // down, or the key may change the panels. The bar reads the keys at once and then keeps
  // reading them for as long as one is held, so an idle window never wakes for the bar.
  void keyPressed();
  // Whether the bar is reading the modifier keys on a timer.
  bool polling() const { return pollTimer_.IsRunning(); }

 private:
  void onParentSize(wxSizeEvent& event);
  void onTopActivate(wxActivateEvent& event);
  void onTopMenuClose(wxMenuEvent& event);
  void onTopChildFocus(wxChildFocusEvent& event);
  void onPollTimer(wxTimerEvent& event);
  // Compares what is shown with what should be and repaints when they differ. Returns whether
  // the bar must keep polling: a modifier is held or a file operation runs, and either can end
  // with no event the bar hears.
  bool check();
  // One check after the events being handled now, however many ask for it.
  void scheduleCheck();
  void startPolling();
  void readModifiersAndTargets(State& state);
  // The rest of the state, once the modifiers and targets are read.
  void computeFacts(State& state);
  void computeEnterLabel(State& state, FunctionBarPanel* active);
  void chipFlags(int position, const State& state, bool& active, bool& enabled) const;
  int topLevelClientWidth() const;

  FunctionBarPanels* panels_;
  std::vector<FunctionBarRow> rows_;
  wxTimer pollTimer_;
  std::function<bool(wxKeyCode)> keyState_;

  // What the bar shows depends on: it repaints when any of this changes. The quick part is
  // read at every poll tick; the panels' facts walk their cursor entry and marks and are read
  // again only once the panels said they changed, or the quick part did.
  struct Shown {
    unsigned modifiers = 0;
    FunctionBarPanel* activePanel = nullptr;
    FunctionBarPanel* copyTarget = nullptr;
    FunctionBarPanel* operationTarget = nullptr;
    int activePresentation = -1;
    int targetPresentation = -1;
    bool richText = true;
    bool opensInternally = false;
    bool operationRunning = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  struct ShownFacts {
    CommandFacts activeFacts;
    CommandFacts targetFacts;
    const char* enterLabel = nullptr;
    FunctionBarPanel* enterPanel = nullptr;
    friend bool operator==(const ShownFacts&, const ShownFacts&) = default;
  };
  Shown shownOf(const State& state) const;

  Shown shown_;
  ShownFacts shownFacts_;
  // Set by the panels' change notice and by a preference change, cleared by the next check.
  bool factsStale_ = true;
  bool checkScheduled_ = false;
  // Polling starts with the first paint: a bar not yet on screen has nothing to keep current.
  bool painted_ = false;
};

}  // namespace tsl
