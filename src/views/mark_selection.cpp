/*
 * Keeps the marks of a listing as one flag per row index, together with an anchor for range
 * selection and directory sizes measured by path. In classic mode marks and cursor are
 * independent; in the system mode a plain cursor move makes its row the selection. The flags can
 * lag behind the row count, so operations resize or reassign them before indexing, and const
 * readers stop at the shorter length. Count and byte sum of the marked rows are cached behind
 * totalsValid: a change updates them or clears the flag, and countTotals recounts on demand. User
 * actions end in marksChanged; resets and restores leave notifying to the caller.
 */
#include "views/mark_selection.h"

#include "core/format_size.h"
#include "core/paths.h"
#include "core/preferences.h"
#include "core/text.h"
#include "ui/colours.h"

#include <fmt/format.h>
#include <wx/settings.h>
#include <wx/time.h>

#include <algorithm>

namespace tsl {

// Reads the mode at each call, so marks built under the other mode need resyncMarks after a
// switch.
bool MarkSelection::classicMode() { return selectionMode == SelectionMode::Classic; }

// Added rows start unmarked and the flags of rows past the end are cut off. Only the length is
// compared: rows that changed places under the same count keep the flag of their index, which is
// why relisting goes through captureMarks and restoreMarks.
void MarkSelection::resizeMarks() {
  const int n = count();
  if (marks.size() != static_cast<size_t>(n)) {
    marks.resize(n, false);
    totalsValid = false;
  }
}

// A directory counts as known only when its measurement is complete; a partial one still
// contributes the bytes found so far.
MarkSelection::SizeForTotals MarkSelection::sizeForTotals(int row) const {
  if (!isDirectory(row)) return {size(row), true};
  // Spares building the path when no lookup could succeed.
  if (measuredSizes.empty()) return {};
  auto it = measuredSizes.find(path(row));
  if (it == measuredSizes.end()) return {};
  return {it->second.totals.bytes, it->second.complete};
}

// Fills the cache from a const method. Being const it cannot resize the marks, hence the limit. A
// marked file of 100 bytes and a directory measured so far at 50 give a count of 2, a sum of 150
// and allSizesKnown false.
void MarkSelection::countTotals() const {
  if (totalsValid) return;
  std::int64_t n = 0;
  std::int64_t bytes = 0;
  bool known = true;
  const size_t limit = std::min(marks.size(), static_cast<size_t>(std::max(count(), 0)));
  for (size_t r = 0; r < limit; ++r) {
    if (!marks[r] || isParentRow(static_cast<int>(r))) continue;
    const SizeForTotals s = sizeForTotals(static_cast<int>(r));
    ++n;
    bytes += s.bytes;
    known = known && s.known;
  }
  markedCount = n;
  markedBytes = bytes;
  allSizesKnown = known;
  totalsValid = true;
}

// Replaces the whole selection by one row and sets the totals directly, since one row needs no
// recount. The parent row or a row out of range leaves nothing marked.
void MarkSelection::selectOnly(int row) {
  const int n = count();
  marks.assign(n, false);
  automaticMark = false;
  if (row >= 0 && row < n && !isParentRow(row)) {
    marks[row] = true;
    // Remembers that the mark came with the cursor and was not built by the user, so that
    // dropAutomaticMark can take it away again.
    automaticMark = !classicMode();
    const SizeForTotals s = sizeForTotals(row);
    markedCount = 1;
    markedBytes = s.bytes;
    allSizesKnown = s.known;
  } else {
    markedCount = 0;
    markedBytes = 0;
    allSizesKnown = true;
  }
  totalsValid = true;
}

// Keeps a copy of the marks as well as the row, because extendTo starts over from that copy in
// classic mode. Call it after the marks have been changed, not before.
void MarkSelection::setAnchor(int row) {
  anchorRow = row;
  anchorMarks = marks;
}

std::uint32_t MarkSelection::rowAttributes(int row) const {
  const FileSystemModel* m = model();
  if (!m || row < 0 || static_cast<size_t>(row) >= m->rowCount()) return 0;
  return m->entry(row).attributes;
}

// Starts over for new rows: the cursor goes to the first one, or to -1 when there are none, and
// the system mode selects it unless it is the parent row. Nothing is reported.
void MarkSelection::resetMarks() {
  measuredSizes.clear();
  const int n = count();
  marks.assign(n, false);
  setCursor(n > 0 ? 0 : -1);
  automaticMark = !classicMode() && n > 0 && !isParentRow(0);
  if (automaticMark) marks[0] = true;
  setAnchor(0);
  totalsValid = false;
}

// Marks the range between anchor and row, built anew at each call so that it can shrink. In
// classic mode with row 0 marked and the anchor at 2, extending to 5 marks 0 and 2 to 5; going
// back to 3 leaves 0, 2 and 3. The system mode keeps only the range.
void MarkSelection::extendTo(int row) {
  const int n = count();
  automaticMark = false;
  if (classicMode()) {
    marks = anchorMarks;
    // The copy may date from a listing of another length, and the loop below indexes up to n - 1.
    marks.resize(n, false);
  } else {
    marks.assign(n, false);
  }
  // The anchor may lie outside the present rows, so both ends are clamped; with no rows the range
  // is empty.
  const int from = std::max(std::min(anchorRow, row), 0);
  const int to = std::min(std::max(anchorRow, row), n - 1);
  for (int r = from; r <= to; ++r)
    if (!isParentRow(r)) marks[r] = true;
  totalsValid = false;
}

void MarkSelection::toggleMark(int row) {
  resizeMarks();
  if (row < 0 || row >= count() || isParentRow(row)) return;
  automaticMark = false;
  const bool now = !marks[row];
  marks[row] = now;
  // Stale totals are left for countTotals; adjusting them would build on wrong numbers.
  if (!totalsValid) return;
  const SizeForTotals s = sizeForTotals(row);
  if (now) {
    ++markedCount;
    markedBytes += s.bytes;
    allSizesKnown = allSizesKnown && s.known;
  } else if (s.known && allSizesKnown) {
    // With all sizes known the subtraction is exact: 3 rows of 300 bytes less a file of 100 leave
    // 2 rows of 200. This relies on setMeasuredSize clearing totalsValid, so the size taken out is
    // the one that went in.
    --markedCount;
    markedBytes -= s.bytes;
  } else {
    // An unknown size cannot be taken back out of the sum: count again when asked.
    totalsValid = false;
  }
}

// extend wins over keepMarks. With neither, the target becomes the only mark in both modes, so a
// classic caller that wants its marks untouched must pass keepMarks.
void MarkSelection::moveCursor(int target, bool extend, bool keepMarks) {
  const int n = count();
  if (n <= 0) return;
  resizeMarks();
  // Callers may overshoot: in 100 rows, a step of 20 from row 95 asks for 115 and lands on 99.
  target = std::clamp(target, 0, n - 1);
  const int old = cursor();
  setCursor(target);
  if (extend) {
    extendTo(target);
  } else if (!keepMarks) {
    selectOnly(target);
    setAnchor(target);
  } else if (classicMode()) {
    setAnchor(target);
  }
  // The view's hook runs before the repaint and the callbacks, so they see its adjustments.
  cursorChanged();
  // Only an extended range is reported as marks made by the user; a plain move is not.
  marksChanged(extend, target != old);
}

// The cursor takes the row unchecked, so callers must pass a listed one. Shift wins over toggle,
// and a plain click in classic mode moves only the cursor and the anchor.
void MarkSelection::clickRow(int row, bool shift, bool toggle) {
  resizeMarks();
  const int old = cursor();
  setCursor(row);
  if (shift) {
    extendTo(row);
  } else if (toggle) {
    toggleMark(row);
    setAnchor(row);
  } else {
    if (!classicMode()) selectOnly(row);
    setAnchor(row);
  }
  marksChanged(shift || toggle, row != old);
}

void MarkSelection::rightClickRow(int row) {
  if (row < 0 || row >= count()) return;
  resizeMarks();
  const bool wasMarked = marks[row];
  const int old = cursor();
  setCursor(row);
  // A multi-selection survives a right click on one of its rows.
  if (!wasMarked && !classicMode()) selectOnly(row);
  setAnchor(row);
  // Selecting for the context menu is not reported as marking by the user.
  marksChanged(false, row != old);
}

void MarkSelection::setCursorIndex(int row) {
  // A row out of range is ignored here, not clamped as in moveCursor.
  if (row < 0 || row >= count()) return;
  resizeMarks();
  const int old = cursor();
  setCursor(row);
  if (!classicMode()) selectOnly(row);
  setAnchor(row);
  cursorChanged();
  marksChanged(false, row != old);
}

void MarkSelection::resyncMarks() {
  resizeMarks();
  const int n = count();
  const int c = cursor();
  if (!classicMode()) {
    // Marks carried over from classic mode stay; only when there are none does the cursor row
    // become the selection.
    const bool any = std::find(marks.begin(), marks.end(), true) != marks.end();
    if (!any && c >= 0 && c < n) selectOnly(c);
  } else {
    automaticMark = false;
    // The count decides what survives the switch to classic: two or more marks are kept, apart
    // from the parent row, and a single one is dropped.
    const auto set = std::count(marks.begin(), marks.end(), true);
    if (set >= 2) {
      for (int r = 0; r < n; ++r)
        if (marks[r] && isParentRow(r)) marks[r] = false;
    } else {
      // A lone mark was the system mode's cursor selection, not something the user built.
      marks.assign(n, false);
    }
  }
  setAnchor(std::max(c, 0));
  totalsValid = false;
}

// Returns to the mode's resting state: no marks in classic mode, just the cursor row in the system
// mode.
void MarkSelection::dropMarks() {
  resizeMarks();
  const int n = count();
  const int c = cursor();
  if (!classicMode() && c >= 0 && c < n)
    selectOnly(c);
  else {
    marks.assign(n, false);
    automaticMark = false;
  }
  setAnchor(std::max(c, 0));
  totalsValid = false;
  marksChanged(true, false);
}

bool MarkSelection::clearMarks() {
  resizeMarks();
  // markedCount may be stale until this has run.
  countTotals();
  if (markedCount == 0) return false;
  // A lone mark on the cursor row is the system mode's resting state, so it does not count as
  // something to clear.
  if (!classicMode() && markedCount == 1 && isMarked(cursor())) return false;
  dropMarks();
  return true;
}

int MarkSelection::countMatching(const std::function<bool(const wxString&)>& matcher) const {
  // Calling an empty std::function would throw.
  if (!matcher) return 0;
  int matched = 0;
  const int n = count();
  for (int r = 0; r < n; ++r)
    if (!isParentRow(r) && matcher(name(r))) ++matched;
  return matched;
}

// Takes away the selection that merely followed the cursor before marks are built on purpose. With
// row 3 selected that way, marking a pattern that fits rows 5 and 6 gives 5 and 6, not 3, 5 and 6.
// Classic mode only clears the flag.
void MarkSelection::dropAutomaticMark() {
  if (!automaticMark) return;
  automaticMark = false;
  if (classicMode()) return;
  marks.assign(marks.size(), false);
  totalsValid = false;
}

// Returns how many rows changed and does not call marksChanged; the caller does that.
int MarkSelection::markMatching(const std::function<bool(const wxString&)>& matcher, bool mark) {
  resizeMarks();
  if (!matcher) return 0;
  dropAutomaticMark();
  int changed = 0;
  const int n = count();
  for (int r = 0; r < n; ++r) {
    // The cheap comparison comes first, so the matcher is not run on rows already in the wanted
    // state.
    if (marks[r] == mark || isParentRow(r) || !matcher(name(r))) continue;
    marks[r] = mark;
    ++changed;
  }
  totalsValid = false;
  return changed;
}

// The result counts the rows flipped, not those marked afterwards. With 5 rows, the parent at 0
// and row 1 marked by the user, rows 2, 3 and 4 end up marked and 4 is returned.
int MarkSelection::invertMarks() {
  resizeMarks();
  dropAutomaticMark();
  const int n = count();
  marks.flip();
  int flipped = n;
  for (int r = 0; r < n; ++r) {
    // The flip above covers the parent row too, which must not stay marked.
    if (isParentRow(r)) {
      marks[r] = false;
      --flipped;
    }
  }
  totalsValid = false;
  marksChanged(true, false);
  return flipped;
}

// Replaces the present marks. Names that are not listed are ignored, and each row bearing a given
// name is marked.
void MarkSelection::markNames(const std::unordered_set<wxString>& names) {
  const int n = count();
  marks.assign(n, false);
  automaticMark = false;
  if (!names.empty())
    for (int r = 0; r < n; ++r)
      if (!isParentRow(r) && names.count(name(r))) marks[r] = true;
  totalsValid = false;
  marksChanged(true, false);
}

std::unordered_set<wxString> MarkSelection::markedNames() const {
  std::unordered_set<wxString> names;
  const size_t limit = std::min(marks.size(), static_cast<size_t>(std::max(count(), 0)));
  for (size_t r = 0; r < limit; ++r)
    if (marks[r] && !isParentRow(static_cast<int>(r))) names.insert(name(static_cast<int>(r)));
  return names;
}

// Records marks and cursor by name, since indices lose their meaning once the rows change. Take it
// before the model changes and hand it to restoreMarks afterwards.
MarkSnapshot MarkSelection::captureMarks() const {
  MarkSnapshot snapshot;
  const int n = count();
  const int c = cursor();
  if (c >= 0 && c < n) snapshot.cursorName = name(c);
  const size_t limit = std::min(marks.size(), static_cast<size_t>(std::max(n, 0)));
  for (size_t r = 0; r < limit; ++r)
    if (marks[r]) snapshot.markedNames.push_back(name(static_cast<int>(r)));
  return snapshot;
}

// Works on the new rows but still reads the old cursor index when the cursor's name is gone, so
// the cursor must not be reset in between. Nothing is reported.
void MarkSelection::restoreMarks(const MarkSnapshot& snapshot) {
  const int n = count();
  marks.assign(n, false);
  const std::vector<wxString>& marked = snapshot.markedNames;
  const wxString& cursorName = snapshot.cursorName;
  int found = -1;
  if (marked.empty() || (marked.size() == 1 && marked.front() == cursorName)) {
    // No marks, or only the cursor's own (the system mode's selection): the search ends at
    // the cursor, so a relist or a batch of changes in a huge listing looks at no more rows
    // than it must.
    if (!cursorName.empty()) {
      for (int r = 0; r < n && found < 0; ++r)
        if (name(r) == cursorName) found = r;
    }
    if (found >= 0 && !marked.empty() && !isParentRow(found)) marks[found] = true;
  } else {
    // A few names are compared as they are; hashing every row's name costs more.
    constexpr std::size_t kCompared = 8;
    std::unordered_set<wxString> names;
    if (marked.size() > kCompared) names.insert(marked.begin(), marked.end());
    for (int r = 0; r < n; ++r) {
      const wxString& rowName = name(r);
      // The first row with the name takes the cursor, even if others share it.
      if (found < 0 && !cursorName.empty() && rowName == cursorName) found = r;
      const bool wasMarked = marked.size() > kCompared
                                 ? names.count(rowName) > 0
                                 : std::find(marked.begin(), marked.end(), rowName) != marked.end();
      if (wasMarked && !isParentRow(r)) marks[r] = true;
    }
  }
  if (n == 0) {
    setCursor(-1);
  } else if (found >= 0) {
    setCursor(found);
  } else {
    // The cursor's row is gone, so it stays at its old index where possible: row 9 in a listing
    // now 6 rows long becomes 5. In the system mode that row is then the whole selection.
    setCursor(std::clamp(cursor(), 0, n - 1));
    if (!classicMode()) selectOnly(cursor());
  }
  setAnchor(std::max(cursor(), 0));
  totalsValid = false;
}

// The rows are ascending old indices, while count() already gives the new number. With the cursor
// on 5 and rows 2 and 5 removed, one removed row lies before it, so it moves to 4, where old row 6
// now is.
void MarkSelection::rowsRemoved(const std::vector<size_t>& rows) {
  const int c = cursor();
  int removedBefore = 0;
  bool cursorGone = false;
  if (c >= 0) {
    // The binary search depends on the ascending order, as does the single pass below.
    const auto at = std::lower_bound(rows.begin(), rows.end(), static_cast<size_t>(c));
    removedBefore = static_cast<int>(at - rows.begin());
    cursorGone = at != rows.end() && *at == static_cast<size_t>(c);
  }
  std::vector<bool> kept;
  kept.reserve(marks.size());
  size_t next = 0;
  for (size_t r = 0; r < marks.size(); ++r) {
    while (next < rows.size() && rows[next] < r) ++next;
    // Both lists advance together, so dropping the flags takes one pass however many rows went.
    if (next < rows.size() && rows[next] == r) continue;
    kept.push_back(marks[r]);
  }
  const int n = count();
  marks = std::move(kept);
  marks.resize(n, false);
  // Clamping covers the removal of the last rows; an emptied listing gets -1.
  const int moved = n > 0 ? std::clamp(c - removedBefore, 0, n - 1) : -1;
  setCursor(moved);
  if (!classicMode() && cursorGone && n > 0) selectOnly(moved);
  setAnchor(std::max(moved, 0));
  totalsValid = false;
}

// Both are asked at every interface update: the kept count of marked rows answers them without
// looking at every row.
bool MarkSelection::hasActionTarget(bool wantPath) const {
  const int n = count();
  const int c = cursor();
  const bool cursorRow = c >= 0 && c < n && !isParentRow(c);
  countTotals();
  // With nothing marked, the cursor row alone decides.
  if (markedCount == 0) return cursorRow && (!wantPath || !path(c).empty());
  // A marked cursor row with a path settles it; otherwise the first marked row with one does.
  if (cursorRow && isMarked(c) && !path(c).empty()) return true;
  const size_t limit = std::min(marks.size(), static_cast<size_t>(std::max(n, 0)));
  for (size_t r = 0; r < limit; ++r) {
    if (!marks[r] || isParentRow(static_cast<int>(r))) continue;
    if (!path(static_cast<int>(r)).empty()) return true;
  }
  return false;
}

// Unlike hasActionTarget, this does not ask whether the row has a path.
bool MarkSelection::hasSelection() const {
  countTotals();
  if (markedCount > 0) return true;
  const int n = count();
  const int c = cursor();
  return c >= 0 && c < n && !isParentRow(c);
}

// Gives text for a single row only: the one marked, or the cursor row when none is. The scan stops
// at the second mark, as two already mean an empty result.
wxString MarkSelection::markedText(int form, bool noHomeAbbreviation) const {
  const int n = count();
  const size_t limit = std::min(marks.size(), static_cast<size_t>(std::max(n, 0)));
  int target = -1;
  int marked = 0;
  for (size_t r = 0; r < limit && marked < 2; ++r) {
    if (!marks[r]) continue;
    ++marked;
    target = static_cast<int>(r);
  }
  if (marked >= 2) return {};
  if (marked == 0) target = cursor();
  if (target < 0 || target >= n || isParentRow(target)) return {};
  const wxString full = path(target);
  // Even the plain name is withheld for a row without a path.
  if (full.empty()) return {};
  if (form == 0) return fileNameAsText(name(target));
  const int mode = form == 2 ? kDisplayParentDirectory : kDisplayWholePath;
  return fileNameAsText(displayPath(full, mode, noHomeAbbreviation));
}

// Collects copies of what an operation needs, so the set does not depend on later changes of the
// marks.
MarkedSet MarkSelection::markedSet() const {
  MarkedSet set;
  set.kind = MarkedSet::kListing;
  const FileSystemModel* m = model();
  if (!m) return set;
  set.directory = m->path();
  set.capabilities = m->capabilities();
  const int n = std::min(count(), static_cast<int>(m->rowCount()));
  // Read once, so that the age of each measurement is judged against the same moment.
  const std::int64_t now = wxGetLocalTimeMillis().GetValue();
  auto add = [&](int r) {
    const FileEntry& e = m->entry(r);
    MarkedItem item;
    item.name = e.name;
    item.displayName = e.name;
    item.path = m->fullPath(r);
    item.isDirectory = e.isDirectory;
    item.isLink = e.isLink;
    item.modified = e.modified;
    item.attributes = e.attributes;
    if (e.hasPosixFacts) {
      item.hasPosixFacts = true;
      item.posixWords = e.posixWords;
      item.owner = e.owner;
      item.group = e.group;
    }
    if (!e.isDirectory) {
      item.size = e.size;
      item.sizeKnown = !e.sizeUnknown;
    } else if (auto it = measuredSizes.find(item.path); it != measuredSizes.end()) {
      const MeasuredSize& measured = it->second;
      // Clamped before the conversion: as an unsigned value, -1 would become an enormous count.
      // The same holds for the directories and bytes below.
      item.measuredFiles =
          static_cast<std::uint64_t>(std::max<std::int64_t>(measured.totals.files, 0));
      item.measuredDirectories =
          static_cast<std::uint64_t>(std::max<std::int64_t>(measured.totals.directories, 0));
      item.measuredBytes =
          static_cast<std::uint64_t>(std::max<std::int64_t>(measured.totals.bytes, 0));
      item.sizeKnown = measured.complete;
      // The measurement itself goes along only with the preference on, with records present and
      // while it is recent enough. The item gets its own object, which outlives a later erase from
      // measuredSizes.
      if (optimizeWorkload && measured.records && now - measured.measuredAt <= kMeasurementReuseMs)
        item.measurement = std::make_shared<const DirectoryMeasurement>(measured);
    }
    set.items.push_back(std::move(item));
  };
  const size_t limit = std::min(marks.size(), static_cast<size_t>(std::max(n, 0)));
  for (size_t r = 0; r < limit; ++r)
    if (marks[r] && !m->entry(r).isParent) add(static_cast<int>(r));
  const int c = cursor();
  // The fallback to the cursor row is flagged in fromCursor, so a reader of the set can tell it
  // from a real mark.
  if (set.items.empty() && c >= 0 && c < n && !m->entry(c).isParent) {
    set.fromCursor = true;
    add(c);
  }
  return set;
}

std::vector<wxString> MarkSelection::directoriesToMeasure() const {
  std::vector<wxString> result;
  const int n = count();
  if (n <= 0) return result;
  const int c = std::max(cursor(), 0);
  auto consider = [&](int r) {
    if (r < 0 || r >= n || !isMarked(r) || isParentRow(r) || !isDirectory(r)) return;
    wxString p = path(r);
    // A partial measurement counts as present too, so its directory is not listed again.
    if (p.empty() || measuredSizes.count(p)) return;
    result.push_back(std::move(p));
  };
  // Nearest to the cursor first: c, c+1, c-1, c+2, c-2, ...
  consider(c);
  // Runs until both sides have left the listing; consider ignores the side already outside. With 4
  // rows and the cursor on 1 the order is 1, 2, 0, 3.
  for (int d = 1; c - d >= 0 || c + d < n; ++d) {
    consider(c + d);
    consider(c - d);
  }
  return result;
}

void MarkSelection::setMeasuredSize(const wxString& path, const DirTotals& totals, bool complete,
                                    std::shared_ptr<WalkRecords> records) {
  if (path.empty()) return;
  MeasuredSize& entry = measuredSizes[path];
  entry.totals = totals;
  entry.complete = complete;
  entry.measuredAt = wxGetLocalTimeMillis().GetValue();
  // Null records leave those stored earlier in place, while totals and time are replaced.
  if (records) entry.records = std::move(records);
  totalsValid = false;
}

void MarkSelection::forgetMeasuredSize(const wxString& path) {
  if (measuredSizes.erase(path)) totalsValid = false;
}

// Drops sizes whose paths are no longer listed. The paths go into a set first, so that each stored
// size takes one lookup and not a walk over the rows.
void MarkSelection::pruneMeasuredSizes() {
  if (measuredSizes.empty()) return;
  std::unordered_set<wxString> current;
  const int n = count();
  current.reserve(n);
  for (int r = 0; r < n; ++r) current.insert(path(r));
  for (auto it = measuredSizes.begin(); it != measuredSizes.end();) {
    if (current.count(it->first))
      ++it;
    else
      it = measuredSizes.erase(it);
  }
  totalsValid = false;
}

void MarkSelection::clearMeasuredSizes() {
  // With nothing stored the cached totals remain right and need no recount.
  if (measuredSizes.empty()) return;
  measuredSizes.clear();
  totalsValid = false;
}

std::uint64_t MarkSelection::listingHash() const {
  const FileSystemModel* m = model();
  return m ? m->entriesHash() : 0;
}

wxString MarkSelection::selectionSummary() const {
  if (count() <= 0) return {};
  countTotals();
  // In the system mode a lone mark is usually just the cursor's row, so a summary needs two there
  // and one in classic mode.
  if (markedCount < (classicMode() ? 1 : 2)) return {};
  // The plus sign says that the sum is a lower bound, because a marked directory is unmeasured or
  // only partly measured.
  const std::string text = fmt::format("{} selected, {}{} bytes", markedCount,
                                       toUtf8(formatCount(markedBytes)), allSizesKnown ? "" : "+");
  return fromUtf8(text);
}

wxString MarkSelection::statusText() const {
  wxString summary = selectionSummary();
  if (!summary.empty()) return summary;
  const int n = count();
  if (n <= 0) return {};
  int row = cursor();
  // Without a valid cursor the first row is described.
  if (row < 0 || row >= n) row = 0;
  if (isParentRow(row)) return "..";
  const wxString shown = displayFileName(name(row));
  return isDirectory(row) ? shown + "/" : shown;
}

RowStyle MarkSelection::rowStyle(int row, bool focused, const wxColour& accent,
                                 const wxColour& rowColour) const {
  return rowStyleWith(row, focused, accent, rowColour,
                      wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
                      wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
}

// A mark decides the fill before the cursor does, and rowColour survives only on rows that are
// neither. Fading comes last because it blends the text towards the background finally chosen,
// which is the fill if there is one.
RowStyle MarkSelection::rowStyleWith(int row, bool focused, const wxColour& accent,
                                     const wxColour& rowColour, const wxColour& listBackground,
                                     const wxColour& listText) const {
  RowStyle style;
  const bool marked = isMarked(row);
  const bool cursorRow = row == cursor();
  style.text = rowColour.IsOk() ? rowColour : listText;
  if (marked) {
    style.fill = true;
    style.background = focused ? accent : blendColour(accent, listBackground, 0.55);
    style.text = focused ? contrastingTextColour(style.background) : listText;
  } else if (cursorRow) {
    style.fill = true;
    style.background = cursorRowFill(focused, listBackground, listText);
    style.text = focused ? contrastingTextColour(style.background) : listText;
  }
  style.bold = classicMode() && focused && cursorRow;
  // On a marked row the fill already shows the mark, so the frame is what tells the cursor apart
  // there.
  style.frame = marked && cursorRow;
  style.frameColour = blendColour(listText, listBackground, focused ? 0.2 : 0.55);
  // Read-only, hidden and system entries are drawn fainter.
  if (row >= 0 && row < count() && (rowAttributes(row) & 0x7) != 0)
    style.text = blendColour(style.text, style.fill ? style.background : listBackground, 0.42);
  return style;
}

}  // namespace tsl
