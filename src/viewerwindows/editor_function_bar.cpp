/*
 * Keeps the eight chips in step with the editor by polling. Each timer tick first decides whether
 * the bar fits, then builds a fresh set of chips from the held keys, the selection, the last
 * search and canPaste_, and repaints only if that set or the bar style differs from what was last
 * shown. canPaste_ is a cached answer, since asking the clipboard takes time: activation and the
 * control's copy event update it between ticks. A click goes the other way, as a made-up key event
 * sent to the top-level window.
 */
#include "viewerwindows/editor_function_bar.h"

#include "ui/clipboard.h"
#include "viewerwindows/editor_window.h"

#include <wx/stc/stc.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <fmt/format.h>

#include <array>

namespace tsl {

namespace {

// Measured all at once, so the bar hides before any of them would be cut.
constexpr std::array<const char*, 10> kLabels{"Help",    "Save",  "Again \u25BC", "Again \u25B2",
                                              "Replace", "Copy",  "Cut",          "Paste",
                                              "Search",  "Delete"};

// Decides whether a tick repaints, so a visible chip field left out here could change without the
// bar showing it.
bool sameChip(const ChipBar::Chip& a, const ChipBar::Chip& b) {
  return a.key == b.key && a.keyRightAligned == b.keyRightAligned && a.label == b.label &&
         a.active == b.active && a.enabled == b.enabled && a.swatch == b.swatch;
}

}  // namespace

EditorFunctionBar::EditorFunctionBar(wxWindow* parent, EditorWindow* window,
                                     wxStyledTextCtrl* editor)
    : ChipBar(parent), window_(window), editor_(editor), pollTimer_(this) {
  Bind(wxEVT_TIMER, &EditorFunctionBar::onTimer, this, pollTimer_.GetId());
  parent->Bind(wxEVT_SIZE, &EditorFunctionBar::onParentSize, this);
  if (wxWindow* top = wxGetTopLevelParent(this))
    top->Bind(wxEVT_ACTIVATE, &EditorFunctionBar::onActivate, this);
  if (editor_) editor_->Bind(wxEVT_STC_CLIPBOARD_COPY, &EditorFunctionBar::onClipboardCopy, this);
  CallAfter([this] { refreshCanPaste(); });
  measureLabels();
  // Label widths are in pixels, so a move to a display of another density makes the stored maximum
  // stale.
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    measureLabels();
    event.Skip();
  });
  pollTimer_.Start(kPollMs);
}

EditorFunctionBar::~EditorFunctionBar() {
  pollTimer_.Stop();
  // The parent and the window outlive the bar only during their own destruction; the handlers
  // must not reach a bar that is gone.
  if (wxWindow* parent = GetParent())
    parent->Unbind(wxEVT_SIZE, &EditorFunctionBar::onParentSize, this);
  if (wxWindow* top = wxGetTopLevelParent(this))
    top->Unbind(wxEVT_ACTIVATE, &EditorFunctionBar::onActivate, this);
}

// Takes the widest of every label, those for Shift included, so that pressing Shift cannot make
// the bar hide. A label added in chips() belongs in kLabels too.
void EditorFunctionBar::measureLabels() {
  int widest = 0;
  for (const char* label : kLabels)
    widest = std::max(widest, boldTextWidth(wxString::FromUTF8(label)));
  maxLabelWidth_ = widest;
}

void EditorFunctionBar::refreshCanPaste() {
  if (!editor_ || !editor_->IsEditable()) {
    canPaste_ = false;
    return;
  }
  // The control's own CanPaste asks the clipboard's owner and waits for the answer.
  wxWeakRef<EditorFunctionBar> self(this);
  // The answer may come after the bar is gone, hence the weak reference, or after the editor
  // became read-only, as it does while a large file loads, hence the second check.
  askWhetherClipboardHasText([self](bool hasText) {
    if (self) self->canPaste_ = hasText && self->editor_ && self->editor_->IsEditable();
  });
}

void EditorFunctionBar::onActivate(wxActivateEvent& event) {
  event.Skip();
  // Another program may have changed the clipboard while this window was inactive.
  if (event.GetActive()) CallAfter([this] { refreshCanPaste(); });
}

void EditorFunctionBar::onClipboardCopy(wxStyledTextEvent& event) {
  event.Skip();
  canPaste_ = !event.GetString().empty();
}

void EditorFunctionBar::updateVisibility() {
  wxWindow* parent = GetParent();
  const int width = parent ? parent->GetClientSize().GetWidth() : 0;
  // The room is worked out from the parent's width, which stays current while the bar is hidden.
  const bool show =
      functionBarMode != FunctionBarMode::Off && labelWidth(width, chipCount()) >= maxLabelWidth_;
  if (show == IsShown()) return;
  Show(show);
  if (parent) parent->Layout();
}

void EditorFunctionBar::onParentSize(wxSizeEvent& event) {
  event.Skip();
  updateVisibility();
}

void EditorFunctionBar::onTimer(wxTimerEvent&) {
  updateVisibility();
  if (!IsShown()) return;
  std::vector<Chip> now = chips();
  const bool classic = functionBarMode == FunctionBarMode::Classic;
  // The sizes are compared first because std::equal reads as many elements from shownChips_ as now
  // holds, and shownChips_ is empty before the first tick.
  if (now.size() == shownChips_.size() && classic == classicStyleShown_ &&
      std::equal(now.begin(), now.end(), shownChips_.begin(), sameChip))
    return;
  shownChips_ = std::move(now);
  classicStyleShown_ = classic;
  Refresh();
}

std::vector<ChipBar::Chip> EditorFunctionBar::chips() {
  bool shift = false;
  bool ctrlOrAlt = false;
  // Keys held while another application has the focus belong to it.
  auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
  if (!top || top->IsActive()) {
    shift = wxGetKeyState(WXK_SHIFT);
    ctrlOrAlt = wxGetKeyState(WXK_CONTROL) || wxGetKeyState(WXK_ALT);
  }
  const bool hasSelection = editor_ && editor_->GetSelectionStart() != editor_->GetSelectionEnd();
  const bool hasLastSearch = window_ && !window_->lastPattern().empty();

  std::vector<Chip> result(8);
  for (int i = 0; i < 8; ++i) result[i].key = wxString::FromUTF8(fmt::format("F{}", i + 1));
  const auto set = [&](int key, const char* label, bool enabled) {
    Chip& chip = result[key - 1];
    chip.label = wxString::FromUTF8(label);
    chip.active = true;
    chip.enabled = enabled;
  };
  // Ctrl or Alt wins over Shift: the chips then carry only their key names.
  if (ctrlOrAlt) return result;
  if (shift) {
    if (hasLastSearch) set(3, "Again \u25B2", true);
    set(5, "Cut", hasSelection);
    set(7, "Search", true);
    return result;
  }
  set(1, "Help", true);
  set(2, "Save", true);
  if (hasLastSearch) set(3, "Again \u25BC", true);
  set(4, "Replace", true);
  set(5, "Copy", hasSelection);
  set(6, "Paste", canPaste_);
  set(7, "Search", true);
  set(8, "Delete", hasSelection);
  return result;
}

// The index counts from 0: index 4 gives WXK_F1 + 4, which is WXK_F5. The click's modifiers go
// along, so Shift+click there reaches EditorWindow::handleKey as Shift+F5 and cuts instead of
// copying.
void EditorFunctionBar::activateChip(int index, wxMouseEvent& click) {
  wxWindow* top = wxGetTopLevelParent(this);
  if (!top) return;
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_F1 + index;
  key.m_controlDown = click.ControlDown();
  key.m_shiftDown = click.ShiftDown();
  key.m_altDown = click.AltDown();
  key.m_metaDown = click.MetaDown();
  key.SetEventObject(top);
  top->GetEventHandler()->ProcessEvent(key);
}

}  // namespace tsl
