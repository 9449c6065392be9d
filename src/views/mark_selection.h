// The marks a user sets in a listing, the range anchor, the cached count and bytes of what is
// marked, and the measured sizes of marked directories. The state is written only in terms of
// the few row questions a view answers (count, name, directory, size, path, cursor), so the
// detailed list, the icon grid and the tree share it. GUI thread only; no locks.
//
// Two selection modes, read from the selectionMode preference at every operation: classic
// keeps the marks independent of the cursor; system makes the cursor row the selection unless
// the user builds another one. The ".." row is never marked and never counts.
#pragma once

#include "model/file_system_model.h"
#include "model/marked_set.h"
#include "views/mark_state.h"

#include <wx/colour.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace tsl {

class MarkSelection {
 public:
  virtual ~MarkSelection() = default;

  // --- what the view answers ---
  virtual int count() const = 0;
  virtual bool isParentRow(int row) const = 0;
  // A reference: marking by mask asks for every row's name.
  virtual const wxString& name(int row) const = 0;
  virtual bool isDirectory(int row) const = 0;
  virtual std::int64_t size(int row) const = 0;
  virtual wxString path(int row) const = 0;
  virtual int cursor() const = 0;
  virtual void setCursor(int row) = 0;
  virtual FileSystemModel* model() const = 0;
  // The mark state moved the cursor: scroll it into view.
  virtual void cursorChanged() = 0;
  // The marks changed: tell the listeners (onMarksChanged when userMarked, onCursor when the
  // cursor moved), repaint, send the status.
  virtual void marksChanged(bool userMarked, bool cursorMoved) = 0;

  // --- the shared state; views call these and wrap them for the panel ---
  static bool classicMode();

  // After a reload: marks and measured sizes dropped, cursor on the first row.
  void resetMarks();
  // A range from the anchor to row.
  void extendTo(int row);
  void toggleMark(int row);
  void moveCursor(int target, bool extend, bool keepMarks);
  // A click with Shift (extend), toggle (Alt) or neither.
  void clickRow(int row, bool shift, bool toggle);
  void rightClickRow(int row);
  void setCursorIndex(int row);
  // The selection mode changed.
  void resyncMarks();
  void dropMarks();
  bool clearMarks();
  int countMatching(const std::function<bool(const wxString&)>& matcher) const;
  int markMatching(const std::function<bool(const wxString&)>& matcher, bool mark);
  int invertMarks();
  void markNames(const std::unordered_set<wxString>& names);
  std::unordered_set<wxString> markedNames() const;
  MarkSnapshot captureMarks() const;
  void restoreMarks(const MarkSnapshot& snapshot);
  // The model already dropped these rows (ascending indices).
  void rowsRemoved(const std::vector<size_t>& rows);
  // Also used by views whose model was swapped without a reset.
  void resizeMarks();

  bool hasActionTarget(bool wantPath) const;
  bool hasSelection() const;
  wxString markedText(int form, bool noHomeAbbreviation) const;
  MarkedSet markedSet() const;
  std::vector<wxString> directoriesToMeasure() const;
  void setMeasuredSize(const wxString& path, const DirTotals& totals, bool complete,
                       std::shared_ptr<WalkRecords> records);
  void forgetMeasuredSize(const wxString& path);
  void pruneMeasuredSizes();
  void clearMeasuredSizes();
  // The hash a relist compares with the listing it delivers.
  std::uint64_t listingHash() const;
  // "{} selected, {}{} bytes" once enough rows are marked for the mode, else empty.
  wxString selectionSummary() const;
  // The summary, else the cursor row's name ("name/" for a directory).
  wxString statusText() const;
  // The paint style of a row with the system list colours.
  RowStyle rowStyle(int row, bool focused, const wxColour& accent, const wxColour& rowColour) const;
  RowStyle rowStyleWith(int row, bool focused, const wxColour& accent, const wxColour& rowColour,
                        const wxColour& listBackground, const wxColour& listText) const;

  bool isMarked(int row) const {
    return row >= 0 && static_cast<size_t>(row) < marks.size() && marks[row];
  }
  int anchor() const { return anchorRow; }
  const std::map<wxString, MeasuredSize>& measured() const { return measuredSizes; }

 protected:
  struct SizeForTotals {
    std::int64_t bytes = 0;
    bool known = false;
  };
  SizeForTotals sizeForTotals(int row) const;
  void countTotals() const;
  void selectOnly(int row);
  void setAnchor(int row);
  // Attributes of a row as the model lists them; 0 without a model.
  std::uint32_t rowAttributes(int row) const;
  // Before the user's own change to the marks (by mask, unmask, invert): a mark the system mode
  // put on the cursor row is no choice of the user's, so it must not join what they build.
  void dropAutomaticMark();

  std::map<wxString, MeasuredSize> measuredSizes;
  // The cached totals are refreshed lazily from const readers.
  mutable std::int64_t markedCount = 0;
  mutable std::int64_t markedBytes = 0;
  mutable bool allSizesKnown = true;
  mutable bool totalsValid = true;
  std::vector<bool> marks;
  std::vector<bool> anchorMarks;
  int anchorRow = 0;
  // The marks are only the one the system mode set because the cursor came to its row; moves,
  // re-sorts and relists keep it so, any change the user makes to the marks ends it.
  bool automaticMark = false;
};

}  // namespace tsl
