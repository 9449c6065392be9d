// The main window's commands on a panel's entries: copy and move (and copy out of an archive),
// Change Directory, link and rename, make directory and new file, attributes, delete, and the
// context menu that offers them. Each asks in its dialog, refuses what cannot be done before
// anything is touched, and then acts at once on the GUI thread or hands a job to the main
// window's operation runner. The command rows (file_commands.cpp) call these.
//
// Lifetime and threading: owned by the main window and used on the GUI thread only. The
// dialogs are the window's children; the delete confirmation, the only one that does not block
// the window, is held weakly.
#pragma once

#include <wx/gdicmn.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace tsl {

class MainFrame;
class Panel;
struct MarkedSet;

class FileCommands {
 public:
  // frame: the dialogs' parent, the panels the commands act on and the runner of their jobs.
  explicit FileCommands(MainFrame& frame) : frame_(frame) {}
  FileCommands(const FileCommands&) = delete;
  FileCommands& operator=(const FileCommands&) = delete;

  // --- copy and move of marked entries, and copy out of an archive
  // F5, F6, the panel menus and a drag between panels: beeps when nothing can be copied.
  void copyOrMove(Panel* source, Panel* destination, bool move);
  // Asks in the copy dialog and starts the job; source is null for files dropped from outside.
  void runCopy(Panel* source, Panel* destination, bool move, const MarkedSet& set);

  // --- Change Directory
  // Asks for a directory in the Change Directory dialog and sends panel there; beeps for no
  // panel or one that shows no listing or tree.
  void changeDirectory(Panel* panel);

  // --- link and rename of the cursor entry: Shift+F5, F2 and Shift+F6 and the panel menus;
  // both beep when the panel has no local cursor entry, ask in their dialog and act at once
  void createLink(Panel* panel);
  void renameEntry(Panel* panel);

  // --- make directory and new file: asked in a dialog, done at once on the GUI thread; the
  // new entry comes under the panel's cursor. Beeps for a panel without a folder to create in.
  void makeDirectory(Panel* panel);
  void newFile(Panel* panel);

  // --- the context menu of a panel's entries (a right click in its view): the program's
  // commands for them and the desktop's applications; window is the clicked view and
  // position lies in its coordinates. Shown modally; the choice runs before this returns.
  void showContextMenu(Panel* panel, wxWindow* window, wxPoint position);

  // --- attributes: the permission bits of the panel's marked entries, through the attributes
  // dialog to a permissions job owned by the panel; beeps when nothing can be changed
  void openPermissions(Panel* panel);
  // Delete refuses what must never go, then opens the confirmation without blocking the window
  // (or raises the one already open); permanent only chooses the button that starts focused.
  void openDelete(Panel* panel, bool permanent);

 private:
  void openArchiveCopy(Panel* source, Panel* destination, const MarkedSet& set);

  MainFrame& frame_;
  // The delete confirmation while it is open.
  wxWeakRef<wxWindow> deleteDialog_;
};

}  // namespace tsl
