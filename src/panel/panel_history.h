// A panel's way through the shared directory history: what it records of itself, and the
// moves back, forward and to an entry. The history itself is the process's one list; this
// keeps only whether the panel's loads are recorded now. GUI thread only; owned by the panel.
#pragma once

#include <wx/string.h>

#include <vector>

namespace tsl {

class Panel;

class PanelHistory {
 public:
  explicit PanelHistory(Panel& panel) : panel_(panel) {}

  // Set while a step is taken that must not be recorded (a move through the history itself, a
  // session being restored); loads started meanwhile leave the history as it is.
  bool quiet = false;

  // What the history names the panel's place by: the tree's cursor folder in the tree, the
  // drive list as "Drives", nothing for a computer's shares.
  wxString location() const;
  // Records the place shown, where its source lets a command do so.
  void record();
  const std::vector<wxString>& entries() const;
  int position() const;
  // The panel shows the entry the history's cursor is on.
  bool isAtPosition() const;
  void back();
  void forward();
  // rootFlag: in the tree, root it at the entry instead of revealing it.
  void goToEntry(int index, bool rootFlag);
  // insideOnly: in the tree, only a path the tree holds is revealed (the bell otherwise).
  void goToLocation(const wxString& text, bool rootFlag, bool insideOnly);

 private:
  Panel& panel_;
};

}  // namespace tsl
