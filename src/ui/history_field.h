// A single-line text field with a memory: it is bound to one history list, steps through the
// list's earlier entries with the arrow keys (and Ctrl+P / Ctrl+N), opens the list in a
// history popup (Alt+Up / Alt+Down, Ctrl+Shift+P / Ctrl+Shift+N) and brings back the text the
// user was typing when they stop browsing.
//
// Several fields can share one entry: the fields linked to this one contribute one line each,
// after this field's own part, so one history entry restores all of them together.
#pragma once

#include "core/history_list.h"

#include <wx/string.h>
#include <wx/textctrl.h>

#include <functional>
#include <vector>

class wxKeyEvent;

namespace tsl {

class HistoryPopup;

class HistoryField : public wxTextCtrl {
 public:
  HistoryField(wxWindow* parent, HistoryKind kind, const wxSize& size = wxDefaultSize);
  ~HistoryField() override;

  HistoryField(const HistoryField&) = delete;
  HistoryField& operator=(const HistoryField&) = delete;

  HistoryKind kind() const { return kind_; }

  // The linked fields are not owned: they must live as long as this one. Null is ignored.
  void addLinkedField(HistoryField* field);

  // Supplies this field's own part of an entry in place of its text; empty clears.
  void setEntryProvider(std::function<wxString()> provider);
  // Called (queued) after the user picked an entry in the popup; empty clears.
  void setOnHistoryChosen(std::function<void()> callback);

  bool isPopupOpen() const { return popup_ != nullptr; }
  HistoryPopup* historyPopup() const { return popup_; }
  // True only while showEntry announces a recalled entry, so listeners can tell it from typing.
  bool isShowingEntry() const { return showingEntry_; }

  // This field's part and one line per linked field, without line feeds at the end.
  wxString entryText() const;
  // Puts an entry's lines into this field and its linked fields, with one text event.
  void showEntry(const wxString& entry);
  // The first line of every entry of the list, oldest first: what the popup shows.
  std::vector<wxString> entryFirstLines() const;

  // Records the entry as the newest of the list; an empty entry is ignored.
  void recordEntry();
  // As a field just made, for a dialog shown again: no popup, and the arrow keys start again
  // from the user's own text, not from the entry browsed to last time.
  void startAfresh();
  // Shows the newest entry (the user's own text is not kept).
  void recallNewest();
  // One step towards older or newer entries; past the newest the own text returns.
  void stepHistory(bool older);
  // Opens the popup with the entry after (forward) or before the one shown highlighted, or
  // moves the open popup's highlight.
  void openPopup(bool forward);

  // Forwards a key to the open popup; true when it was used.
  bool handlePopupKey(const wxKeyEvent& event);
  // The field's history keys; true when the key was used.
  bool handleHistoryKey(const wxKeyEvent& event);

 private:
  HistoryList& list() const { return HistoryList::get(kind_); }
  void onPopupResult(std::int32_t index);

  HistoryKind kind_;
  std::function<wxString()> entryProvider_;
  std::vector<HistoryField*> linkedFields_;
  HistoryPopup* popup_ = nullptr;
  std::function<void()> onHistoryChosen_;
  bool atOwnText_ = true;
  wxString ownText_;
  bool showingEntry_ = false;
};

}  // namespace tsl
