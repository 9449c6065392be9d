// What the function bar reads of the panels and of the panel manager. The panels and the
// manager implement these; the bar holds no pointer it owns and calls nothing else of them.
#pragma once

#include "ui/presentation.h"

#include <wx/colour.h>

#include <functional>

namespace tsl {

class FunctionBarPanel {
 public:
  // The entry under the listing cursor, as far as the bar looks at it.
  struct Cursor {
    bool valid = false;
    bool directory = false;
    bool parentRow = false;
  };

  virtual ~FunctionBarPanel() = default;
  virtual int presentation() const = 0;
  virtual int sourceKind() const = 0;
  // What the Enter chip asks of the panel's source: its files open in the program, only in
  // the program (no desktop program takes them), and its rows are one directory on disk.
  virtual bool opensFiles() const = 0;
  virtual bool opensFilesOnlyInside() const = 0;
  virtual bool listsDirectory() const = 0;
  // The colour that names the panel in swatches; may be invalid.
  virtual wxColour identityColour() const = 0;
  virtual bool canCopy() const = 0;
  virtual bool canRemoveEntries() const = 0;
  virtual bool hasActionableEntries() const = 0;
  virtual bool hasCursorEntry() const = 0;
  virtual bool canViewCursorEntry() const = 0;
  virtual bool canEditCursorEntry() const = 0;
  virtual Cursor focusedItem() const = 0;
};

class FunctionBarPanels {
 public:
  virtual ~FunctionBarPanels() = default;
  virtual FunctionBarPanel* activePanel() const = 0;
  // The first panel other than the active one that shows the tree.
  virtual FunctionBarPanel* otherTreePanel() const = 0;
  // The panel beside the active one in direction 0, 1 or 2 of the layout.
  virtual FunctionBarPanel* panelBesideActive(int direction) const = 0;
  // No flag: the active panel; exactly one: the panel beside it in direction 0 (shift),
  // 1 (ctrl) or 2 (alt); a mix: null, with *ok false.
  virtual FunctionBarPanel* destinationPanel(bool shift, bool ctrl, bool alt, bool* ok) const = 0;
  // The panel a file diff pairs the active one with; null when none.
  virtual FunctionBarPanel* counterpartPanel() const = 0;
  // The panel a directory comparison pairs the active one with; null when none.
  virtual FunctionBarPanel* listingCounterpart() const = 0;
  // What to call when the cursor, marks, rows, source or view of any panel changed, which
  // may change what its facet answers. One listener; an empty function removes it.
  virtual void setOnChange(std::function<void()> callback) = 0;
};

}  // namespace tsl
