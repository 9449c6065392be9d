// The editor's strip of F1..F8 chips: each shows what its key does in the editor at this
// moment, follows the held Shift, Ctrl and Alt keys, greys what has nothing to act on, and a
// click acts exactly like the key.
#pragma once

#include "ui/chip_bar.h"

#include <wx/timer.h>

#include <vector>

class wxActivateEvent;
class wxStyledTextCtrl;
class wxStyledTextEvent;

namespace tsl {

class EditorWindow;

class EditorFunctionBar : public ChipBar {
 public:
  // The labels follow the modifier keys and the selection by polling at this interval; a
  // repaint happens only when something visible changed.
  static constexpr int kPollMs = 90;

  EditorFunctionBar(wxWindow* parent, EditorWindow* window, wxStyledTextCtrl* editor);
  ~EditorFunctionBar() override;

  int chipCount() override { return 8; }
  std::vector<Chip> chips() override;
  void activateChip(int index, wxMouseEvent& click) override;

  // The chips as last painted on the bar's own request.
  const std::vector<Chip>& shownChips() const { return shownChips_; }
  bool canPaste() const { return canPaste_; }
  // The window put text on the clipboard itself, not through the control's copy.
  void textCopied() { canPaste_ = true; }

 private:
  void onTimer(wxTimerEvent& event);
  void onParentSize(wxSizeEvent& event);
  void onActivate(wxActivateEvent& event);
  void onClipboardCopy(wxStyledTextEvent& event);
  void measureLabels();
  void refreshCanPaste();
  void updateVisibility();

  EditorWindow* window_;
  wxStyledTextCtrl* editor_;
  bool canPaste_ = false;
  wxTimer pollTimer_;
  std::vector<Chip> shownChips_;
  bool classicStyleShown_ = true;
  int maxLabelWidth_ = 0;
};

}  // namespace tsl
