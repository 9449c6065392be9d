// The panel as the function bar reads it. Kept apart from the view code: the bar's interface
// and the views' interface each name the presentations, and one file cannot see both.
#include "panel/panel.h"

#include "ui/function_bar_panels.h"

namespace tsl {

namespace {

class PanelBarFacet final : public FunctionBarPanel {
 public:
  explicit PanelBarFacet(const Panel& panel) : panel_(panel) {}

  int presentation() const override { return static_cast<int>(panel_.presentation()); }
  int sourceKind() const override { return static_cast<int>(panel_.sourceKind()); }
  bool opensFiles() const override { return panel_.source().opensFiles(); }
  bool opensFilesOnlyInside() const override { return panel_.source().opensFilesOnlyInside(); }
  bool listsDirectory() const override { return panel_.source().listsDirectory(); }
  wxColour identityColour() const override { return panel_.identityColour(); }
  bool canCopy() const override { return panel_.queries().canCopy(); }
  bool canRemoveEntries() const override { return panel_.queries().canRemoveEntries(); }
  bool hasActionableEntries() const override { return panel_.queries().hasActionableEntries(); }
  bool hasCursorEntry() const override { return panel_.queries().hasCursorEntry(); }
  bool canViewCursorEntry() const override { return panel_.queries().canViewCursorEntry(); }
  bool canEditCursorEntry() const override { return panel_.queries().canEditCursorEntry(); }
  Cursor focusedItem() const override {
    const ContentRef item = panel_.queries().cursorContent();
    return Cursor{item.valid, item.isDirectory, item.isParent};
  }

 private:
  const Panel& panel_;
};

}  // namespace

FunctionBarPanel* PanelQueries::functionBarPanel() {
  if (!barFacet_) barFacet_ = std::make_shared<PanelBarFacet>(panel_);
  return barFacet_.get();
}

}  // namespace tsl
