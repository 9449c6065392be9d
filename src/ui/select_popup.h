// The select-by-mask popup: a one-line popup over a panel where the user types a name mask to
// mark (or unmark) the matching entries. It shows the mode's sign in the panel's colour, the
// mask with a caret and the number of entries the mask matches. It neither counts nor marks by
// itself: the owner counts through one callback and receives the accepted mask through
// another. Enter records the mask in the mask history.
#pragma once

#include "core/history_list.h"
#include "ui/driven_popup.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>

class wxPaintEvent;

namespace tsl {

class SelectPopup : public DrivenPopup {
 public:
  enum class Mode : std::int32_t { Select = 0, Unselect = 1 };

  // The number of entries a mask matches; negative when the mask cannot be used.
  using CountCallback = std::function<int(const wxString&)>;
  // (true, mask) when accepted; (false, empty) otherwise.
  using DoneCallback = std::function<void(bool, const wxString&)>;

  SelectPopup(wxWindow* parent, Mode mode, const wxColour& colour, HistoryList& history,
              CountCallback count, DoneCallback done);

  // Sits inside the anchor's bottom-right corner and shows itself.
  void popupAt(wxWindow* anchor);

  void typeCharacter(wxUniChar character);
  // Deletes the last character; on a mask of at most one character the popup is dismissed.
  void backspace();
  // The first Up recalls the newest mask, each further one an older mask.
  void olderMask();
  void newerMask();
  // Records and reports the mask when it matches at least one entry; otherwise only beeps.
  void accept();
  void dismiss() override;

  const wxString& mask() const { return mask_; }
  // The last count; -1 when there is none (empty mask, no callback, unusable mask).
  int matches() const { return matches_; }
  int charWidth() const { return charWidth_; }
  int padX() const { return padX_; }

  // The layout rules, in pixels; exposed so they can be checked without a display of a given
  // size.
  static int maxColumns(int anchorWidth, int charWidth, int maxWidth);
  static int columnsFor(int maskLength, int maxColumns);

 private:
  void finish(bool accepted);
  void recount();
  void updateSize();
  void updatePosition();
  void changed();
  void onPaint(wxPaintEvent& event);

  Mode mode_;
  wxColour colour_;
  HistoryList& history_;
  CountCallback count_;
  DoneCallback done_;
  bool finished_ = false;
  bool browsing_ = false;
  wxString mask_;
  int matches_ = -1;
  wxRect anchor_;
  wxFont font_;
  int charWidth_ = 8;
  int rowHeight_ = 16;
  int padX_ = 0;
  int padY_ = 0;
};

}  // namespace tsl
