// When a command can run, in the one vocabulary that the menu bar, each panel's own menu and
// the function-key bar's chips all ask: a command row names its rule, and each of them reads
// the facts of the panel the command would act on and lets the rule answer. A new rule is a
// value and its case here; a new fact of the panels is read in panelCommandFacts.
#pragma once

#include <cstdint>

namespace tsl {

class FunctionBarPanel;

// Unbound commands can always run; every other rule needs the focus in the window and no
// keyboard popup open, and all but Navigation need the panel the command acts on.
enum class CommandRule : std::uint8_t {
  Unbound,
  Navigation,
  ActivePanel,
  Listing,            // the panel shows the list or icons presentation
  SearchableListing,  // ... of a source whose files can be searched
  CanView,
  CanEdit,
  Terminal,     // no content presentation, and a folder to start the terminal in
  FileListing,  // the list, icons or tree presentation
  CursorEntry,  // the cursor is on an entry with a path
  CanCopy,      // marked or cursor entries that can be copied out
  CanMove,      // ... and removed from where they are
  CanDelete,
  Actionable,  // marked or cursor entries to act on
};

// What the rules look at, for the panel a command acts on.
struct CommandFacts {
  bool windowActive = false;  // the focus is in the window and no keyboard popup is open
  bool panel = false;         // the panel exists
  bool listing = false;
  bool fileListing = false;
  bool searchesFiles = false;
  bool content = false;  // a view, plain view or hex presentation
  bool canView = false;
  bool canEdit = false;
  bool terminalDirectory = false;
  bool cursorEntry = false;
  bool canCopy = false;
  bool canRemove = false;
  bool actionable = false;

  friend bool operator==(const CommandFacts&, const CommandFacts&) = default;
};

inline bool commandEnabled(CommandRule rule, const CommandFacts& facts) {
  if (rule == CommandRule::Unbound) return true;
  if (!facts.windowActive) return false;
  if (rule == CommandRule::Navigation) return true;
  if (!facts.panel) return false;
  switch (rule) {
    case CommandRule::Unbound:
    case CommandRule::Navigation:
    case CommandRule::ActivePanel:
      return true;
    case CommandRule::Listing:
      return facts.listing;
    case CommandRule::SearchableListing:
      return facts.listing && facts.searchesFiles;
    case CommandRule::CanView:
      return facts.canView;
    case CommandRule::CanEdit:
      return facts.canEdit;
    case CommandRule::Terminal:
      return !facts.content && facts.terminalDirectory;
    case CommandRule::FileListing:
      return facts.fileListing;
    case CommandRule::CursorEntry:
      return facts.cursorEntry;
    case CommandRule::CanCopy:
      return facts.canCopy;
    case CommandRule::CanMove:
      return facts.canCopy && facts.canRemove;
    case CommandRule::CanDelete:
      return facts.canRemove && facts.actionable;
    case CommandRule::Actionable:
      return facts.actionable;
  }
  return false;
}

// The facts every panel answers through its function-bar facet, with the window taken as
// active; searchesFiles and terminalDirectory are the window's to add. Null: no panel.
CommandFacts panelCommandFacts(const FunctionBarPanel* panel);

}  // namespace tsl
