// The small modal dialog from which the text of any window is searched. It knows nothing of
// the text: it reads the typed query, shows how it will be read, checks a regular expression
// while it is typed, and drives the window through TextSearchTarget.
#pragma once

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include <functional>

class wxKeyEvent;
class wxStaticText;

namespace tsl {

class HistoryField;
struct SearchQuery;

// What the search dialog drives: a window that can search its own text.
class TextSearchTarget {
 public:
  virtual ~TextSearchTarget() = default;
  // Searches from the target's current position; the answer comes through the callback, at
  // once or later.
  virtual void beginTextSearch(const wxString& pattern, bool regex, bool matchCase,
                               bool forward) = 0;
  // Called when a search ends with found (and the match shown) and lineTruncated; an empty
  // function removes it.
  virtual void setSearchCallback(std::function<void(bool found, bool lineTruncated)> callback) = 0;
};

// Shown when a regular-expression search found nothing but cut a long line.
inline constexpr const char* kLongLineNotice =
    "Not found \u2014 but a line longer than {} MB was searched only to that point.";

class TextSearchDialog : public wxDialog {
 public:
  // target may be null: the dialog then shows and checks the query but searches nothing.
  TextSearchDialog(wxWindow* parent, TextSearchTarget* target);
  ~TextSearchDialog() override;

  HistoryField* queryField() const { return field_; }
  wxStaticText* modeLabel() const { return modeLabel_; }
  wxStaticText* caseLabel() const { return caseLabel_; }
  wxStaticText* messageLabel() const { return messageLabel_; }

 private:
  void refreshStatus();
  SearchQuery currentQuery() const;
  void runSearch(bool forward);
  void onCharHook(wxKeyEvent& event);
  void onAnswer(bool found, bool lineTruncated);
  wxColour errorColour() const;

  TextSearchTarget* target_ = nullptr;
  HistoryField* field_ = nullptr;
  wxStaticText* modeLabel_ = nullptr;
  wxStaticText* caseLabel_ = nullptr;
  wxStaticText* messageLabel_ = nullptr;
  wxColour normalTextColour_;
  bool darkBackground_ = false;
  bool notFoundShown_ = false;
  bool lastLineTruncated_ = false;
};

}  // namespace tsl
