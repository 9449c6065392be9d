// Fonts and colours shared by every styled-text control of the program, so that the log,
// output, diff and editor windows show text alike.
#pragma once

#include "core/font_zoom.h"
#include "formats/text/source_language.h"

#include <chrono>
#include <functional>

class wxColour;
class wxKeyEvent;
class wxString;
class wxStyledTextCtrl;

namespace tsl {

// Below this brightness (0.299 R + 0.587 G + 0.114 B) a list background takes the dark palette.
inline constexpr double kDarkPaletteBelow = 140.0;
bool usesDarkPalette(const wxColour& background);

// The fixed-width font of the area at its current zoom, and the light or dark palette that
// follows the system's list background, on the control's default, line-number and (for the
// lexers the program knows) syntax styles, and a selection readable on that palette. Sets
// neither the lexer nor the keywords.
void applySyntaxStyles(wxStyledTextCtrl* control, int lexer, FontScope scope);

// For a control whose text cannot be edited the navigation keys only scroll: the caret and the
// selection stay where they are. Returns whether the key was one of them (the caller consumes
// it then); keys with Ctrl or Alt held are left to the caller.
bool handleReadOnlyKey(wxStyledTextCtrl* control, const wxKeyEvent& event);

// Selects the control's whole text without the control offering it as the X primary
// selection, which it does by turning the whole selection into the toolkit's strings at once:
// seconds for a text of megabytes. The caller offers the selection itself.
void selectAllQuietly(wxStyledTextCtrl* control);

// Sets the selection, a stream from anchor to caret or the rectangle between them, as
// selectAllQuietly does: the control offers none of it as the primary selection.
void selectQuietly(wxStyledTextCtrl* control, int anchor, int caret, bool rectangle = false);

// Selecting with the mouse in a read-only control, done here rather than by the control, which
// turns the whole selection into the toolkit's strings for the primary selection at every move
// of a drag (and every tenth of a second while the button is held): for a selection of
// megabytes the window stops answering. The left button places the caret; a drag, a double click
// (words), a triple click or a click in the margin (lines), Shift+click and Alt+drag (a
// rectangle) select as the control would. selected() is called once a selection is made, for
// the caller to offer it. Call once, after creation.
void selectWithMouseQuietly(wxStyledTextCtrl* control, std::function<void()> selected);

// The keys that extend the selection in a read-only control where the plain and Shift
// navigation keys only scroll: Ctrl+Shift with Left, Right, Home, End (and the control's word
// part and paragraph keys), Alt+Shift with the arrows, Home, End, Page Up and Page Down for a
// rectangle; done without the control offering the selection. Returns whether the key was one
// of them.
bool extendSelectionQuietly(wxStyledTextCtrl* control, const wxKeyEvent& event);

// The commands of the control's own context menu that a read-only view takes over, as the
// control numbers them in its menu events.
inline constexpr int kMenuCutCommand = 12;
inline constexpr int kMenuCopyCommand = 13;
inline constexpr int kMenuSelectAllCommand = 16;

// Runs the lexer of control's document from the start of the line it stopped in towards until,
// in steps of a few milliseconds, for about budget; through lexing, a control that shares the
// document with view (which may be control itself). Returns how far the document is coloured
// now, no further than before when the lexer made no progress.
int colouriseSlice(wxStyledTextCtrl& lexing, wxStyledTextCtrl& view, int until,
                   std::chrono::milliseconds budget);

// Gives the control's scroll bars room of their own beside the text (see
// keepScrollBarsBesideContents), and keeps the caret's line, or the text's end the view had
// reached, in view when a bar takes its room: the horizontal bar comes only once a line wider
// than the window is drawn, often just after a jump to the end. That bar then stays until the
// lines fit again, so that the view's rows no longer change with every scroll. Call once,
// after creation.
void keepScrollBarsBesideText(wxStyledTextCtrl* control);

}  // namespace tsl
