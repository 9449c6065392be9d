/*
 * Turns a panel's own answers into the plain values that commandEnabled decides on. Without a
 * panel, only windowActive is set.
 */
#include "ui/command_rule.h"

#include "ui/function_bar_panels.h"

namespace tsl {

CommandFacts panelCommandFacts(const FunctionBarPanel* panel) {
  CommandFacts facts;
  facts.windowActive = true;
  if (!panel) return facts;
  const int presentation = panel->presentation();
  facts.panel = true;
  facts.listing = presentation == kPresentationList || presentation == kPresentationIcons;
  facts.fileListing = facts.listing || presentation == kPresentationTree;
  // Content is whatever fileListing does not name, so a new presentation counts as content until
  // it is added above.
  facts.content = !facts.fileListing;
  facts.canView = panel->canViewCursorEntry();
  facts.canEdit = panel->canEditCursorEntry();
  facts.cursorEntry = panel->hasCursorEntry();
  facts.canCopy = panel->canCopy();
  facts.canRemove = panel->canRemoveEntries();
  facts.actionable = panel->hasActionableEntries();
  return facts;
}

}  // namespace tsl
