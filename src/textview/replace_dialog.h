// The small modal dialog from which text is replaced. Like the search dialog it knows nothing
// of the text: it reads the typed query (the search dialog's syntax) and the replacement line,
// checks a regular expression while it is typed, and drives the edited window through
// TextReplaceTarget. Enter replaces the next match, Shift+Enter every match; the dialog closes
// once something was replaced and says "No matches." when nothing was.
#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/string.h>

class wxKeyEvent;
class wxStaticText;
class wxStyledTextCtrl;

namespace tsl {

class HistoryField;

// What the replace dialog drives. find is the query without its syntax marks; replacement is
// the line as typed, its group references expanded only with regex.
class TextReplaceTarget {
 public:
  virtual ~TextReplaceTarget() = default;
  // Replaces the next match after the target's selection and shows it; 1, or 0 when none.
  virtual int replaceOnce(const wxString& find, const wxString& replacement, bool regex,
                          bool matchCase) = 0;
  // Replaces every match; the number of replacements.
  virtual int replaceAll(const wxString& find, const wxString& replacement, bool regex,
                         bool matchCase) = 0;
};

// The replace target of a styled-text control (textview/text_replace.h): what a window that
// edits its text in one control hands to the dialog. The control must outlive it.
class StyledTextReplaceTarget : public TextReplaceTarget {
 public:
  explicit StyledTextReplaceTarget(wxStyledTextCtrl* control) : control_(control) {}
  int replaceOnce(const wxString& find, const wxString& replacement, bool regex,
                  bool matchCase) override;
  int replaceAll(const wxString& find, const wxString& replacement, bool regex,
                 bool matchCase) override;

 private:
  wxStyledTextCtrl* control_;
};

class TextReplaceDialog : public wxDialog {
 public:
  // target may be null: the dialog then shows and checks the lines but replaces nothing.
  TextReplaceDialog(wxWindow* parent, TextReplaceTarget* target);
  ~TextReplaceDialog() override;

  HistoryField* findField() const { return findField_; }
  HistoryField* replaceField() const { return replaceField_; }
  wxStaticText* modeLabel() const { return modeLabel_; }
  wxStaticText* caseLabel() const { return caseLabel_; }
  wxStaticText* messageLabel() const { return messageLabel_; }

 private:
  void refreshStatus();
  void runReplace(bool all);
  void onCharHook(wxKeyEvent& event);
  wxColour errorColour() const;

  TextReplaceTarget* target_ = nullptr;
  HistoryField* findField_ = nullptr;
  HistoryField* replaceField_ = nullptr;
  wxStaticText* modeLabel_ = nullptr;
  wxStaticText* caseLabel_ = nullptr;
  wxStaticText* messageLabel_ = nullptr;
  wxColour normalTextColour_;
  bool darkBackground_ = false;
};

}  // namespace tsl
