// The select-by-mask popup: a one-line popup over a panel where the user types a name mask to
// mark (or unmark) the matching entries. It shows the mode's sign in the panel's colour, the
// mask with a caret and the number of entries the mask matches. It tries the mask on the
// owner's names on a thread of its own, so that no typed pattern holds up the window: the
// newest mask wins, an older count still running is dropped. The owner counts entries and
// marks them through the matcher the count found. Enter records the mask in the mask history.
#pragma once

#include "core/history_list.h"
#include "core/job_control.h"
#include "model/name_mask.h"
#include "ui/driven_popup.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class wxPaintEvent;

namespace tsl {

class SelectPopup : public DrivenPopup {
 public:
  enum class Mode : std::int32_t { Select = 0, Unselect = 1 };

  // Every name the owner's entries have, in any order: what a mask is tried on.
  using NamesCallback = std::function<std::vector<wxString>()>;
  // The number of the owner's entries the matcher picks out.
  using CountCallback = std::function<int(const NameMatcher&)>;
  // (true, mask, the matcher picking out the names the count found) when accepted;
  // (false, empty, empty) otherwise.
  using DoneCallback = std::function<void(bool, const wxString&, const NameMatcher&)>;

  SelectPopup(wxWindow* parent, Mode mode, const wxColour& colour, HistoryList& history,
              NamesCallback names, CountCallback count, DoneCallback done);
  ~SelectPopup() override;

  // Sits inside the anchor's bottom-right corner and shows itself.
  void popupAt(wxWindow* anchor);

  void typeCharacter(wxUniChar character);
  // Deletes the last character; on a mask of at most one character the popup is dismissed.
  void backspace();
  // The first Up recalls the newest mask, each further one an older mask.
  void olderMask();
  void newerMask();
  // Records and reports the mask when it matches at least one entry; otherwise only beeps.
  // While the mask is still being tried, that happens once the count is in.
  void accept();
  void dismiss() override;

  const wxString& mask() const { return mask_; }
  // The count of the mask shown; -1 when there is none (empty or unusable mask, a count still
  // running or given up).
  int matches() const { return state_ == CountState::Counted ? matches_ : -1; }
  bool counting() const { return state_ == CountState::Counting; }
  // The mask reached the match limits on a name, so it has no count and cannot be accepted.
  bool tooCostly() const { return state_ == CountState::TooCostly; }
  // What the popup shows after the mask: the count, or why there is none.
  wxString statusText() const;
  int charWidth() const { return charWidth_; }
  int padX() const { return padX_; }

  // The layout rules, in pixels; exposed so they can be checked without a display of a given
  // size.
  static int maxColumns(int anchorWidth, int charWidth, int maxWidth);
  static int columnsFor(int maskLength, int maxColumns);

 private:
  enum class CountState { None, Unusable, Counting, Counted, TooCostly };
  struct Link;

  void finish(bool accepted);
  void recount();
  void counted(MaskMatches result);
  void updateSize();
  void updatePosition();
  void changed();
  void onPaint(wxPaintEvent& event);

  Mode mode_;
  wxColour colour_;
  HistoryList& history_;
  NamesCallback names_;
  CountCallback count_;
  DoneCallback done_;
  bool finished_ = false;
  bool browsing_ = false;
  wxString mask_;
  CountState state_ = CountState::None;
  int matches_ = -1;
  std::shared_ptr<const std::unordered_set<wxString>> matched_;
  bool acceptWhenCounted_ = false;
  // The way back from the counting threads, cut when the popup goes.
  std::shared_ptr<Link> link_;
  std::unique_ptr<JobThread> counter_;
  wxRect anchor_;
  wxFont font_;
  int charWidth_ = 8;
  int rowHeight_ = 16;
  int padX_ = 0;
  int padY_ = 0;
};

}  // namespace tsl
