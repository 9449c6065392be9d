// The panel as the function bar reads it. Kept apart from the view code: the bar's interface
// and the views' interface each name the presentations, and one file cannot see both.
#include "panel/panel.h"

#include "ui/function_bar_panels.h"

namespace tsl {

namespace {

class PanelBarFacet final : public FunctionBarPanel {
 public:
  explicit PanelBarFacet(Panel& panel) : panel_(panel) {}

  int presentation() const override { return static_cast<int>(panel_.presentation()); }
  int sourceKind() const override { return static_cast<int>(panel_.sourceKind()); }
  bool opensFiles() const override { return panel_.source().opensFiles(); }
  bool opensFilesOnlyInside() const override { return panel_.source().opensFilesOnlyInside(); }
  bool listsDirectory() const override { return panel_.source().listsDirectory(); }
  wxColour identityColour() const override { return panel_.identityColour(); }
  bool canCopy() const override { return panel_.canCopy(); }
  bool canRemoveEntries() const override { return panel_.canRemoveEntries(); }
  bool hasActionableEntries() const override { return panel_.hasActionableEntries(); }
  bool hasCursorEntry() const override { return panel_.hasCursorEntry(); }
  bool canViewCursorEntry() const override { return panel_.canViewCursorEntry(); }
  bool canEditCursorEntry() const override { return panel_.canEditCursorEntry(); }
  Cursor focusedItem() const override {
    const ContentRef item = panel_.cursorContent();
    return Cursor{item.valid, item.isDirectory, item.isParent};
  }

 private:
  Panel& panel_;
};

}  // namespace

FunctionBarPanel* Panel::functionBarPanel() {
  if (!barFacet_) barFacet_ = std::make_shared<PanelBarFacet>(*this);
  return barFacet_.get();
}

}  // namespace tsl
