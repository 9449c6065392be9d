// The modal dialog in which the user says what to look for below the folder the active panel
// shows: names only, or names, contents, kinds and the advanced part. Every field is checked
// while the user types; OK closes only once the answers compile into criteria. A window may keep
// one hidden and show it again (reopen): taking its dozens of controls down as a search starts
// would cost the GUI thread more than the search's first hits. GUI thread only.
#pragma once

#include "model/find_files_fields.h"
#include "search/search_criteria.h"

#include <wx/colour.h>
#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxKeyEvent;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace tsl {

class HistoryField;

class FindFilesDialog : public wxDialog {
 public:
  enum class Mode { FindFiles = 0, SearchInFiles = 1 };
  using Fields = FindFilesFields;

  FindFilesDialog(wxWindow* parent, const wxString& root, Mode mode);
  ~FindFilesDialog() override;

  // The compiled criteria; meaningful after the dialog ended with OK.
  SearchCriteria criteria;

  // Before showing a kept dialog again: it starts as a new one for root would, from the
  // remembered fields, whatever was typed, refused or browsed in it before.
  void reopen(const wxString& root);
  // Whether a kept dialog still looks as a new one would: false once the dialogs' font size or
  // the theme's colours changed since it was made.
  bool looksCurrent() const;
  Mode mode() const { return mode_; }

  // What the next dialog starts from: the fields of the last search that compiled, in either
  // mode. The same record as rememberedFindFields.
  static Fields& rememberedFields();

  // The title's folder: the home folder and what lies below it are written from "~".
  static wxString displayRoot(const wxString& root, const wxString& home);

  HistoryField* nameField() const { return nameField_; }
  HistoryField* nameExcludeField() const { return nameExcludeField_; }
  wxTextCtrl* textIncludeField() const { return textIncludeField_; }
  wxTextCtrl* textExcludeField() const { return textExcludeField_; }
  wxStaticText* nameCaseLabel() const { return nameCaseLabel_; }
  wxStaticText* textIncludeCaseLabel() const { return textIncludeCaseLabel_; }
  wxTextCtrl* archIncludeField() const { return archIncludeField_; }
  wxTextCtrl* dateFromField() const { return dateFromField_; }
  wxTextCtrl* dateToField() const { return dateToField_; }
  wxTextCtrl* sizeMinField() const { return sizeMinField_; }
  wxTextCtrl* sizeMaxField() const { return sizeMaxField_; }
  wxCheckBox* typeFileBox() const { return typeFileBox_; }
  wxCheckBox* typeDirBox() const { return typeDirBox_; }
  wxCheckBox* typeArchiveBox() const { return typeArchiveBox_; }
  wxCheckBox* archiveContentBox() const { return archiveContentBox_; }
  wxCheckBox* advancedBox() const { return advancedBox_; }
  wxCheckBox* followLinksBox() const { return followLinksBox_; }
  wxPanel* archivePanel() const { return archivePanel_; }
  wxPanel* sizePanel() const { return sizePanel_; }
  wxPanel* advancedPanel() const { return advancedPanel_; }
  wxStaticText* messageLabel() const { return messageLabel_; }

 private:
  enum class FieldKind { Name, Text, Date, Size, Permissions };
  enum class Look { Normal, Amber, Error };

  wxTextCtrl* makeTextField(wxWindow* parent, int width);
  wxStaticText* makeCaseLabel(wxWindow* parent);
  void buildAdvancedPanel();
  void applyVisibility();
  void validateFields();
  bool checkField(const wxTextCtrl* field, FieldKind kind) const;
  void updateNameIndicator(const wxTextCtrl* field, wxStaticText* indicator);
  bool updateContentIndicator(wxTextCtrl* field, wxStaticText* indicator);
  void showLook(wxTextCtrl* field, Look look);
  wxColour errorColourOn(const wxColour& background) const;
  bool archiveRule() const;
  bool sizeRule() const;
  void onOk();
  void onCharHook(wxKeyEvent& event);
  void onFirstIdleOnScreen(wxIdleEvent& event);
  void onSize(wxSizeEvent& event);
  void startFresh();

  void loadFields(const Fields& fields);
  Fields collectFields() const;
  SearchForm buildSearchForm() const;

  Mode mode_;
  HistoryField* nameField_ = nullptr;
  HistoryField* nameExcludeField_ = nullptr;
  wxTextCtrl* textIncludeField_ = nullptr;
  wxTextCtrl* textExcludeField_ = nullptr;
  wxStaticText* nameCaseLabel_ = nullptr;
  wxStaticText* nameExcludeCaseLabel_ = nullptr;
  wxStaticText* textIncludeCaseLabel_ = nullptr;
  wxStaticText* textExcludeCaseLabel_ = nullptr;
  wxTextCtrl* archIncludeField_ = nullptr;
  wxTextCtrl* archExcludeField_ = nullptr;
  wxTextCtrl* dateFromField_ = nullptr;
  wxTextCtrl* dateToField_ = nullptr;
  wxTextCtrl* sizeMinField_ = nullptr;
  wxTextCtrl* sizeMaxField_ = nullptr;
  // No control edits permissions; the steps that would read one skip it.
  wxTextCtrl* permsField_ = nullptr;
  wxCheckBox* typeFileBox_ = nullptr;
  wxCheckBox* typeDirBox_ = nullptr;
  wxCheckBox* typeArchiveBox_ = nullptr;
  wxCheckBox* archiveContentBox_ = nullptr;
  wxCheckBox* advancedBox_ = nullptr;
  wxCheckBox* followLinksBox_ = nullptr;
  wxPanel* archivePanel_ = nullptr;
  wxPanel* sizePanel_ = nullptr;
  wxPanel* advancedPanel_ = nullptr;
  wxStaticText* messageLabel_ = nullptr;
  wxButton* okButton_ = nullptr;
  wxColour normalColour_;
  wxColour normalBackground_;
  int pointSize_ = 0;
  // The client size last asked for because the dialog was given less than it needs.
  wxSize grownTo_;
  wxColour windowColour_;
  wxColour faceColour_;
};

}  // namespace tsl
