// The two metrics every dialog is laid out with: the dialog font size and lengths in dialog
// units, which follow the ratio of that size to the system's GUI font.
#pragma once

class wxStaticText;
class wxString;
class wxWindow;

namespace tsl {

// Point size of the system's default GUI font, measured once. Thread-safe.
int defaultGuiFontPointSize();

// Point size of dialog text: the stored dialog size with individual sizes on, else the
// primary size minus 1, within 6..32.
int dialogPointSize();

// length dialog units in pixels for window: length * dialogPointSize / the GUI font size,
// rounded half away from zero, as device-independent pixels.
int dialogLength(int length, const wxWindow* window);

// Grows the window's client area to what its sizer needs now, and never shrinks it. GTK
// measures a text field that is not on screen yet without its theme's padding, so a dialog
// fitted while it is built comes out short by that much: call this once it is shown.
void growToFittingSize(wxWindow* window);

// Shows text in a dialog's message line (a label that fills the width of its dialog), which the
// dialog was fitted without: wrapped to the width the line has, and the dialog grown to hold it
// (never shrunk), so that the text is neither cut at the dialog's edge nor drawn over the line
// below or above it. The label is shown literally (no mnemonics).
void showMessageLine(wxStaticText* line, const wxString& text);

// Keeps the toolkit's guess of a window frame's size right for every top-level window of the
// program, once installed (at start, on the GUI thread; again does nothing). The toolkit keeps
// one such size for each kind of window, takes it from whatever the window manager last said
// of a window of that kind, and gives it to each window of the kind it creates. A manager that
// lets a hidden window go says that its frame is gone, and a window kept hidden (a dialog kept
// for its next use) heard that: the next window of its kind was then taken to have no frame,
// its first showing waited for the manager's answer, and it came up where the manager put it,
// short by the title bar, its buttons squashed to a sliver. A hidden window hears nothing of
// its frame until it is shown again; a window shown again gets the frame it had.
void keepFrameSizesOfHiddenWindows();

// Re-wraps the text's label to width pixels, each explicit line by itself, keeping the
// explicit line breaks. A word wider than wordLimit (width when not given), which has nowhere
// to wrap (a long name), is broken into pieces of width. The label is shown literally
// afterwards (no mnemonics).
void wrapLabel(wxStaticText* text, int width, int wordLimit = 0);

}  // namespace tsl
