// Fonts and colours shared by every styled-text control of the program, so that the log,
// output, diff and editor windows show text alike.
#pragma once

#include "core/font_zoom.h"

class wxColour;
class wxStyledTextCtrl;

namespace tsl {

// The lexer numbers of the styled-text control the program uses; 1 is plain text.
inline constexpr int kPlainTextLexer = 1;

// Below this brightness (0.299 R + 0.587 G + 0.114 B) a list background takes the dark palette.
inline constexpr double kDarkPaletteBelow = 140.0;
bool usesDarkPalette(const wxColour& background);

// The fixed-width font of the area at its current zoom, and the light or dark palette that
// follows the system's list background, on the control's default, line-number and (for the
// lexers the program knows) syntax styles. Sets neither the lexer nor the keywords.
void applySyntaxStyles(wxStyledTextCtrl* control, int lexer, FontScope scope);

}  // namespace tsl
