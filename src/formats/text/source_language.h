// Which of the styled-text control's lexers shows a file, and with which keywords. Decided from
// the name alone, so the file view's preparation picks it on its worker, where no control is.
#pragma once

class wxString;

namespace tsl {

// The lexer numbers of the styled-text control the program uses; 1 is plain text.
inline constexpr int kPlainTextLexer = 1;

// The lexer for a file and the words of its keyword set 0 (null: the lexer gets no keywords).
// The words are the program's own constants; the record only points at them.
struct SourceLanguage {
  int lexer = kPlainTextLexer;
  const char* keywords = nullptr;
};

// By extension first (without the dot, already lower-cased by the caller, compared exactly),
// then by a few whole names that carry no telling extension, ignoring their case.
SourceLanguage languageFor(const wxString& fileName, const wxString& extension);

}  // namespace tsl
