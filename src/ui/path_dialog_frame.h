// What the dialogs that ask for one path (change directory, copy and move, link, rename, make
// directory, new file, save as) build alike. Each of them is its own wxDialog and builds itself
// in its own constructor; these helpers are the pieces they share, so that the window style,
// the dialog font, the spacing, the path field's protocol with OK and the option shortcuts are
// the same everywhere. There is deliberately no common base class: the dialogs differ in what
// sits between the pieces.
#pragma once

#include "ui/dialog_header.h"

#include <wx/string.h>

#include <functional>
#include <vector>

class wxDialog;
class wxKeyEvent;
class wxSizer;
class wxWindow;

namespace tsl {

class PathInput;

// The border between a path dialog's rows and its edges, in dialog units.
inline constexpr int kPathDialogBorder = 12;
// The width the path field asks for, in dialog units.
inline constexpr int kPathFieldWidth = 440;

// Creates the dialog window untitled (the header names it), the default dialog
// style (not resizable) and the window name "dialog", and gives it the dialog font before any
// child exists, so that every child inherits it.
void createPathDialog(wxDialog* dialog, wxWindow* parent);

// length dialog units in pixels for the dialog.
int pathDialogUnits(const wxWindow* dialog, int length);

// Adds the header row (no border, full width); its title becomes the window's title too.
DialogHeader* addPathDialogHeader(wxDialog* dialog, wxSizer* rows, const wxString& title,
                                  const wxColour& colour, const wxString& detail);

// Adds the standard OK and Cancel buttons as the last row.
void addPathDialogButtons(wxDialog* dialog, wxSizer* rows);

// The path field's check result allows OK: Valid, or acceptable with a caution.
bool pathAcceptable(const PathInput& field);

// Enables the dialog's OK button exactly when the field's path is acceptable.
void enableOkByPath(wxDialog* dialog, const PathInput& field);

// Connects the field to the dialog: after every check OK follows the result and then refresh
// runs (when given); Enter in the field calls accept; Esc in the field cancels the dialog.
void connectPathField(wxDialog* dialog, PathInput* field, std::function<void()> refresh,
                      std::function<void()> accept);

// The first step of every OK: a path that is not acceptable is refused with a beep and the
// focus goes back into the field. Returns whether the path was refused.
bool refusePathUnlessAcceptable(PathInput* field);

// Puts rows on the dialog, inside a hairline frame margin when asked, fits the dialog to them
// and centres it on its parent.
void finishPathDialog(wxDialog* dialog, wxSizer* rows, bool frameMargin);

// Shows the panels' swatches in the header; a click puts that panel's directory into the
// field (keeping a typed name where the field names one), runs refresh and has OK follow.
void setPathDialogSwatches(DialogHeader* header, wxDialog* dialog, PathInput* field,
                           const std::vector<HeaderSwatch>& swatches,
                           std::function<void()> refresh);

// The key is the option shortcut Ctrl+letter: the key code with its 0x20 bit cleared is the
// upper-case letter and, of Ctrl, Shift and Alt, exactly Ctrl is held.
bool isOptionShortcut(const wxKeyEvent& event, char letter);

}  // namespace tsl
