#include "ui/function_bar.h"

#include "core/operation_state.h"
#include "core/preferences.h"
#include "core/text.h"

#include <wx/dcclient.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tsl {

namespace {

FunctionBar* currentBar = nullptr;

constexpr int kChipsNarrow = 10;
constexpr int kChipsWide = 12;

using Row = FunctionBarRow;

unsigned presentationClass(const FunctionBarPanel* panel) {
  if (!panel) return 0;
  switch (panel->presentation()) {
    case kPresentationList:
    case kPresentationIcons:
      return Row::kListing;
    case kPresentationTree:
      return Row::kTree;
    default:
      return Row::kContent;
  }
}

bool showsListing(const FunctionBarPanel* panel) {
  return panel && presentationClass(panel) == Row::kListing;
}
bool showsTree(const FunctionBarPanel* panel) {
  return panel && panel->presentation() == kPresentationTree;
}

// The toolkit keeps the modifier state from the server's keyboard notices, so reading it
// costs no round trip to the X server on each paint and poll.
bool modifierHeld(wxKeyCode key) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return wxGetKeyState(key);
  const guint state = gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display));
  switch (key) {
    case WXK_SHIFT:
      return state & GDK_SHIFT_MASK;
    case WXK_CONTROL:
      return state & GDK_CONTROL_MASK;
    case WXK_ALT:
      return state & GDK_MOD1_MASK;
    default:
      return wxGetKeyState(key);
  }
}

}  // namespace

FunctionBar::FunctionBar(wxWindow* parent, FunctionBarPanels* manager,
                         std::vector<FunctionBarRow> chipRows)
    : ChipBar(parent), panels_(manager), rows_(std::move(chipRows)), pollTimer_(this), shown_() {
  currentBar = this;
  keyState_ = modifierHeld;
  setPanels(panels_);
  Bind(wxEVT_TIMER, &FunctionBar::onPollTimer, this, pollTimer_.GetId());
  parent->Bind(wxEVT_SIZE, &FunctionBar::onParentSize, this);
  // Keys pressed or released while another window or the menu bar had the keyboard leave no
  // event here; the window's activation, either way, and the menu's closing are when they may
  // have changed. A focus change may make another panel the active one, which the panels'
  // change notice does not cover.
  if (wxWindow* top = wxGetTopLevelParent(parent)) {
    top->Bind(wxEVT_ACTIVATE, &FunctionBar::onTopActivate, this);
    top->Bind(wxEVT_MENU_CLOSE, &FunctionBar::onTopMenuClose, this);
    top->Bind(wxEVT_CHILD_FOCUS, &FunctionBar::onTopChildFocus, this);
  }
  // A bar not yet on screen has nothing to keep current: the first look comes with the first
  // paint, which keeps the bar's work out of the window's way at start-up.
  Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    event.Skip();
    if (painted_) return;
    painted_ = true;
    startPolling();
  });
  const int width = topLevelClientWidth();
  Show(functionBarMode != FunctionBarMode::Off && width >= shortestWidth());
}

FunctionBar::~FunctionBar() {
  pollTimer_.Stop();
  if (panels_) panels_->setOnChange({});
  if (currentBar == this) currentBar = nullptr;
}

void FunctionBar::setPanels(FunctionBarPanels* panels) {
  if (panels_ && panels_ != panels) panels_->setOnChange({});
  panels_ = panels;
  if (panels_) {
    panels_->setOnChange([this] {
      factsStale_ = true;
      scheduleCheck();
    });
  }
  factsStale_ = true;
  scheduleCheck();
}

FunctionBar* FunctionBar::instance() { return currentBar; }

void FunctionBar::refreshFromPreferences() {
  if (!currentBar) return;
  currentBar->factsStale_ = true;
  currentBar->updateVisibility();
  currentBar->Refresh();
  currentBar->scheduleCheck();
}

void FunctionBar::setKeyStateReader(std::function<bool(wxKeyCode)> reader) {
  keyState_ = std::move(reader);
}

void FunctionBar::keyPressed() {
  scheduleCheck();
  // The toolkit may learn of a modifier going down only after its key press is handled: the
  // poll's first tick reads it.
  startPolling();
}

void FunctionBar::onTopActivate(wxActivateEvent& event) {
  event.Skip();
  scheduleCheck();
  if (event.GetActive()) startPolling();
}

void FunctionBar::onTopMenuClose(wxMenuEvent& event) {
  event.Skip();
  keyPressed();
}

void FunctionBar::onTopChildFocus(wxChildFocusEvent& event) {
  event.Skip();
  scheduleCheck();
}

void FunctionBar::startPolling() {
  if (painted_ && !pollTimer_.IsRunning()) pollTimer_.Start(90);
}

// Deferred, so a burst of changes costs one look at the panels, taken once they are done and
// with no wake-up of its own.
void FunctionBar::scheduleCheck() {
  if (!painted_ || checkScheduled_) return;
  checkScheduled_ = true;
  CallAfter([this] {
    checkScheduled_ = false;
    if (check()) startPolling();
  });
}

int FunctionBar::topLevelClientWidth() const {
  wxWindow* top = wxGetTopLevelParent(const_cast<FunctionBar*>(this));
  return top ? top->GetClientSize().GetWidth() : 0;
}

int FunctionBar::minimumLabelWidth() { return boldTextWidth("nnnnnnnnnn"); }

int FunctionBar::neededWidth() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  const int keyW = dc.GetTextExtent("F12").GetWidth();
  return FromDIP(10) + 10 * (keyW + minimumLabelWidth() + 2 * FromDIP(6) + FromDIP(5));
}

int FunctionBar::estimatedNeededWidth(wxWindow* window) {
  // Loading the bar's own fonts, bold above all, takes milliseconds a window about to be shown
  // should not wait for. The window's font is loaded anyway; text scales with the point size,
  // and bold runs wider than regular by less than the margin (an eighth in the common faces).
  constexpr double kBoldMargin = 1.16;
  wxClientDC dc(window);
  const wxFont font = window->GetFont();
  dc.SetFont(font);
  const double scale =
      font.GetFractionalPointSize() > 0 ? kPointSize / font.GetFractionalPointSize() : 1.0;
  const double keyW = dc.GetTextExtent("F12").GetWidth() * scale;
  const double labelW = dc.GetTextExtent("nnnnnnnnnn").GetWidth() * scale * kBoldMargin;
  const int perChip =
      static_cast<int>(std::ceil(keyW + labelW)) + 2 * window->FromDIP(6) + window->FromDIP(5);
  return window->FromDIP(10) + 10 * perChip;
}

int FunctionBar::shortestWidth() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  const int keyW = dc.GetTextExtent("F12").GetWidth();
  return FromDIP(10) + 10 * (keyW + boldTextWidth("nn") + 2 * FromDIP(6) + FromDIP(5));
}

void FunctionBar::updateVisibility() {
  const bool show =
      functionBarMode != FunctionBarMode::Off && topLevelClientWidth() >= shortestWidth();
  if (show == IsShown()) return;
  Show(show);
  if (GetParent()) GetParent()->Layout();
}

void FunctionBar::onParentSize(wxSizeEvent& event) {
  event.Skip();
  updateVisibility();
}

int FunctionBar::chipCount() {
  const int fitting = minimumLabelWidth() <= labelWidth(topLevelClientWidth(), kChipsWide)
                          ? kChipsWide
                          : kChipsNarrow;
  return std::min(fitting, static_cast<int>(rows_.size()));
}

void FunctionBar::readModifiersAndTargets(State& state) {
  state.modifiers = 0;
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
  // Keys held for another application are none of the bar's business.
  if (!top || top->IsActive()) {
    if (keyState_(WXK_SHIFT)) state.modifiers |= kShift;
    if (keyState_(WXK_CONTROL)) state.modifiers |= kCtrl;
    if (keyState_(WXK_ALT)) state.modifiers |= kAlt;
  }
  if (!panels_) {
    state.copyTarget = state.operationTarget = nullptr;
    return;
  }
  const bool shift = state.modifiers & kShift;
  const bool ctrl = state.modifiers & kCtrl;
  const bool alt = state.modifiers & kAlt;
  const int direction = ctrl && !alt ? 1 : alt && !ctrl ? 2 : 0;
  state.copyTarget = panels_->panelBesideActive(direction);
  state.operationTarget = panels_->destinationPanel(shift, ctrl, alt, nullptr);
}

void FunctionBar::computeEnterLabel(State& state, FunctionBarPanel* active) {
  state.enterLabel = nullptr;
  state.enterPanel = nullptr;
  if (!active) return;
  const char* view = richTextDefault ? "View" : "Glance";
  const FunctionBarPanel::Cursor item = active->focusedItem();
  const bool isFile = item.valid && !item.parentRow && !item.directory;
  const bool isDirectory = item.valid && item.directory && !item.parentRow;
  const bool listing = showsListing(active);
  const bool tree = showsTree(active);
  const bool opensFiles = active->opensFiles();
  const bool onlyInside = active->opensFilesOnlyInside();
  const auto set = [&](const char* label, FunctionBarPanel* panel) {
    state.enterLabel = label;
    state.enterPanel = panel;
  };

  const unsigned m = state.modifiers;
  if (m == 0) {
    if (!(listing || tree) || !item.valid) return;
    if (item.parentRow)
      set("Up", active);
    else if (isDirectory)
      set("ChDir\u2026", active);
    else if (enterOpensInternally && listing && opensFiles)
      set(view, active);
    else if (!onlyInside)
      set("Open", active);
    else
      set(nullptr, active);
    return;
  }
  if (m == kShift && listing && opensFiles && isFile) {
    if (!enterOpensInternally)
      set(view, active);
    else if (!onlyInside)
      set("Open", active);
    return;
  }
  if (m == kShift || m == (kShift | kCtrl) || m == (kShift | kAlt)) {
    FunctionBarPanel* target = state.copyTarget;
    if (!target) return;
    const bool localListing = listing && active->listsDirectory();
    if ((tree && showsListing(target)) || (localListing && showsListing(target)) ||
        (localListing && showsTree(target) && isDirectory))
      set("ChDir", target);
    return;
  }
  if (m == kCtrl && panels_) {
    FunctionBarPanel* treePanel = panels_->otherTreePanel();
    if (treePanel && listing && isDirectory) set("Reveal", treePanel);
  }
}

FunctionBar::State FunctionBar::computeState() {
  State state;
  readModifiersAndTargets(state);
  computeFacts(state);
  return state;
}

void FunctionBar::computeFacts(State& state) {
  FunctionBarPanel* active = panels_ ? panels_->activePanel() : nullptr;
  state.activeClass = presentationClass(active);
  state.targetClass = presentationClass(state.operationTarget);
  state.activeFacts = panelCommandFacts(active);
  state.targetFacts = panelCommandFacts(state.operationTarget);
  computeEnterLabel(state, active);
}

void FunctionBar::chipFlags(int position, const State& state, bool& active, bool& enabled) const {
  const Row& row = rows_[position];
  if (row.target == Row::Target::Enter) {
    active = enabled = state.enterLabel != nullptr;
    return;
  }
  const unsigned m = state.modifiers;
  const unsigned cls = row.classOfTarget ? state.targetClass : state.activeClass;
  const bool needsNoPanel = row.target == Row::Target::None;
  const bool isCopyKey = row.target == Row::Target::Copy;
  const FunctionBarPanel* target = isCopyKey                              ? state.copyTarget
                                   : row.target == Row::Target::Operation ? state.operationTarget
                                                                          : nullptr;
  // "Any" includes having no panel at all.
  const bool classFits = row.classes == Row::kAnyClass || (cls & row.classes) != 0;
  active = ((row.shownWith >> m) & 1) && classFits &&
           (needsNoPanel || (isCopyKey && m == kShift) || target);
  enabled = false;
  if (!active) return;
  const Row::Enable& enable = row.enable[m & 7];
  const bool busy = enable.idle && runningOperationCount().load(std::memory_order_relaxed) > 0;
  enabled = !busy &&
            commandEnabled(enable.rule, row.classOfTarget ? state.targetFacts : state.activeFacts);
}

std::vector<ChipBar::Chip> FunctionBar::chips() {
  const int count = chipCount();
  const State state = computeState();
  const bool shift = state.modifiers == kShift;
  const bool anyShift = state.modifiers & kShift;
  const bool anyAlt = state.modifiers & kAlt;
  std::vector<Chip> list(count);
  for (int i = 0; i < count; ++i) {
    Chip& chip = list[i];
    const Row& row = rows_[i];
    chip.key = fromUtf8Chars(row.caption);
    chip.keyRightAligned = row.target == Row::Target::Enter;
    if (row.target == Row::Target::Enter) {
      chip.label = fromUtf8Chars(state.enterLabel);
    } else if (anyAlt && row.altLabel) {
      chip.label = fromUtf8Chars(row.altLabel);
    } else {
      const bool shifted = row.followsTextMode && !richTextDefault ? !anyShift : anyShift;
      chip.label = fromUtf8Chars(shifted && row.shiftLabel ? row.shiftLabel : row.label);
    }
    chipFlags(i, state, chip.active, chip.enabled);
    const FunctionBarPanel* target = nullptr;
    switch (row.target) {
      case Row::Target::Copy:
        if (!shift) target = state.copyTarget;
        break;
      case Row::Target::Operation:
        target = state.operationTarget;
        break;
      case Row::Target::Enter:
        target = state.enterPanel;
        break;
      case Row::Target::None:
        break;
    }
    if (target && target->identityColour().IsOk()) chip.swatch = target->identityColour();
  }
  return list;
}

void FunctionBar::activateChip(int index, wxMouseEvent& event) {
  wxWindow* top = wxGetTopLevelParent(this);
  if (!top || index < 0 || index >= static_cast<int>(rows_.size())) return;
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.SetControlDown(event.ControlDown());
  key.SetShiftDown(event.ShiftDown());
  key.SetAltDown(event.AltDown());
  key.SetMetaDown(event.MetaDown());
  key.m_keyCode = rows_[index].keyCode;
  key.SetEventObject(top);
  top->GetEventHandler()->ProcessEvent(key);
}

FunctionBar::Shown FunctionBar::shownOf(const State& state) const {
  Shown shown;
  shown.modifiers = state.modifiers;
  shown.activePanel = panels_ ? panels_->activePanel() : nullptr;
  shown.copyTarget = state.copyTarget;
  shown.operationTarget = state.operationTarget;
  shown.activePresentation = shown.activePanel ? shown.activePanel->presentation() : -1;
  shown.targetPresentation = state.operationTarget ? state.operationTarget->presentation() : -1;
  shown.richText = richTextDefault;
  shown.opensInternally = enterOpensInternally;
  shown.operationRunning = runningOperationCount().load(std::memory_order_relaxed) > 0;
  return shown;
}

// A look reads only what costs next to nothing: the modifier keys come from the toolkit's
// copy of the keyboard state, the panels and their presentations from the panel area. The
// facts of the cursor entry and the marks wait for the panels' notice that they changed, so an
// idle window with a large folder or a loading document pays nothing for the bar.
bool FunctionBar::check() {
  State state;
  readModifiersAndTargets(state);
  const Shown shown = shownOf(state);
  const bool keepPolling = state.modifiers != 0 || shown.operationRunning;
  if (!factsStale_ && shown == shown_) return keepPolling;
  factsStale_ = false;
  computeFacts(state);
  const ShownFacts facts{state.activeFacts, state.targetFacts, state.enterLabel, state.enterPanel};
  if (shown == shown_ && facts == shownFacts_) return keepPolling;
  shown_ = shown;
  shownFacts_ = facts;
  Refresh();
  return keepPolling;
}

// Each tick wakes the whole window's idle processing, so the poll runs only while what it
// watches can change unheard.
void FunctionBar::onPollTimer(wxTimerEvent&) {
  if (!check()) pollTimer_.Stop();
}

}  // namespace tsl
