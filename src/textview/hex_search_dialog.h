// The byte-search dialog of the hex views: bytes typed as hex digits and "quoted" text, with a
// live look around the view's cursor while typing. Modal; OK when a search began or a match is
// shown, Cancel otherwise. GUI thread only.
#pragma once

#include "textview/hex_pattern.h"
#include "textview/hex_view.h"

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/font.h>

#include <vector>

class wxKeyEvent;
class wxStaticText;

namespace tsl {

class HistoryField;

class HexSearchDialog : public wxDialog {
 public:
  // view may be null: the dialog then takes a pattern but searches nothing.
  HexSearchDialog(wxWindow* parent, HexView* view);
  ~HexSearchDialog() override;

  HistoryField* patternField() const { return field_; }
  wxStaticText* modeLabel() const { return modeLabel_; }
  const HexPattern& pattern() const { return pattern_; }

 private:
  // Writes the line anew from the cells, then the mode label and the probe's look.
  void render();
  // After a caret move that changed no cell: only the insertion point and the mode label.
  void showCaret();
  void moveCaret(int to);
  void updateModeLabel();
  void updateProbe();
  void showProbe(const HexView::ProbeResult& probe);
  bool wholeTextSelected() const;
  void clearIfAllSelected();
  void snapCaretToClick();
  void runSearch(bool forward);
  void onCharHook(wxKeyEvent& event);
  void onFieldKeyDown(wxKeyEvent& event);
  void onFieldChar(wxKeyEvent& event);

  HexView* view_ = nullptr;
  HistoryField* field_ = nullptr;
  wxStaticText* modeLabel_ = nullptr;
  HexPattern pattern_;
  std::vector<long> cellStarts_;
  wxFont fieldFont_;
  wxColour normalTextColour_;
  wxColour normalBackgroundColour_;
  bool darkBackground_ = false;
};

}  // namespace tsl
